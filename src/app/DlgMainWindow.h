// The main window: which pad is attached, the four picture buttons (upload, download, search again,
// picture-size information), the progress bar and transfer counter of the transfers, and the family
// frame that holds the image slots. It starts the pad search, builds the frame of the pad's family
// and, in the batch run, starts the upload itself. In the batch run it is never shown.
#pragma once

#include "app/ActionLock.h"
#include "app/DesignLayout.h"
#include "discovery/ImageWidget.h"
#include "pad/DisplayFamily.h"
#include "pad/HidGlobals.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QProgressBar;
class QScreen;
class QTimer;
class TFrameBase;
class TFormPadFinder;
class TLabelView;
class TProgressBarView;

enum TBTNState : std::uint8_t { btnPressed = 0, btnEnabled = 1, btnDisabled = 2 };

// The pad types the main window builds a frame for, those with a display family: Lirra, Wenna and
// Zelto (the set 208).
inline constexpr TPadTypeSet SupportedPadTypes = PadTypesWithDisplay();
bool PadTypeSupported(TPadType PadType);

// The bitmap name of a main-window button by its Tag (0 upload, 1 download, 2 search, 3 info) and
// state; empty for any other Tag.
std::string MainButtonBitmapName(int Tag, TBTNState State);

class TFormImageLoader final : public QDialog {
public:
    // FormCreate: log restart, caption with the file version, progress bar and counter handed to
    // the log, the pad finder created when there is none (a batch run whose command line is refused
    // searches nothing and makes none), the window fitted to the first screen and centred on it.
    explicit TFormImageLoader(QWidget *Parent = nullptr);
    ~TFormImageLoader() override;

    // Searches for a supported pad, shows its name, sets the pad buttons and starts the frame build:
    // 500 ms later in the interactive run, at once (and then the upload) in the batch run. A batch
    // run whose command line refuses an argument logs it and ends with 2 before the search. Does
    // nothing once the program is terminating.
    void Initialize();
    // Gives a button the picture of the state; enabled exactly in btnEnabled.
    void imgAnimationButton(TImage *Sender, TBTNState state);
    // Builds the frame of the pad's family (freeing the previous one) and, in the batch run, uploads.
    void tmrDelayStarterTimer();

    // The current family frame, or none.
    TFrameBase *ActiveFrame() const { return FActiveFrame.get(); }

    // Answers the window's questions in place of the operator (tests); an empty function restores
    // the message box. Without a display and without an answer, a question is answered Cancel.
    using TQuestionAnswer = std::function<QAbstractButton *(QMessageBox &Box)>;
    static void SetQuestionAnswer(TQuestionAnswer Answer);
    // The desktop login ends: the window closes without asking, as on SIGTERM.
    void SessionEnding();

    QWidget *pnlFooter = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *pnlHeader = nullptr;
    TImage *imgPadSearch = nullptr;
    QLabel *lblCopyState = nullptr;
    TImage *imgDownload = nullptr;
    TImage *imgUpLoad = nullptr;
    TImage *imgPadInfo = nullptr;
    QTimer *tmrDelayStarter = nullptr;
    // The status line under the pad's name: what the last action did, or why a click did nothing.
    // A line longer than its space is cut; the tooltip holds the whole of it.
    QLabel *lblStatus = nullptr;
    // The full text of the status line, however much of it fits.
    const QString &StatusText() const { return FStatusText; }
    // The factor by which the window's content is drawn (1: 775 x 642).
    double ContentScale() const { return FLayout.Scale(); }

protected:
    void showEvent(QShowEvent *Event) override;
    // The content grows and shrinks with the window, keeping its proportions, centred in it.
    void resizeEvent(QResizeEvent *Event) override;
    // Every way of closing passes here (the close box, Escape, a close request); a hidden window's
    // close (the batch run) through closeEvent.
    void reject() override;
    void closeEvent(QCloseEvent *Event) override;
    // Escape never closes the main window.
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // A window that is no longer active lets go of a pressed button.
    void changeEvent(QEvent *Event) override;

private:
    void BuildLayout();
    // The size of scale 1 where it fits the screen's free area, else smaller; centred there.
    void FitToScreen(const QScreen &Screen);
    // The frame fills the space between header and footer at the content's scale.
    void PlaceFrame();
    // The status line shows as much of its text as fits.
    void FitStatusText();
    void FormShow();
    void FormCloseQuery();
    void imgAnimationMouseDown(TImage *Sender);
    void imgAnimationMouseUp(TImage *Sender, QPoint Position);
    void ActByTag(int Tag);
    void UploadClick();
    void DownloadClick();
    void SearchClick();
    // Asks before an upload that would delete or write over pad files this window never read; true
    // when the upload goes on.
    bool UploadConfirmed();
    // Shows a line in the status line; a failure stands out.
    // Details: the whole story for the tooltip when Text is its short form (empty: Text itself).
    void ShowStatus(const std::string &Text, bool Failure, const std::string &Details = {});
    // Why a click on a disabled pad button did nothing.
    void ExplainDisabledClick(const TImage *Button);
    // Progress bar and counter start from nothing.
    void ResetProgress();
    // Whether the close may go on now: false while an action runs (the window closes once it is
    // over) or when the operator keeps opened pictures that no upload wrote.
    bool CloseQuery();
    // The pad buttons and the header follow a pad that leaves while the window is idle.
    void WatchPad();
    // The keyboard visits the header's buttons, the frame, then the footer's.
    void SetKeyboardOrder();
    QAbstractButton *Ask(QMessageBox &Box);
    // A button pressed without its release (the focus went, the window was deactivated, a box took
    // the release) is let go: it acts on nothing, and every button takes presses again.
    void ReleasePressedButtons();
    // While an action runs every button looks disabled; afterwards the search button is enabled and
    // the pad buttons show whether a supported pad is attached.
    void ShowActionState(bool Running);
    std::unique_ptr<TFrameBase> CreateFrame(TPadType PadType);

    std::unique_ptr<TFrameBase> FActiveFrame;
    std::unique_ptr<TProgressBarView> FProgressView;
    std::unique_ptr<TLabelView> FCopyStateView;
    std::unique_ptr<TFormPadFinder> FOwnPadFinder;
    // The 500 ms between the search and the frame build count as one action with them.
    std::optional<TActionLock> FDelayLock;
    TImage *FPressed = nullptr;
    // The frame that the running action disabled; null once that frame is gone.
    QPointer<TFrameBase> FDisabledFrame;
    bool FShown = false;
    // The pad file the running upload writes; empty outside an upload.
    std::string FWritingFile;
    // A close came while an action ran: the window closes when the action is over.
    bool FCloseAfterAction = false;
    // Whether the status line shows a failure.
    bool FStatusIsFailure = false;
    // Whether the pad buttons last showed an attached pad.
    bool FPadShown = false;
    QTimer *tmrPadWatch = nullptr;
    TDesignLayout FLayout;
    QString FStatusText;
};

// The process's main window; the program entry (or a test) creates and frees it.
extern TFormImageLoader *FormImageLoader;

// The frame of a pad type's display family, owned by Owner; null for a type without one. The main
// window chooses its frame with it.
TFrameBase *CreatePadFrame(TPadType PadType, QWidget *Owner);
