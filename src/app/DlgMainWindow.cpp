#include "app/DlgMainWindow.h"

#include "app/DlgFrameBase.h"
#include "app/DlgLirraPad.h"
#include "app/DlgPicInfo.h"
#include "app/DlgZelto.h"
#include "diag/HidLogFile.h"
#include "discovery/DlgPadFinder.h"
#include "discovery/HidPadExtender.h"
#include "pad/HidGlobals.h"
#include "platform/BitmapResources.h"
#include "platform/EventPump.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <array>

TFormImageLoader *FormImageLoader = nullptr;

namespace {

constexpr int ClientWidth = 775;
constexpr int ClientHeight = 642;
constexpr int StripHeight = 50;
constexpr int DelayStarterMs = 500;
const QColor clGray(128, 128, 128);
// The bar color 3373284 (0x3378E4) with red in the low byte.
const QColor BarColor(228, 120, 51);

class TProgressBarView final : public TLogProgressView {
public:
    explicit TProgressBarView(QProgressBar *Bar) : FBar(Bar) {}
    void SetMaximum(int Max) override { FBar->setMaximum(Max); }
    void SetPosition(int Position) override { FBar->setValue(Position); }
    int Position() const override { return FBar->value(); }

private:
    QProgressBar *FBar;
};

class TLabelView final : public TLogLabel {
public:
    explicit TLabelView(QLabel *Label) : FLabel(Label) {}
    void SetText(const std::string &Text) override {
        FLabel->setText(QString::fromStdString(Text));
        FLabel->adjustSize();
    }

private:
    QLabel *FLabel;
};

bool BatchRun() {
    return !ProgramArguments().empty();
}

// The value of the batch run's last PadSerial= argument: the serial number of the pad to write to;
// empty when none names one.
std::string PadSerialArgument() {
    std::string serial;
    for (const std::string &argument : ProgramArguments()) {
        std::string key;
        std::string value;
        if (SplitKeyValue(argument, key, value) && SameTextAscii(key, "PadSerial"))
            serial = value;
    }
    return serial;
}

// A close request (status 4) or the application's end: no new search, frame or upload starts.
bool TerminationRequested() {
    return SharedPadState.Status == 4 || EventPump().Terminating();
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

} // namespace

bool PadTypeSupported(TPadType PadType) {
    return PadType <= 15 && PadTypeIn(PadType, SupportedPadTypes);
}

std::string MainButtonBitmapName(int Tag, TBTNState State) {
    static constexpr std::array<const char *, 4> Stems = {"Pc2Pad", "Pad2Pc", "Search", "ImgInfo"};
    static constexpr std::array<const char *, 3> Looks = {"_Pressed", "_Enabled", "_disabled"};
    if (Tag < 0 || Tag >= static_cast<int>(Stems.size()) || State > btnDisabled)
        return {};
    return std::string(Stems[static_cast<std::size_t>(Tag)]) + Looks[State];
}

TImageButtonPicture::TImageButtonPicture(QWidget *Parent, int Tag) : QWidget(Parent), FTag(Tag) {
    setCursor(Qt::PointingHandCursor);
}

void TImageButtonPicture::SetPicture(const QImage &Picture) {
    FPicture = Picture;
    update();
}

void TImageButtonPicture::paintEvent(QPaintEvent *) {
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage((width() - FPicture.width()) / 2, (height() - FPicture.height()) / 2, FPicture);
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
    if (FormPadFinder == nullptr) {
        FOwnPadFinder = std::make_unique<TFormPadFinder>();
        FormPadFinder = FOwnPadFinder.get();
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        const QRect monitor = screens.front()->geometry();
        move(monitor.left() + monitor.width() / 2 - width() / 2,
             monitor.top() + monitor.height() / 2 - height() / 2);
    }
    SetActionObserver([this](bool Running) { ShowActionState(Running); });
}

TFormImageLoader::~TFormImageLoader() {
    SetActionObserver({});
    tmrDelayStarter->stop();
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
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, clGray);
    setPalette(palette);
    setAutoFillBackground(true);

    pnlHeader = new QLabel(QStringLiteral("unknown Pad"), this);
    pnlHeader->setGeometry(0, 0, ClientWidth, StripHeight);
    pnlHeader->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlHeader->setAlignment(Qt::AlignCenter);
    QFont headerFont("Tahoma");
    headerFont.setPixelSize(16);
    pnlHeader->setFont(headerFont);

    imgPadInfo = new TImageButtonPicture(pnlHeader, 3);
    imgPadInfo->setGeometry(5, 5, 100, 40);
    imgPadSearch = new TImageButtonPicture(pnlHeader, 2);
    imgPadSearch->setGeometry(670, 5, 100, 40);

    auto *footer = new QFrame(this);
    footer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    footer->setGeometry(0, ClientHeight - StripHeight, ClientWidth, StripHeight);
    pnlFooter = footer;
    imgDownload = new TImageButtonPicture(pnlFooter, 1);
    imgDownload->setGeometry(5, 5, 150, 40);
    ProgressBar = new QProgressBar(pnlFooter);
    ProgressBar->setGeometry(240, 9, 313, 16);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: 1px solid #5a5a5a; }"
                       "QProgressBar::chunk { background-color: %2; }")
            .arg(clGray.name(), BarColor.name()));
    lblCopyState = new QLabel(QStringLiteral("0 / 0"), pnlFooter);
    lblCopyState->move(395, 31);
    lblCopyState->adjustSize();
    imgUpLoad = new TImageButtonPicture(pnlFooter, 0);
    imgUpLoad->setGeometry(620, 5, 150, 40);

    for (TImageButtonPicture *button : {imgPadInfo, imgPadSearch, imgDownload, imgUpLoad}) {
        button->installEventFilter(this);
        imgAnimationButton(button, btnEnabled);
    }

    tmrDelayStarter = new QTimer(this);
    tmrDelayStarter->setSingleShot(true);
    tmrDelayStarter->setInterval(DelayStarterMs);
    connect(tmrDelayStarter, &QTimer::timeout, this, [this] { tmrDelayStarterTimer(); });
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
    {
        TActionLock search;
        pnlHeader->setText(QStringLiteral("PAD: ?"));
        if (const std::string serial = PadSerialArgument(); !serial.empty())
            FormPadFinder->FindPadHandle(serial, true);
        else
            FormPadFinder->FindPadHandle(SupportedPadTypes, BatchRun());
        if (TerminationRequested())
            return;
        if (PadTypeSupported(GetPadType()))
            pnlHeader->setText(QString::fromStdString(GetPadName()));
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
            FActiveFrame->setGeometry(0, StripHeight, ClientWidth, ClientHeight - 2 * StripHeight);
            FActiveFrame->Initialize();
            if (!BatchRun())
                FActiveFrame->setVisible(true);
        }
    }
    if (!BatchRun())
        return;
    if (!FActiveFrame) {
        // Nothing can be written without a frame: the pad left, or none of the supported types is
        // attached. Status 2 or 4 from earlier stays.
        if (SharedPadState.Status == 0)
            SharedPadState.Status = 1;
        LogMessage(1, "TFormImageLoader:: no supported pad to write to: nothing was written");
        return;
    }
    if (!TerminationRequested())
        FActiveFrame->UploadFilesClick(nullptr);
}

TFrameBase *CreatePadFrame(TPadType PadType, QWidget *Owner) {
    if (PadType == ptLirraPad)
        return new TFrameLirraPad(Owner);
    if (PadType == ptWennaPad || PadType == ptZeltoPad)
        return new TFrameZelto(Owner);
    return nullptr;
}

std::unique_ptr<TFrameBase> TFormImageLoader::CreateFrame(TPadType PadType) {
    return std::unique_ptr<TFrameBase>(CreatePadFrame(PadType, this));
}

void TFormImageLoader::imgAnimationButton(TImageButtonPicture *Sender, TBTNState state) {
    const std::string name = MainButtonBitmapName(Sender->Tag(), state);
    if (!name.empty())
        Sender->SetPicture(LoadBitmapResource(name));
    Sender->setEnabled(state == btnEnabled);
}

void TFormImageLoader::ShowActionState(bool Running) {
    if (Running) {
        for (TImageButtonPicture *button : {imgDownload, imgUpLoad, imgPadSearch, imgPadInfo})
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
    auto *button = dynamic_cast<TImageButtonPicture *>(Watched);
    if (button == nullptr)
        return QDialog::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A disabled button takes no press, and none while an action runs.
        if (button->isEnabled() && !ActionRunning() && FPressed == nullptr)
            imgAnimationMouseDown(button);
        return true;
    case QEvent::MouseButtonRelease:
        // The pressed look disables the button; its release still belongs to it.
        if (button == FPressed) {
            FPressed = nullptr;
            imgAnimationMouseUp(button, static_cast<QMouseEvent *>(Event)->position().toPoint());
        }
        return true;
    default:
        return QDialog::eventFilter(Watched, Event);
    }
}

void TFormImageLoader::imgAnimationMouseDown(TImageButtonPicture *Sender) {
    FPressed = Sender;
    imgAnimationButton(Sender, btnPressed);
}

void TFormImageLoader::imgAnimationMouseUp(TImageButtonPicture *Sender, QPoint Position) {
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
        break;
    case 2:
        Initialize();
        break;
    case 1:
        if (FActiveFrame)
            FActiveFrame->DownLoadFilesClick(nullptr);
        break;
    case 0:
        if (FActiveFrame)
            FActiveFrame->UploadFilesClick(nullptr);
        break;
    default:
        break;
    }
}

void TFormImageLoader::FormCloseQuery() {
    TerminateApplication();
}

void TFormImageLoader::closeEvent(QCloseEvent *Event) {
    // A shown dialog's close goes through reject(); a hidden one's does not.
    if (!isVisible())
        FormCloseQuery();
    QDialog::closeEvent(Event);
}

void TFormImageLoader::reject() {
    FormCloseQuery();
    QDialog::reject();
}
