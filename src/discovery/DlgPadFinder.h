// The pad finder: a small stay-on-top dialog that shows the pad collector's search (PadCollector.h)
// with a slide show and a cancel button, asks whether to search again when the pad stays incomplete,
// and feeds the pad's input reports to the report analyser. The result is left in
// SharedPadState.Status (0: the collection is complete, 1: not).
#pragma once

#include "discovery/ImageWidget.h"
#include "discovery/PadCollector.h"
#include "pad/HidGlobals.h"
#include "pad/HidWaitTimer.h"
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

class TFormPadFinder final : public QDialog, public TPadSearchObserver {
public:
    // Answers the retry prompt in place of the operator: gets the prepared box and returns the
    // button pressed. Without one the box is shown; on the offscreen platform, where nobody can
    // answer it, it answers Cancel and logs that it did.
    using TRetryAnswer = std::function<QMessageBox::StandardButton(QMessageBox &box)>;

    // Parent it to the main window, so that its cancel button stays usable while the main window is
    // modal. Creating it sets SharedPadState.Status to 1; its collector becomes the process's
    // PadCollector when there is none.
    explicit TFormPadFinder(QWidget *parent = nullptr);
    // Stops a search and destroys the controller (its endpoints leave HidEndPoints); the status is kept.
    ~TFormPadFinder() override;

    // The searches of the collector, with this dialog as what a person sees of them.
    void FindPadHandle(bool bResetPad, bool bsilent) { FCollector.FindPadHandle(bResetPad, bsilent); }
    void FindPadHandle(TPadTypeSet padtypes, bool bsilent) { FCollector.FindPadHandle(padtypes, bsilent); }
    void FindPadHandle(int padtypes, bool bsilent) { FCollector.FindPadHandle(padtypes, bsilent); }
    void FindPadHandle(TPadType padtype, bool bsilent) = delete;
    void FindPadHandle(const std::string &vid, const std::string &pid, bool bsilent) {
        FCollector.FindPadHandle(vid, pid, bsilent);
    }
    void FindPadHandle(const std::string &padSerial, bool bsilent) {
        FCollector.FindPadHandle(padSerial, bsilent);
    }
    void FindPadHandle(const char *padSerial, bool bsilent) { FCollector.FindPadHandle(padSerial, bsilent); }

    TPadCollector &Collector() { return FCollector; }

    // Passes the surface to the report analyser; always true.
    bool RegisterSignaturImage(QImage *canvas, int Width, int Height);
    // Does nothing; always true.
    bool RegisterSignaturDectrypt(bool bEnable);

    static void SetRetryAnswer(TRetryAnswer Answer);
    // How long the retry prompt of a silent search (the batch run's) waits for a person before it
    // answers Cancel by itself: 30 s; tests shorten it. 0 or less restores 30 s.
    static void SetRetryTimeout(int TimeoutMs);

    // The collector's wait and its once-a-second timer, which also turns the slide show.
    THidWaitTimer *HIDWaitTimer = nullptr;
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
    // What the collector tells of a search.
    void SearchingBySerial(const std::string &Serial) override;
    void SearchShown(bool Silent) override;
    void SearchHidden() override;
    void SearchTick() override;
    void ReportsStopped() override;
    bool InputArrived() override;
    bool AskRetry(bool Silent) override;

    void OnHidCtrlDeviceData(THidDevice &device, std::uint8_t reportId, std::span<const std::uint8_t> data);
    void tmrAnimationTimerTimer();
    void imgBtnCancelMouseDown(Qt::MouseButton button, QPoint position);
    void imgBtnCancelMouseUp(Qt::MouseButton button, QPoint position);

    void BuildLayout();
    void ShowCentred();
    void ShowCancelPicture(int Index);

    TPadCollector FCollector;
    bool FInputArrived = false;
};

extern TFormPadFinder *FormPadFinder;
