// The pad finder: a small stay-on-top dialog that rebuilds the HID device controller, collects the
// endpoints of the wanted pad into HidEndPoints (in USB interface order) and waits, with a slide show
// and a cancel button, until every HID interface of the pad's USB device has been seen, or, where
// sysfs cannot tell them, until no device event has come for a while. The result is left in
// SharedPadState.Status (0: the collection is complete, 1: not). Between searches the controller
// stays alive, so endpoints plugged in or out later are still collected or removed.
#pragma once

#include "discovery/ImageWidget.h"
#include "pad/HidGlobals.h"
#include "pad/HidWaitTimer.h"
#include "pad/PadClock.h"
#include "reports/HidRleReports.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QTimer;
class THidDevice;
class THidDeviceController;

// The index of the next slide-show frame; never reset, so each search continues the cycle.
extern int AnimationFrame;

// The bitmap names of the finder's pictures: the start picture, the five slide-show frames (138 x 113)
// and the released and pressed cancel button (100 x 40).
inline constexpr char PadFinderStartPicture[] = "Slideshow_Start";
inline constexpr std::array<const char *, 5> PadFinderSlidePictures = {
    "Slideshow_1", "Slideshow_2", "Slideshow_3", "Slideshow_4", "Slideshow_5"};
inline constexpr std::array<const char *, 2> PadFinderCancelPictures = {"BtnCancel_Released",
                                                                        "BtnCancel_Pressed"};

// The texts of the retry prompt.
inline constexpr char PadFinderRetryText[] =
    "Pad not found.\rPlease disconnect/reconnect the pad and press OK!";
inline constexpr char PadFinderRetryCaption[] = "Information";

class TFormPadFinder final : public QDialog {
public:
    // Answers the retry prompt in place of the operator: gets the prepared box and returns the
    // button pressed. Without one the box is shown; on the offscreen platform, where nobody can
    // answer it, it answers Cancel and logs that it did.
    using TRetryAnswer = std::function<QMessageBox::StandardButton(QMessageBox &box)>;

    // Parent it to the main window, so that its cancel button stays usable while the main window is
    // modal. Creating it sets SharedPadState.Status to 1.
    explicit TFormPadFinder(QWidget *parent = nullptr);
    // Stops a search and destroys the controller (its endpoints leave HidEndPoints); the status is kept.
    ~TFormPadFinder() override;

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

    // Passes the surface to the report analyser; always true.
    bool RegisterSignaturImage(QImage *canvas, int Width, int Height);
    // Does nothing; always true.
    bool RegisterSignaturDectrypt(bool bEnable);

    static void SetRetryAnswer(TRetryAnswer Answer);
    // How long the retry prompt of a silent search (the batch run's) waits for a person before it
    // answers Cancel by itself: 30 s; tests shorten it. 0 or less restores 30 s.
    static void SetRetryTimeout(int TimeoutMs);

    std::unique_ptr<THidWaitTimer> HIDWaitTimer;
    std::unique_ptr<THIDReportAnalyser> HIDRLEReports;

    QLabel *imgSlideShow = nullptr;
    QWidget *pnlFooter = nullptr;
    TImage *imgBtnCancel = nullptr;
    QTimer *tmrAnimationTimer = nullptr;
    std::vector<QImage> ilSlideshow;
    std::vector<QImage> ilBtnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void RunSearch(const char *SearchLine, const std::function<void()> &SetCriterion, bool bsilent);
    void StopSearch();
    void InitHidcontroller();
    void WaitForPad(bool AllowRetry);
    // One wait, ended early once every interface of the pad is seen.
    void RunWait();
    bool AskRetry();
    // Offers the devices whose claim failed to onArrival once more; true when there were any.
    bool OfferFailedClaimsAgain();
    void FormClose();

    // Every HID interface of endpoint 0's USB device has been seen (collected, or refused as the
    // excluded interface) and the collection is complete; false while sysfs cannot tell them.
    bool AllInterfacesSeen() const;

    void onArrival(THidDevice &device);
    void onRemove(THidDevice &device);
    void onUnpluging(THidDevice &device);
    void OnHidCtrlDeviceChanged();
    void OnHidCtrlDeviceData(THidDevice &device, std::uint8_t reportId, std::span<const std::uint8_t> data);
    bool AcceptByDefault(const THidDevice *device) const;
    bool AcceptBySerial(const THidDevice *device) const;
    bool AcceptByPadTypes(const THidDevice *device) const;
    void LogFailedClaim(const THidDevice &device, bool Again) const;

    void tmrAnimationTimerTimer();
    void imgBtnCancelMouseDown(Qt::MouseButton button, QPoint position);
    void imgBtnCancelMouseUp(Qt::MouseButton button, QPoint position);

    void BuildLayout();
    void ShowCentred();
    void ShowCancelPicture(int Index);
    // The application is terminating (or the status says so): the status stays 4 and nothing new starts.
    bool TerminationRequested() const;
    void SetSearchStatus(std::uint8_t Status);
    // StopWaitableTimer, keeping status 4 once termination is requested.
    void StopWait();

    std::unique_ptr<THidDeviceController> FHidController;
    bool FInputArrived = false;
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
};

extern TFormPadFinder *FormPadFinder;
