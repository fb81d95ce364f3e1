// Soak: the main window kept open against padsim's pad model in an in-process test bed through 20
// download and upload cycles. The open descriptors and threads after the 5th cycle and after the
// last must be the same; memory and time are written to QX_SOAK_FIGURES when it is set.
#include "PadTestSupport.h"

#include "app/ActionLock.h"
#include "app/DlgFrameBase.h"
#include "app/DlgMainWindow.h"
#include "app/DlgPicInfo.h"
#include "discovery/DlgPadFinder.h"
#include "gfx/GfxImage.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int Cycles = 20;
constexpr int ComparedCycle = 5;

std::size_t EntriesIn(const fs::path &Dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()));
}

// The resident memory of this process in KiB (VmRSS).
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> value)
            return value;
    return -1;
}

std::string ReadFileText(const fs::path &Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t CountIn(const std::string &Text, const std::string &What) {
    std::size_t n = 0;
    for (auto at = Text.find(What); at != std::string::npos; at = Text.find(What, at + What.size()))
        ++n;
    return n;
}

void WriteNoisePadFile(const fs::path &Path, int Width, int Height, unsigned Seed) {
    TGfxImage image(Width, Height);
    std::mt19937 random(Seed);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            TGfxColor color;
            GfxColorSetARGB(color, 255, static_cast<int>(random() & 0xFF), static_cast<int>(random() & 0xFF),
                            static_cast<int>(random() & 0xFF));
            image.SetPixel(x, y, color);
        }
    image.SaveToIMGFile(1, Path.string());
}

// The widget application lives from before the test to after it.
class TWidgetApplication final : public ::testing::Environment {
public:
    void SetUp() override { FApp = std::make_unique<QApplication>(FArgc, FArgv); }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    char FName[16] = "test_soak";
    char *FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment *const WidgetApplication =
    ::testing::AddGlobalTestEnvironment(new TWidgetApplication);

struct TRound {
    std::size_t Descriptors = 0;
    std::size_t Threads = 0;
    long ResidentKiB = 0;
};

class WindowSoak : public PadGlobalsFixture {
protected:
    void SetUp() override {
        PadGlobalsFixture::SetUp();
        FBus.Serve(FTestbed);
        TFormPadFinder::SetRetryAnswer([](QMessageBox &) { return QMessageBox::Cancel; });
        FDir = fs::temp_directory_path() / ("qx_soak_window_" + std::to_string(getpid()));
        fs::remove_all(FDir);
        fs::create_directories(FDir / "pad");
    }
    void TearDown() override {
        FormImageLoader = nullptr;
        FWindow.reset();
        FormPicInfo = nullptr;
        FRegistry.reset();
        TFormPadFinder::SetRetryAnswer(nullptr);
        FTestbed.Unplug(0);
        PadGlobalsFixture::TearDown();
        if (!HasFailure())
            fs::remove_all(FDir);
    }
    static void Click(QWidget *Button) {
        QTest::mousePress(Button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::mouseRelease(Button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    }

    TPadTestbed FTestbed;
    std::unique_ptr<TPadModel> FPad;
    fs::path FDir;
    std::unique_ptr<TFormPicInfo> FRegistry;
    std::unique_ptr<TFormImageLoader> FWindow;
};

} // namespace

TEST_F(WindowSoak, TwentyDownloadUploadCyclesLeakNoDescriptorsOrThreads) {
    for (int i = 1; i <= 4; ++i)
        WriteNoisePadFile(FDir / "pad" / ("PromoScreen" + std::to_string(i) + ".img"), 64, 48,
                          static_cast<unsigned>(i));
    WriteNoisePadFile(FDir / "pad" / "SignInput.qxi", 64, 17, 5);
    WriteNoisePadFile(FDir / "pad" / "SignInfoBg.qxi", 64, 31, 6);
    TPadOptions options;
    options.Type = ptLirraPad;
    options.ResetDelayMs = 300;
    options.Directory = (FDir / "pad").string();
    options.TraceFile = (FDir / "trace.txt").string();
    FPad = std::make_unique<TPadModel>(options);
    FTestbed.AddPad(*FPad);
    SetProgramArguments({});
    FRegistry = std::make_unique<TFormPicInfo>();
    FormPicInfo = FRegistry.get();
    FWindow = std::make_unique<TFormImageLoader>();
    FormImageLoader = FWindow.get();
    FWindow->Initialize();
    ASSERT_TRUE(WaitFor([] { return !ActionRunning(); }, 30000));
    ASSERT_TRUE(WaitFor([this] { return FWindow->ActiveFrame() != nullptr && !ActionRunning(); }, 30000));

    const auto started = std::chrono::steady_clock::now();
    std::vector<TRound> rounds;
    for (int cycle = 1; cycle <= Cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        const std::size_t writesBefore = CountIn(ReadFileText(FDir / "trace.txt"), "-> output ");
        Click(FWindow->imgDownload);
        ASSERT_TRUE(WaitFor([] { return !ActionRunning(); }, 30000));
        Click(FWindow->imgUpLoad);
        ASSERT_TRUE(WaitFor([] { return !ActionRunning(); }, 30000));
        ASSERT_EQ(SharedPadState.Status, 0) << "the upload succeeds";
        ASSERT_GT(CountIn(ReadFileText(FDir / "trace.txt"), "-> output "), writesBefore)
            << "every cycle writes to the pad";
        rounds.push_back({EntriesIn("/proc/self/fd"), EntriesIn("/proc/self/task"), ResidentKiB()});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const TRound &fifth = rounds[ComparedCycle - 1];
    const TRound &last = rounds.back();
    EXPECT_EQ(last.Descriptors, fifth.Descriptors) << "open descriptors";
    EXPECT_EQ(last.Threads, fifth.Threads) << "threads";

    if (const char *figures = std::getenv("QX_SOAK_FIGURES"); figures != nullptr && *figures != '\0') {
        std::ostringstream row;
        row << "| window, " << Cycles << " download/upload cycles | " << fifth.Descriptors << " / "
            << last.Descriptors << " | " << fifth.Threads << " / " << last.Threads << " | "
            << fifth.ResidentKiB / 1024 << " / " << last.ResidentKiB / 1024 << " MiB | (in memory) | "
            << static_cast<int>(seconds) << " s |\n";
        std::ofstream(figures, std::ios::app) << row.str();
    }
}
