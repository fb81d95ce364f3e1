// What the frame tests share (the widget application comes from FrameTestMain.cpp): frames whose file dialogs
// and message boxes are answered by the test, a counter label that records what it shows, pictures written to
// a temporary directory, and a fixture that plugs in an emulated pad (padsim's model behind a recorder) with
// the registry and the reset-and-search step replaced by a recorder.
#pragma once

#include "../../pad/PadFileTestSupport.h"

#include "app/ActionLock.h"
#include "app/DlgFrameBase.h"
#include "app/DlgLirraPad.h"
#include "app/DlgMainWindow.h"
#include "app/DlgPicInfo.h"
#include "app/DlgZelto.h"
#include "gfx/GfxImage.h"

#include <QApplication>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

// A frame whose dialogs return the queued answers (nothing queued: cancelled) and whose error
// boxes are recorded.
template <typename TFrame> class TTestFrame final : public TFrame {
public:
    TTestFrame() : TFrame(nullptr) {}

    std::deque<std::optional<std::string>> FAnswers;
    std::vector<std::string> FErrors;
    int FDialogs = 0;

protected:
    std::optional<std::string> ExecuteFileDialog(QFileDialog &) override {
        ++FDialogs;
        if (FAnswers.empty())
            return std::nullopt;
        auto answer = FAnswers.front();
        FAnswers.pop_front();
        return answer;
    }
    void ShowError(const std::string &Text) override { FErrors.push_back(Text); }
};

// Records what the counter label shows; with FThrow set it fails instead, like any step of a
// transfer can.
class TLabelRecorder final : public TLogLabel {
public:
    void SetText(const std::string &Text) override {
        if (FThrow)
            throw std::runtime_error("label gone");
        FTexts.push_back(Text);
    }
    std::vector<std::string> FTexts;
    bool FThrow = false;
};

// A w x h picture: a colour per quadrant, so that shifts and flips show.
inline TGfxImage QuadrantPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            image.setPixel(x, y,
                           right ? (bottom ? qRgb(200, 40, 40) : qRgb(40, 200, 40))
                                 : (bottom ? qRgb(40, 40, 200) : qRgb(240, 240, 240)));
        }
    TGfxImage picture;
    AssignPicture(picture, image);
    return picture;
}

inline void WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A pad file holding a w x h picture in the pad format.
inline TBytes PadPicture(int w, int h) {
    const auto stream = QuadrantPicture(w, h).RLECompress(1, iType565);
    const std::string bytes = stream->str();
    return TBytes(bytes.begin(), bytes.end());
}

class FrameFixture : public PadFileFixture {
protected:
    void SetUp() override {
        PadFileFixture::SetUp();
        SetProgramArguments({});
        FDir = fs::temp_directory_path() / ("qx_frames_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        AppLogging.LogLabel = &FLabel;
        PadCollector = &FResetSearch;
        MakeRegistry();
    }

    void TearDown() override {
        FLirra.reset();
        FZelto.reset();
        FRegistry.reset();
        FormPicInfo = nullptr;
        PadCollector = nullptr;
        SetProgramArguments({});
        AppLogging.LogLabel = nullptr;
        fs::remove_all(FDir);
        PadFileFixture::TearDown();
    }

    // The registry as the program entry makes it: after the arguments are set.
    void MakeRegistry() {
        FormPicInfo = nullptr;
        FRegistry = std::make_unique<TFormPicInfo>();
        FormPicInfo = FRegistry.get();
    }

    // Arguments of a batch run; the registry is made again, as it reads them when it is created.
    void Arguments(std::vector<std::string> arguments) {
        SetProgramArguments(std::move(arguments));
        MakeRegistry();
    }

    // A Lirra frame without a pad: the slot table of a newer 4:3 pad.
    TTestFrame<TFrameLirraPad> &PadlessLirra() {
        FLirra = std::make_unique<TTestFrame<TFrameLirraPad>>();
        FormPicInfo->FFileInfo = PicInfoSlotTable(ptLirraPad, false);
        return *FLirra;
    }

    // Plugs in a pad and builds its family's frame as the main window does.
    TTestFrame<TFrameLirraPad> &LirraOnPad(TPadOptions options = {}) {
        options.Type = ptLirraPad;
        StartPad(options);
        return BuildLirra();
    }
    TTestFrame<TFrameLirraPad> &BuildLirra() {
        FLirra = std::make_unique<TTestFrame<TFrameLirraPad>>();
        FLirra->Initialize();
        FFaultPads.front()->ClearEvents();
        FLog.clear();
        return *FLirra;
    }

    fs::path Picture(const std::string &name, int w = 64, int h = 48) {
        const fs::path path = FDir / name;
        QuadrantPicture(w, h).SaveToFile(path.string());
        return path;
    }

    TFaultPad &Pad() { return *FFaultPads.front(); }
    bool OnPad(const std::string &name) { return Pad().FileBytes(name).has_value(); }
    // The mode numbers the pad was sent, in order.
    std::vector<int> ModesSent() {
        std::vector<int> modes;
        for (const auto &event : Pad().CommandsOf(HID_CMD_SET_PAD_MODE))
            modes.push_back(static_cast<int>(event.Value & 0xFF));
        return modes;
    }
    std::vector<std::string> Deleted() {
        std::vector<std::string> names;
        for (const auto &event : Pad().CommandsOf(HID_CMD_FILE_DELETE))
            names.push_back(event.Name);
        return names;
    }
    std::vector<std::string> OpenedForWrite() {
        std::vector<std::string> names;
        for (const auto &event : Pad().CommandsOf(HID_CMD_FILE_OPEN))
            if (event.Byte22 == 'w')
                names.push_back(event.Name);
        return names;
    }
    bool Logged(const std::string &line) const { return CountLog(line) > 0; }
    bool LoggedPart(const std::string &part) const {
        return std::any_of(FLog.begin(), FLog.end(),
                           [&](const std::string &l) { return l.find(part) != l.npos; });
    }

    fs::path FDir;
    TLabelRecorder FLabel;
    std::vector<bool> FResets;
    std::uint8_t FStatusAfterReset = 0;
    // The process's collector while a test runs: it records the reset searches and leaves the status
    // FStatusAfterReset instead of resetting the pad.
    struct TRecordingCollector final : TPadCollector {
        explicit TRecordingCollector(FrameFixture &Test) : FTest(Test) {}
        void ResetAndSearch(bool bsilent) override {
            FTest.FResets.push_back(bsilent);
            SharedPadState.Status = FTest.FStatusAfterReset;
        }
        FrameFixture &FTest;
    } FResetSearch{*this};
    std::unique_ptr<TFormPicInfo> FRegistry;
    std::unique_ptr<TTestFrame<TFrameLirraPad>> FLirra;
    std::unique_ptr<TTestFrame<TFrameZelto>> FZelto;
};
