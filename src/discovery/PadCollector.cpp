/*
 * Finds and claims the HID endpoints of a pad. Each FindPadHandle writes a search criterion to the
 * wait timer inside RunSearch, which stops any earlier search, tells the observer, rebuilds the
 * HID controller and runs WaitForPad; EndSearch then leaves rsSuccess or rsNoPad in
 * SharedPadState.Status. While the wait runs, the controller's arrival callbacks filter devices by
 * the criterion, claim them and add them to HidEndPoints, and every arrival, removal or change
 * rearms the wait. The one-second search timer rearms the wait while endpoints are missing and
 * lets the observer advance its display.
 */
#include "discovery/PadCollector.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "discovery/PadAccessHelp.h"
#include "pad/Hidutilitys.h"
#include "pad/PadEndpoints.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDeviceController.h"

#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

TPadCollector *PadCollector = nullptr;

namespace {

constexpr std::int32_t RearmUnits = 6000; // 3.9 s on the wait timer's scale
// For a pad that was just reset, or whose old controller held it, to leave the bus.
constexpr std::uint64_t ControllerPauseMs = 2000;
constexpr int SearchTickMs = 1000;

// Runs a handler that Qt or the HID layer calls, where an exception must not travel on: it is logged
// with the operation's two lines.
template <typename TBody> void Guarded(const char *Operation, TBody &&Body) {
    RunGuarded(Operation, Body, "unknown");
}

// An empty ExcludedInterfaceName excludes nothing; otherwise the device's product name must equal
// it, ignoring case.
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

} // namespace

TPadCollector::TPadCollector() {
    // Creating the wait stops it, which says "not found"; the status stays what it was.
    const std::uint8_t status = SharedPadState.Status;
    HIDWaitTimer = std::make_unique<THidWaitTimer>();
    // The wait asks the observer whether input has arrived; without an observer the answer is no.
    HIDWaitTimer->SetInputProbe([this] { return FObserver != nullptr && FObserver->InputArrived(); });
    SharedPadState.Status = status;
    FSearchTimer = std::make_unique<QTimer>();
    FSearchTimer->setInterval(SearchTickMs);
    // An exception from a tick is logged under the operation name tmrAnimationTimerTimer instead
    // of travelling into Qt's event loop.
    QObject::connect(FSearchTimer.get(), &QTimer::timeout,
                     [this] { Guarded("tmrAnimationTimerTimer", [this] { SearchTick(); }); });
}

TPadCollector::~TPadCollector() {
    // The process-wide pointer is cleared only when it points at this collector.
    if (PadCollector == this)
        PadCollector = nullptr;
    // The status is the run's result (the exit code); ending the search does not change it.
    const std::uint8_t status = SharedPadState.Status;
    Guarded("FormDestroy", [this] {
        StopSearch();
        if (FHidController) {
            // Moved out first, so that FHidController is null while the controller is destroyed
            // and onUnpluging checks the released devices in by themselves.
            auto old = std::move(FHidController);
            old.reset();
        }
    });
    SharedPadState.Status = status;
}

void TPadCollector::SetOnReport(THidDevice::TDataEvent Handler) {
    FOnReport = std::move(Handler);
    // The handler is also kept for every controller that InitHidcontroller builds later.
    if (FHidController)
        FHidController->SetOnDeviceData(FOnReport);
}

void TPadCollector::StopWait() {
    // Read before stopping, because stopping the timer sets the status back to 1 and a pending
    // termination has to overwrite that with rsTerminated.
    const bool terminating = TerminationRequested();
    HIDWaitTimer->StopWaitableTimer();
    if (terminating)
        SharedPadState.Status = rsTerminated;
}

void TPadCollector::FindPadHandle(bool bResetPad, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... default",
        [this, bResetPad] {
            // RunSearch clears this flag before it calls the criterion, so only a default search
            // with bResetPad makes InitHidcontroller pause.
            FResetBeforeSearch = bResetPad;
            HIDWaitTimer->FSearchType = psDefault;
            // The serial is taken before the reset, while endpoint 0 is still listed, so that the
            // search can look for the same pad afterwards.
            HIDWaitTimer->FPadSerial = GetPadSerial();
            // A pad without a serial number cannot be found again by it.
            if (GetPadType() >= ptTamber1x && !HIDWaitTimer->FPadSerial.empty())
                HIDWaitTimer->FSearchType = psSerialNo;
            if (bResetPad) {
                // A failed reset is only logged, and the search goes on.
                try {
                    cmdResetPad();
                } catch (const std::exception &error) {
                    LogExceptionLines("FindPadHandle", ExceptionClassName(error), error.what());
                }
            }
        },
        bsilent);
}

void TPadCollector::FindPadHandle(TPadTypeSet padtypes, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... by type",
        [this, padtypes] {
            HIDWaitTimer->FSearchType = psPadTypes;
            HIDWaitTimer->FPadTypes = padtypes;
        },
        bsilent);
}

void TPadCollector::FindPadHandle(const std::string &vid, const std::string &pid, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... by (vid/pid)",
        [this, &vid, &pid] {
            HIDWaitTimer->FSearchType = psPadTypes;
            HIDWaitTimer->FPadTypes = PadTypesFromIdLists(vid, pid);
        },
        bsilent);
}

void TPadCollector::FindPadHandle(const std::string &padSerial, bool bsilent) {
    RunSearch(
        "TPadFinder:: Searching for Pad... by (serial number)",
        [this, &padSerial] {
            // Serials are compared whole, so any serial is a serial criterion.
            HIDWaitTimer->FSearchType = padSerial.empty() ? psDefault : psSerialNo;
            HIDWaitTimer->FPadSerial = padSerial;
            if (FObserver)
                FObserver->SearchingBySerial(padSerial);
        },
        bsilent);
}

void TPadCollector::RunSearch(const char *SearchLine, const std::function<void()> &SetCriterion,
                              bool bsilent) {
    try {
        LogMessage(0, SearchLine);
        // FSearchStart is the base of the elapsed time that RunWait logs.
        FSearchStart = PadClock().Now();
        FResetBeforeSearch = false;
        FSilent = bsilent;
        // A pending termination returns before anything is stopped, leaving the status as it is.
        if (TerminationRequested()) {
            LogMessage(0, "TPadFinder:: The application is terminating: no search");
            return;
        }
        // The previous search's timer and wait are stopped before the new criterion is written.
        StopSearch();
        SetCriterion();
        if (FObserver)
            FObserver->SearchShown(bsilent);
        // The controller is built after the criterion is set, since its arrival callbacks filter
        // devices by it.
        InitHidcontroller();
        WaitForPad(true);
        if (FObserver)
            FObserver->SearchHidden();
        EndSearch();
    } catch (const std::exception &error) {
        // The search did not happen (an identifier list that is no hexadecimal number): not found.
        LogExceptionLines("FindPadHandle", ExceptionClassName(error), error.what());
        if (FObserver)
            FObserver->SearchHidden();
        // On an exception the tick and the wait stop and the status becomes no pad; the controller
        // is left as it is.
        FSearchTimer->stop();
        StopWait();
        SetRunStatus(rsNoPad, srResult);
    }
}

void TPadCollector::StopSearch() {
    // Used before every new search and on destruction: ticks stop, the observer stops its reports,
    // the wait ends and the status becomes no pad.
    LogMessage(0, "TPadFinder:: Stop searching for Pad!");
    FSearchTimer->stop();
    if (FObserver)
        FObserver->ReportsStopped();
    StopWait();
    SetRunStatus(rsNoPad, srResult);
}

void TPadCollector::InitHidcontroller() {
    if (FObserver)
        FObserver->ReportsStopped();
    SetRunStatus(rsNoPad, srResult);
    try {
        // Taken before the old controller goes, since its destruction empties HidEndPoints; a pad
        // that was held makes the next controller start 2 s later.
        const bool heldPad = FHidController && HidEndPoints && !HidEndPoints->empty();
        if (FHidController) {
            // Destroyed here and now: its claimed endpoints leave HidEndPoints through onUnpluging.
            auto old = std::move(FHidController);
            old.reset();
        }
        // The excluded interfaces belonged to the old controller's devices and are forgotten along
        // with it.
        FExcludedSeen.clear();
        // The first search of a run looks at once.
        if (heldPad || FResetBeforeSearch)
            DelayWithMessages(ControllerPauseMs);
        // Cleared after the pause, which drops anything that is still listed.
        ClearPadEndpoints();
        // While termination is pending, no controller is built and the search timer further down
        // stays stopped.
        if (!TerminationRequested()) {
            FHidController = std::make_unique<THidDeviceController>();
            FHidController->SetOnArrival(
                [this](THidDevice &device) { Guarded("onArrival", [&] { onArrival(device); }); });
            FHidController->SetOnRemoval(
                [this](THidDevice &device) { Guarded("onRemove", [&] { onRemove(device); }); });
            FHidController->SetOnDeviceChange(
                [this] { Guarded("OnHidCtrlDeviceChanged", [this] { OnHidCtrlDeviceChanged(); }); });
            if (FOnReport)
                FHidController->SetOnDeviceData(FOnReport);
        }
    } catch (const std::exception &error) {
        LogExceptionLines("InitHidcontroller", ExceptionClassName(error), error.what());
    }
    LogMessage(0, "TPadFinder:: InitHidcontroller allready in list count=" + EndpointCount());
    if (!TerminationRequested())
        FSearchTimer->start();
}

// Runs up to three waits: the first; a second only when offering the failed claims again collected
// more endpoints; and a third only when endpoints are still missing and the observer agrees to
// retry.
void TPadCollector::WaitForPad(bool AllowRetry) {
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
    // The search's silent flag goes to the observer, which decides how the prompt is answered;
    // without an observer there is no retry.
    if (FObserver != nullptr && FObserver->AskRetry(FSilent)) {
        // Offered again before the third wait whatever the count, since the person was asked to
        // reconnect the pad.
        OfferFailedClaimsAgain();
        RunWait();
    }
}

void TPadCollector::RunWait() {
    // The done probe ends the wait early once every interface has been seen; it is cleared
    // afterwards so that it does not outlive the wait.
    HIDWaitTimer->SetDoneProbe([this] { return AllInterfacesSeen(); });
    HIDWaitTimer->RunWaitableTimer();
    HIDWaitTimer->SetDoneProbe(nullptr);
    // Only a complete collection logs its time; a timeout or a termination returns without a line.
    if (TerminationRequested() || !AllInterfacesSeen())
        return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(PadClock().Now() - FSearchStart);
    LogMessage(0, "TPadFinder:: Search ended complete after " + std::to_string(elapsed.count()) +
                      " ms: every HID interface of the pad is seen");
}

bool TPadCollector::AllInterfacesSeen() const {
    // EndpointsMissing comes first, so a collection short of ExpectedEndpoints is never complete,
    // whatever the interfaces say.
    if (!HidEndPoints || HidEndPoints->empty() || EndpointsMissing(SharedPadState.ExpectedEndpoints))
        return false;
    const THidDevice &first = *HidEndPoints->front();
    const std::string usbPath = first.UsbDevicePath();
    // wanted holds the HID interface numbers of endpoint 0's USB device; an empty path or an empty
    // list makes completion impossible, so the wait runs to its end.
    const std::vector<int> &wanted = first.UsbHidInterfaces();
    if (usbPath.empty() || wanted.empty())
        return false;
    std::vector<int> seen;
    // Endpoints on other USB devices, such as a second pad, are not counted.
    for (const THidDevice *device : *HidEndPoints)
        if (device->UsbDevicePath() == usbPath)
            seen.push_back(device->InterfaceNumber());
    // Excluded interfaces count as seen though they are never collected: with 0, 1 and 2 wanted,
    // endpoints 0 and 2 listed and interface 1 excluded on the same path, the pad is complete.
    for (const TExcludedInterface &excluded : FExcludedSeen)
        if (excluded.UsbPath == usbPath)
            seen.push_back(excluded.Number);
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](int number) { return std::find(seen.begin(), seen.end(), number) != seen.end(); });
}

bool TPadCollector::OfferFailedClaimsAgain() {
    if (!FHidController)
        return false;
    // Returns the controller's count of devices it offered again; the result is true only when at
    // least one was.
    const std::size_t count = FHidController->OfferFailedClaimsAgain();
    if (count > 0)
        LogMessage(0, "TPadFinder:: Offered again the devices that could not be claimed: count=" +
                          std::to_string(count));
    return count > 0;
}

void TPadCollector::EndSearch() {
    FSearchTimer->stop();
    StopWait();
    if (TerminationRequested())
        return;
    // After a termination the status stays as StopWait set it; otherwise it is rsSuccess only for
    // a complete collection.
    SharedPadState.Status = EndpointsMissing(SharedPadState.ExpectedEndpoints) ? rsNoPad : rsSuccess;
    if (SharedPadState.Status == rsSuccess)
        LogMessage(0, "TPadFinder:: Collection is Completed: count=" + EndpointCount());
}

void TPadCollector::SearchTick() {
    // Each second, a termination ends the wait and an incomplete collection rearms it with
    // RearmUnits; a complete one leaves it alone.
    if (TerminationRequested())
        StopWait();
    else if (EndpointsMissing(SharedPadState.ExpectedEndpoints))
        HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    if (FObserver)
        FObserver->SearchTick();
}

void TPadCollector::Cancel() {
    // Ends the current wait; stopping the timer sets the status back to 1, so the retry prompt
    // still comes when nothing was collected.
    if (TerminationRequested()) {
        StopWait();
        return;
    }
    SharedPadState.Status = rsTerminated;
    HIDWaitTimer->StopWaitableTimer();
}

std::string SerialsSeenText(const std::vector<TSeenPad> &Pads) {
    std::string seen;
    // Serials "A7" and "" give "A7, (none)"; no pads give "none".
    for (const TSeenPad &pad : Pads)
        seen += (seen.empty() ? "" : ", ") + (pad.Serial.empty() ? std::string("(none)") : pad.Serial);
    return seen.empty() ? std::string("none") : seen;
}

void TPadCollector::NoteSeenPad(const THidDevice &device) {
    const THidAttributes &ids = device.Attributes();
    // Only known pad types that are not excluded are noted, one entry per serial, so two pads
    // without serials share one entry.
    if (IsExcludedInterface(device) || PadTypeFromIds(ids.VendorID, ids.ProductID) == ptUnknown)
        return;
    const std::string serial = device.SerialNumber();
    if (std::none_of(FPadsSeen.begin(), FPadsSeen.end(),
                     [&](const TSeenPad &p) { return p.Serial == serial; }))
        FPadsSeen.push_back({serial, ids.VendorID, ids.ProductID});
}

void TPadCollector::onArrival(THidDevice &device) {
    // Every arrival rearms the wait, whether the device is accepted or not, and the observer hears
    // of each device before any filtering.
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    if (FObserver)
        FObserver->DeviceArrived(device);
    NoteSeenPad(device);
    if (IsExcludedInterface(device)) {
        // Excluded interfaces are not claimed; their path and number are recorded for
        // AllInterfacesSeen.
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
    // Skips rejected devices, devices already unplugged or already checked out, and every device
    // while the endpoint list does not exist.
    if (!accepted || !device.IsPluggedIn() || device.IsCheckedOut() || !HidEndPoints)
        return;
    // Read before CheckOut, so that LogFailedClaim can tell a repeated failure from a first one.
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
    // The unplug handler is attached after the device is listed, and it is wrapped like the
    // controller's callbacks.
    device.SetOnUnplug([this](THidDevice &gone) { Guarded("onUnpluging", [&] { onUnpluging(gone); }); });
}

void TPadCollector::LogFailedClaim(const THidDevice &device, bool Again) const {
    // A first failure can be udev's rules still at work: it is an error once the claim fails again.
    LogMessage(Again ? 1 : 0,
               "TPadFinder:: onArrival " + PadClaimFailureText(device.DevicePath(), device.LastErrorText()));
    if (FObserver)
        FObserver->ClaimFailed(device, Again);
}

void TPadCollector::onRemove(THidDevice &device) {
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    // Dropping the device's excluded entry keeps an interface that is gone from counting in
    // AllInterfacesSeen.
    std::erase_if(FExcludedSeen,
                  [&](const TExcludedInterface &excluded) { return excluded.Device == &device; });
    LogMessage(0, "TPadFinder::  onRemove Event: " + device.ProductName());
}

void TPadCollector::onUnpluging(THidDevice &device) {
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    if (HidEndPoints) {
        // Only listed endpoints lose their data handler and leave the list; the check-in below
        // happens for any checked-out device.
        const auto found = std::find(HidEndPoints->begin(), HidEndPoints->end(), &device);
        if (found != HidEndPoints->end()) {
            device.SetOnData(nullptr);
            RemovePadEndpoint(device);
            if (FObserver)
                FObserver->EndpointUnplugged(device);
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

void TPadCollector::OnHidCtrlDeviceChanged() {
    // A device change rearms the wait like an arrival or a removal does.
    HIDWaitTimer->UpdateWaitableTimer(RearmUnits);
    LogMessage(0, "TPadFinder::  OnHidCtrlDeviceChanged Event: count=" + EndpointCount());
}

bool TPadCollector::AcceptByDefault(const THidDevice *device) const {
    if (device == nullptr || IsExcludedInterface(*device))
        return false;
    // Further endpoints of the pad already collected are accepted even when no table row matches
    // their ids.
    if (OfCollectedPad(*device))
        return true;
    return PadTypeFromIds(device->Attributes().VendorID, device->Attributes().ProductID) != ptUnknown;
}

bool TPadCollector::AcceptBySerial(const THidDevice *device) const {
    if (device == nullptr || IsExcludedInterface(*device))
        return false;
    const std::string &serial = device->SerialNumber();
    // A device without a serial never matches, even when the wanted serial is empty.
    return !serial.empty() && serial == HIDWaitTimer->FPadSerial;
}

bool TPadCollector::AcceptByPadTypes(const THidDevice *device) const {
    if (device == nullptr || IsExcludedInterface(*device))
        return false;
    // The same as the default rule, except that the table type must also be in FPadTypes.
    if (OfCollectedPad(*device))
        return true;
    const TPadType type = PadTypeFromIds(device->Attributes().VendorID, device->Attributes().ProductID);
    return PadTypeIn(type, HIDWaitTimer->FPadTypes);
}
