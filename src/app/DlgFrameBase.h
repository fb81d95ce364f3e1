// The common base of the pad-family frames: the six picture slots on two owner-drawn tabs, the
// open/save/delete image buttons, the transfer of one slot to and from the pad, the steps of a frame
// build (pad directory, slot table, command line) and the loading of pictures named on the command
// line or carried as bitmap resources.
#pragma once

#include "app/DesignLayout.h"
#include "app/SlotPictures.h"
#include "core/PadTransaction.h"
#include "discovery/ImageWidget.h"

#include <QList>
#include <QTabWidget>
#include <QUrl>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QObject;
class QPainter;
class QRect;
class TFrameBase;

// The page control: its tabs are drawn by the frame's tsPageControl1DrawTab.
class TPageControl : public QTabWidget {
public:
    TPageControl(TFrameBase &Frame, QWidget *Parent);
};

// Button tags.
constexpr std::uint32_t TagOpen = 0;
constexpr std::uint32_t TagSave = 1;
constexpr std::uint32_t TagDelete = 2;

class TFrameBase : public QWidget {
public:
    explicit TFrameBase(QWidget *AOwner);
    ~TFrameBase() override;

    // Pad mode 7, the directory listing, mode 1, the slot table, then the command line.
    virtual void Initialize();
    // The whole-pad actions; the Sender is ignored. Empty here: the family frames fill them.
    virtual void DownLoadFilesClick(QObject *Sender);
    virtual void UploadFilesClick(QObject *Sender);
    // Enables or disables every image of the frame (previews, buttons and decorations).
    virtual void SetAllControlls(bool asEnabled);
    // Applies the parsed command line (ProgramCommandLine()); a picture file named there is read now.
    virtual void ReadCommandLine();

    void SetProperitys(TImage *image, std::uint32_t TagID);
    void OpenFile(TImage *Image, int FID);
    // Opens the picture file at Path into the slot as OpenFile does once its dialog has chosen it;
    // what went wrong, or empty.
    std::string OpenPictureFile(TImage *Image, int FID, const std::string &Path);
    // Files dropped on the slot FID: one local picture file opens there as through OpenFile; several
    // files, a URL that is no local file, a held slot, a running action or a file that cannot be
    // loaded are refused with one status line.
    void DropPictures(int FID, const QList<QUrl> &Urls);
    // The slot whose bezel or preview on Sheet holds Position; -1 for none.
    int SlotAt(const QWidget *Sheet, QPoint Position) const;
    // Where the frame's status lines go (the main window's status line); without it, to the log.
    std::function<void(const std::string &Text, bool Failure)> OnStatusLine;
    void SaveFile(TImage *Image, int FID);
    void DeleteFile(TImage *Image, int FID);
    void UploadImage(TImage *ImageBG, TImage *ImageFG, int FID, bool bDeleteAble);
    // The slot's picture in the pad's format, encoded when the upload writes it: the foreground
    // alone, or laid over the background as its transparent layer.
    TSlotEncoder SlotEncoder(TImage *ImageBG, TImage *ImageFG, int FID) const;
    void DownLoadImage(TImage *Image, int FID);
    void LoadResourceImage(TImage *image, int FID, const std::string &fname, bool trans);
    void LoadResourceFromDisc(TImage *image, int FID, const std::string &fname);
    void LoadResourceFromRes(TImage *image, int FID, const std::string &fname);

    void ImageMouseDown(TImage &Sender, QPoint Position);
    void ImageMouseUp(TImage &Sender, QPoint Position);
    // Every button pressed without its release goes back to its place without acting.
    void ReleasePressedButtons();
    void ImageMouseEnter(TImage &Sender);
    void ImageMouseLeave(TImage &Sender);
    void tsPageControl1DrawTab(QPainter &Canvas, int TabIndex, const QRect &Rect, bool Active);

    // Every image of the frame.
    std::vector<TImage *> Images() const;
    // The frame's buttons in keyboard order: slot by slot, open, save, delete.
    std::vector<TImage *> Buttons() const;
    // What the last whole-pad upload did, and how the last whole-pad download failed.
    const TUploadReport &LastUpload() const { return FRecord; }
    const TPadFailure &LastDownloadFailure() const { return FDownloadFailure; }
    // The preview of a slot (FID 0 to 5), or null.
    TImage *SlotPreview(int FID) const;
    // The factor by which the frame's content is drawn (1: 775 x 540); it follows the frame's size.
    double ContentScale() const { return FLayout.Scale(); }

    QFileDialog *SaveDialog = nullptr;
    QFileDialog *OpenDialog = nullptr;
    TPageControl *tsPageControl = nullptr;
    QWidget *tsRessource = nullptr;
    QWidget *tsSignInfoBG = nullptr;
    TImage *imgPromo1 = nullptr, *imgPromo2 = nullptr, *imgPromo3 = nullptr, *imgPromo4 = nullptr;
    TImage *imgSign1 = nullptr, *imgSign2 = nullptr;
    TImage *imgOpenFile1 = nullptr, *imgSaveFile1 = nullptr, *imgDelete1 = nullptr, *imgScreen1 = nullptr;
    TImage *imgLeiste1 = nullptr, *imgleiste2 = nullptr;
    TImage *imgOpenFile2 = nullptr, *imgSaveFile2 = nullptr, *imgDelete2 = nullptr, *imgScreen2 = nullptr;
    TImage *imgOpenFile3 = nullptr, *imgSaveFile3 = nullptr, *imgDelete3 = nullptr, *imgLeiste3 = nullptr;
    TImage *imgScreen3 = nullptr, *imgScreen4 = nullptr, *imgLeiste4 = nullptr;
    TImage *imgOpenFile4 = nullptr, *imgSaveFile4 = nullptr, *imgDelete4 = nullptr;
    TImage *imgOpenFile5 = nullptr, *imgSaveFile5 = nullptr, *imgLeiste5 = nullptr, *imgScreen5 = nullptr;
    TImage *imgOpenFile6 = nullptr, *imgSaveFile6 = nullptr, *imgLeiste6 = nullptr, *imgScreen6 = nullptr;

protected:
    // Runs a file dialog; the chosen file, or nothing when the operator cancels. Tests override it.
    virtual std::optional<std::string> ExecuteFileDialog(QFileDialog &Dialog);
    // Tells the operator about a failed handler (a message box); tests override it.
    virtual void ShowError(const std::string &Text);

    // The family frames' common whole-pad actions.
    void UploadAllSlots();
    void DownloadAllSlots();
    // The family's default pictures into slots 0 to 5, in the interactive run only.
    void LoadDefaultPictures(const std::array<const char *, FrameSlotCount> &ResourceNames);

    // Places an image at (Left, Top) with the given size (at scale 1) and picture resource.
    void Place(TImage *Image, int Left, int Top, int Width, int Height, const char *Resource = nullptr);

    void resizeEvent(QResizeEvent *Event) override;
    // Drags and drops on the two sheets.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ActOnButton(TImage &Sender);
    void ShowStatusLine(const std::string &Text, bool Failure);
    void LoadPictureFile(TImage *image, int FID, const std::string &path);

    // Held slots show that their pad file cannot be read; the others show nothing in its place.
    void ShowHeldSlots();
    // The pad file name under which the upload writes a slot's picture.
    struct TSlotName {
        int FID;
        std::string Name;
    };
    // The pad file each slot of the upload's plan writes or holds unchanged.
    static std::vector<TSlotName> UploadNames(const TUploadPlan &Plan);
    // After the upload each slot shows what the pad holds under its name: a picture written under
    // another slot's name (update mode renumbers the promo slots) moves there, with its record.
    void ShowUploadedSlots(const std::vector<TSlotName> &Names);

    // What the current whole-pad upload did.
    TUploadReport FRecord;
    TPadFailure FDownloadFailure;
    // The pad directory was listed successfully for the current download.
    bool FDirectoryListed = false;
    TDesignLayout FLayout;
};
