// The main window with the real pad finder and frames against padsim's pad model in an in-process
// test bed, on the offscreen platform. The pad code's waits run on a counting clock (a search takes
// no real time); the window's own 500 ms delay starter is a real timer.
#include "PadTestSupport.h"
#include "WidgetApplication.h"

#include "app/ActionLock.h"
#include "app/DlgFrameBase.h"
#include "app/DlgLirraPad.h"
#include "app/DlgMainWindow.h"
#include "app/DlgPicInfo.h"
#include "app/DlgZelto.h"
#include "app/ProgramEntry.h"
#include "discovery/DlgPadFinder.h"
#include "discovery/HidPadExtender.h"
#include "gfx/GfxImage.h"
#include "platform/BitmapResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::size_t CountIn(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// gtest owns the environments it is given.
[[maybe_unused]] ::testing::Environment *const WidgetApplication =
    ::testing::AddGlobalTestEnvironment(new TWidgetApplication("test_mainwindow"));

class MainWindowTest : public PadGlobalsFixture {
protected:
    void SetUp() override {
        PadGlobalsFixture::SetUp();
        FBus.Serve(FTestbed);
        TFormPadFinder::SetRetryAnswer([](QMessageBox &) { return QMessageBox::Cancel; });
        FPump.FHook = [this](int) {
            if (FDuringPump)
                FDuringPump();
        };
        FDir = fs::temp_directory_path() / ("qx_mainwindow_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }

    void TearDown() override {
        TFormImageLoader::SetQuestionAnswer(nullptr);
        FPump.FHook = nullptr;
        FormImageLoader = nullptr;
        FWindow.reset();
        FormPicInfo = nullptr;
        FRegistry.reset();
        TFormPadFinder::SetRetryAnswer(nullptr);
        UnplugAll();
        SetProgramArguments({});
        PadGlobalsFixture::TearDown();
        fs::remove_all(FDir);
    }

    void UnplugAll() {
        for (std::size_t i = 0; i < FPads.size(); ++i)
            FTestbed.Unplug(static_cast<int>(i));
    }

    TPadModel &AddPad(TPadType Type, TPadArrival Arrival = {}, TPadFaults Faults = {}) {
        TPadOptions options;
        options.Type = Type;
        options.Faults = Faults;
        options.ResetDelayMs = 300;
        options.Directory = (FDir / "pad").string();
        options.TraceFile = (FDir / "trace.txt").string();
        FPads.push_back(std::make_unique<TPadModel>(options));
        FTestbed.AddPad(*FPads.back(), Arrival);
        return *FPads.back();
    }

    // The windows as the program entry makes them, after the arguments are set.
    TFormImageLoader &MakeWindows(std::vector<std::string> Arguments = {}) {
        SetProgramArguments(std::move(Arguments));
        FRegistry = std::make_unique<TFormPicInfo>();
        FormPicInfo = FRegistry.get();
        FWindow = std::make_unique<TFormImageLoader>();
        FormImageLoader = FWindow.get();
        return *FWindow;
    }

    // The interactive start: the search, then the frame build after the delay.
    void StartInteractive() {
        FWindow->Initialize();
        ASSERT_TRUE(WaitFor([] { return !ActionRunning(); }, 30000));
    }

    // The interactive start as the program makes it: the window shown, which searches and builds.
    void ShowInteractive(Qt::WindowModality Modality = Qt::NonModal) {
        FWindow->setWindowModality(Modality);
        FWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
        ASSERT_TRUE(WaitFor([this] { return !ActionRunning() && FWindow->ActiveFrame() != nullptr; }, 30000));
    }

    int CountLog(const std::string &part) const {
        int n = 0;
        for (const std::string &line : ReadLogBook())
            if (line.find(part) != std::string::npos)
                ++n;
        return n;
    }

    static bool LooksAs(TImage *button, TBTNState state) {
        return button->Picture() == LoadBitmapResource(MainButtonBitmapName(button->Tag(), state)) &&
               button->isEnabled() == (state == btnEnabled);
    }

    static void Click(TImage *button, QPoint releaseAt) {
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, releaseAt);
    }

    std::string Trace() const {
        std::ifstream in(FDir / "trace.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The pad's files with their bytes.
    std::map<std::string, std::string> PadFiles() const {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(FDir / "pad")) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[entry.path().filename().string()] = bytes.str();
        }
        return files;
    }

    // Pad files holding pictures, before the pad is plugged in.
    void PutPadPictures(const std::vector<std::string> &Names) {
        fs::create_directories(FDir / "pad");
        for (const std::string &name : Names)
            TGfxImage(64, 48).SaveToFile((FDir / "pad" / name).string());
    }

    // A picture file loaded into a slot as the operator's open does.
    void OpenPicture(TFrameBase &Frame, int FID) {
        const fs::path picture = FDir / ("opened" + std::to_string(FID) + ".png");
        TGfxImage(64, 48).SaveToFile(picture.string());
        Frame.LoadResourceImage(Frame.SlotPreview(FID), FID, picture.string(), false);
    }

    // Answers the window's questions with the button of that text and records what was asked.
    void AnswerWith(const QString &ButtonText) {
        TFormImageLoader::SetQuestionAnswer([this, ButtonText](QMessageBox &box) -> QAbstractButton * {
            FQuestions.push_back(box.text().toStdString());
            QStringList texts;
            for (QAbstractButton *b : box.buttons())
                texts << b->text();
            FButtons.push_back(texts.join(QLatin1Char('|')).toStdString());
            FDefaults.push_back(box.defaultButton() != nullptr ? box.defaultButton()->text().toStdString()
                                                               : "");
            for (QAbstractButton *b : box.buttons())
                if (b->text() == ButtonText)
                    return b;
            return nullptr;
        });
    }

    std::vector<std::string> FQuestions;
    std::vector<std::string> FButtons;
    std::vector<std::string> FDefaults;
    std::function<void()> FDuringPump;
    std::vector<std::unique_ptr<TPadModel>> FPads;
    TPadTestbed FTestbed;
    fs::path FDir;
    std::unique_ptr<TFormPicInfo> FRegistry;
    std::unique_ptr<TFormImageLoader> FWindow;
};

} // namespace

TEST_F(MainWindowTest, LayoutCaptionAndBarColor) {
    TFormImageLoader &window = MakeWindows();
    EXPECT_EQ(window.size(), QSize(775, 642));
    EXPECT_EQ(window.windowTitle().toStdString(), "picLoader -v:" + FileVersionText(""));
    EXPECT_TRUE(std::regex_match(window.windowTitle().toStdString(),
                                 std::regex(R"(picLoader -v:\d+\.\d+\.\d+\.\d+)")));
    EXPECT_EQ(window.pnlHeader->geometry(), QRect(0, 0, 775, 50));
    EXPECT_EQ(window.pnlFooter->geometry(), QRect(0, 592, 775, 50));
    EXPECT_EQ(window.imgPadInfo->geometry(), QRect(5, 5, 100, 40));
    EXPECT_EQ(window.imgPadSearch->geometry(), QRect(670, 5, 100, 40));
    EXPECT_EQ(window.imgDownload->geometry(), QRect(5, 5, 150, 40));
    EXPECT_EQ(window.imgUpLoad->geometry(), QRect(620, 5, 150, 40));
    EXPECT_EQ(window.ProgressBar->geometry(), QRect(240, 9, 313, 16));
    EXPECT_EQ(window.lblCopyState->pos(), QPoint(395, 31));
    EXPECT_FALSE(window.tmrDelayStarter->isActive());
    EXPECT_EQ(window.tmrDelayStarter->interval(), 500);
    // The bar is drawn orange (red 228, green 120, blue 51).
    window.ProgressBar->setValue(100);
    const QImage bar = window.ProgressBar->grab().toImage();
    EXPECT_EQ(QColor(bar.pixel(bar.width() / 2, bar.height() / 2)), QColor(228, 120, 51));
    // The progress helpers and the counter of the transfers reach the window's bar and label.
    SetLogProgress(10, 4);
    EXPECT_EQ(window.ProgressBar->value(), 4);
    AppLogging.LogLabel->SetText("3/6");
    EXPECT_EQ(window.lblCopyState->text(), "3/6");
}

TEST_F(MainWindowTest, ButtonNamesByTagAndState) {
    EXPECT_EQ(MainButtonBitmapName(0, btnPressed), "Pc2Pad_Pressed");
    EXPECT_EQ(MainButtonBitmapName(1, btnEnabled), "Pad2Pc_Enabled");
    EXPECT_EQ(MainButtonBitmapName(2, btnDisabled), "Search_disabled");
    EXPECT_EQ(MainButtonBitmapName(3, btnEnabled), "ImgInfo_Enabled");
    EXPECT_EQ(MainButtonBitmapName(4, btnEnabled), "");
    for (int tag = 0; tag < 4; ++tag)
        for (TBTNState state : {btnPressed, btnEnabled, btnDisabled})
            EXPECT_TRUE(BitmapResourceExists(MainButtonBitmapName(tag, state))) << tag << " " << int(state);
    EXPECT_TRUE(PadTypeSupported(ptLirraPad));
    EXPECT_TRUE(PadTypeSupported(ptWennaPad));
    EXPECT_TRUE(PadTypeSupported(ptZeltoPad));
    EXPECT_FALSE(PadTypeSupported(ptDovanPad));
    EXPECT_FALSE(PadTypeSupported(static_cast<TPadType>(20)));
    EXPECT_EQ(SupportedPadTypes, 208);
}

// A button shows the picture of its state as it is: centred, unscaled and, when disabled, not dimmed
// (the disabled look is a picture of its own).
TEST_F(MainWindowTest, AButtonShowsThePictureOfItsStateAsItIs) {
    TFormImageLoader &window = MakeWindows();
    for (const TBTNState state : {btnEnabled, btnDisabled, btnPressed}) {
        SCOPED_TRACE(int(state));
        window.imgAnimationButton(window.imgUpLoad, state);
        const QImage picture =
            LoadBitmapResource(MainButtonBitmapName(0, state)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), window.imgUpLoad->size());
        EXPECT_EQ(window.imgUpLoad->grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
    }
}

// The frame class, the header and the pad buttons follow the pad's type; no pad, or one of an
// unsupported type, leaves "PAD: ?", no frame and the pad buttons disabled.
TEST_F(MainWindowTest, FrameHeaderAndButtonsPerPadType) {
    const struct {
        std::optional<TPadType> Type;
        const char *Header;
        const char *Frame;
    } cases[] = {
        {ptLirraPad, "Velisto Pad Lirra", "lirra"},
        {ptWennaPad, "Velisto Pad Wenna", "zelto"},
        {ptZeltoPad, "Velisto Pad Zelto", "zelto"},
        {ptDovanPad, "PAD: ?", ""},
        {std::nullopt, "PAD: ?", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Header + std::string(" ") + c.Frame);
        UnplugAll();
        if (c.Type)
            AddPad(*c.Type);
        TFormImageLoader &window = MakeWindows();
        StartInteractive();
        EXPECT_EQ(window.pnlHeader->text().toStdString(), c.Header);
        TFrameBase *frame = window.ActiveFrame();
        if (std::string(c.Frame) == "lirra")
            EXPECT_NE(dynamic_cast<TFrameLirraPad *>(frame), nullptr);
        else if (std::string(c.Frame) == "zelto")
            EXPECT_NE(dynamic_cast<TFrameZelto *>(frame), nullptr);
        else
            EXPECT_EQ(frame, nullptr);
        if (frame != nullptr) {
            EXPECT_TRUE(frame->isVisible() || !window.isVisible());
            EXPECT_EQ(frame->parentWidget(), &window);
            EXPECT_EQ(frame->geometry().topLeft(), QPoint(0, 50));
        }
        const TBTNState pad = frame != nullptr ? btnEnabled : btnDisabled;
        EXPECT_TRUE(LooksAs(window.imgDownload, pad));
        EXPECT_TRUE(LooksAs(window.imgUpLoad, pad));
        EXPECT_TRUE(LooksAs(window.imgPadInfo, pad));
        EXPECT_TRUE(LooksAs(window.imgPadSearch, btnEnabled));
        FormImageLoader = nullptr;
        FWindow.reset();
    }
}

// Interactively the frame comes about 500 ms after the search; a batch run builds it at once
// (without the timer, not shown) and uploads.
TEST_F(MainWindowTest, FrameBuiltAfterTheDelayInteractivelyAndAtOnceInBatch) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    window.Initialize();
    QElapsedTimer sinceSearch;
    sinceSearch.start();
    EXPECT_EQ(window.ActiveFrame(), nullptr);
    EXPECT_TRUE(window.tmrDelayStarter->isActive());
    EXPECT_TRUE(ActionRunning()) << "the delay counts as part of the action";
    ASSERT_TRUE(WaitFor([&] { return window.ActiveFrame() != nullptr; }, 10000));
    EXPECT_GE(sinceSearch.elapsed(), 450);
    EXPECT_FALSE(window.tmrDelayStarter->isActive());
    EXPECT_EQ(CountLog("Start to Upload Resources..."), 0);

    FormImageLoader = nullptr;
    FWindow.reset();
    TFormImageLoader &batch = MakeWindows({"-replace"});
    batch.Initialize();
    ASSERT_NE(batch.ActiveFrame(), nullptr) << "built before Initialize returns";
    EXPECT_FALSE(batch.ActiveFrame()->isVisible());
    EXPECT_FALSE(batch.tmrDelayStarter->isActive());
    EXPECT_EQ(CountLog("Start to Upload Resources..."), 1);
    EXPECT_EQ(SharedPadState.Status, 0);
}

// A release inside a button acts; outside it only restores the looks.
TEST_F(MainWindowTest, ReleaseInsideActsOutsideOnlyRestores) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    TFrameBase *first = window.ActiveFrame();
    ASSERT_NE(first, nullptr);
    const QPointer<TFrameBase> firstAlive(first);
    const int searches = CountLog("Searching for Pad... by type");

    QTest::mousePress(window.imgPadSearch, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(LooksAs(window.imgPadSearch, btnPressed));
    QTest::mouseRelease(window.imgPadSearch, Qt::LeftButton, Qt::NoModifier, QPoint(101, 10));
    EXPECT_EQ(CountLog("Searching for Pad... by type"), searches);
    EXPECT_EQ(window.ActiveFrame(), first);
    for (TImage *b : {window.imgDownload, window.imgUpLoad, window.imgPadSearch, window.imgPadInfo})
        EXPECT_TRUE(LooksAs(b, btnEnabled));

    // The right and bottom edges count as inside.
    Click(window.imgPadSearch, QPoint(100, 40));
    EXPECT_EQ(CountLog("Searching for Pad... by type"), searches + 1);
    ASSERT_TRUE(WaitFor([] { return !ActionRunning(); }, 30000));
    EXPECT_NE(window.ActiveFrame(), nullptr);
    EXPECT_TRUE(firstAlive.isNull()) << "a search rebuilds the frame";
}

// While a transfer runs, clicks on every button are ignored: the pad sees the download's commands
// only, one after the other, and no second action starts inside it.
TEST_F(MainWindowTest, ClicksDuringATransferAreIgnored) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    ASSERT_NE(window.ActiveFrame(), nullptr);
    const int searches = CountLog("Searching for Pad... by type");
    bool clicked = false;
    FDuringPump = [&] {
        if (clicked || CountLog("DownLoadImage:: ===>> 2/6") == 0)
            return;
        clicked = true;
        EXPECT_TRUE(LooksAs(window.imgUpLoad, btnDisabled));
        for (TImage *b : {window.imgUpLoad, window.imgPadSearch, window.imgDownload, window.imgPadInfo})
            Click(b, QPoint(10, 10));
    };
    Click(window.imgDownload, QPoint(10, 10));
    FDuringPump = nullptr;
    EXPECT_TRUE(clicked);
    EXPECT_EQ(CountLog("Start to download Resources..."), 1);
    EXPECT_EQ(CountLog("Start to Upload Resources..."), 0);
    EXPECT_EQ(CountLog("Searching for Pad... by type"), searches);
    const std::string trace = Trace();
    EXPECT_EQ(trace.find("FILE_WRITE"), std::string::npos);
    EXPECT_EQ(trace.find("-> output"), std::string::npos);
    // The frame build and the download each switched to file mode once; nothing else ran.
    EXPECT_EQ(CountIn(trace, "-> feature SET_PAD_MODE mode=7"), 2u);
    EXPECT_EQ(CountIn(trace, "-> feature SET_PAD_MODE mode=1"), 2u);
    for (TImage *b : {window.imgDownload, window.imgUpLoad, window.imgPadSearch, window.imgPadInfo})
        EXPECT_TRUE(LooksAs(b, btnEnabled));
}

// A close request during the search keeps status 4: no frame is built and nothing is uploaded.
TEST_F(MainWindowTest, CloseDuringTheSearchStaysFour) {
    // The interfaces come 300 ms apart, so the search waits for the later ones.
    AddPad(ptLirraPad, {300, aoInterface, 0});
    const fs::path picture = FDir / "a.png";
    TGfxImage(64, 48).SaveToFile(picture.string());
    TFormImageLoader &window = MakeWindows({"PromoScreen1=" + picture.string()});
    FDuringPump = [&] {
        if (CountLog("onArrival Event") > 0 && SharedPadState.Status != 4)
            window.close();
    };
    window.Initialize();
    FDuringPump = nullptr;
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_EQ(window.ActiveFrame(), nullptr);
    EXPECT_FALSE(window.tmrDelayStarter->isActive());
    EXPECT_EQ(CountLog("Start to Upload Resources..."), 0);
    EXPECT_FALSE(fs::exists(FDir / "pad" / "PromoScreen1.img"));
}

// A batch run in which no frame gets built (the pad left between the search and the build) wrote
// nothing: it ends with 1, not 0.
TEST_F(MainWindowTest, BatchRunWithoutAFrameEndsWithOne) {
    TFormImageLoader &window = MakeWindows({"-replace"});
    SharedPadState.Status = 0;
    window.tmrDelayStarterTimer();
    EXPECT_EQ(window.ActiveFrame(), nullptr);
    EXPECT_EQ(SharedPadState.Status, 1);
    SharedPadState.Status = 2;
    window.tmrDelayStarterTimer();
    EXPECT_EQ(SharedPadState.Status, 2) << "an earlier rejection stays";
}

// The delay starter never frees a frame that is busy: it tries again later.
TEST_F(MainWindowTest, DelayStarterWaitsForABusyFrame) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    const QPointer<TFrameBase> frameAlive(frame);
    {
        TActionLock busy;
        window.tmrDelayStarterTimer();
        EXPECT_EQ(window.ActiveFrame(), frame);
        EXPECT_TRUE(window.tmrDelayStarter->isActive()) << "re-armed";
    }
    EXPECT_FALSE(frameAlive.isNull());
    ASSERT_TRUE(WaitFor([&] { return !window.tmrDelayStarter->isActive() && !ActionRunning(); }, 10000));
    EXPECT_NE(window.ActiveFrame(), nullptr);
    EXPECT_TRUE(frameAlive.isNull()) << "replaced once the action was over";
}

// After any action the pad buttons show whether a pad is there: a pad that left meanwhile leaves
// them disabled (only the search stays enabled).
TEST_F(MainWindowTest, AfterAnActionThePadButtonsShowWhetherAPadIsThere) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    ASSERT_NE(window.ActiveFrame(), nullptr);
    ASSERT_TRUE(LooksAs(window.imgDownload, btnEnabled));
    FTestbed.Unplug(0);
    ASSERT_TRUE(WaitFor([] { return HidEndPoints->empty(); }));
    Click(window.imgDownload, QPoint(10, 10));
    EXPECT_TRUE(LooksAs(window.imgDownload, btnDisabled));
    EXPECT_TRUE(LooksAs(window.imgUpLoad, btnDisabled));
    EXPECT_TRUE(LooksAs(window.imgPadInfo, btnDisabled));
    EXPECT_TRUE(LooksAs(window.imgPadSearch, btnEnabled));
}

// The frame keeps its own start states through its build: the 16:9 sign-input save button stays
// disabled until the first whole-pad action, and every image is enabled again after one.
TEST_F(MainWindowTest, AFrameBuiltDuringAnActionKeepsItsStartStates) {
    AddPad(ptZeltoPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->imgSaveFile5->isEnabled());
    EXPECT_TRUE(frame->imgOpenFile5->isEnabled());
    Click(window.imgDownload, QPoint(10, 10));
    EXPECT_TRUE(frame->imgSaveFile5->isEnabled());
    EXPECT_TRUE(frame->imgOpenFile1->isEnabled());
}

// A fresh window shows the program's sign pictures, not the pad's: an upload that would delete or
// replace pad files it never read asks first. Cancel leaves the pad byte for byte as it was, "Upload
// anyway" goes on, "Download first" reads the pad and writes nothing; once read, nothing is asked.
TEST_F(MainWindowTest, AnUploadOverUnreadPadFilesAsksFirst) {
    const std::vector<std::string> padFiles{"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img",
                                            "PromoScreen4.img", "SignInput.qxi"};
    const std::string question = "The pad holds PromoScreen1-4.img and SignInput.qxi, which this window has "
                                 "not read. Upload will delete or replace them.";
    const struct {
        const char *Answer;
        bool Written;
    } cases[] = {{"Cancel", false}, {"Download first", false}, {"Upload anyway", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer);
        UnplugAll();
        fs::remove_all(FDir / "pad");
        PutPadPictures(padFiles);
        AddPad(ptLirraPad);
        TFormImageLoader &window = MakeWindows();
        StartInteractive();
        ASSERT_NE(window.ActiveFrame(), nullptr);
        const auto before = PadFiles();
        FQuestions.clear();
        AnswerWith(c.Answer);
        Click(window.imgUpLoad, QPoint(10, 10));
        ASSERT_EQ(FQuestions, std::vector<std::string>{question});
        for (const char *button : {"Download first", "Upload anyway", "Cancel"})
            EXPECT_NE(FButtons.back().find(button), std::string::npos) << FButtons.back();
        EXPECT_EQ(FDefaults.back(), "Download first");
        if (c.Written) {
            EXPECT_NE(PadFiles(), before);
            EXPECT_FALSE(PadFiles().count("PromoScreen1.img")) << "the promo files were deleted";
            EXPECT_EQ(window.lblStatus->text().left(12), "Upload done:");
        } else {
            EXPECT_EQ(PadFiles(), before) << "the pad is byte-identical";
            EXPECT_EQ(Trace().find("FILE_WRITE"), std::string::npos);
            EXPECT_EQ(CountLog("Start to Upload Resources..."), 0);
        }
        if (std::string(c.Answer) == "Download first") {
            EXPECT_EQ(CountLog("Start to download Resources..."), 1);
            EXPECT_FALSE(window.ActiveFrame()->imgPromo3->Picture().isNull());
            // What the window read it may write back without a question.
            Click(window.imgUpLoad, QPoint(10, 10));
            EXPECT_EQ(FQuestions.size(), 1u);
            EXPECT_EQ(CountLog("Start to Upload Resources..."), 1);
            EXPECT_EQ(PadFiles().size(), before.size());
        }
        FormImageLoader = nullptr;
        FWindow.reset();
    }
}

// A batch run does what its command line says: no question, even over unread pad files.
TEST_F(MainWindowTest, ABatchRunNeverAsksBeforeItsUpload) {
    PutPadPictures({"PromoScreen1.img", "SignInput.qxi"});
    AddPad(ptLirraPad);
    AnswerWith("Cancel");
    const auto before = PadFiles();
    const fs::path picture = FDir / "new.png";
    TGfxImage(32, 32).SaveToFile(picture.string());
    TFormImageLoader &window = MakeWindows({"-update", "PromoScreen1=" + picture.string()});
    window.Initialize();
    EXPECT_TRUE(FQuestions.empty());
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_NE(PadFiles().at("PromoScreen1.img"), before.at("PromoScreen1.img"));
}
// A write that fails for good (the pad leaves while a file is written) says so in the window with the
// upload's summary, and the pad buttons and the header follow the pad that left.
TEST_F(MainWindowTest, AFailedWriteIsShownInTheWindow) {
    TPadFaults faults;
    faults.UnplugAfter = 40;
    AddPad(ptLirraPad, {}, faults);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    ASSERT_NE(window.ActiveFrame(), nullptr);
    OpenPicture(*window.ActiveFrame(), 0);
    Click(window.imgUpLoad, QPoint(10, 10));
    EXPECT_EQ(SharedPadState.Status, 5);
    const std::string shown = window.StatusText().toStdString();
    const TPadFailure &failure = window.ActiveFrame()->LastUpload().Failure;
    ASSERT_TRUE(failure);
    // The line leads with the failure; the whole summary is in its tooltip.
    EXPECT_TRUE(
        std::regex_match(shown, std::regex("Upload failed: SignInput\\.qxi: the upload broke off after "
                                           "[0-9]+ of 15712 bytes; the pad left, so SignInput\\.qxi on "
                                           "the pad may be cut short or gone; not written: SignInfoBg\\.")))
        << shown;
    const std::string details = window.lblStatus->toolTip().toStdString();
    EXPECT_EQ(details.rfind("Upload failed: wrote 1 (PromoScreen1.img), ", 0), 0u) << details;
    EXPECT_NE(details.find("exit 5: writing failed (" + PadFailureLine(failure) + ")"), std::string::npos)
        << details;
    ASSERT_TRUE(WaitFor([&] { return window.pnlHeader->text() == "PAD: ?"; }, 5000));
    const std::string gone = " The pad is gone. Connect it and press Search.";
    EXPECT_EQ(window.StatusText().toStdString(), shown + gone) << "the failure stays in view";
    EXPECT_EQ(window.lblStatus->toolTip().toStdString(), details + gone);
    EXPECT_TRUE(LooksAs(window.imgUpLoad, btnDisabled));
    EXPECT_TRUE(LooksAs(window.imgDownload, btnDisabled));
}

// After a failed upload (status 5) the next upload click says why it does nothing; the next action
// starts its progress from nothing and says what it did.
TEST_F(MainWindowTest, AFailedUploadBlocksTheNextOneVisibly) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    ASSERT_NE(window.ActiveFrame(), nullptr);
    SharedPadState.Status = 5;
    Click(window.imgUpLoad, QPoint(10, 10));
    EXPECT_EQ(CountLog("Start to Upload Resources..."), 0);
    EXPECT_EQ(window.lblStatus->text().toStdString(),
              "Nothing was uploaded: the last action failed. Download or search for the pad first.");

    window.ProgressBar->setValue(77);
    window.lblCopyState->setText(QStringLiteral("6/6"));
    bool checked = false;
    FDuringPump = [&] {
        if (checked || CountLog("Start to download Resources...") == 0)
            return;
        checked = true;
        EXPECT_EQ(window.lblCopyState->text(), "0 / 0");
        EXPECT_EQ(window.ProgressBar->value(), 0);
    };
    Click(window.imgDownload, QPoint(10, 10));
    FDuringPump = nullptr;
    EXPECT_TRUE(checked);
    EXPECT_EQ(window.lblStatus->text().toStdString(), "Downloaded: 0 of 6 slots hold the pad's pictures.");
}

// A pad that leaves while the window is idle: the header and the pad buttons follow, and a click on
// a disabled button says why nothing happens.
TEST_F(MainWindowTest, APadThatLeavesIsShownAndClicksSayWhy) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    ASSERT_TRUE(LooksAs(window.imgUpLoad, btnEnabled));
    FTestbed.Unplug(0);
    ASSERT_TRUE(WaitFor([&] { return LooksAs(window.imgUpLoad, btnDisabled); }, 5000));
    EXPECT_TRUE(LooksAs(window.imgDownload, btnDisabled));
    EXPECT_TRUE(LooksAs(window.imgPadSearch, btnEnabled));
    EXPECT_EQ(window.pnlHeader->text(), "PAD: ?");
    EXPECT_EQ(window.lblStatus->text(), "The pad is gone. Connect it and press Search.");
    Click(window.imgUpLoad, QPoint(10, 10));
    EXPECT_EQ(
        window.lblStatus->text().toStdString(),
        "No supported pad is attached, so there is nothing to upload to. Connect a pad and press Search.");
    EXPECT_EQ(CountLog("Start to Upload Resources..."), 0);
}

// A pad file that cannot be read holds its slot, and the slot shows it; an empty slot shows nothing.
TEST_F(MainWindowTest, AHeldSlotLooksDifferentFromAnEmptyOne) {
    PutPadPictures({"PromoScreen1.img", "PromoScreen2.img"});
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    // Once listed, the file becomes a link, which the pad never opens.
    bool swapped = false;
    FDuringPump = [&] {
        if (swapped || CountLog("DownLoadImage:: ===>> 1/6") == 0)
            return;
        swapped = true;
        fs::rename(FDir / "pad" / "PromoScreen2.img", FDir / "elsewhere.img");
        fs::create_symlink(FDir / "elsewhere.img", FDir / "pad" / "PromoScreen2.img");
    };
    Click(window.imgDownload, QPoint(10, 10));
    FDuringPump = nullptr;
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(FormPicInfo->RowHeld(1));
    EXPECT_EQ(frame->imgPromo2->Note().toStdString(),
              "PromoScreen2.img is on the pad but cannot be read: kept there, never deleted or replaced");
    EXPECT_TRUE(frame->imgPromo1->Note().isEmpty());
    const QImage held = frame->imgPromo2->grab().toImage();
    const QImage empty = frame->imgPromo1->grab().toImage();
    EXPECT_NE(held, empty);
    EXPECT_NE(window.lblStatus->text().toStdString().find("PromoScreen2.img cannot be read"),
              std::string::npos)
        << window.lblStatus->text().toStdString();
}

// Escape never closes the window; the close box asks when opened pictures were not uploaded.
TEST_F(MainWindowTest, EscapeNeverClosesAndOpenedPicturesAreNotLostUnasked) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    ShowInteractive();
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(window.imgUpLoad, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(SharedPadState.Status, 0);

    // Nothing opened: the close box closes at once.
    AnswerWith("Cancel");
    window.close();
    EXPECT_TRUE(FQuestions.empty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(SharedPadState.Status, 4);
}

TEST_F(MainWindowTest, ClosingWithOpenedPicturesAsksButSignalsAndTheSessionEndDoNot) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    ShowInteractive(Qt::ApplicationModal);
    OpenPicture(*window.ActiveFrame(), 0);
    OpenPicture(*window.ActiveFrame(), 4);

    AnswerWith("Cancel");
    window.close();
    ASSERT_EQ(FQuestions.size(), 1u);
    EXPECT_EQ(FQuestions[0], "PromoScreen1 and SignInput hold pictures opened but not uploaded. Close and "
                             "lose them?");
    EXPECT_EQ(FDefaults[0], "Cancel");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(SharedPadState.Status, 0);

    AnswerWith("Close anyway");
    window.close();
    EXPECT_EQ(FQuestions.size(), 2u);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(SharedPadState.Status, 4);

    // SIGINT and SIGTERM come as RequestProgramClose, the end of the login as SessionEnding.
    for (const bool session : {false, true}) {
        SCOPED_TRACE(session ? "session end" : "signal");
        FormImageLoader = nullptr;
        FWindow.reset();
        SharedPadState.Status = 0;
        FPump.FTerminating = false;
        TFormImageLoader &again = MakeWindows();
        ShowInteractive(Qt::ApplicationModal);
        OpenPicture(*again.ActiveFrame(), 1);
        FQuestions.clear();
        if (session)
            again.SessionEnding();
        else
            RequestProgramClose();
        EXPECT_TRUE(FQuestions.empty());
        EXPECT_FALSE(again.isVisible());
        EXPECT_EQ(SharedPadState.Status, 4);
    }
}

// A close during an upload keeps the window on the screen, disabled, naming the file it finishes;
// it goes once the transfer has returned, and nothing after that file is written.
TEST_F(MainWindowTest, ClosingDuringAnUploadWaitsVisiblyForTheFile) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    ShowInteractive();
    OpenPicture(*window.ActiveFrame(), 0);
    OpenPicture(*window.ActiveFrame(), 1);
    AnswerWith("Close anyway");
    bool closed = false;
    bool visibleAfterClose = false;
    bool frameEnabled = true;
    QString status;
    FDuringPump = [&] {
        if (closed || CountLog("UploadImage:: => 2/6") == 0)
            return;
        closed = true;
        window.close();
        visibleAfterClose = window.isVisible();
        frameEnabled = window.ActiveFrame()->isEnabled() || window.imgUpLoad->isEnabled();
        status = window.lblStatus->text();
    };
    Click(window.imgUpLoad, QPoint(10, 10));
    FDuringPump = nullptr;
    ASSERT_TRUE(closed);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(frameEnabled);
    EXPECT_EQ(status, "Finishing PromoScreen2.img, then closing");
    EXPECT_TRUE(FQuestions.empty()) << "the close of a running upload asks nothing";
    EXPECT_EQ(SharedPadState.Status, 4);
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }, 5000));
    const auto files = PadFiles();
    EXPECT_TRUE(files.count("PromoScreen1.img"));
    EXPECT_TRUE(files.count("PromoScreen2.img")) << "the file being written is finished";
    EXPECT_FALSE(files.count("SignInput.qxi")) << "nothing after it";
}

// Every button takes the focus in the order header, frame, footer; Enter and Space act on it; each
// has an accessible name and a tooltip.
TEST_F(MainWindowTest, TheKeyboardReachesAndWorksEveryButton) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    ShowInteractive();
    TFrameBase *frame = window.ActiveFrame();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<QWidget *> expected{window.imgPadInfo,   window.imgPadSearch, frame->tsPageControl->tabBar(),
                                    frame->imgOpenFile1, frame->imgSaveFile1, frame->imgDelete1,
                                    frame->imgOpenFile2, frame->imgSaveFile2, frame->imgDelete2,
                                    frame->imgOpenFile3, frame->imgSaveFile3, frame->imgDelete3,
                                    frame->imgOpenFile4, frame->imgSaveFile4, frame->imgDelete4,
                                    window.imgDownload,  window.imgUpLoad};
    window.imgPadInfo->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(QApplication::focusWidget(), expected[i]) << "step " << i;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *w : expected) {
        if (w == expected[2])
            continue;
        EXPECT_FALSE(w->accessibleName().isEmpty());
        EXPECT_FALSE(w->toolTip().isEmpty());
    }
    EXPECT_EQ(frame->imgDelete2->accessibleName(), "Empty PromoScreen2");

    // The focus shows as a white dotted frame drawn over the button's picture (a slot button's icon
    // fills its button to the edge).
    const auto whiteOnLeftEdge = [](QWidget *button) {
        const QImage shot = button->grab().toImage();
        int white = 0;
        for (int y = 4; y < shot.height() - 4; ++y)
            white += QColor(shot.pixel(1, y)) == QColor(Qt::white) ? 1 : 0;
        return white;
    };
    for (QWidget *button :
         {static_cast<QWidget *>(frame->imgOpenFile1), static_cast<QWidget *>(window.imgPadSearch)}) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        button->setFocus(Qt::TabFocusReason);
        EXPECT_GT(whiteOnLeftEdge(button), 0);
        window.imgUpLoad->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(whiteOnLeftEdge(button), 0);
    }

    // Space on the search button searches again; Enter on a frame button acts on its slot.
    const int searches = CountLog("Searching for Pad... by type");
    window.imgPadSearch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.imgPadSearch, Qt::Key_Space);
    EXPECT_EQ(CountLog("Searching for Pad... by type"), searches + 1);
    ASSERT_TRUE(WaitFor([] { return !ActionRunning(); }, 30000));
    frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    OpenPicture(*frame, 0);
    ASSERT_FALSE(frame->imgPromo1->Picture().isNull());
    frame->imgDelete1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(frame->imgDelete1, Qt::Key_Return);
    EXPECT_TRUE(frame->imgPromo1->Picture().isNull());
    EXPECT_FALSE(FormPicInfo->FFileInfo[0].Enabled);
    // Enter on the download button downloads.
    window.imgDownload->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.imgDownload, Qt::Key_Enter);
    EXPECT_EQ(CountLog("Start to download Resources..."), 1);
    EXPECT_EQ(window.focusWidget(), window.imgDownload) << "the focus stays on the button";
}

namespace {

// How far the painting of an image at its size lies from its picture fitted to that size, keeping
// its proportions and centred: the mean difference of one colour channel over a grid of points.
double DistanceFromFittedPicture(TImage *image) {
    const QImage shot = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        painter.drawImage(QPoint(), shot);
        const QSize size = image->Picture().size().scaled(shot.size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRect(QPoint((shot.width() - size.width()) / 2, (shot.height() - size.height()) / 2), size),
            image->Picture());
    }
    double sum = 0;
    int n = 0;
    for (int gx = 1; gx < 10; ++gx)
        for (int gy = 1; gy < 10; ++gy) {
            const QPoint at(shot.width() * gx / 10, shot.height() * gy / 10);
            const QColor a(shot.pixel(at));
            const QColor b(expected.pixel(at));
            sum +=
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            n += 3;
        }
    return sum / n;
}

// Whether Inner lies wholly inside Outer's client area, in Outer's coordinates.
bool InsideWindow(const QWidget *Inner, const QWidget *Outer) {
    return Outer->rect().contains(QRect(Inner->mapTo(Outer, QPoint()), Inner->size()));
}

// Whether the label's text, as drawn, fits inside its label.
bool TextFitsItsLabel(const QLabel *Label) {
    const QRect space = Label->contentsRect();
    const QRect needed = Label->fontMetrics().boundingRect(
        QRect(0, 0, space.width(), 10000), Qt::AlignHCenter | (Label->wordWrap() ? Qt::TextWordWrap : 0),
        Label->text());
    return needed.width() <= space.width() && needed.height() <= space.height();
}

} // namespace

// The main window is a normal top-level window that opens fully on its screen: at 775 x 642 where
// that fits, else smaller with the same proportions.
TEST_F(MainWindowTest, WindowOpensFullyOnItsScreen) {
    TFormImageLoader &window = MakeWindows();
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_LT(window.minimumWidth(), 775);
    EXPECT_EQ(window.windowTitle().left(12), "picLoader -v");
    const QRect available = QGuiApplication::screens().front()->availableGeometry();
    EXPECT_TRUE(available.contains(QRect(window.pos(), window.size())))
        << available.width() << "x" << available.height();
    // Scale 1 where it fits with room for a title bar and a border, smaller only where it does not.
    if (available.width() >= 775 + 40 && available.height() >= 642 + 60) {
        EXPECT_EQ(window.size(), QSize(775, 642));
    }
    if (window.size() != QSize(775, 642)) {
        EXPECT_LT(window.width(), 775);
        EXPECT_TRUE(available.width() < 775 + 40 || available.height() < 642 + 60);
    }
    EXPECT_NEAR(double(window.width()) / window.height(), 775.0 / 642.0, 0.01);
    EXPECT_NEAR(window.pos().x() - available.left(),
                available.right() - (window.pos().x() + window.width() - 1), 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_TRUE(InsideWindow(window.imgUpLoad, &window));
    EXPECT_TRUE(InsideWindow(window.imgPadSearch, &window));
}

// Resized, down to its minimum or maximized, every part of the window stays inside it, the buttons
// keep their proportions and stay usable, their bitmaps and the slot pictures are drawn at the
// button's and the slot's size, and every status line fits its space (its whole text in the tooltip).
TEST_F(MainWindowTest, WindowScalesItsContentKeepingItsLook) {
    for (const TPadType type : {ptLirraPad, ptZeltoPad}) {
        SCOPED_TRACE(int(type));
        UnplugAll();
        fs::remove_all(FDir / "pad");
        AddPad(type);
        TFormImageLoader &window = MakeWindows();
        ShowInteractive();
        TFrameBase *frame = window.ActiveFrame();
        ASSERT_NE(frame, nullptr);
        OpenPicture(*frame, 0);
        // No sign screen: the pad is not reset, so it never leaves the window's view.
        for (const int fid : {4, 5})
            frame->DeleteFile(frame->SlotPreview(fid), fid);
        Click(window.imgUpLoad, QPoint(10, 10));
        ASSERT_EQ(window.StatusText().left(12), "Upload done:");
        const QString summary = window.StatusText();
        const QRect available = window.screen()->availableGeometry();
        for (const QSize size : {window.minimumSize(), QSize(775, 642), QSize(1000, 642), available.size()}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            window.resize(size);
            QCoreApplication::processEvents();
            ASSERT_EQ(window.size(), size);
            const double scale = std::min(size.width() / 775.0, size.height() / 642.0);
            EXPECT_NEAR(window.ContentScale(), scale, 0.01);
            EXPECT_NEAR(frame->ContentScale(), scale, 0.01);
            std::vector<TImage *> buttons{window.imgPadInfo, window.imgPadSearch, window.imgDownload,
                                          window.imgUpLoad};
            const std::vector<TImage *> frameButtons = frame->Buttons();
            buttons.insert(buttons.end(), frameButtons.begin(), frameButtons.end());
            for (TImage *button : buttons) {
                SCOPED_TRACE(button->toolTip().toStdString());
                if (button->parentWidget() == frame->tsRessource) {
                    EXPECT_TRUE(InsideWindow(button, &window));
                }
                EXPECT_GE(std::min(button->width(), button->height()), 19);
            }
            EXPECT_NEAR(window.imgUpLoad->width(), 150 * scale, 1.0);
            EXPECT_NEAR(window.imgUpLoad->height(), 40 * scale, 1.0);
            EXPECT_NEAR(frame->imgOpenFile1->width(), 32 * scale, 1.0);
            EXPECT_TRUE(InsideWindow(window.pnlFooter, &window));
            EXPECT_TRUE(InsideWindow(frame, &window));
            EXPECT_EQ(frame->tsPageControl->tabBar()->tabRect(0).size(),
                      ScaledRect({0, 0, 80, 30}, frame->ContentScale()).size());
            // Bitmaps and pictures are drawn at their control's size.
            for (TImage *image : {window.imgUpLoad, window.imgPadSearch, frame->imgScreen1, frame->imgLeiste1,
                                  frame->imgPromo1, frame->imgOpenFile2})
                EXPECT_LT(DistanceFromFittedPicture(image), 12.0) << image->width() << "x" << image->height();
            // The status lines fit; what is cut is in the tooltip.
            EXPECT_TRUE(TextFitsItsLabel(window.lblStatus)) << window.lblStatus->text().toStdString();
            EXPECT_TRUE(TextFitsItsLabel(window.lblCopyState)) << window.lblCopyState->text().toStdString();
            EXPECT_EQ(window.StatusText(), summary);
            EXPECT_EQ(window.lblStatus->toolTip(), summary);
            const QString shown = window.lblStatus->text();
            if (shown != summary) {
                ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(summary.startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
            }
        }
        FormImageLoader = nullptr;
        FWindow.reset();
    }
}

namespace {

// Drags Urls from elsewhere over Sheet to Position and drops them there, as a file manager does;
// whether the sheet took the drop.
bool DropOn(QWidget *Sheet, QPoint Position, const QList<QUrl> &Urls) {
    QMimeData data;
    data.setUrls(Urls);
    QDragEnterEvent enter(Position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Sheet, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(Position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Sheet, &drop);
    return drop.isAccepted();
}

QPoint CentreIn(const QWidget *Widget) {
    return Widget->geometry().center();
}

} // namespace

// A picture file dropped on a slot opens there exactly as through Open: the same fit, the same
// record; what cannot be opened is refused with one line and leaves the slot as it was.
TEST_F(MainWindowTest, APictureDroppedOnASlotOpensThere) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    ShowInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    window.resize(1100, 900);
    QCoreApplication::processEvents();
    // A sample photo under an upper-case extension.
    const char *source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const fs::path photo = FDir / "HOLIDAY.JPEG";
    fs::copy_file(fs::path(source) / "samples" / "promo1_welcome.jpg", photo);

    ASSERT_TRUE(DropOn(frame->tsRessource, CentreIn(frame->imgPromo3),
                       {QUrl::fromLocalFile(QString::fromStdString(photo.string()))}));
    EXPECT_EQ(window.StatusText().toStdString(), "Opened HOLIDAY.JPEG in PromoScreen3: not uploaded yet.");
    // scripts/screenshots takes the window after the drop from here.
    if (const char *shots = std::getenv("QX_SCREENSHOT_DIR"))
        window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/window-drop.png"));
    EXPECT_EQ(FormPicInfo->SlotOrigin(2), soOpened);
    EXPECT_TRUE(FormPicInfo->FFileInfo[2].Enabled);
    EXPECT_EQ(FormPicInfo->FFileInfo[2].location, photo.string());
    EXPECT_EQ(FormPicInfo->OpenedSlotsNotWritten(), std::vector<int>{2});
    // The same picture opened into another slot through Open's own path.
    ASSERT_EQ(frame->OpenPictureFile(frame->imgPromo1, 0, photo.string()), "");
    EXPECT_EQ(frame->imgPromo3->Picture(), frame->imgPromo1->Picture());
    // On the bezel around the preview, on the other sheet too.
    frame->tsPageControl->setCurrentWidget(frame->tsSignInfoBG);
    ASSERT_TRUE(DropOn(frame->tsSignInfoBG, frame->imgScreen6->geometry().topLeft() + QPoint(3, 3),
                       {QUrl::fromLocalFile(QString::fromStdString(photo.string()))}));
    EXPECT_EQ(window.StatusText().toStdString(), "Opened HOLIDAY.JPEG in SignInfoBg: not uploaded yet.");
    EXPECT_EQ(FormPicInfo->SlotOrigin(5), soOpened);
    // Beside the slots nothing is taken.
    EXPECT_FALSE(DropOn(frame->tsSignInfoBG, QPoint(2, frame->tsSignInfoBG->height() - 2),
                        {QUrl::fromLocalFile(QString::fromStdString(photo.string()))}));
    frame->tsPageControl->setCurrentWidget(frame->tsRessource);

    // Slot 2's pad file is listed but cannot be read: it is held.
    FormPicInfo->SetRowHeld(1, true);
    const fs::path notes = FDir / "notes.txt";
    std::ofstream(notes) << "no picture";
    const QUrl photoUrl = QUrl::fromLocalFile(QString::fromStdString(photo.string()));
    const struct {
        const char *What;
        int FID;
        QList<QUrl> Urls;
        bool DuringAction;
        std::string Line;
    } refused[] = {
        {"two files",
         0,
         {photoUrl, photoUrl},
         false,
         "Nothing was dropped on PromoScreen1: drop one picture file, not 2."},
        {"a web address",
         0,
         {QUrl("https://example.org/picture.png")},
         false,
         "Nothing was dropped on PromoScreen1: https://example.org/picture.png is not a file on this "
         "computer."},
        {"no picture",
         3,
         {QUrl::fromLocalFile(QString::fromStdString(notes.string()))},
         false,
         "Nothing was dropped on PromoScreen4: the picture cannot be loaded: unknown picture type (not .bmp, "
         ".jpg, "
         ".jpeg, .png, .img or .qxi): " +
             notes.string()},
        {"a held slot",
         1,
         {photoUrl},
         false,
         "Nothing was dropped on PromoScreen2: its pad file PromoScreen2.img cannot be read and is kept. "
         "Download it first."},
        {"during an action",
         3,
         {photoUrl},
         true,
         "Nothing was dropped on PromoScreen4: wait until the current action is over."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.What);
        const QImage before = frame->SlotPreview(c.FID)->Picture();
        const TFileDescriptor row = FormPicInfo->FFileInfo[static_cast<std::size_t>(c.FID)];
        const TSlotOrigin origin = FormPicInfo->SlotOrigin(c.FID);
        std::optional<TActionLock> action;
        if (c.DuringAction)
            action.emplace();
        EXPECT_TRUE(DropOn(frame->tsRessource, CentreIn(frame->SlotPreview(c.FID)), c.Urls));
        action.reset();
        EXPECT_EQ(window.StatusText().toStdString(), c.Line);
        EXPECT_TRUE(window.lblStatus->styleSheet().contains("background-color")) << "shown as a failure";
        EXPECT_EQ(frame->SlotPreview(c.FID)->Picture(), before);
        EXPECT_EQ(FormPicInfo->FFileInfo[static_cast<std::size_t>(c.FID)].location, row.location);
        EXPECT_EQ(FormPicInfo->SlotOrigin(c.FID), origin);
    }
}

// The counter counts the files the upload writes of those it has to write, and the bar follows the
// whole upload, file after file; the log's slot lines keep their slot numbers.
TEST_F(MainWindowTest, TheCounterAndTheBarFollowTheFilesOfTheWholeUpload) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    for (const int fid : {1, 3, 4, 5})
        frame->DeleteFile(frame->SlotPreview(fid), fid);
    OpenPicture(*frame, 0);
    OpenPicture(*frame, 2);
    std::vector<std::pair<int, int>> bar;
    std::vector<std::string> counts;
    FDuringPump = [&] {
        if (!ActionRunning())
            return;
        bar.emplace_back(window.ProgressBar->value(), window.ProgressBar->maximum());
        const std::string count = window.lblCopyState->text().toStdString();
        if (counts.empty() || counts.back() != count)
            counts.push_back(count);
    };
    Click(window.imgUpLoad, QPoint(10, 10));
    FDuringPump = nullptr;
    ASSERT_EQ(SharedPadState.Status, 0) << window.StatusText().toStdString();
    ASSERT_TRUE(window.StatusText().startsWith("Upload done:")) << window.StatusText().toStdString();
    ASSERT_EQ(frame->LastUpload().Written, (std::vector<std::string>{"PromoScreen1.img", "PromoScreen2.img"}))
        << window.StatusText().toStdString();
    EXPECT_EQ(window.lblCopyState->text(), "2/2");
    EXPECT_EQ(window.ProgressBar->value(), window.ProgressBar->maximum());
    ASSERT_FALSE(bar.empty());
    // Once the first file is under way the bar spans both files and never runs back.
    const auto spanStart =
        std::find_if(bar.begin(), bar.end(), [&](const auto &b) { return b.second == bar.back().second; });
    ASSERT_NE(spanStart, bar.end());
    int highest = 0;
    bool pastHalf = false;
    for (auto at = spanStart; at != bar.end(); ++at) {
        EXPECT_EQ(at->second, bar.back().second);
        EXPECT_GE(at->first, highest) << "the bar ran back";
        highest = std::max(highest, at->first);
        pastHalf = pastHalf || at->first > at->second / 2;
    }
    EXPECT_TRUE(pastHalf);
    EXPECT_EQ(std::find(counts.begin(), counts.end(), "6/6"), counts.end());
    EXPECT_NE(std::find(counts.begin(), counts.end(), "0/2"), counts.end());
    EXPECT_NE(std::find(counts.begin(), counts.end(), "1/2"), counts.end());
    for (int slot = 1; slot <= 6; ++slot)
        EXPECT_EQ(CountLog("UploadImage:: => " + std::to_string(slot) + "/6"), 1) << slot;
}

// The Open dialog lists every picture type the loader reads, .jpeg too, in any letter case.
TEST_F(MainWindowTest, TheOpenDialogListsEveryPictureTypeInAnyLetterCase) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    const fs::path dir = FDir / "pictures";
    fs::create_directories(dir);
    const std::vector<std::string> pictures{"a.bmp", "B.JPG", "c.jpeg", "D.PNG", "E.Jpeg", "f.QXI", "g.img"};
    for (const std::string &name : pictures)
        std::ofstream(dir / name) << "x";
    std::ofstream(dir / "notes.txt") << "x";
    QFileDialog &dialog = *frame->OpenDialog;
    EXPECT_EQ(dialog.nameFilters().front().toStdString(), "(*.*) (*.bmp *.qxi *.img *.jpg *.jpeg *.png)");
    dialog.setDirectory(QString::fromStdString(dir.string()));
    dialog.show();
    auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    std::vector<std::string> listed;
    const auto collect = [&] {
        listed.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            listed.push_back(view->model()->index(row, 0, root).data().toString().toStdString());
        std::sort(listed.begin(), listed.end());
        return listed.size() >= pictures.size();
    };
    EXPECT_TRUE(WaitFor(collect, 5000));
    dialog.hide();
    std::vector<std::string> expected = pictures;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

// A press whose release never comes (the focus went elsewhere, the window was deactivated) leaves
// no button dead; a popup that the file dialog leaves open is closed when it returns, so that the
// next click reaches its button.
TEST_F(MainWindowTest, NoClickIsLost) {
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    ShowInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    const auto pressedThenLost = [&](const std::function<void()> &Lose) {
        QTest::mousePress(window.imgUpLoad, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_TRUE(LooksAs(window.imgUpLoad, btnPressed));
        Lose();
        EXPECT_TRUE(LooksAs(window.imgUpLoad, btnEnabled));
        const int downloads = CountLog("Start to download Resources...");
        Click(window.imgDownload, QPoint(10, 10));
        EXPECT_EQ(CountLog("Start to download Resources..."), downloads + 1) << "the next click acts";
    };
    {
        SCOPED_TRACE("focus out");
        pressedThenLost([&] {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(window.imgUpLoad, &out);
        });
    }
    {
        SCOPED_TRACE("deactivated");
        pressedThenLost([&] {
            QEvent deactivated(QEvent::ActivationChange);
            QApplication::sendEvent(&window, &deactivated);
        });
    }

    const fs::path picture = FDir / "typed.png";
    TGfxImage(64, 48).SaveToFile(picture.string());
    QPointer<QWidget> popup;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QFileDialog *dialog = frame->OpenDialog;
        if (!dialog->isVisible())
            return;
        answer.stop();
        // A path typed into the name field: its completer pops up, then the dialog is accepted.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (edit != nullptr && edit->completer() != nullptr) {
            edit->setText(QString::fromStdString(picture.string()));
            popup = edit->completer()->popup();
            popup->show();
            EXPECT_EQ(QApplication::activePopupWidget(), popup.data());
        }
        QMetaObject::invokeMethod(dialog, "accept");
    });
    answer.start();
    Click(frame->imgOpenFile2, QPoint(10, 10));
    answer.stop();
    ASSERT_TRUE(popup);
    EXPECT_EQ(FormPicInfo->FFileInfo[1].location, picture.string());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(popup->isVisible());
}

// After an upload that renumbers (update mode, a held slot, a cleared one) each slot shows what the
// pad holds under its name, and a second upload right after writes the same names without a question.
TEST_F(MainWindowTest, AfterAnUploadEachSlotShowsWhatThePadHoldsUnderItsName) {
    fs::create_directories(FDir / "pad");
    for (int i = 0; i < 4; ++i)
        TGfxImage(16 * (i + 1), 48)
            .SaveToFile((FDir / "pad" / ("PromoScreen" + std::to_string(i + 1) + ".img")).string());
    AddPad(ptLirraPad);
    TFormImageLoader &window = MakeWindows();
    StartInteractive();
    TFrameBase *frame = window.ActiveFrame();
    ASSERT_NE(frame, nullptr);
    Click(window.imgDownload, QPoint(10, 10));
    std::array<QImage, 4> read;
    for (int fid = 0; fid < 4; ++fid) {
        read[static_cast<std::size_t>(fid)] = frame->SlotPreview(fid)->Picture();
        ASSERT_FALSE(read[static_cast<std::size_t>(fid)].isNull()) << fid;
    }
    // Slot 2's file is kept as unreadable, slot 1 is emptied, the sign slots take no part.
    FormPicInfo->SetRowHeld(1, true);
    frame->imgPromo2->ClearPicture();
    FormPicInfo->FFileInfo[1].Enabled = false;
    for (const int fid : {0, 4, 5})
        frame->DeleteFile(frame->SlotPreview(fid), fid);
    const std::string held = PadFiles().at("PromoScreen2.img");
    AnswerWith("Cancel");
    Click(window.imgUpLoad, QPoint(10, 10));
    ASSERT_EQ(window.StatusText().left(12), "Upload done:") << window.StatusText().toStdString();
    ASSERT_EQ(frame->LastUpload().Written,
              (std::vector<std::string>{"PromoScreen1.img", "PromoScreen3.img"}));
    const auto files = PadFiles();
    EXPECT_FALSE(files.count("PromoScreen4.img"));
    EXPECT_EQ(files.at("PromoScreen2.img"), held);
    // The window shows the pad: the old third picture in slot 1, the old fourth in slot 3, slot 4 empty.
    EXPECT_EQ(frame->imgPromo1->Picture(), read[2]);
    EXPECT_TRUE(frame->imgPromo2->Picture().isNull());
    EXPECT_EQ(frame->imgPromo3->Picture(), read[3]);
    EXPECT_TRUE(frame->imgPromo4->Picture().isNull());
    EXPECT_EQ(FormPicInfo->SlotOrigin(0), soPad);
    EXPECT_EQ(FormPicInfo->SlotOrigin(2), soPad);
    EXPECT_EQ(FormPicInfo->SlotOrigin(3), soNothing);
    EXPECT_TRUE(FormPicInfo->FFileInfo[0].Enabled);
    EXPECT_FALSE(FormPicInfo->FFileInfo[3].Enabled);
    EXPECT_TRUE(FormPicInfo->RowHeld(1));
    // A fixed point: the next upload asks nothing and writes the same names with the same pictures.
    Click(window.imgUpLoad, QPoint(10, 10));
    EXPECT_TRUE(FQuestions.empty()) << FQuestions.front();
    EXPECT_EQ(frame->LastUpload().Written,
              (std::vector<std::string>{"PromoScreen1.img", "PromoScreen3.img"}));
    // What it deletes it writes again at once (an old file goes before its new one).
    for (const std::string &deleted : frame->LastUpload().Deleted)
        EXPECT_NE(std::find(frame->LastUpload().Written.begin(), frame->LastUpload().Written.end(), deleted),
                  frame->LastUpload().Written.end())
            << deleted;
    EXPECT_EQ(PadFiles(), files);
    EXPECT_EQ(frame->imgPromo1->Picture(), read[2]);
    EXPECT_EQ(frame->imgPromo3->Picture(), read[3]);
}
