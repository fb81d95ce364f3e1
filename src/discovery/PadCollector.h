// The pad search without a window: rebuilds the HID device controller, collects the endpoints of the
// wanted pad into HidEndPoints (in USB interface order, the excluded interface left out, claims that
// failed offered again) and waits until every HID interface of the pad's USB device has been seen,
// or, where sysfs cannot tell them, until no device event has come for a while. The result is left in
// SharedPadState.Status (0: the collection is complete, 1: not). Between searches the controller
// stays alive, so endpoints plugged in or out later are still collected or removed. The finder
// dialog, the batch run, qxpad and the tests all search through it; what a person sees of a search
// (the dialog, its slide show, the retry question) comes from its observer.
#pragma once

#include "pad/HidGlobals.h"
#include "pad/HidWaitTimer.h"
#include "pad/PadClock.h"
#include "platform/hid/HidDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class THidDeviceController;

// What watches a search: the finder dialog, or a tool that names failed claims. Every call comes on
// the thread that searches; each has a default that does nothing.
class TPadSearchObserver {
public:
    virtual ~TPadSearchObserver() = default;
    // A search for the pad with this serial number is about to start.
    virtual void SearchingBySerial(const std::string & /*Serial*/) {}
    // The wait starts: shown to a person unless Silent (the batch run's search), or ends.
    virtual void SearchShown(bool /*Silent*/) {}
    virtual void SearchHidden() {}
    // Once a second while the controller searches.
    virtual void SearchTick() {}
    // A search stops or replaces the controller: whatever its reports fed lets go now.
    virtual void ReportsStopped() {}
    // Window input has come since the last question: it ends a wait once a pad is found.
    virtual bool InputArrived() { return false; }
    // The pad is still incomplete after the wait: true searches once more. Silent: nobody is
    // expected to watch (the batch run). Without an observer the answer is no.
    virtual bool AskRetry(bool /*Silent*/) { return false; }
    // Every device the controller reports, before it is accepted or refused.
    virtual void DeviceArrived(const THidDevice & /*Device*/) {}
    // A collected endpoint left the bus.
    virtual void EndpointUnplugged(const THidDevice & /*Device*/) {}
    // The claim of an accepted device failed; Again: it had failed before.
    virtual void ClaimFailed(const THidDevice & /*Device*/, bool /*Again*/) {}
};

// A supported pad the collector's searches have seen: its USB serial number and ids.
struct TSeenPad {
    std::string Serial;
    std::int32_t VendorID = 0;
    std::int32_t ProductID = 0;
};

// "VP0000001, VP0000002" ("(none)" for a pad without one), or "none" when no pad was seen.
std::string SerialsSeenText(const std::vector<TSeenPad> &Pads);

class TPadCollector {
public:
    // Nothing is searched and no status changes until the first search.
    TPadCollector();
    // Stops a search and destroys the controller (its endpoints leave HidEndPoints); the status is kept.
    virtual ~TPadCollector();
    TPadCollector(const TPadCollector &) = delete;
    TPadCollector &operator=(const TPadCollector &) = delete;

    // The observer of every later search and event (not owned; nullptr: none).
    void SetObserver(TPadSearchObserver *Observer) { FObserver = Observer; }
    // Input reports of the collected endpoints, now and later.
    void SetOnReport(THidDevice::TDataEvent Handler);

    // The default search: the pad attached now, found again by its serial number; with bResetPad
    // the pad is reset first.
    void FindPadHandle(bool bResetPad, bool bsilent);
    // A pad of one of the given types. An int is a set too (PadTypeBit(a) | PadTypeBit(b) is one).
    void FindPadHandle(TPadTypeSet padtypes, bool bsilent);
    void FindPadHandle(int padtypes, bool bsilent) {
        FindPadHandle(static_cast<TPadTypeSet>(padtypes), bsilent);
    }
    // A single type is no set: say PadTypeBit(type).
    void FindPadHandle(TPadType padtype, bool bsilent) = delete;
    // A pad whose type follows from comma-separated lists of hexadecimal vendor and product ids.
    void FindPadHandle(const std::string &vid, const std::string &pid, bool bsilent);
    // The pad with the given serial number (compared whole and exactly).
    void FindPadHandle(const std::string &padSerial, bool bsilent);
    void FindPadHandle(const char *padSerial, bool bsilent) {
        FindPadHandle(std::string(padSerial), bsilent);
    }

    // After new sign screens: the pad is reset and the same pad searched for again.
    virtual void ResetAndSearch(bool bsilent) { FindPadHandle(true, bsilent); }

    // Ends the current wait as a person's cancel does: the status becomes 4 (the run ends), or
    // stays 4 while the application terminates.
    void Cancel();
    // Stops a running search; the status becomes 1 unless termination is requested.
    void StopSearch();

    // The wait of the search, with its criteria.
    std::unique_ptr<THidWaitTimer> HIDWaitTimer;
    // Ticks once a second while the controller searches.
    QTimer *SearchTimer() const { return FSearchTimer.get(); }
    // Every supported pad the searches of this collector have seen, once per serial number, in the
    // order they came (also those the search did not take).
    const std::vector<TSeenPad> &PadsSeen() const { return FPadsSeen; }

private:
    void RunSearch(const char *SearchLine, const std::function<void()> &SetCriterion, bool bsilent);
    void InitHidcontroller();
    void WaitForPad(bool AllowRetry);
    // One wait, ended early once every interface of the pad is seen.
    void RunWait();
    // Offers the devices whose claim failed to onArrival once more; true when there were any.
    bool OfferFailedClaimsAgain();
    void EndSearch();
    void SearchTick();

    // Every HID interface of endpoint 0's USB device has been seen (collected, or refused as the
    // excluded interface) and the collection is complete; false while sysfs cannot tell them.
    bool AllInterfacesSeen() const;

    void NoteSeenPad(const THidDevice &device);
    void onArrival(THidDevice &device);
    void onRemove(THidDevice &device);
    void onUnpluging(THidDevice &device);
    void OnHidCtrlDeviceChanged();
    bool AcceptByDefault(const THidDevice *device) const;
    bool AcceptBySerial(const THidDevice *device) const;
    bool AcceptByPadTypes(const THidDevice *device) const;
    void LogFailedClaim(const THidDevice &device, bool Again) const;

    // StopWaitableTimer, keeping status 4 once termination is requested.
    void StopWait();

    TPadSearchObserver *FObserver = nullptr;
    THidDevice::TDataEvent FOnReport;
    std::unique_ptr<QTimer> FSearchTimer;
    std::unique_ptr<THidDeviceController> FHidController;
    // The search follows a reset of the pad: the pad needs the pause to leave the bus.
    bool FResetBeforeSearch = false;
    // The search runs without its dialog: nobody is expected to watch it.
    bool FSilent = false;
    TPadTime FSearchStart{};
    // The devices of the current controller refused as the excluded interface, until they go.
    struct TExcludedInterface {
        const THidDevice *Device;
        std::string UsbPath;
        int Number;
    };
    std::vector<TExcludedInterface> FExcludedSeen;
    std::vector<TSeenPad> FPadsSeen;
};

// The process's collector, which the upload's reset-and-search uses: set by whoever owns it (the
// pad finder dialog); nullptr while there is none.
extern TPadCollector *PadCollector;
