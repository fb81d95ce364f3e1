/*
 * A fixed-size dialog that shows a slideshow while a pad search runs, with a picture button that
 * cancels the search. It owns the collector FCollector, registers itself as its observer and
 * report handler, and answers its calls: SearchShown and SearchHidden show or hide it, SearchTick
 * moves the animation on, and ReportsStopped detaches the analyser's surface. Incoming reports
 * become THIDReport03 records, which the analyser takes while it is activated. An application-wide
 * event filter notes key and mouse input for InputArrived, and AskRetry asks whether to search
 * again, answering by itself after a timeout in a silent search.
 */
#include "discovery/DlgPadFinder.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/DlgBoxCountdown.h"
#include "discovery/HidPadExtender.h"
#include "platform/BitmapResources.h"
#include "platform/hid/HidDevice.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>

TFormPadFinder *FormPadFinder = nullptr;
// The index of the next slideshow frame; being global, it carries over from one finder to the
// next.
int AnimationFrame = 0;

namespace {

// Used whenever SetRetryTimeout is given zero or a negative value.
constexpr int RetryTimeoutDefaultMs = 30000;
constexpr int ClientWidth = 305;
constexpr int ClientHeight = 193;
constexpr int FooterHeight = 41;
constexpr int CancelWidth = 96;
constexpr int CancelHeight = 39;
const QColor FormGrey(0x80, 0x80, 0x80); // the toolkit's clGray

// Function-local statics: the retry answer and the timeout are shared by every finder and set up
// on first use.
TFormPadFinder::TRetryAnswer &RetryAnswer() {
    static TFormPadFinder::TRetryAnswer answer;
    return answer;
}

int &RetryTimeoutMs() {
    static int timeout = RetryTimeoutDefaultMs;
    return timeout;
}

// The offscreen platform has no display, so the finder neither raises its window nor runs the
// modal prompt there.
bool OffscreenPlatform() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

TFormPadFinder::TFormPadFinder(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    BuildLayout();
    ClearPadEndpoints();
    // Each new finder starts from the state of no pad found.
    SharedPadState.Status = rsNoPad;
    // A non-owning alias of the collector's wait timer, valid only while FCollector lives.
    HIDWaitTimer = FCollector.HIDWaitTimer.get();
    HIDRLEReports = std::make_unique<THIDReportAnalyser>();
    FCollector.SetObserver(this);
    FCollector.SetOnReport(
        [this](THidDevice &device, std::uint8_t reportId, std::span<const std::uint8_t> data) {
            OnHidCtrlDeviceData(device, reportId, data);
        });
    // The first finder made becomes the global collector; a later one leaves it as it is.
    if (PadCollector == nullptr)
        PadCollector = &FCollector;
    // Filtering the whole application lets InputArrived see input aimed at any window, not only at
    // this dialog.
    QCoreApplication::instance()->installEventFilter(this);
}

// The collector goes after this body: it stops the search and destroys the controller, keeping the
// status; the analyser lets go of its surface first and outlives the controller.
TFormPadFinder::~TFormPadFinder() {
    // At shut-down the application may be gone already, so the filter is removed only while it
    // still exists.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
    RunGuarded(
        "FormDestroy", [this] { ReportsStopped(); }, "unknown");
    // Clearing the observer and the report handler keeps the collector, destroyed after this body,
    // from calling back into a dialog that is going away.
    FCollector.SetObserver(nullptr);
    FCollector.SetOnReport(nullptr);
}

void TFormPadFinder::BuildLayout() {
    setFixedSize(ClientWidth, ClientHeight);
    setWindowTitle(QString());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, FormGrey);
    setPalette(grey);
    setAutoFillBackground(true);

    imgSlideShow = new QLabel(this);
    imgSlideShow->setObjectName(QStringLiteral("imgSlideShow"));
    // The slideshow fills the area above the 41-pixel footer, 305 x 152.
    imgSlideShow->setGeometry(0, 0, ClientWidth, ClientHeight - FooterHeight);
    imgSlideShow->setAlignment(Qt::AlignCenter);
    // A picture that fails to load leaves the label empty.
    const QImage start = LoadBitmapResource(PadFinderStartPicture);
    if (!start.isNull())
        imgSlideShow->setPixmap(QPixmap::fromImage(start));

    pnlFooter = new QWidget(this);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    pnlFooter->setGeometry(0, ClientHeight - FooterHeight, ClientWidth, FooterHeight);
    pnlFooter->setPalette(grey);
    pnlFooter->setAutoFillBackground(true);

    imgBtnCancel = new TImage(pnlFooter);
    imgBtnCancel->setObjectName(QStringLiteral("imgBtnCancel"));
    // Right-aligned in the footer and centred vertically: x 305 - 96 = 209, y (41 - 39) / 2 = 1.
    imgBtnCancel->setGeometry(ClientWidth - CancelWidth, (FooterHeight - CancelHeight) / 2, CancelWidth,
                              CancelHeight);
    // The 100 x 40 button pictures are centred unscaled in the 96 x 39 button.
    imgBtnCancel->Proportional = false;
    // A press shows the pressed picture; a release inside the button cancels the search, one
    // outside restores the normal picture.
    imgBtnCancel->OnMouseDown = [this](TImage &, Qt::MouseButton button, QPoint position) {
        RunGuarded(
            "imgBtnCancelMouseDown", [&] { imgBtnCancelMouseDown(button, position); }, "unknown");
    };
    imgBtnCancel->OnMouseUp = [this](TImage &, Qt::MouseButton button, QPoint position) {
        RunGuarded(
            "imgBtnCancelMouseUp", [&] { imgBtnCancelMouseUp(button, position); }, "unknown");
    };

    // The pictures are kept in resource order; one that fails to load stays a null image, which
    // the animation shows as an empty label.
    for (const char *name : PadFinderSlidePictures)
        ilSlideshow.push_back(LoadBitmapResource(name));
    for (const char *name : PadFinderCancelPictures)
        ilBtnCancel.push_back(LoadBitmapResource(name));
    // Index 0 is the released picture and index 1 the pressed one.
    ShowCancelPicture(0);

    // The animation runs on the collector's search timer, not on a timer of the dialog's own.
    tmrAnimationTimer = FCollector.SearchTimer();
}

void TFormPadFinder::SetRetryAnswer(TRetryAnswer Answer) {
    RetryAnswer() = std::move(Answer);
}

void TFormPadFinder::SetRetryTimeout(int TimeoutMs) {
    RetryTimeoutMs() = TimeoutMs > 0 ? TimeoutMs : RetryTimeoutDefaultMs;
}

void TFormPadFinder::SearchingBySerial(const std::string &Serial) {
    setWindowTitle(QStringLiteral("Search by Serial: %1").arg(QString::fromStdString(Serial)));
}

void TFormPadFinder::SearchShown(bool Silent) {
    // A silent search runs with the dialog off the screen.
    if (Silent)
        hide();
    else
        ShowCentred();
}

void TFormPadFinder::SearchHidden() {
    hide();
}

void TFormPadFinder::SearchTick() {
    tmrAnimationTimerTimer();
}

void TFormPadFinder::ReportsStopped() {
    RegisterSignaturDectrypt(false);
    RegisterSignaturImage(nullptr, 0, 0);
}

bool TFormPadFinder::InputArrived() {
    // Reads and clears the flag, so one burst of input is reported once: true, then false until
    // new input arrives.
    return std::exchange(FInputArrived, false);
}

void TFormPadFinder::ShowCentred() {
    QRect area;
    // Centres on a visible parent, otherwise on the primary screen's free area; with neither, the
    // dialog keeps its position.
    if (parentWidget() != nullptr && parentWidget()->isVisible())
        area = parentWidget()->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    if (!OffscreenPlatform())
        raise();
}

bool TFormPadFinder::AskRetry(bool Silent) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(PadFinderRetryCaption),
                    QString::fromLatin1(PadFinderRetryText), QMessageBox::Ok | QMessageBox::Cancel,
                    isVisible() ? this : parentWidget());
    box.setDefaultButton(QMessageBox::Ok);
    // A silent search is the batch run's: a person may never come, so the box answers by itself.
    const TBoxCountdown *countdown =
        Silent ? new TBoxCountdown(box, QMessageBox::Cancel, RetryTimeoutMs()) : nullptr;
    // Cancel stands unless an answer comes, as on a platform without a display.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    // An installed RetryAnswer takes the place of the modal exec and is handed the box to answer.
    if (RetryAnswer()) {
        answer = RetryAnswer()(box);
    } else if (OffscreenPlatform()) {
        LogMessage(0, "TPadFinder:: No display to ask on: the retry prompt answers Cancel");
    } else {
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
    }
    // The countdown is a child of box and is freed with it when this function returns, so it is
    // read here, before that.
    if (countdown != nullptr && countdown->AnsweredItself())
        LogMessage(0, "TPadFinder:: Nobody answered the retry prompt within " +
                          std::to_string((RetryTimeoutMs() + 999) / 1000) + " s: it answered Cancel");
    return answer == QMessageBox::Ok;
}

void TFormPadFinder::OnHidCtrlDeviceData(THidDevice & /*device*/, std::uint8_t /*reportId*/,
                                         std::span<const std::uint8_t> data) {
    try {
        // A report that cannot be parsed throws and the catch drops it; the analyser takes records
        // only while it is activated.
        const THIDReport03 record = THIDReport03::FromReportData(data);
        if (HIDRLEReports && HIDRLEReports->IsActivated())
            HIDRLEReports->AddReportData(record);
    } catch (...) {
        // A report the analyser cannot take is dropped.
    }
}

void TFormPadFinder::tmrAnimationTimerTimer() {
    // The counter is taken modulo the list size, so a value left over from another finder still
    // picks a valid frame.
    const QImage &frame = ilSlideshow[static_cast<std::size_t>(AnimationFrame) % ilSlideshow.size()];
    if (frame.isNull())
        imgSlideShow->clear();
    else
        imgSlideShow->setPixmap(QPixmap::fromImage(frame));
    // Kept within 0 to size - 1: with 4 frames the counter runs 0, 1, 2, 3, 0.
    AnimationFrame = (AnimationFrame + 1) % static_cast<int>(ilSlideshow.size());
    // repaint draws the frame at once instead of waiting for the event loop.
    imgSlideShow->repaint();
}

void TFormPadFinder::ShowCancelPicture(int Index) {
    imgBtnCancel->SetPicture(ilBtnCancel[static_cast<std::size_t>(Index)]);
}

void TFormPadFinder::imgBtnCancelMouseDown(Qt::MouseButton /*button*/, QPoint /*position*/) {
    ShowCancelPicture(1);
}

void TFormPadFinder::imgBtnCancelMouseUp(Qt::MouseButton /*button*/, QPoint position) {
    // The edges count as inside: on the 96 x 39 button a release at x 96 or y 39 still cancels.
    const bool inside = position.x() >= 0 && position.x() <= imgBtnCancel->width() && position.y() >= 0 &&
                        position.y() <= imgBtnCancel->height();
    // A release outside restores the normal picture without cancelling; one inside keeps the
    // pressed picture and asks the collector to cancel.
    if (!inside) {
        ShowCancelPicture(0);
        return;
    }
    FCollector.Cancel();
}

bool TFormPadFinder::RegisterSignaturImage(QImage *canvas, int Width, int Height) {
    // Without an analyser nothing is registered, yet true is returned all the same.
    if (HIDRLEReports)
        HIDRLEReports->RegisterSignaturImage(canvas, Width, Height);
    return true;
}

bool TFormPadFinder::RegisterSignaturDectrypt(bool /*bEnable*/) {
    return true;
}

bool TFormPadFinder::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // Only key, mouse button, mouse move and wheel events set the flag; paint, timer and focus
        // events leave it alone.
        FInputArrived = true;
        break;
    default:
        break;
    }
    // The event always goes on to its target, since the filter only watches.
    return QDialog::eventFilter(watched, event);
}

void TFormPadFinder::reject() {
    // Escape does not close the finder; the cancel button ends a search.
}
