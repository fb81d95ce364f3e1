#include "app/DlgMainWindow.h"

#include "app/CommandLine.h"
#include "app/DlgFrameBase.h"
#include "app/DlgLirraPad.h"
#include "app/DlgPicInfo.h"
#include "app/DlgZelto.h"
#include "app/ProgramEntry.h"
#include "core/TerminalProgress.h"
#include "core/UploadWatch.h"
#include "diag/HidLogFile.h"
#include "discovery/DlgPadFinder.h"
#include "discovery/HidPadExtender.h"
#include "pad/HidGlobals.h"
#include "platform/BitmapResources.h"
#include "platform/EventPump.h"
#include "platform/Process.h"
#include "platform/TextUnits.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>

TFormImageLoader *FormImageLoader = nullptr;

namespace {

constexpr int ClientWidth = 775;
constexpr int ClientHeight = 642;
constexpr int StripHeight = 50;
constexpr int FontPixels = 11;
// The smallest scale of the window: its smallest buttons (32 x 32 at scale 1) are still 19 pixels.
constexpr double MinimumScale = 0.6;
constexpr int DelayStarterMs = 500;
constexpr int PadWatchMs = 500;
const QColor clGray(128, 128, 128);
// The bar color 3373284 (0x3378E4) with red in the low byte.
const QColor BarColor(228, 120, 51);

} // namespace

// The transfers' progress on the bar. Inside an upload the bar spans the whole upload: each file's
// own progress fills that file's share of it.
class TProgressBarView final : public TLogProgressView {
public:
    explicit TProgressBarView(QProgressBar *Bar) : FBar(Bar) {}
    void SetMaximum(int Max) override {
        FMaximum = Max;
        if (FFiles == 0)
            FBar->setMaximum(Max);
        Show();
    }
    void SetPosition(int Position) override {
        FPosition = Position;
        Show();
    }
    int Position() const override { return FPosition; }

    // File Index (from 0) of Files begins; Files 0 ends the span.
    void SpanFile(int Index, int Files) {
        FIndex = Index;
        FFiles = Files;
        FMaximum = 0;
        FPosition = 0;
        if (Files > 0)
            FBar->setMaximum(Files * FileShare);
        Show();
    }
    // The upload is over: the bar shows the files it went through.
    void EndSpan(int FilesDone) {
        if (FFiles > 0)
            FBar->setValue(std::clamp(FilesDone, 0, FFiles) * FileShare);
        FFiles = 0;
    }

private:
    static constexpr int FileShare = 1000;

    void Show() {
        if (FFiles == 0) {
            FBar->setValue(FPosition);
            return;
        }
        const int within =
            FMaximum > 0 ? static_cast<int>(static_cast<std::int64_t>(std::clamp(FPosition, 0, FMaximum)) *
                                            FileShare / FMaximum)
                         : 0;
        FBar->setValue(FIndex * FileShare + within);
    }

    QProgressBar *FBar;
    int FMaximum = 0;
    int FPosition = 0;
    int FIndex = 0;
    int FFiles = 0;
};

// The transfers' counter. Inside an upload the window counts the files itself; the core's slot
// numbers, meant for the log, are not shown then.
class TLabelView final : public TLogLabel {
public:
    explicit TLabelView(QLabel *Label) : FLabel(Label) {}
    void SetText(const std::string &Text) override {
        if (!FOwnCount)
            FLabel->setText(QString::fromStdString(Text));
    }
    // Files written of files to write.
    void ShowFiles(int Written, int Files) {
        FOwnCount = true;
        FLabel->setText(QString::asprintf("%d/%d", Written, Files));
    }
    void EndFiles() { FOwnCount = false; }

private:
    QLabel *FLabel;
    bool FOwnCount = false;
};

namespace {

bool BatchRun() {
    return !ProgramArguments().empty();
}

// A batch run whose command line refuses an argument ends before the search.
bool CommandLineRefused() {
    return BatchRun() && ProgramCommandLine().Rejected();
}

// An image used as a button: its picture centred and unscaled, never dimmed (the disabled look is a
// picture of its own), transparent around the picture. It takes the keyboard focus; the window acts
// on Enter and Space as on a click.
TImage *ImageButton(QWidget *Parent, std::uint32_t Tag) {
    auto *button = new TImage(Parent);
    button->SetTag(Tag);
    button->Proportional = false;
    button->Stretch = true;
    button->DimmedWhenDisabled = false;
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Restores the window's own cursor whatever leaves the scope.
class THourGlass {
public:
    explicit THourGlass(QWidget *Window) : FWindow(Window) { FWindow->setCursor(Qt::WaitCursor); }
    ~THourGlass() { FWindow->setCursor(Qt::ArrowCursor); }
    THourGlass(const THourGlass &) = delete;
    THourGlass &operator=(const THourGlass &) = delete;

private:
    QWidget *FWindow;
};

TFormImageLoader::TQuestionAnswer &QuestionAnswer() {
    static TFormImageLoader::TQuestionAnswer answer;
    return answer;
}

// The files an upload writes: its enabled frame slots.
int FilesToWrite(const TPicSlots &Slots) {
    const auto frameSlots = std::min<std::ptrdiff_t>(FrameSlotCount, std::ssize(Slots.FFileInfo));
    return static_cast<int>(std::count_if(Slots.FFileInfo.begin(), Slots.FFileInfo.begin() + frameSlots,
                                          [](const TFileDescriptor &Row) { return Row.Enabled; }));
}

// Passes the upload's files on to the watcher it replaces, tells the window which file is being
// written, and counts the files on the counter and the bar: files written of files to write.
class TWritingFileWatch final : public TUploadWatcher {
public:
    TWritingFileWatch(std::string &Current, TProgressBarView &Bar, TLabelView &Counter)
        : FCurrent(Current), FBar(Bar), FCounter(Counter), FPrevious(UploadWatcher()) {
        SetUploadWatcher(this);
    }
    ~TWritingFileWatch() override {
        SetUploadWatcher(FPrevious);
        FCurrent.clear();
        FBar.EndSpan(FStarted);
        FCounter.EndFiles();
    }
    TWritingFileWatch(const TWritingFileWatch &) = delete;
    TWritingFileWatch &operator=(const TWritingFileWatch &) = delete;

    void FileStarting(const TPicSlots &Slots, int FID, const std::string &Name) override {
        FCurrent = Name;
        if (FStarted == 0)
            FFiles = FilesToWrite(Slots);
        FFiles = std::max(FFiles, FStarted + 1);
        FCounter.ShowFiles(FStarted, FFiles);
        FBar.SpanFile(FStarted, FFiles);
        ++FStarted;
        if (FPrevious != nullptr)
            FPrevious->FileStarting(Slots, FID, Name);
    }
    void UploadEnded(const TPicSlots &Slots, const TUploadReport &Report) override {
        if (FStarted == 0)
            FFiles = FilesToWrite(Slots);
        const int written = static_cast<int>(Report.Written.size());
        FCounter.ShowFiles(written, std::max(FFiles, written));
        FBar.EndSpan(written);
        if (FPrevious != nullptr)
            FPrevious->UploadEnded(Slots, Report);
    }

private:
    std::string &FCurrent;
    TProgressBarView &FBar;
    TLabelView &FCounter;
    TUploadWatcher *FPrevious;
    int FFiles = 0;
    int FStarted = 0;
};

// What a failed download step means to the operator.
std::string DownloadFailureText(const TPadFailure &Failure) {
    switch (Failure.Step) {
    case pstFileMode:
        return "the pad did not switch to its file mode (" + PadFailureText(Failure) + ")";
    case pstListing:
        return "the pad's files could not be listed (" + PadFailureText(Failure) + ")";
    default:
        return PadFailureText(Failure);
    }
}

std::vector<std::string> SlotNames(const std::vector<int> &Slots) {
    std::vector<std::string> names;
    for (const int fid : Slots)
        names.push_back(FrameSlotNames.at(static_cast<std::size_t>(fid)));
    return names;
}

bool PadAttached() {
    return HidEndPoints && !HidEndPoints->empty() && PadTypeSupported(GetPadType());
}

} // namespace

bool PadTypeSupported(TPadType PadType) {
    return DisplayFamilyOf(PadType) != dfNone;
}

std::string MainButtonBitmapName(int Tag, TBTNState State) {
    static constexpr std::array<const char *, 4> Stems = {"Pc2Pad", "Pad2Pc", "Search", "ImgInfo"};
    static constexpr std::array<const char *, 3> Looks = {"_Pressed", "_Enabled", "_disabled"};
    if (Tag < 0 || Tag >= static_cast<int>(Stems.size()) || State > btnDisabled)
        return {};
    return std::string(Stems[static_cast<std::size_t>(Tag)]) + Looks[State];
}

TFormImageLoader::TFormImageLoader(QWidget *Parent) : QDialog(Parent) {
    BuildLayout();
    FActiveFrame.reset();
    const std::vector<std::string> &arguments = ProgramArguments();
    AppLogging.Parstr = arguments.empty() ? std::string() : arguments.front();
    FProgressView = std::make_unique<TProgressBarView>(ProgressBar);
    FCopyStateView = std::make_unique<TLabelView>(lblCopyState);
    AppLogging.LogProgBar = FProgressView.get();
    AppLogging.LogLabel = FCopyStateView.get();
    setWindowTitle(QString::asprintf("picLoader -v:%s", FileVersionText(ExecutablePath()).c_str()));
    InitAppLog(QCoreApplication::applicationName().toStdString());
    // A run that ends before the search needs no finder (whose end would log a search).
    if (FormPadFinder == nullptr && !CommandLineRefused()) {
        FOwnPadFinder = std::make_unique<TFormPadFinder>();
        FormPadFinder = FOwnPadFinder.get();
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        FitToScreen(*screens.front());
    SetActionObserver([this](bool Running) { ShowActionState(Running); });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); });
}

void TFormImageLoader::SetQuestionAnswer(TQuestionAnswer Answer) {
    QuestionAnswer() = std::move(Answer);
}

TFormImageLoader::~TFormImageLoader() {
    SetActionObserver({});
    tmrDelayStarter->stop();
    tmrPadWatch->stop();
    FDelayLock.reset();
    FActiveFrame.reset();
    AppLogging.LogProgBar = nullptr;
    AppLogging.LogLabel = nullptr;
    // FormDestroy: the pad finder goes with the window that made it.
    if (FOwnPadFinder && FormPadFinder == FOwnPadFinder.get())
        FormPadFinder = nullptr;
    FOwnPadFinder.reset();
}

void TFormImageLoader::BuildLayout() {
    // A normal top-level window: the window manager offers resizing and maximizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(ClientWidth, ClientHeight);
    setMinimumSize(ScaledRect(QRect(0, 0, ClientWidth, ClientHeight), MinimumScale).size());
    QFont font("Tahoma");
    font.setPixelSize(FontPixels);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, clGray);
    setPalette(palette);
    setAutoFillBackground(true);

    pnlHeader = new QLabel(QStringLiteral("unknown Pad"), this);
    pnlHeader->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlHeader->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pnlHeader->setContentsMargins(0, 3, 0, 0);
    QFont headerFont("Tahoma");
    headerFont.setPixelSize(16);
    pnlHeader->setFont(headerFont);
    FLayout.Add(pnlHeader, {0, 0, ClientWidth, StripHeight}, this);
    lblStatus = new QLabel(pnlHeader);
    lblStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    lblStatus->setFont(font);
    lblStatus->setAccessibleName(QStringLiteral("Status"));
    // Two lines of the status font fit below the pad's name.
    FLayout.Add(lblStatus, {110, 21, 555, 28}, this);

    imgPadInfo = ImageButton(pnlHeader, 3);
    FLayout.Add(imgPadInfo, {5, 5, 100, 40}, this);
    imgPadSearch = ImageButton(pnlHeader, 2);
    FLayout.Add(imgPadSearch, {670, 5, 100, 40}, this);

    auto *footer = new QFrame(this);
    footer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlFooter = footer;
    FLayout.Add(pnlFooter, {0, ClientHeight - StripHeight, ClientWidth, StripHeight}, this);
    imgDownload = ImageButton(pnlFooter, 1);
    FLayout.Add(imgDownload, {5, 5, 150, 40}, this);
    ProgressBar = new QProgressBar(pnlFooter);
    FLayout.Add(ProgressBar, {240, 9, 313, 16}, this);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: 1px solid #5a5a5a; }"
                       "QProgressBar::chunk { background-color: %2; }")
            .arg(clGray.name(), BarColor.name()));
    lblCopyState = new QLabel(QStringLiteral("0 / 0"), pnlFooter);
    lblCopyState->setFont(font);
    FLayout.Add(lblCopyState, {395, 31, 158, 16}, this);
    imgUpLoad = ImageButton(pnlFooter, 0);
    FLayout.Add(imgUpLoad, {620, 5, 150, 40}, this);

    const std::array<std::pair<TImage *, const char *>, 4> names{
        {{imgPadInfo, "Picture sizes of the pad's slots"},
         {imgPadSearch, "Search for a pad again"},
         {imgDownload, "Download the pictures from the pad into the slots"},
         {imgUpLoad, "Upload the slots' pictures to the pad"}}};
    for (const auto &[button, name] : names) {
        button->installEventFilter(this);
        button->setAccessibleName(QString::fromLatin1(name));
        button->setToolTip(QString::fromLatin1(name));
        imgAnimationButton(button, btnEnabled);
    }
    SetKeyboardOrder();

    tmrDelayStarter = new QTimer(this);
    tmrDelayStarter->setSingleShot(true);
    tmrDelayStarter->setInterval(DelayStarterMs);
    connect(tmrDelayStarter, &QTimer::timeout, this, [this] { tmrDelayStarterTimer(); });
    tmrPadWatch = new QTimer(this);
    tmrPadWatch->setInterval(PadWatchMs);
    connect(tmrPadWatch, &QTimer::timeout, this, [this] { WatchPad(); });
}

void TFormImageLoader::FitToScreen(const QScreen &Screen) {
    // The decorations are not known before the window manager frames the window: a title bar and a
    // thin border are kept free for them.
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 3;
    const QMargins decorations(border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border,
                               border);
    double scale = 1.0;
    const QRect outer = OpeningGeometry({ClientWidth, ClientHeight}, decorations, Screen.availableGeometry(),
                                        MinimumScale, scale);
    resize(outer.size().shrunkBy(decorations));
    move(outer.topLeft());
}

void TFormImageLoader::resizeEvent(QResizeEvent *Event) {
    QDialog::resizeEvent(Event);
    const double scale = std::max(MinimumScale, FittingScale({ClientWidth, ClientHeight}, size()));
    const QSize content = ScaledRect(QRect(0, 0, ClientWidth, ClientHeight), scale).size();
    FLayout.Apply(scale, QPoint(std::max(0, (width() - content.width()) / 2),
                                std::max(0, (height() - content.height()) / 2)));
    PlaceFrame();
    FitStatusText();
}

void TFormImageLoader::PlaceFrame() {
    if (!FActiveFrame)
        return;
    const QRect area =
        ScaledRect(QRect(0, StripHeight, ClientWidth, ClientHeight - 2 * StripHeight), FLayout.Scale());
    FActiveFrame->setGeometry(area.translated(pnlHeader->pos()));
}

void TFormImageLoader::FitStatusText() {
    lblStatus->setText(
        FittedText(FStatusText, lblStatus->font(), lblStatus->contentsRect().size(), lblStatus->wordWrap()));
}

void TFormImageLoader::SetKeyboardOrder() {
    std::vector<QWidget *> order{imgPadInfo, imgPadSearch};
    if (FActiveFrame) {
        order.push_back(FActiveFrame->tsPageControl);
        for (TImage *button : FActiveFrame->Buttons())
            order.push_back(button);
    }
    order.push_back(imgDownload);
    order.push_back(imgUpLoad);
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TFormImageLoader::ShowStatus(const std::string &Text, bool Failure, const std::string &Details) {
    FStatusIsFailure = Failure;
    // Names from the pad may hold control bytes and bytes that are not UTF-8: shown as \xNN.
    FStatusText = QString::fromStdString(TerminalText(Text));
    FitStatusText();
    lblStatus->setToolTip(QString::fromStdString(TerminalText(Details.empty() ? Text : Details)));
    lblStatus->setStyleSheet(Failure ? QStringLiteral("QLabel { color: #ffffff; background-color: #9c2a1e; }")
                                     : QStringLiteral("QLabel { color: #ffffff; }"));
}

void TFormImageLoader::ResetProgress() {
    ProgressBar->setValue(ProgressBar->minimum());
    lblCopyState->setText(QStringLiteral("0 / 0"));
}

void TFormImageLoader::WatchPad() {
    if (ActionRunning() || TerminationRequested())
        return;
    const bool attached = PadAttached();
    if (attached == FPadShown)
        return;
    FPadShown = attached;
    ShowActionState(false);
    if (!attached) {
        pnlHeader->setText(QStringLiteral("PAD: ?"));
        // The failure that the pad's leaving caused stays in view.
        const std::string gone = "The pad is gone. Connect it and press Search.";
        if (FStatusIsFailure)
            ShowStatus(FStatusText.toStdString() + " " + gone, true,
                       lblStatus->toolTip().toStdString() + " " + gone);
        else
            ShowStatus(gone, true);
    }
}

void TFormImageLoader::ExplainDisabledClick(const TImage *Button) {
    if (Button == imgPadSearch || ActionRunning() || TerminationRequested())
        return;
    ShowStatus("No supported pad is attached, so there is nothing to " +
                   std::string(Button == imgUpLoad     ? "upload to"
                               : Button == imgDownload ? "download from"
                                                       : "show the picture sizes of") +
                   ". Connect a pad and press Search.",
               true);
}

QAbstractButton *TFormImageLoader::Ask(QMessageBox &Box) {
    // A press whose release the box took is over when the box returns.
    const auto release = qScopeGuard([this] { ReleasePressedButtons(); });
    if (QuestionAnswer())
        return QuestionAnswer()(Box);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        LogMessage(0, "TFormImageLoader:: No display to ask on: the question answers Cancel: " +
                          Box.text().toStdString());
        return Box.escapeButton();
    }
    Box.exec();
    return Box.clickedButton();
}

void TFormImageLoader::ReleasePressedButtons() {
    if (FPressed == nullptr)
        return;
    FPressed = nullptr;
    ShowActionState(ActionRunning());
}

void TFormImageLoader::changeEvent(QEvent *Event) {
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        ReleasePressedButtons();
        if (FActiveFrame)
            FActiveFrame->ReleasePressedButtons();
    }
    QDialog::changeEvent(Event);
}

bool TFormImageLoader::UploadConfirmed() {
    const std::vector<std::string> unread = FormPicInfo->UnreadPadFilesAtRisk();
    if (unread.empty())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("QXpicLoader"),
                    QString::fromStdString("The pad holds " + PadFileNamesText(unread) +
                                           ", which this window has not read. Upload will delete or "
                                           "replace " +
                                           (unread.size() == 1 ? "it." : "them.")),
                    QMessageBox::NoButton, this);
    QPushButton *download = box.addButton(QStringLiteral("Download first"), QMessageBox::AcceptRole);
    QPushButton *upload = box.addButton(QStringLiteral("Upload anyway"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(download);
    box.setEscapeButton(cancel);
    QAbstractButton *answer = Ask(box);
    if (answer == upload)
        return true;
    if (answer == download) {
        DownloadClick();
        if (SharedPadState.Status == rsSuccess)
            ShowStatus("Downloaded what the pad holds: check the slots, then press Upload again.", false);
        return false;
    }
    ShowStatus("Upload cancelled: nothing was written to the pad.", false);
    return false;
}

void TFormImageLoader::showEvent(QShowEvent *Event) {
    QDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    // The search starts once the window is on the screen and its modal loop runs. Until then the
    // start counts as an action: clicks wait for it.
    FDelayLock.emplace();
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TFormImageLoader::FormShow() {
    FDelayLock.reset();
    Initialize();
}

void TFormImageLoader::Initialize() {
    if (TerminationRequested())
        return;
    // A command line with a mistake in it writes nothing: it ends the batch run before the search,
    // so that a script learns of its typo also where no pad is attached.
    if (CommandLineRefused()) {
        LogCommandLine(ProgramCommandLine());
        SetRunStatus(rsCommandLine, srResult);
        return;
    }
    {
        TActionLock search;
        pnlHeader->setText(QStringLiteral("PAD: ?"));
        if (const std::string &serial = ProgramCommandLine().PadSerial; !serial.empty()) {
            FormPadFinder->FindPadHandle(serial, true);
            if (HidEndPoints->empty() && !TerminationRequested())
                LogMessage(1, "TFormImageLoader:: no supported pad with serial number " + serial +
                                  "; serial numbers seen: " +
                                  SerialsSeenText(FormPadFinder->Collector().PadsSeen()));
        } else
            FormPadFinder->FindPadHandle(SupportedPadTypes, BatchRun());
        if (TerminationRequested())
            return;
        FPadShown = PadTypeSupported(GetPadType());
        if (FPadShown)
            pnlHeader->setText(QString::fromStdString(GetPadName()));
    }
    if (!BatchRun()) {
        if (FPadShown)
            ShowStatus({}, false);
        else
            ShowStatus("No supported pad found. Connect one and press Search.", true);
        tmrPadWatch->start();
    }
    if (BatchRun()) {
        tmrDelayStarterTimer();
        return;
    }
    FDelayLock.emplace();
    tmrDelayStarter->start();
}

void TFormImageLoader::tmrDelayStarterTimer() {
    tmrDelayStarter->stop();
    FDelayLock.reset();
    if (TerminationRequested())
        return;
    // Another action runs (its event pumping brought this timer here): its frame must not go from
    // under it, so the build waits for another round.
    if (ActionRunning()) {
        FDelayLock.emplace();
        tmrDelayStarter->start();
        return;
    }
    TActionLock build;
    FActiveFrame.reset();
    const TPadType padType = GetPadType();
    if (PadTypeSupported(padType)) {
        THourGlass hourGlass(this);
        FActiveFrame = CreateFrame(padType);
        if (FActiveFrame) {
            FActiveFrame->setParent(this);
            FActiveFrame->OnStatusLine = [this](const std::string &Text, bool Failure) {
                ShowStatus(Text, Failure);
            };
            PlaceFrame();
            FActiveFrame->Initialize();
            if (!BatchRun()) {
                FActiveFrame->setVisible(true);
                SetKeyboardOrder();
            }
        }
    }
    if (!BatchRun())
        return;
    if (!FActiveFrame) {
        // Nothing can be written without a frame: the pad left, or none of the supported types is
        // attached. Status 2 or 4 from earlier stays.
        SetRunStatus(rsNoPad, srFailure);
        LogMessage(1, "TFormImageLoader:: no supported pad to write to: nothing was written");
        return;
    }
    if (!TerminationRequested())
        FActiveFrame->UploadFilesClick(nullptr);
}

TFrameBase *CreatePadFrame(TPadType PadType, QWidget *Owner) {
    switch (DisplayFamilyOf(PadType)) {
    case df4x3:
        return new TFrameLirraPad(Owner);
    case df16x9:
        return new TFrameZelto(Owner);
    case dfNone:
        break;
    }
    return nullptr;
}

std::unique_ptr<TFrameBase> TFormImageLoader::CreateFrame(TPadType PadType) {
    return std::unique_ptr<TFrameBase>(CreatePadFrame(PadType, this));
}

void TFormImageLoader::imgAnimationButton(TImage *Sender, TBTNState state) {
    const std::string name = MainButtonBitmapName(Sender->Tag(), state);
    if (!name.empty())
        Sender->SetPicture(LoadBitmapResource(name));
    Sender->setEnabled(state == btnEnabled);
}

void TFormImageLoader::ShowActionState(bool Running) {
    // A close waits for the action: everything stays disabled until the window goes.
    if (FCloseAfterAction) {
        if (!Running)
            QTimer::singleShot(0, this, [this] { QDialog::reject(); });
        return;
    }
    if (Running) {
        for (TImage *button : {imgDownload, imgUpLoad, imgPadSearch, imgPadInfo})
            imgAnimationButton(button, btnDisabled);
    } else {
        const TBTNState padState = PadTypeSupported(GetPadType()) ? btnEnabled : btnDisabled;
        imgAnimationButton(imgPadInfo, padState);
        imgAnimationButton(imgDownload, padState);
        imgAnimationButton(imgUpLoad, padState);
        imgAnimationButton(imgPadSearch, btnEnabled);
    }
    // Only a frame that this action disabled is enabled again: a frame built during the action
    // keeps its own start states (the 16:9 sign-input save button waits for the first transfer).
    if (Running && FActiveFrame) {
        FActiveFrame->SetAllControlls(false);
        FDisabledFrame = FActiveFrame.get();
    } else if (!Running && FDisabledFrame && FDisabledFrame == FActiveFrame.get()) {
        FActiveFrame->SetAllControlls(true);
    }
    if (!Running)
        FDisabledFrame = nullptr;
}

bool TFormImageLoader::eventFilter(QObject *Watched, QEvent *Event) {
    auto *button = dynamic_cast<TImage *>(Watched);
    if (button == nullptr)
        return QDialog::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A disabled button takes no press, and none while an action runs.
        if (button->isEnabled() && !ActionRunning() && FPressed == nullptr)
            imgAnimationMouseDown(button);
        else if (!button->isEnabled())
            ExplainDisabledClick(button);
        return true;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (!PressesImageButton(key->key()))
            return QDialog::eventFilter(Watched, Event);
        // Enter and Space act as a click inside the button; the focus stays on it.
        if (!key->isAutoRepeat() && button->isEnabled() && !ActionRunning() && FPressed == nullptr) {
            const QPointer<TImage> focused(button);
            imgAnimationMouseDown(button);
            FPressed = nullptr;
            imgAnimationMouseUp(button, button->rect().center());
            if (focused && focused->isEnabled())
                focused->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The pressed look disables the button; its release still belongs to it.
        if (button == FPressed) {
            FPressed = nullptr;
            imgAnimationMouseUp(button, static_cast<QMouseEvent *>(Event)->position().toPoint());
        }
        return true;
    case QEvent::FocusOut:
        if (button == FPressed)
            ReleasePressedButtons();
        return QDialog::eventFilter(Watched, Event);
    default:
        return QDialog::eventFilter(Watched, Event);
    }
}

void TFormImageLoader::imgAnimationMouseDown(TImage *Sender) {
    FPressed = Sender;
    imgAnimationButton(Sender, btnPressed);
}

void TFormImageLoader::imgAnimationMouseUp(TImage *Sender, QPoint Position) {
    // Taking the lock shows every button disabled; letting it go shows them as the pad allows.
    TActionLock action;
    const QRect client = Sender->rect();
    const bool inside = Position.x() >= client.left() && Position.x() <= client.right() + 1 &&
                        Position.y() >= client.top() && Position.y() <= client.bottom() + 1;
    if (inside && !TerminationRequested())
        ActByTag(Sender->Tag());
}

void TFormImageLoader::ActByTag(int Tag) {
    switch (Tag) {
    case 3:
        if (FormPicInfo != nullptr)
            FormPicInfo->exec();
        ReleasePressedButtons();
        break;
    case 2:
        SearchClick();
        break;
    case 1:
        DownloadClick();
        break;
    case 0:
        UploadClick();
        break;
    default:
        break;
    }
}

void TFormImageLoader::SearchClick() {
    ResetProgress();
    Initialize();
}

void TFormImageLoader::DownloadClick() {
    if (!FActiveFrame || !PadAttached()) {
        ShowStatus("Nothing was downloaded: no pad is attached. Connect a pad and press Search.", true);
        return;
    }
    ResetProgress();
    ShowStatus("Downloading...", false);
    const QPointer<TFrameBase> frame(FActiveFrame.get());
    frame->DownLoadFilesClick(nullptr);
    if (!frame || TerminationRequested())
        return;
    if (!PadAttached()) {
        ShowStatus("Download failed: the pad is gone. Connect it and press Search.", true);
        return;
    }
    if (const TPadFailure &failure = frame->LastDownloadFailure()) {
        ShowStatus("Download failed: " + DownloadFailureText(failure) + ".", true);
        return;
    }
    std::vector<std::string> held;
    int read = 0;
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        if (FormPicInfo->RowHeld(fid))
            held.push_back(FormPicInfo->FFileInfo.at(static_cast<std::size_t>(fid)).FName);
        read += FormPicInfo->SlotOrigin(fid) == soPad ? 1 : 0;
    }
    if (!held.empty()) {
        ShowStatus("Downloaded: " + std::to_string(read) + " of " + std::to_string(FrameSlotCount) +
                       " slots hold the pad's pictures; " + PadFileNamesText(held) +
                       " cannot be read: kept on the pad, never deleted or replaced.",
                   true);
        return;
    }
    ShowStatus("Downloaded: " + std::to_string(read) + " of " + std::to_string(FrameSlotCount) +
                   " slots hold the pad's pictures.",
               false);
}

void TFormImageLoader::UploadClick() {
    if (!FActiveFrame || FormPicInfo == nullptr || !PadAttached()) {
        ShowStatus("Nothing was uploaded: no pad is attached. Connect a pad and press Search.", true);
        return;
    }
    // An earlier failure stops every upload until a download or a search has looked at the pad.
    if (SharedPadState.Status != rsSuccess) {
        ShowStatus("Nothing was uploaded: the last action failed. Download or search for the pad first.",
                   true);
        return;
    }
    if (!UploadConfirmed())
        return;
    ResetProgress();
    ShowStatus("Uploading...", false);
    const auto start = std::chrono::steady_clock::now();
    const QPointer<TFrameBase> frame(FActiveFrame.get());
    {
        const TWritingFileWatch watch(FWritingFile, *FProgressView, *FCopyStateView);
        frame->UploadFilesClick(nullptr);
    }
    if (!frame || SharedPadState.Status == rsTerminated)
        return;
    const TUploadReport &report = frame->LastUpload();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int status = SharedPadState.Status;
    const std::string summary =
        UploadSummaryText(report, BrightnessText(*FormPicInfo, report, status), seconds, status);
    if (status == 0 && !report.Failure)
        ShowStatus("Upload done: " + summary, false);
    else
        // The status line leads with what failed and what is lost; the whole summary is its tooltip.
        ShowStatus("Upload failed: " + UploadFailureText(report, status) + ".", true,
                   "Upload failed: " + summary + ". Download or search before the next upload.");
}

void TFormImageLoader::FormCloseQuery() {
    TerminateApplication();
}

void TFormImageLoader::SessionEnding() {
    RequestProgramClose();
}

bool TFormImageLoader::CloseQuery() {
    if (FCloseAfterAction)
        return false;
    if (ActionRunning() && isVisible()) {
        // The transfer ends its current file; the window stays until then, so that nobody takes it
        // for over.
        FCloseAfterAction = true;
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setEnabled(child == pnlHeader);
        for (TImage *button : {imgPadInfo, imgPadSearch})
            button->setEnabled(false);
        ShowStatus(FWritingFile.empty() ? std::string("Finishing the current step, then closing")
                                        : "Finishing " + FWritingFile + ", then closing",
                   false);
        FormCloseQuery();
        return false;
    }
    // A close request of the system (SIGINT, SIGTERM, the end of the login) never asks.
    if (TerminationRequested() || BatchRun())
        return true;
    const std::vector<int> opened =
        FormPicInfo != nullptr ? FormPicInfo->OpenedSlotsNotWritten() : std::vector<int>();
    if (opened.empty() || !FActiveFrame)
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("QXpicLoader"),
                    QString::fromStdString(PadFileNamesText(SlotNames(opened)) +
                                           (opened.size() == 1 ? " holds a picture" : " hold pictures") +
                                           " opened but not uploaded. Close and lose " +
                                           (opened.size() == 1 ? "it?" : "them?")),
                    QMessageBox::NoButton, this);
    QPushButton *close = box.addButton(QStringLiteral("Close anyway"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    return Ask(box) == close;
}

void TFormImageLoader::closeEvent(QCloseEvent *Event) {
    // A shown dialog's close goes through reject(); a hidden one's does not.
    if (!isVisible())
        FormCloseQuery();
    QDialog::closeEvent(Event);
}

void TFormImageLoader::keyPressEvent(QKeyEvent *Event) {
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TFormImageLoader::reject() {
    if (!CloseQuery())
        return;
    FormCloseQuery();
    QDialog::reject();
}
