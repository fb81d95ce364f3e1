// Soak: the main window kept open against padsim's pad model in an in-process test bed through 20
// download and upload cycles. The open descriptors and threads after the 5th cycle and after the
// last must be the same; memory and time are written to QX_SOAK_FIGURES when it is set.
#include "NoisePicture.h"
#include "PadTestSupport.h"
#include "WidgetApplication.h"

#include "app/ActionLock.h"
#include "app/DlgFrameBase.h"
#include "app/DlgMainWindow.h"
#include "app/DlgPicInfo.h"
#include "discovery/DlgPadFinder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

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

// gtest owns the environments it is given.
[[maybe_unused]] ::testing::Environment *const WidgetApplication =
    ::testing::AddGlobalTestEnvironment(new TWidgetApplication("test_soak"));

// The pad test bed keeps the sockets of each hidraw node that left the bus until it ends (a request
// in flight on a removed node then fails instead of losing its socket): three per restart of the pad.
constexpr std::size_t TestbedSocketsPerRestart = 3;

// The open descriptors of this process: sockets and all others.
std::pair<std::size_t, std::size_t> SocketsAndOtherDescriptors() {
    std::size_t sockets = 0;
    std::size_t others = 0;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        (target.starts_with("socket:") ? sockets : others) += 1;
    }
    return {sockets, others};
}

struct TRound {
    std::size_t Sockets = 0;
    std::size_t Descriptors = 0; // all but sockets
    std::size_t Threads = 0;
    long ResidentKiB = 0;
};

class WindowSoak : public PadGlobalsFixture {
protected:
    void SetUp() override {
        PadGlobalsFixture::SetUp();
        // Real time, as for an operator: the pad's restart after a sign screen takes real time, and
        // the search after it must not end on the endpoints of the pad that is about to leave.
        SetPadClock(nullptr);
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
        const auto [sockets, others] = SocketsAndOtherDescriptors();
        rounds.push_back({sockets, others, EntriesIn("/proc/self/task"), ResidentKiB()});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const TRound &fifth = rounds[ComparedCycle - 1];
    const TRound &last = rounds.back();
    EXPECT_EQ(last.Descriptors, fifth.Descriptors) << "open descriptors other than sockets";
    // Every cycle writes a sign screen, so the pad restarts once per cycle.
    EXPECT_EQ(last.Sockets - fifth.Sockets, TestbedSocketsPerRestart * (Cycles - ComparedCycle))
        << "sockets beyond the test bed's own";
    EXPECT_EQ(last.Threads, fifth.Threads) << "threads";

    if (const char *figures = std::getenv("QX_SOAK_FIGURES"); figures != nullptr && *figures != '\0') {
        std::ostringstream row;
        row << "| window, " << Cycles << " download/upload cycles | " << fifth.Descriptors << " / "
            << last.Descriptors << " (sockets " << fifth.Sockets << " / " << last.Sockets << ", "
            << TestbedSocketsPerRestart << " per pad restart kept by the test bed) | " << fifth.Threads
            << " / " << last.Threads << " | " << fifth.ResidentKiB / 1024 << " / " << last.ResidentKiB / 1024
            << " MiB | (in memory) | " << static_cast<int>(seconds) << " s |\n";
        std::ofstream(figures, std::ios::app) << row.str();
    }
}
