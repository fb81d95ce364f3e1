// The whole road with the real pad finder: it collects the pad, the frame uploads a sign screen, and
// the finder resets the pad and finds it again; the brightness then reaches the pad that came back.
#include "FrameTestSupport.h"

#include "discovery/DlgPadFinder.h"

#include <QMessageBox>

namespace {

class FrameFinderTest : public PadGlobalsFixture {
protected:
    void SetUp() override {
        PadGlobalsFixture::SetUp();
        FBus.Serve(FTestbed);
        TFormPadFinder::SetRetryAnswer([](QMessageBox &) { return QMessageBox::Cancel; });
        FFinder = std::make_unique<TFormPadFinder>();
        FormPadFinder = FFinder.get();
    }

    void TearDown() override {
        FFrame.reset();
        FormPicInfo = nullptr;
        FRegistry.reset();
        FormPadFinder = nullptr;
        FFinder.reset();
        TFormPadFinder::SetRetryAnswer(nullptr);
        SetProgramArguments({});
        PadGlobalsFixture::TearDown();
        fs::remove_all(FDir);
    }

    std::unique_ptr<TPadModel> FPad; // outlives the test bed
    TPadTestbed FTestbed;
    std::unique_ptr<TFormPadFinder> FFinder;
    std::unique_ptr<TFormPicInfo> FRegistry;
    std::unique_ptr<TTestFrame<TFrameZelto>> FFrame;
    fs::path FDir = fs::temp_directory_path() / ("qx_frames_finder_" + std::to_string(getpid()));
};

TEST_F(FrameFinderTest, SignScreenUploadResetsThePadAndFindsItAgain) {
    TPadOptions options;
    options.Type = ptZeltoPad;
    options.Serial = "VP0000000012";
    options.ResetDelayMs = 300;
    FPad = std::make_unique<TPadModel>(options);
    FTestbed.AddPad(*FPad);
    fs::create_directories(FDir);
    const fs::path sign = FDir / "sign.png";
    QuadrantPicture(100, 60).SaveToFile(sign.string());
    SetProgramArguments({"SignInfoBg=" + sign.string(), "vBrightness=55"});
    FRegistry = std::make_unique<TFormPicInfo>();
    FormPicInfo = FRegistry.get();

    FFinder->FindPadHandle(PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad), true);
    ASSERT_EQ(SharedPadState.Status, 0);
    ASSERT_FALSE(HidEndPoints->empty());
    FFrame = std::make_unique<TTestFrame<TFrameZelto>>();
    FFrame->Initialize();
    ASSERT_EQ(SharedPadState.Status, 0);

    // The search after the reset waits in real time for the pad to leave and come back.
    SetPadClock(nullptr);
    FLog.clear();
    FFrame->UploadFilesClick(nullptr);
    EXPECT_EQ(SharedPadState.Status, 0);
    const auto reset = std::find(FLog.begin(), FLog.end(), "[Info]:call Function cmdReset");
    const auto brightness =
        std::find(FLog.begin(), FLog.end(), "[Info]:Note: Brightness will be changed! --> 55");
    ASSERT_NE(reset, FLog.end());
    ASSERT_NE(brightness, FLog.end());
    EXPECT_LT(reset, brightness);
    EXPECT_FALSE(HidEndPoints->empty());
    EXPECT_TRUE(FPad->Files().SizeOf("SignInput.qxi").has_value());
    EXPECT_EQ(FPad->Brightness(), 55);
    EXPECT_EQ(FPad->Mode(), 1);
}

} // namespace
