#include "app/DlgFrameBase.h"

#include "app/ActionLock.h"
#include "app/ArtworkNames.h"
#include "app/CommandLine.h"
#include "app/DlgPicInfo.h"
#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/PadCollector.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "platform/BitmapResources.h"
#include "platform/EventPump.h"
#include "platform/TextUnits.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTabBar>

#include <exception>
#include <filesystem>
#include <utility>

namespace {

const QColor clGray(128, 128, 128);
constexpr int ButtonPauseMs = 500;
constexpr int PressOffset = 3;

bool IsRegularFile(const std::string &Path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(Path, ec);
}

// A file-dialog filter of the form "Text|patterns|Text|patterns" in the dialog's own form.
QStringList DialogFilters(const std::string &Filter) {
    const QStringList parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

void PaintGray(QWidget *Widget) {
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::Window, clGray);
    Widget->setPalette(palette);
    Widget->setAutoFillBackground(true);
}

// The tab bar of the page control: fixed 80 x 30 tabs that the frame draws.
class TOwnerDrawTabBar final : public QTabBar {
public:
    TOwnerDrawTabBar(TFrameBase &Frame, QWidget *Parent) : QTabBar(Parent), FFrame(Frame) {
        setDrawBase(false);
        setExpanding(false);
        PaintGray(this);
    }

protected:
    QSize tabSizeHint(int) const override { return {80, 30}; }
    QSize minimumTabSizeHint(int) const override { return {80, 30}; }
    void paintEvent(QPaintEvent *) override {
        QPainter canvas(this);
        for (int i = 0; i < count(); ++i)
            FFrame.tsPageControl1DrawTab(canvas, i, tabRect(i), i == currentIndex());
    }

private:
    TFrameBase &FFrame;
};

} // namespace

// ---- TPageControl

TPageControl::TPageControl(TFrameBase &Frame, QWidget *Parent) : QTabWidget(Parent) {
    setTabBar(new TOwnerDrawTabBar(Frame, this));
    setDocumentMode(true);
    PaintGray(this);
}

// ---- TFrameBase

TFrameBase::TFrameBase(QWidget *AOwner) : QWidget(AOwner) {
    setFixedSize(775, 540);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    PaintGray(this);

    SaveDialog = new QFileDialog(this);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog->setDefaultSuffix(QStringLiteral("bmp"));
    SaveDialog->setNameFilters(DialogFilters(FileFilters[4]));
    OpenDialog = new QFileDialog(this);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setNameFilters(DialogFilters(FileFilters[5]));

    tsPageControl = new TPageControl(*this, this);
    tsPageControl->setGeometry(0, 0, 775, 540);
    tsRessource = new QWidget;
    tsSignInfoBG = new QWidget;
    PaintGray(tsRessource);
    PaintGray(tsSignInfoBG);
    tsPageControl->addTab(tsRessource, QStringLiteral("Ressource"));
    tsPageControl->addTab(tsSignInfoBG, QStringLiteral("Sing Info"));

    const auto image = [](QWidget *sheet) { return new TImage(sheet); };
    // Decorations first, so that the previews and buttons lie above them.
    imgScreen1 = image(tsRessource);
    imgScreen2 = image(tsRessource);
    imgScreen3 = image(tsRessource);
    imgScreen4 = image(tsRessource);
    imgLeiste1 = image(tsRessource);
    imgleiste2 = image(tsRessource);
    imgLeiste3 = image(tsRessource);
    imgLeiste4 = image(tsRessource);
    imgScreen5 = image(tsSignInfoBG);
    imgScreen6 = image(tsSignInfoBG);
    imgLeiste5 = image(tsSignInfoBG);
    imgLeiste6 = image(tsSignInfoBG);
    imgPromo1 = image(tsRessource);
    imgPromo2 = image(tsRessource);
    imgPromo3 = image(tsRessource);
    imgPromo4 = image(tsRessource);
    imgSign1 = image(tsSignInfoBG);
    imgSign2 = image(tsSignInfoBG);
    imgOpenFile1 = image(tsRessource);
    imgSaveFile1 = image(tsRessource);
    imgDelete1 = image(tsRessource);
    imgOpenFile2 = image(tsRessource);
    imgSaveFile2 = image(tsRessource);
    imgDelete2 = image(tsRessource);
    imgOpenFile3 = image(tsRessource);
    imgSaveFile3 = image(tsRessource);
    imgDelete3 = image(tsRessource);
    imgOpenFile4 = image(tsRessource);
    imgSaveFile4 = image(tsRessource);
    imgDelete4 = image(tsRessource);
    imgOpenFile5 = image(tsSignInfoBG);
    imgSaveFile5 = image(tsSignInfoBG);
    imgOpenFile6 = image(tsSignInfoBG);
    imgSaveFile6 = image(tsSignInfoBG);

    const std::array<TImage *, 6> open{imgOpenFile1, imgOpenFile2, imgOpenFile3,
                                       imgOpenFile4, imgOpenFile5, imgOpenFile6};
    const std::array<TImage *, 6> save{imgSaveFile1, imgSaveFile2, imgSaveFile3,
                                       imgSaveFile4, imgSaveFile5, imgSaveFile6};
    const std::array<TImage *, 4> remove{imgDelete1, imgDelete2, imgDelete3, imgDelete4};
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        open[fid]->SetHint(FrameSlotNames[fid]);
        save[fid]->SetHint(FrameSlotNames[fid]);
        open[fid]->SetPicture(LoadBitmapResource(ArtIconOpenFile));
        save[fid]->SetPicture(LoadBitmapResource(ArtIconSaveFile));
        if (fid < 4) {
            remove[fid]->SetHint(FrameSlotNames[fid]);
            remove[fid]->SetPicture(LoadBitmapResource(ArtIconDelete));
        }
    }
    for (TImage *button : open)
        SetProperitys(button, TagOpen);
    for (TImage *button : save)
        SetProperitys(button, TagSave);
    for (TImage *button : remove)
        SetProperitys(button, TagDelete);
    // The keyboard reaches the buttons slot by slot: open, save, delete.
    static const std::array<const char *, 3> actions{"Open a picture file into ", "Save the picture of ",
                                                     "Empty "};
    const std::vector<TImage *> buttons = Buttons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        TImage *button = buttons[i];
        const QString text =
            QString::fromLatin1(actions.at(button->Tag())) + QString::fromStdString(button->Hint());
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(text);
        button->setToolTip(text);
        if (i > 0)
            setTabOrder(buttons[i - 1], button);
    }

    tsPageControl->setCurrentWidget(tsRessource);
    tsPageControl->update();
}

TFrameBase::~TFrameBase() = default;

void TFrameBase::Place(TImage *Image, int Left, int Top, int Width, int Height, const char *Resource) {
    Image->setGeometry(Left, Top, Width, Height);
    if (Resource != nullptr)
        Image->SetPicture(LoadBitmapResource(Resource));
}

TImage *TFrameBase::SlotPreview(int FID) const {
    const std::array<TImage *, FrameSlotCount> previews{imgPromo1, imgPromo2, imgPromo3,
                                                        imgPromo4, imgSign1,  imgSign2};
    return FID >= 0 && FID < FrameSlotCount ? previews[static_cast<std::size_t>(FID)] : nullptr;
}

std::vector<TImage *> TFrameBase::Buttons() const {
    std::vector<TImage *> buttons;
    const std::array<TImage *, 6> open{imgOpenFile1, imgOpenFile2, imgOpenFile3,
                                       imgOpenFile4, imgOpenFile5, imgOpenFile6};
    const std::array<TImage *, 6> save{imgSaveFile1, imgSaveFile2, imgSaveFile3,
                                       imgSaveFile4, imgSaveFile5, imgSaveFile6};
    const std::array<TImage *, 4> remove{imgDelete1, imgDelete2, imgDelete3, imgDelete4};
    for (std::size_t fid = 0; fid < open.size(); ++fid) {
        buttons.push_back(open[fid]);
        buttons.push_back(save[fid]);
        if (fid < remove.size())
            buttons.push_back(remove[fid]);
    }
    return buttons;
}

void TFrameBase::SetProperitys(TImage *image, std::uint32_t TagID) {
    image->SetTag(TagID);
    // The left mouse button presses a frame button.
    image->OnMouseDown = [this](TImage &sender, Qt::MouseButton button, QPoint position) {
        if (button == Qt::LeftButton)
            ImageMouseDown(sender, position);
    };
    image->OnMouseUp = [this](TImage &sender, Qt::MouseButton button, QPoint position) {
        if (button == Qt::LeftButton)
            ImageMouseUp(sender, position);
    };
    image->OnMouseEnter = [this](TImage &sender) { ImageMouseEnter(sender); };
    image->OnMouseLeave = [this](TImage &sender) { ImageMouseLeave(sender); };
}

void TFrameBase::tsPageControl1DrawTab(QPainter &Canvas, int TabIndex, const QRect &Rect, bool) {
    Canvas.fillRect(Rect, clGray);
    if (!tsPageControl->tabText(TabIndex).isEmpty())
        tsPageControl->setTabText(TabIndex, QString());
    const char *name = TabIndex == 0 ? "Tab_Promo" : TabIndex == 1 ? "Tab_Sign" : nullptr;
    if (name != nullptr)
        Canvas.drawImage(Rect.topLeft(), LoadBitmapResource(name));
}

void TFrameBase::ImageMouseEnter(TImage &Sender) {
    Sender.setCursor(Qt::PointingHandCursor);
}

void TFrameBase::ImageMouseLeave(TImage &Sender) {
    Sender.unsetCursor();
}

void TFrameBase::ImageMouseDown(TImage &Sender, QPoint) {
    if (ActionRunning() || Sender.property("pressed").toBool())
        return;
    Sender.setProperty("pressed", true);
    Sender.move(Sender.pos() + QPoint(PressOffset, PressOffset));
}

void TFrameBase::ImageMouseUp(TImage &Sender, QPoint Position) {
    // The pressed look goes whatever happens; only a press that began while nothing ran acts.
    if (!Sender.property("pressed").toBool())
        return;
    Sender.setProperty("pressed", false);
    Sender.move(Sender.pos() - QPoint(PressOffset, PressOffset));
    repaint();
    if (ActionRunning())
        return;
    const TActionLock action;
    // Every image looks disabled during the pause and the action; each gets its own state back.
    std::vector<std::pair<QPointer<TImage>, bool>> states;
    for (TImage *image : Images()) {
        states.emplace_back(image, image->isEnabled());
        image->setEnabled(false);
    }
    const QPointer<TFrameBase> self(this);
    const QPointer<TImage> sender(&Sender);
    RunGuarded("ImageMouseUp", [&] {
        DelayWithMessages(ButtonPauseMs);
        if (self && sender && Position.x() >= 0 && Position.x() <= sender->width() && Position.y() >= 0 &&
            Position.y() <= sender->height())
            ActOnButton(*sender);
    });
    for (const auto &[image, enabled] : states)
        if (image)
            image->setEnabled(enabled);
}

void TFrameBase::ActOnButton(TImage &Sender) {
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        if (Sender.Hint() != FrameSlotNames[static_cast<std::size_t>(fid)])
            continue;
        TImage *preview = SlotPreview(fid);
        if (Sender.Tag() == TagOpen)
            OpenFile(preview, fid);
        else if (Sender.Tag() == TagSave)
            SaveFile(preview, fid);
        else if (Sender.Tag() == TagDelete && fid < 4)
            DeleteFile(preview, fid);
        return;
    }
}

std::optional<std::string> TFrameBase::ExecuteFileDialog(QFileDialog &Dialog) {
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Dialog.selectedFiles().front().toStdString();
}

void TFrameBase::ShowError(const std::string &Text) {
    // Without a display nobody could answer the box: the log holds the text.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        LogMessage(0, "TFrameBase:: message box not shown (no display): " + Text);
        return;
    }
    QMessageBox::critical(this, QStringLiteral("QXpicLoader"), QString::fromStdString(Text));
}

// Loads the picture file at Path fitted to the slot's size into the preview; raises EGfxError for
// a file that is no regular file, has no known picture type or yields no pixels. The slot's row is
// not touched.
void TFrameBase::LoadPictureFile(TImage *image, int FID, const std::string &Path) {
    if (!IsRegularFile(Path))
        throw EGfxError("not a picture file: " + Path);
    if (GfxFileTypeOf(Path) == gftNone)
        throw EGfxError("unknown picture type (not .bmp, .jpg, .jpeg, .png, .img or .qxi): " + Path);
    const TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
    TGfxImage picture;
    const TCommandLine &line = ProgramCommandLine();
    const TGfxSize size = picture.LoadFromFileFitted(Path, row.Width, row.Height, line.FitColor, line.Fit);
    const QImage fitted = PictureOf(picture);
    if (size.Width <= 0 || size.Height <= 0 || fitted.isNull())
        throw EGfxError("the picture holds no pixels: " + Path);
    if (line.Fit.FMode == fmContain && !GfxFitKeepsPixels(size.Width, size.Height, row.Width, row.Height))
        throw EGfxError("a picture of " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
                        " pixels fitted into " + std::to_string(row.Width) + " x " +
                        std::to_string(row.Height) + " keeps none of its pixels: " + Path);
    image->SetPicture(fitted);
}

void TFrameBase::OpenFile(TImage *Image, int FID) {
    if (FormPicInfo == nullptr || Image == nullptr || FID < 0 ||
        static_cast<std::size_t>(FID) >= FormPicInfo->FFileInfo.size())
        return;
    const TActionLock action;
    std::string failure;
    const bool done = RunGuarded("OpenFile", [&] {
        const std::optional<std::string> path = ExecuteFileDialog(*OpenDialog);
        if (!path)
            return;
        try {
            LoadPictureFile(Image, FID, *path);
        } catch (const std::exception &e) {
            failure = e.what();
            throw;
        }
        TFileDescriptor &row = FormPicInfo->FFileInfo[static_cast<std::size_t>(FID)];
        row.location = ShortText(*path);
        row.Enabled = true;
        FormPicInfo->SetSlotOrigin(FID, soOpened);
    });
    if (!done)
        ShowError("The picture cannot be loaded: " + (failure.empty() ? ReadLastErrorText() : failure));
}

void TFrameBase::SaveFile(TImage *Image, int FID) {
    if (FormPicInfo == nullptr || Image == nullptr || FID < 0 ||
        static_cast<std::size_t>(FID) >= FormPicInfo->FFileInfo.size() ||
        !FormPicInfo->FFileInfo[static_cast<std::size_t>(FID)].Enabled)
        return;
    const TActionLock action;
    std::string failure;
    const bool done = RunGuarded("SaveFile", [&] {
        const std::optional<std::string> path = ExecuteFileDialog(*SaveDialog);
        if (!path)
            return;
        try {
            TGfxImage picture;
            AssignPicture(picture, Image->Picture());
            picture.SaveToFile(*path);
        } catch (const std::exception &e) {
            failure = e.what();
            throw;
        }
    });
    if (!done)
        ShowError("The picture cannot be saved: " + (failure.empty() ? ReadLastErrorText() : failure));
}

void TFrameBase::DeleteFile(TImage *Image, int FID) {
    if (FormPicInfo == nullptr || FID < 0 || static_cast<std::size_t>(FID) >= FormPicInfo->FFileInfo.size())
        return;
    TFileDescriptor &row = FormPicInfo->FFileInfo[static_cast<std::size_t>(FID)];
    row.location.clear();
    row.Enabled = false;
    FormPicInfo->SetSlotOrigin(FID, soNothing);
    if (Image != nullptr)
        Image->ClearPicture();
}

void TFrameBase::LoadResourceImage(TImage *image, int FID, const std::string &fname, bool trans) {
    FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID)).Transparent = trans;
    if (HasExtension(fname))
        LoadResourceFromDisc(image, FID, fname);
    else
        LoadResourceFromRes(image, FID, fname);
}

void TFrameBase::LoadResourceFromRes(TImage *image, int FID, const std::string &fname) {
    TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
    row.Enabled = false;
    const QImage picture = LoadBitmapResource(fname);
    if (picture.isNull())
        return;
    image->SetPicture(SlotPicture(picture, row));
    row.Enabled = true;
    FormPicInfo->SetSlotOrigin(FID, soDefault);
}

void TFrameBase::LoadResourceFromDisc(TImage *image, int FID, const std::string &fname) {
    TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
    const std::string path = ResolvePicturePath(fname);
    if (!IsRegularFile(path)) {
        // A FIFO, a directory or a device is there but is no picture file.
        std::error_code ec;
        const bool there = std::filesystem::exists(fname, ec) || std::filesystem::exists(path, ec);
        LogMessage(1, (there ? "resourcefile is not a regular file. " : "resourcefile not found. ") + fname);
        SetRunStatus(rsCommandLine, srResult);
        return;
    }
    LoadPictureFile(image, FID, path);
    row.Enabled = true;
    row.location = ShortText(path);
    FormPicInfo->SetSlotOrigin(FID, soOpened);
}

void TFrameBase::Initialize() {
    const TActionLock action;
    ReadPadDirectory("Initialize");
    RunGuarded("Initialize", [this] {
        FormPicInfo->Initialize();
        ReadCommandLine();
    });
}

void TFrameBase::DownLoadFilesClick(QObject *) {}

void TFrameBase::UploadFilesClick(QObject *) {}

std::vector<TImage *> TFrameBase::Images() const {
    // TImage has no meta-object of its own, so findChildren<TImage *> would match every widget.
    std::vector<TImage *> images;
    for (QWidget *child : findChildren<QWidget *>())
        if (auto *image = dynamic_cast<TImage *>(child))
            images.push_back(image);
    return images;
}

void TFrameBase::SetAllControlls(bool asEnabled) {
    for (TImage *image : Images())
        image->setEnabled(asEnabled);
}

void TFrameBase::ReadCommandLine() {
    const TCommandLine &line = ProgramCommandLine();
    for (const TCommandArgument &argument : line.Arguments) {
        if (!argument.Pair)
            continue;
        // A picture that is there is read now; a failed read refuses the argument.
        const bool applied = RunGuarded("ReadCommandLine", [&] {
            LogCommandArgument(argument);
            if (argument.Error == aeNone && argument.FID >= 0)
                LoadResourceImage(SlotPreview(argument.FID), argument.FID, argument.Picture, false);
        });
        if (argument.Error != aeNone) {
            SetRunStatus(rsCommandLine, srResult);
            LogArgumentError(argument);
        } else if (!applied) {
            SetRunStatus(rsCommandLine, srResult);
            LogWrongParameter(argument);
        }
    }
    if (line.JobFlag)
        FormPicInfo->SetDoJobFlage(*line.JobFlag);
    if (line.VBrightness)
        FormPicInfo->SetVBrightness(*line.VBrightness);
    if (line.PBrightness)
        FormPicInfo->SetPBrightness(*line.PBrightness);
}

// ---- one slot

TSlotEncoder TFrameBase::SlotEncoder(TImage *ImageBG, TImage *ImageFG, int FID) const {
    return [ImageBG, ImageFG, FID]() -> std::unique_ptr<std::istream> {
        const TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
        return SlotPadStream(ImageBG != nullptr ? &ImageBG->Picture() : nullptr,
                             ImageFG != nullptr ? &ImageFG->Picture() : nullptr, row.Transparent,
                             ProgramCommandLine().Dither);
    };
}

void TFrameBase::UploadImage(TImage *ImageBG, TImage *ImageFG, int FID, bool bDeleteAble) {
    UploadPadImage(*FormPicInfo, FID, bDeleteAble, SlotEncoder(ImageBG, ImageFG, FID), FRecord);
}

void TFrameBase::DownLoadImage(TImage *Image, int FID) {
    LogMessage(0, "DownLoadImage:: ===>> " + ShowSlotCounter(*FormPicInfo, FID));
    TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
    row.Enabled = false;
    if (PadAbortRequested())
        return;
    std::string data;
    const TSlotDownload found = DownloadPadSlot(*FormPicInfo, FID, FDirectoryListed, data);
    Image->ClearPicture();
    if (found != sdRead)
        return;
    try {
        Image->SetPicture(PadFilePicture(data, row));
        row.Enabled = true;
        FormPicInfo->SetRowHeld(FID, false);
    } catch (const std::exception &e) {
        LogMessage(1, "DownLoadImage:: " + row.FName + " cannot be decoded (" + e.what() +
                          "); no upload deletes or replaces it until it is downloaded");
        FormPicInfo->SetRowHeld(FID, true);
    }
}

// ---- whole pad

void TFrameBase::UploadAllSlots() {
    if (FormPicInfo == nullptr || !PadUploadMayStart())
        return;
    const TActionLock action;
    SetAllControlls(false);
    const TSlotPictures pictures{SlotEncoder(nullptr, imgPromo1, 0), SlotEncoder(nullptr, imgPromo2, 1),
                                 SlotEncoder(nullptr, imgPromo3, 2), SlotEncoder(nullptr, imgPromo4, 3),
                                 SlotEncoder(nullptr, imgSign1, 4),  SlotEncoder(nullptr, imgSign2, 5)};
    UploadPad(*FormPicInfo, FRecord, pictures, PadCollector, !ProgramArguments().empty());
    SetAllControlls(true);
}

void TFrameBase::DownloadAllSlots() {
    // A close request stays: no download starts after it.
    if (FormPicInfo == nullptr || TerminationRequested())
        return;
    const TActionLock action;
    SetAllControlls(false);
    FDownloadFailure = DownloadPad([this](int fid, bool listed) {
        FDirectoryListed = listed;
        DownLoadImage(SlotPreview(fid), fid);
        FormPicInfo->SlotDownloaded(fid);
    });
    ShowHeldSlots();
    SetAllControlls(true);
}

void TFrameBase::ShowHeldSlots() {
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        const std::string &name = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(fid)).FName;
        SlotPreview(fid)->SetNote(FormPicInfo->RowHeld(fid)
                                      ? QString::fromStdString(name + " is on the pad but cannot be read: "
                                                                      "kept there, never deleted or replaced")
                                      : QString());
    }
}

void TFrameBase::LoadDefaultPictures(const std::array<const char *, FrameSlotCount> &ResourceNames) {
    if (!ProgramArguments().empty())
        return;
    RunGuarded("Initialize", [&] {
        for (int fid = 0; fid < FrameSlotCount; ++fid)
            LoadResourceImage(SlotPreview(fid), fid, ResourceNames[static_cast<std::size_t>(fid)], false);
    });
}
