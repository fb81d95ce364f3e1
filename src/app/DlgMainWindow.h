// The main window: which pad is attached, the four picture buttons (upload, download, search again,
// picture-size information), the progress bar and transfer counter of the transfers, and the family
// frame that holds the image slots. It starts the pad search, builds the frame of the pad's family
// and, in the batch run, starts the upload itself. In the batch run it is never shown.
#pragma once

#include "app/ActionLock.h"
#include "pad/HidGlobals.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;
class TFrameBase;
class TFormPadFinder;
class TLogLabel;
class TLogProgressView;

enum TBTNState : std::uint8_t { btnPressed = 0, btnEnabled = 1, btnDisabled = 2 };

// The pad types the main window builds a frame for: Lirra, Wenna and Zelto (the set 208).
inline constexpr TPadTypeSet SupportedPadTypes =
    PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad);
bool PadTypeSupported(TPadType PadType);

// The bitmap name of a main-window button by its Tag (0 upload, 1 download, 2 search, 3 info) and
// state; empty for any other Tag.
std::string MainButtonBitmapName(int Tag, TBTNState State);

// An image used as a button: its picture centred and unscaled, never greyed by the toolkit (the
// disabled look is a picture of its own), transparent around the picture.
class TImageButtonPicture final : public QWidget {
public:
    TImageButtonPicture(QWidget *Parent, int Tag);
    int Tag() const { return FTag; }
    const QImage &Picture() const { return FPicture; }
    void SetPicture(const QImage &Picture);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    const int FTag;
    QImage FPicture;
};

class TFormImageLoader final : public QDialog {
public:
    // FormCreate: log restart, caption with the file version, progress bar and counter handed to
    // the log, the pad finder created when there is none, the window centred on the first screen.
    explicit TFormImageLoader(QWidget *Parent = nullptr);
    ~TFormImageLoader() override;

    // Searches for a supported pad, shows its name, sets the pad buttons and starts the frame build:
    // 500 ms later in the interactive run, at once (and then the upload) in the batch run. Does
    // nothing once the program is terminating.
    void Initialize();
    // Gives a button the picture of the state; enabled exactly in btnEnabled.
    void imgAnimationButton(TImageButtonPicture *Sender, TBTNState state);
    // Builds the frame of the pad's family (freeing the previous one) and, in the batch run, uploads.
    void tmrDelayStarterTimer();

    // The current family frame, or none.
    TFrameBase *ActiveFrame() const { return FActiveFrame.get(); }

    QWidget *pnlFooter = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *pnlHeader = nullptr;
    TImageButtonPicture *imgPadSearch = nullptr;
    QLabel *lblCopyState = nullptr;
    TImageButtonPicture *imgDownload = nullptr;
    TImageButtonPicture *imgUpLoad = nullptr;
    TImageButtonPicture *imgPadInfo = nullptr;
    QTimer *tmrDelayStarter = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    // Every way of closing passes here (the close box, Escape, a close request); a hidden window's
    // close (the batch run) through closeEvent.
    void reject() override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildLayout();
    void FormShow();
    void FormCloseQuery();
    void imgAnimationMouseDown(TImageButtonPicture *Sender);
    void imgAnimationMouseUp(TImageButtonPicture *Sender, QPoint Position);
    void ActByTag(int Tag);
    // While an action runs every button looks disabled; afterwards the search button is enabled and
    // the pad buttons show whether a supported pad is attached.
    void ShowActionState(bool Running);
    std::unique_ptr<TFrameBase> CreateFrame(TPadType PadType);

    std::unique_ptr<TFrameBase> FActiveFrame;
    std::unique_ptr<TLogProgressView> FProgressView;
    std::unique_ptr<TLogLabel> FCopyStateView;
    std::unique_ptr<TFormPadFinder> FOwnPadFinder;
    // The 500 ms between the search and the frame build count as one action with them.
    std::optional<TActionLock> FDelayLock;
    TImageButtonPicture *FPressed = nullptr;
    // The frame that the running action disabled; null once that frame is gone.
    QPointer<TFrameBase> FDisabledFrame;
    bool FShown = false;
};

// The process's main window; the program entry (or a test) creates and frees it.
extern TFormImageLoader *FormImageLoader;

// The frame of a pad type's display family, owned by Owner; null for a type without one. The main
// window chooses its frame with it.
TFrameBase *CreatePadFrame(TPadType PadType, QWidget *Owner);
