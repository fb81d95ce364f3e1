#include "discovery/DlgPadFinder.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/DlgBoxCountdown.h"
#include "discovery/HidPadExtender.h"
#include "discovery/PadAccessHelp.h"
#include "pad/Hidutilitys.h"
#include "pad/PadEndpoints.h"
#include "platform/BitmapResources.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDevice.h"
#include "platform/hid/HidDeviceController.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

TFormPadFinder *FormPadFinder = nullptr;
int AnimationFrame = 0;

namespace {

constexpr std::int32_t RearmUnits = 6000; // 3.9 s on the wait timer's scale
// For a pad that was just reset, or whose old controller held it, to leave the bus.
constexpr std::uint64_t ControllerPauseMs = 2000;
constexpr int AnimationIntervalMs = 1000;
constexpr int RetryTimeoutDefaultMs = 30000;
constexpr int ClientWidth = 305;
constexpr int ClientHeight = 193;
constexpr int FooterHeight = 41;
constexpr int CancelWidth = 96;
constexpr int CancelHeight = 39;
const QColor FormGrey(0x80, 0x80, 0x80); // the toolkit's clGray

TFormPadFinder::TRetryAnswer &RetryAnswer() {
    static TFormPadFinder::TRetryAnswer answer;
    return answer;
}

int &RetryTimeoutMs() {
    static int timeout = RetryTimeoutDefaultMs;
    return timeout;
}

// Runs Body and logs what it raises with the operation's two lines; for the handlers that Qt or the
// HID layer call, where an exception must not travel on.
template <typename TBody> void Guarded(const char *Operation, TBody &&Body) {
    try {
        Body();
    } catch (const std::exception &error) {
        LogExceptionLines(Operation, ExceptionClassName(error), error.what());
    } catch (...) {
        LogExceptionLines(Operation, "unknown", "an exception of unknown type");
    }
}

bool IsExcludedInterface(const THidDevice &device) {
    if (ExcludedInterfaceName.empty())
        return false;
    return QString::fromStdString(device.ProductName())
               .compare(QString::fromStdString(ExcludedInterfaceName), Qt::CaseInsensitive) == 0;
}

// A device of the pad whose endpoint 0 is already collected.
bool OfCollectedPad(const THidDevice &device) {
    const THidDevice *first = PadDeviceByIndex(0);
    return first != nullptr && EndpointsOfSamePad(*first, device);
}

std::string EndpointCount() {
    return std::to_string(HidEndPoints ? HidEndPoints->size() : 0);
}

bool OffscreenPlatform() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

TFormPadFinder::TFormPadFinder(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    BuildLayout();
    FHidController.reset();
    ClearPadEndpoints();
    HIDWaitTimer = std::make_unique<THidWaitTimer>();
    HIDWaitTimer->SetInputProbe([this] { return std::exchange(FInputArrived, false); });
    HIDRLEReports = std::make_unique<THIDReportAnalyser>();
    QCoreApplication::instance()->installEventFilter(this);
}

TFormPadFinder::~TFormPadFinder() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
    // The status is the run's result (the exit code); closing the finder does not change it.
    const std::uint8_t status = SharedPadState.Status;
    Guarded("FormDestroy", [this] {
        StopSearch();
        if (FHidController) {
            auto old = std::move(FHidController);
            old.reset();
        }
    });
    SharedPadState.Status = status;
    HIDRLEReports.reset();
    HIDWaitTimer.reset();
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
    imgSlideShow->setGeometry(0, 0, ClientWidth, ClientHeight - FooterHeight);
    imgSlideShow->setAlignment(Qt::AlignCenter);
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
    imgBtnCancel->setGeometry(ClientWidth - CancelWidth, (FooterHeight - CancelHeight) / 2, CancelWidth,
                              CancelHeight);
    // The 100 x 40 button pictures are centred unscaled in the 96 x 39 button.
    imgBtnCancel->Proportional = false;
    imgBtnCancel->OnMouseDown = [this](TImage &, Qt::MouseButton button, QPoint position) {
        Guarded("imgBtnCancelMouseDown", [&] { imgBtnCancelMouseDown(button, position); });
    };
    imgBtnCancel->OnMouseUp = [this](TImage &, Qt::MouseButton button, QPoint position) {
        Guarded("imgBtnCancelMouseUp", [&] { imgBtnCancelMouseUp(button, position); });
    };

    for (const char *name : PadFinderSlidePictures)
        ilSlideshow.push_back(LoadBitmapResource(name));
    for (const char *name : PadFinderCancelPictures)
        ilBtnCancel.push_back(LoadBitmapResource(name));
    ShowCancelPicture(0);

    tmrAnimationTimer = new QTimer(this);
    tmrAnimationTimer->setInterval(AnimationIntervalMs);
    connect(tmrAnimationTimer, &QTimer::timeout, this,
            [this] { Guarded("tmrAnimationTimerTimer", [this] { tmrAnimationTimerTimer(); }); });
}

void TFormPadFinder::SetRetryAnswer(TRetryAnswer Answer) {
    RetryAnswer() = std::move(Answer);
}

void TFormPadFinder::SetRetryTimeout(int TimeoutMs) {
    RetryTimeoutMs() = TimeoutMs > 0 ? TimeoutMs : RetryTimeoutDefaultMs;
}

bool TFormPadFinder::TerminationRequested() const {
    return SharedPadState.Status == 4 || EventPump().Terminating();
}

void TFormPadFinder::SetSearchStatus(std::uint8_t Status) {
    if (!TerminationRequested())
        SharedPadState.Status = Status;
}

void TFormPadFinder::StopWait() {
    const bool terminating = TerminationRequested();
    HIDWaitTimer->StopWaitableTimer();
    if (terminating)
        SharedPadState.Status = 4;
}

void TFormPadFinder::FindPadHandle(bool bResetPad, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... default",
        [this, bResetPad] {
            FResetBeforeSearch = bResetPad;
            HIDWaitTimer->FSearchType = psDefault;
            HIDWaitTimer->FPadSerial = GetPadSerial();
            // A pad without a serial number cannot be found again by it.
            if (GetPadType() >= ptTamber1x && !HIDWaitTimer->FPadSerial.empty())
                HIDWaitTimer->FSearchType = psSerialNo;
            if (bResetPad) {
                try {
                    cmdResetPad();
                } catch (const std::exception &error) {
                    LogExceptionLines("FindPadHandle", ExceptionClassName(error), error.what());
                }
            }
        },
        bsilent);
}

void TFormPadFinder::FindPadHandle(TPadTypeSet padtypes, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... by type",
        [this, padtypes] {
            HIDWaitTimer->FSearchType = psPadTypes;
            HIDWaitTimer->FPadTypes = padtypes;
        },
        bsilent);
}

void TFormPadFinder::FindPadHandle(const std::string &vid, const std::string &pid, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... by (vid/pid)",
        [this, &vid, &pid] {
            HIDWaitTimer->FSearchType = psPadTypes;
            HIDWaitTimer->FPadTypes = PadTypesFromIdLists(vid, pid);
        },
        bsilent);
}

void TFormPadFinder::FindPadHandle(const std::string &padSerial, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... by (serial number)",
        [this, &padSerial] {
            // Serials are compared whole, so any serial is a serial criterion.
            HIDWaitTimer->FSearchType = padSerial.empty() ? psDefault : psSerialNo;
            HIDWaitTimer->FPadSerial = padSerial;
            setWindowTitle(QStringLiteral("Search by Serial: %1").arg(QString::fromStdString(padSerial)));
        },
        bsilent);
}

void TFormPadFinder::RunSearch(const char *SearchLine, const std::function<void()> &SetCriterion,
                               bool bsilent) {
    try {
        LogMessage(0, SearchLine);
        FSearchStart = PadClock().Now();
        FResetBeforeSearch = false;
        FSilent = bsilent;
        if (TerminationRequested()) {
            LogMessage(0, "TPadFinder:: The application is terminating: no search");
            return;
        }
        StopSearch();
        SetCriterion();
        if (bsilent)
            hide();
        else
            ShowCentred();
        InitHidcontroller();
        WaitForPad(true);
        hide();
        FormClose();
    } catch (const std::exception &error) {
        // The search did not happen (an identifier list that is no hexadecimal number): not found.
        LogExceptionLines("FindPadHandle", ExceptionClassName(error), error.what());
        hide();
        tmrAnimationTimer->stop();
        StopWait();
        SetSearchStatus(1);
    }
}

void TFormPadFinder::ShowCentred() {
    QRect area;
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

void TFormPadFinder::StopSearch() {
    LogMessage(0, "TPadFinder:: Stop searching for Pad!");
    tmrAnimationTimer->stop();
    RegisterSignaturDectrypt(false);
    RegisterSignaturImage(nullptr, 0, 0);
    StopWait();
    SetSearchStatus(1);
}

void TFormPadFinder::InitHidcontroller() {
    RegisterSignaturDectrypt(false);
    RegisterSignaturImage(nullptr, 0, 0);
    SetSearchStatus(1);
    try {
        const bool heldPad = FHidController && HidEndPoints && !HidEndPoints->empty();
        if (FHidController) {
            // Destroyed here and now: its claimed endpoints leave HidEndPoints through onUnpluging.
            auto old = std::move(FHidController);
            old.reset();
        }
        FExcludedSeen.clear();
        // The first search of a run looks at once.
        if (heldPad || FResetBeforeSearch)
            DelayWithMessages(ControllerPauseMs);
        ClearPadEndpoints();
        if (!TerminationRequested()) {
            FHidController = std::make_unique<THidDeviceController>();
            FHidController->SetOnArrival(
                [this](THidDevice &device) { Guarded("onArrival", [&] { onArrival(device); }); });
            FHidController->SetOnRemoval(
                [this](THidDevice &device) { Guarded("onRemove", [&] { onRemove(device); }); });
            FHidController->SetOnDeviceChange(
                [this] { Guarded("OnHidCtrlDeviceChanged", [this] { OnHidCtrlDeviceChanged(); }); });
            FHidController->SetOnDeviceData(
                [this](THidDevice &device, std::uint8_t reportId, std::span<const std::uint8_t> data) {
                    OnHidCtrlDeviceData(device, reportId, data);
                });
        }
    } catch (const std::exception &error) {
        LogExceptionLines("InitHidcontroller", ExceptionClassName(error), error.what());
    }
    LogMessage(0, "TPadFinder:: InitHidcontroller allready in list count=" + EndpointCount());
    if (!TerminationRequested())
        tmrAnimationTimer->start();
}

void TFormPadFinder::WaitForPad(bool AllowRetry) {
    RunWait();
    if (TerminationRequested() || !AllowRetry)
        return;
    // A node whose access came after its claim is claimed now, without asking; the wait runs again
    // only when that collected something.
    const std::size_t collected = HidEndPoints ? HidEndPoints->size() : 0;
    if (OfferFailedClaimsAgain() && HidEndPoints && HidEndPoints->size() > collected)
        RunWait();
    if (TerminationRequested() || !EndpointsMissing(SharedPadState.ExpectedEndpoints))
        return;
    LogMessage(0, "TPadFinder:: Try searching for PAd again?");
    if (AskRetry()) {
        OfferFailedClaimsAgain();
        RunWait();
    }
}

void TFormPadFinder::RunWait() {
    HIDWaitTimer->SetDoneProbe([this] { return AllInterfacesSeen(); });
    HIDWaitTimer->RunWaitableTimer();
    HIDWaitTimer->SetDoneProbe(nullptr);
    if (TerminationRequested() || !AllInterfacesSeen())
        return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(PadClock().Now() - FSearchStart);
    LogMessage(0, "TPadFinder:: Search ended complete after " + std::to_string(elapsed.count()) +
                      " ms: every HID interface of the pad is seen");
}

bool TFormPadFinder::AllInterfacesSeen() const {
    if (!HidEndPoints || HidEndPoints->empty() || EndpointsMissing(SharedPadState.ExpectedEndpoints))
        return false;
    const THidDevice &first = *HidEndPoints->front();
    const std::string usbPath = first.UsbDevicePath();
    const std::vector<int> &wanted = first.UsbHidInterfaces();
    if (usbPath.empty() || wanted.empty())
        return false;
    std::vector<int> seen;
    for (const THidDevice *device : *HidEndPoints)
        if (device->UsbDevicePath() == usbPath)
            seen.push_back(device->InterfaceNumber());
    for (const TExcludedInterface &excluded : FExcludedSeen)
        if (excluded.UsbPath == usbPath)
            seen.push_back(excluded.Number);
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](int number) { return std::find(seen.begin(), seen.end(), number) != seen.end(); });
}

bool TFormPadFinder::OfferFailedClaimsAgain() {
    if (!FHidController)
        return false;
    const std::size_t count = FHidController->OfferFailedClaimsAgain();
    if (count > 0)
        LogMessage(0, "TPadFinder:: Offered again the devices that could not be claimed: count=" +
                          std::to_string(count));
    return count > 0;
}

bool TFormPadFinder::AskRetry() {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(PadFinderRetryCaption),
                    QString::fromLatin1(PadFinderRetryText), QMessageBox::Ok | QMessageBox::Cancel,
                    isVisible() ? this : parentWidget());
    box.setDefaultButton(QMessageBox::Ok);
    // A silent search is the batch run's: a person may never come, so the box answers by itself.
    const TBoxCountdown *countdown =
        FSilent ? new TBoxCountdown(box, QMessageBox::Cancel, RetryTimeoutMs()) : nullptr;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    if (RetryAnswer()) {
        answer = RetryAnswer()(box);
    } else if (OffscreenPlatform()) {
        LogMessage(0, "TPadFinder:: No display to ask on: the retry prompt answers Cancel");
    } else {
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
    }
    if (countdown != nullptr && countdown->AnsweredItself())
        LogMessage(0, "TPadFinder:: Nobody answered the retry prompt within " +
                          std::to_string((RetryTimeoutMs() + 999) / 1000) + " s: it answered Cancel");
    return answer == QMessageBox::Ok;
}

void TFormPadFinder::FormClose() {
    tmrAnimationTimer->stop();
    StopWait();
    if (TerminationRequested())
        return;
    SharedPadState.Status = EndpointsMissing(SharedPadState.ExpectedEndpoints) ? 1 : 0;
    if (SharedPadState.Status == 0)
        LogMessage(0, "TPadFinder:: Collection is Completed: count=" + EndpointCount());
}

void TFormPadFinder::onArrival(THidDevice &device) {
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    if (IsExcludedInterface(device)) {
        FExcludedSeen.push_back({&device, device.UsbDevicePath(), device.InterfaceNumber()});
        return;
    }
    bool accepted = false;
    switch (HIDWaitTimer->FSearchType) {
    case psDefault:
        accepted = AcceptByDefault(&device);
        break;
    case psSerialNo:
        accepted = AcceptBySerial(&device);
        break;
    case psPadTypes:
        accepted = AcceptByPadTypes(&device);
        break;
    }
    if (!accepted || !device.IsPluggedIn() || device.IsCheckedOut() || !HidEndPoints)
        return;
    const bool failedBefore = device.ClaimFailed();
    if (!device.CheckOut()) {
        LogFailedClaim(device, failedBefore);
        return;
    }
    const THidAttributes &ids = device.Attributes();
    char idText[16];
    std::snprintf(idText, sizeof idText, "%X/%X", unsigned{ids.VendorID}, unsigned{ids.ProductID});
    LogMessage(0, std::string("TPadFinder::  onArrival Event: ") + idText + "/" + device.ProductName() + "/" +
                      device.SerialNumber());
    AddPadEndpoint(device);
    device.SetOnUnplug([this](THidDevice &gone) { Guarded("onUnpluging", [&] { onUnpluging(gone); }); });
}

void TFormPadFinder::LogFailedClaim(const THidDevice &device, bool Again) const {
    // A first failure can be udev's rules still at work: it is an error once the claim fails again.
    LogMessage(Again ? 1 : 0,
               "TPadFinder:: onArrival " + PadClaimFailureText(device.DevicePath(), device.LastErrorText()));
}

void TFormPadFinder::onRemove(THidDevice &device) {
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    std::erase_if(FExcludedSeen,
                  [&](const TExcludedInterface &excluded) { return excluded.Device == &device; });
    LogMessage(0, "TPadFinder::  onRemove Event: " + device.ProductName());
}

void TFormPadFinder::onUnpluging(THidDevice &device) {
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    if (HidEndPoints) {
        const auto found = std::find(HidEndPoints->begin(), HidEndPoints->end(), &device);
        if (found != HidEndPoints->end()) {
            device.SetOnData(nullptr);
            RemovePadEndpoint(device);
        }
    }
    LogMessage(0, "TPadFinder::  onUnpluging Event: " + device.ProductName());
    if (device.IsCheckedOut()) {
        // While a controller is being destroyed FHidController is already null; the device checks
        // itself in without it.
        if (FHidController)
            FHidController->CheckIn(&device);
        else
            device.CheckIn();
    }
}

void TFormPadFinder::OnHidCtrlDeviceChanged() {
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    LogMessage(0, "TPadFinder::  OnHidCtrlDeviceChanged Event: count=" + EndpointCount());
}

void TFormPadFinder::OnHidCtrlDeviceData(THidDevice & /*device*/, std::uint8_t /*reportId*/,
                                         std::span<const std::uint8_t> data) {
    try {
        const THIDReport03 record = THIDReport03::FromReportData(data);
        if (HIDRLEReports && HIDRLEReports->IsActivated())
            HIDRLEReports->AddReportData(record);
    } catch (...) {
        // A report the analyser cannot take is dropped.
    }
}

bool TFormPadFinder::AcceptByDefault(const THidDevice *device) const {
    if (device == nullptr || IsExcludedInterface(*device))
        return false;
    if (OfCollectedPad(*device))
        return true;
    return PadTypeFromIds(device->Attributes().VendorID, device->Attributes().ProductID) != ptUnknown;
}

bool TFormPadFinder::AcceptBySerial(const THidDevice *device) const {
    if (device == nullptr || IsExcludedInterface(*device))
        return false;
    const std::string &serial = device->SerialNumber();
    return !serial.empty() && serial == HIDWaitTimer->FPadSerial;
}

bool TFormPadFinder::AcceptByPadTypes(const THidDevice *device) const {
    if (device == nullptr || IsExcludedInterface(*device))
        return false;
    if (OfCollectedPad(*device))
        return true;
    const TPadType type = PadTypeFromIds(device->Attributes().VendorID, device->Attributes().ProductID);
    return PadTypeIn(type, HIDWaitTimer->FPadTypes);
}

void TFormPadFinder::tmrAnimationTimerTimer() {
    if (TerminationRequested())
        StopWait();
    else if (EndpointsMissing(SharedPadState.ExpectedEndpoints))
        HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    const QImage &frame = ilSlideshow[static_cast<std::size_t>(AnimationFrame) % ilSlideshow.size()];
    if (frame.isNull())
        imgSlideShow->clear();
    else
        imgSlideShow->setPixmap(QPixmap::fromImage(frame));
    AnimationFrame = (AnimationFrame + 1) % static_cast<int>(ilSlideshow.size());
    imgSlideShow->repaint();
}

void TFormPadFinder::ShowCancelPicture(int Index) {
    imgBtnCancel->SetPicture(ilBtnCancel[static_cast<std::size_t>(Index)]);
}

void TFormPadFinder::imgBtnCancelMouseDown(Qt::MouseButton /*button*/, QPoint /*position*/) {
    ShowCancelPicture(1);
}

void TFormPadFinder::imgBtnCancelMouseUp(Qt::MouseButton /*button*/, QPoint position) {
    const bool inside = position.x() >= 0 && position.x() <= imgBtnCancel->width() && position.y() >= 0 &&
                        position.y() <= imgBtnCancel->height();
    if (!inside) {
        ShowCancelPicture(0);
        return;
    }
    // Ends the current wait; stopping the timer sets the status back to 1, so the retry prompt
    // still comes when nothing was collected.
    if (TerminationRequested()) {
        StopWait();
        return;
    }
    SharedPadState.Status = 4;
    HIDWaitTimer->StopWaitableTimer();
}

bool TFormPadFinder::RegisterSignaturImage(QImage *canvas, int Width, int Height) {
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
        FInputArrived = true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPadFinder::reject() {
    // Escape does not close the finder; the cancel button ends a search.
}
