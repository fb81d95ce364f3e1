/*
 * Builds a frame of six picture slots on two tab sheets, drawn at a fixed 775 x 540 design and
 * rescaled by TDesignLayout on every resize. Each slot has a preview, a bezel and image buttons
 * for open, save and (slots 0-3) delete; a button's Hint names its slot and its Tag its action. A
 * left press shifts the button, and the release puts it back. It then disables all images for a
 * pause and lets ActOnButton route the click to OpenFile, SaveFile or DeleteFile on the slot's
 * preview and its FormPicInfo->FFileInfo row. Files dropped onto a slot reach the same load path
 * through eventFilter, DropPictures and OpenPictureFile. Command-line and resource pictures, and
 * pad upload and download of all slots, also write those previews and rows, mostly inside a
 * TActionLock; ActionRunning refuses presses and drops meanwhile.
 */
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

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTabBar>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

namespace {

const QColor clGray(128, 128, 128);
// Milliseconds between a button's release and its action, during which every image is disabled.
constexpr int ButtonPauseMs = 500;
// Pixels a pressed button moves right and down; the layout's Apply puts it back.
constexpr int PressOffset = 3;
// Design size at scale 1: every Place rectangle and the FittingScale call in resizeEvent refer to
// it.
constexpr int FrameWidth = 775;
constexpr int FrameHeight = 540;

// The error_code overload returns false for a missing or unreadable path instead of throwing.
bool IsRegularFile(const std::string &Path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(Path, ec);
}

// A file-dialog filter of the form "Text|patterns|Text|patterns" in the dialog's own form.
QStringList DialogFilters(const std::string &Filter) {
    // Example: "Bitmaps|*.bmp;*.dib|All|*.*" gives "Bitmaps (*.bmp *.dib)" and "All (*.*)". A
    // trailing text without patterns is dropped by the i + 1 < size test.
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
    // Without autoFillBackground a child widget's Window colour is not painted.
    Widget->setAutoFillBackground(true);
}

// The tab bar of the page control: 80 x 30 tabs at scale 1 that the frame draws.
class TOwnerDrawTabBar final : public QTabBar {
public:
    TOwnerDrawTabBar(TFrameBase &Frame, QWidget *Parent) : QTabBar(Parent), FFrame(Frame) {
        // No base line under the tabs. Tabs keep their hinted size instead of stretching across
        // the bar.
        setDrawBase(false);
        setExpanding(false);
        PaintGray(this);
    }

protected:
    // Both hints return the same size, so tabs never shrink below their scaled picture.
    QSize tabSizeHint(int) const override { return TabSize(); }
    QSize minimumTabSizeHint(int) const override { return TabSize(); }
    // The bar's own painting is replaced entirely; the frame draws each tab.
    void paintEvent(QPaintEvent *) override {
        QPainter canvas(this);
        for (int i = 0; i < count(); ++i)
            FFrame.tsPageControl1DrawTab(canvas, i, tabRect(i), i == currentIndex());
    }

private:
    // Tabs follow the content scale, e.g. 64 x 24 at scale 0.8.
    QSize TabSize() const { return ScaledRect({0, 0, 80, 30}, FFrame.ContentScale()).size(); }

    TFrameBase &FFrame;
};

} // namespace

// ---- TPageControl

TPageControl::TPageControl(TFrameBase &Frame, QWidget *Parent) : QTabWidget(Parent) {
    // The custom bar is set before any tab is added, so every tab uses it.
    setTabBar(new TOwnerDrawTabBar(Frame, this));
    setDocumentMode(true);
    PaintGray(this);
}

// ---- TFrameBase

TFrameBase::TFrameBase(QWidget *AOwner) : QWidget(AOwner) {
    // The frame starts at design size, i.e. scale 1 until the first resize.
    resize(FrameWidth, FrameHeight);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    PaintGray(this);

    SaveDialog = new QFileDialog(this);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog is used; ExecuteFileDialog closes the completer popup it can leave behind.
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    // The suffix is appended when a typed name has none.
    SaveDialog->setDefaultSuffix(QStringLiteral("bmp"));
    SaveDialog->setNameFilters(DialogFilters(FileFilters[4]));
    OpenDialog = new QFileDialog(this);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setNameFilters(DialogFilters(FileFilters[5]));

    tsPageControl = new TPageControl(*this, this);
    // The page control fills the whole design rectangle and, as a child of the frame, is the one
    // item the layout offset would move.
    FLayout.Add(tsPageControl, {0, 0, FrameWidth, FrameHeight}, this);
    // The sheets are created without a parent; addTab makes the tab widget their owner.
    tsRessource = new QWidget;
    tsSignInfoBG = new QWidget;
    PaintGray(tsRessource);
    PaintGray(tsSignInfoBG);
    tsPageControl->addTab(tsRessource, QStringLiteral("Ressource"));
    tsPageControl->addTab(tsSignInfoBG, QStringLiteral("Sing Info"));
    // A picture file dragged from a file manager onto a slot opens there.
    for (QWidget *sheet : {tsRessource, tsSignInfoBG}) {
        sheet->setAcceptDrops(true);
        sheet->installEventFilter(this);
    }

    // Every picture grows and shrinks with the frame.
    const auto image = [](QWidget *sheet) {
        // Each picture is a child of its sheet, so its geometry is in sheet coordinates.
        auto *created = new TImage(sheet);
        created->Stretch = true;
        return created;
    };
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
    // The previews that SlotPreview maps slots 0-5 to, created after the bezels so they lie above
    // them.
    imgPromo1 = image(tsRessource);
    imgPromo2 = image(tsRessource);
    imgPromo3 = image(tsRessource);
    imgPromo4 = image(tsRessource);
    imgSign1 = image(tsSignInfoBG);
    imgSign2 = image(tsSignInfoBG);
    // Buttons for slots 0-3 go on the first sheet with a delete button each; slots 4 and 5 on the
    // second have none.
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

    // Arrays indexed by slot id, in the same order as SlotPreview and FrameSlotNames.
    const std::array<TImage *, 6> open{imgOpenFile1, imgOpenFile2, imgOpenFile3,
                                       imgOpenFile4, imgOpenFile5, imgOpenFile6};
    const std::array<TImage *, 6> save{imgSaveFile1, imgSaveFile2, imgSaveFile3,
                                       imgSaveFile4, imgSaveFile5, imgSaveFile6};
    const std::array<TImage *, 4> remove{imgDelete1, imgDelete2, imgDelete3, imgDelete4};
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        // The hint is the button's slot identity: ActOnButton finds the slot again by comparing it
        // with FrameSlotNames.
        open[fid]->SetHint(FrameSlotNames[fid]);
        save[fid]->SetHint(FrameSlotNames[fid]);
        open[fid]->SetPicture(LoadBitmapResource(ArtIconOpenFile));
        save[fid]->SetPicture(LoadBitmapResource(ArtIconSaveFile));
        if (fid < 4) {
            remove[fid]->SetHint(FrameSlotNames[fid]);
            remove[fid]->SetPicture(LoadBitmapResource(ArtIconDelete));
        }
    }
    // The tags later index the actions array with at(), which throws for a tag outside 0-2, so
    // their order must match the texts.
    for (TImage *button : open)
        SetProperitys(button, TagOpen);
    for (TImage *button : save)
        SetProperitys(button, TagSave);
    for (TImage *button : remove)
        SetProperitys(button, TagDelete);
    // The keyboard reaches the buttons slot by slot: open, save, delete.
    static const std::array<const char *, 3> actions{"Open a picture file into ", "Save the picture of ",
                                                     "Empty "};
    // Order per slot: open, save, delete, slot after slot. Example: slot 0's delete button tabs on
    // to slot 1's open button; slots 4 and 5 go open then save.
    const std::vector<TImage *> buttons = Buttons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        TImage *button = buttons[i];
        const QString text =
            QString::fromLatin1(actions.at(button->Tag())) + QString::fromStdString(button->Hint());
        // StrongFocus lets Tab and clicks give the image focus; the same text, e.g. "Empty " plus
        // the slot name, serves as accessible name and tool tip.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(text);
        button->setToolTip(text);
        if (i > 0)
            setTabOrder(buttons[i - 1], button);
    }

    // The first sheet is the one shown at start.
    tsPageControl->setCurrentWidget(tsRessource);
    tsPageControl->update();
}

TFrameBase::~TFrameBase() = default;

void TFrameBase::Place(TImage *Image, int Left, int Top, int Width, int Height, const char *Resource) {
    // Images are children of their sheets, not of the frame, so they are never moved by a layout
    // offset. A null Resource keeps the current picture.
    FLayout.Add(Image, {Left, Top, Width, Height}, this);
    if (Resource != nullptr)
        Image->SetPicture(LoadBitmapResource(Resource));
}

void TFrameBase::resizeEvent(QResizeEvent *Event) {
    QWidget::resizeEvent(Event);
    // Example: a frame of 1550 x 1080 gives scale 2.0. No offset is passed, so everything is
    // scaled from the top left.
    FLayout.Apply(FittingScale({FrameWidth, FrameHeight}, size()));
    // The icon size tells the bar to ask for its tabs' sizes again.
    tsPageControl->tabBar()->setIconSize(tsPageControl->tabBar()->iconSize());
}

TImage *TFrameBase::SlotPreview(int FID) const {
    const std::array<TImage *, FrameSlotCount> previews{imgPromo1, imgPromo2, imgPromo3,
                                                        imgPromo4, imgSign1,  imgSign2};
    // The array is rebuilt on each call; any FID outside 0-5 gives null.
    return FID >= 0 && FID < FrameSlotCount ? previews[static_cast<std::size_t>(FID)] : nullptr;
}

// Same order as the tab chain set up in the constructor; also used to release all pressed buttons.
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
    // Any tab beyond the first two is left as plain gray.
    Canvas.fillRect(Rect, clGray);
    // Each tab's text is emptied the first time it is drawn; its look comes only from the resource
    // picture, and later paints skip the call.
    if (!tsPageControl->tabText(TabIndex).isEmpty())
        tsPageControl->setTabText(TabIndex, QString());
    const char *name = TabIndex == 0 ? "Tab_Promo" : TabIndex == 1 ? "Tab_Sign" : nullptr;
    if (name != nullptr)
        Canvas.drawImage(Rect, LoadBitmapResource(name));
}

void TFrameBase::ImageMouseEnter(TImage &Sender) {
    // The hand cursor shows over every button wired by SetProperitys and is removed on leaving.
    Sender.setCursor(Qt::PointingHandCursor);
}

void TFrameBase::ImageMouseLeave(TImage &Sender) {
    Sender.unsetCursor();
}

void TFrameBase::ImageMouseDown(TImage &Sender, QPoint) {
    // The "pressed" property marks a button that moved down. A second press is ignored so the
    // offset is not added twice, and nothing presses while an action runs.
    if (ActionRunning() || Sender.property("pressed").toBool())
        return;
    Sender.setProperty("pressed", true);
    // The shift is PressOffset pixels whatever the scale.
    Sender.move(Sender.pos() + QPoint(PressOffset, PressOffset));
}

void TFrameBase::ImageMouseUp(TImage &Sender, QPoint Position) {
    // The pressed look goes whatever happens; only a press that began while nothing ran acts.
    if (!Sender.property("pressed").toBool())
        return;
    Sender.setProperty("pressed", false);
    // Back to its place at the frame's current scale.
    FLayout.Apply(FLayout.Scale());
    // repaint paints at once, so the raised look shows before the pause blocks.
    repaint();
    if (ActionRunning())
        return;
    // The lock lives until the method returns, covering the pause, the action and the re-enabling.
    const TActionLock action;
    // Every image looks disabled during the pause and the action; each gets its own state back.
    std::vector<std::pair<QPointer<TImage>, bool>> states;
    // The enabled state of each image is recorded before disabling, so images that were disabled
    // stay so afterwards.
    for (TImage *image : Images()) {
        states.emplace_back(image, image->isEnabled());
        image->setEnabled(false);
    }
    // These pointers become null if the frame or the button is destroyed during the pause; the
    // check below then skips the action.
    const QPointer<TFrameBase> self(this);
    const QPointer<TImage> sender(&Sender);
    RunGuarded("ImageMouseUp", [&] {
        DelayWithMessages(ButtonPauseMs);
        // Position is in the button's coordinates. A release dragged off the button cancels the
        // action; the bounds are inclusive, so x equal to the width still counts.
        if (self && sender && Position.x() >= 0 && Position.x() <= sender->width() && Position.y() >= 0 &&
            Position.y() <= sender->height())
            ActOnButton(*sender);
    });
    // Images destroyed meanwhile are skipped.
    for (const auto &[image, enabled] : states)
        if (image)
            image->setEnabled(enabled);
}

void TFrameBase::ActOnButton(TImage &Sender) {
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        // The first slot whose name equals the hint wins, and the method returns there even when
        // the tag matches no action.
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

void TFrameBase::ReleasePressedButtons() {
    bool released = false;
    for (TImage *button : Buttons()) {
        // setProperty still runs for every button; only the test short-circuits.
        released = released || button->property("pressed").toBool();
        button->setProperty("pressed", false);
    }
    // The layout is re-applied only when some button was down, which moves it back from its
    // pressed offset.
    if (released)
        FLayout.Apply(FLayout.Scale());
}

std::optional<std::string> TFrameBase::ExecuteFileDialog(QFileDialog &Dialog) {
    // exec is modal: events keep running while the dialog is open.
    const int result = Dialog.exec();
    // A popup the dialog left open (its file name completer) would take the next click for itself.
    while (QWidget *popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    // Cancel, or an accept without a selection, yields no path; otherwise the first selected file
    // is returned.
    if (result != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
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
    // at() throws for a slot without a row; the row's Width and Height are the size the picture is
    // fitted to.
    const TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
    TGfxImage picture;
    const TCommandLine &line = ProgramCommandLine();
    // Fit colour and fit mode come from the command line; the returned size is checked below.
    const TGfxSize size = picture.LoadFromFileFitted(Path, row.Width, row.Height, line.FitColor, line.Fit);
    const QImage fitted = PictureOf(picture);
    if (size.Width <= 0 || size.Height <= 0 || fitted.isNull())
        throw EGfxError("the picture holds no pixels: " + Path);
    // The extra check applies only in contain mode.
    if (line.Fit.FMode == fmContain && !GfxFitKeepsPixels(size.Width, size.Height, row.Width, row.Height))
        throw EGfxError("a picture of " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
                        " pixels fitted into " + std::to_string(row.Width) + " x " +
                        std::to_string(row.Height) + " keeps none of its pixels: " + Path);
    // The preview changes only after every check passed, so any failure leaves its old picture.
    image->SetPicture(fitted);
}

void TFrameBase::OpenFile(TImage *Image, int FID) {
    // Bad input returns silently, without a message.
    if (FormPicInfo == nullptr || Image == nullptr || FID < 0 ||
        static_cast<std::size_t>(FID) >= FormPicInfo->FFileInfo.size())
        return;
    const TActionLock action;
    std::optional<std::string> path;
    // RunGuarded returning false means the dialog itself failed; a cancelled dialog returns true
    // with no path and ends without a message.
    if (!RunGuarded("OpenFile", [&] { path = ExecuteFileDialog(*OpenDialog); })) {
        ShowError("The picture cannot be loaded: " + ReadLastErrorText());
        return;
    }
    if (!path)
        return;
    if (const std::string failure = OpenPictureFile(Image, FID, *path); !failure.empty())
        ShowError("The picture cannot be loaded: " + failure);
}

// Returns an empty string on success, else the reason shown or logged by the caller.
std::string TFrameBase::OpenPictureFile(TImage *Image, int FID, const std::string &Path) {
    std::string failure;
    const bool done = RunGuarded("OpenFile", [&] {
        try {
            LoadPictureFile(Image, FID, Path);
        } catch (const std::exception &e) {
            // The message is kept, then rethrown so RunGuarded still reports failure; an exception
            // not derived from std::exception leaves failure empty, and ReadLastErrorText supplies
            // the reason.
            failure = e.what();
            throw;
        }
        // The row changes only after the picture loaded: it gets the file's location, is enabled
        // and is marked as opened.
        TFileDescriptor &row = FormPicInfo->FFileInfo[static_cast<std::size_t>(FID)];
        row.location = ShortText(Path);
        row.Enabled = true;
        FormPicInfo->SetSlotOrigin(FID, soOpened);
    });
    if (done)
        return {};
    return failure.empty() ? ReadLastErrorText() : failure;
}

int TFrameBase::SlotAt(const QWidget *Sheet, QPoint Position) const {
    const std::array<TImage *, FrameSlotCount> bezels{imgScreen1, imgScreen2, imgScreen3,
                                                      imgScreen4, imgScreen5, imgScreen6};
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        const TImage *preview = SlotPreview(fid);
        const TImage *bezel = bezels[static_cast<std::size_t>(fid)];
        // The hit area is the union of preview and bezel, both in sheet coordinates, so a drop on
        // the bezel's edge still counts. Slots on the other sheet never match.
        if (preview->parentWidget() == Sheet &&
            preview->geometry().united(bezel->geometry()).contains(Position))
            return fid;
    }
    return -1;
}

void TFrameBase::ShowStatusLine(const std::string &Text, bool Failure) {
    // Without a handler the line goes to the log.
    if (OnStatusLine)
        OnStatusLine(Text, Failure);
    else
        LogMessage(0, "TFrameBase:: " + Text);
}

void TFrameBase::DropPictures(int FID, const QList<QUrl> &Urls) {
    // at() throws for a slot id outside the name list; eventFilter only passes ids SlotAt found.
    const std::string slot = FrameSlotNames.at(static_cast<std::size_t>(FID));
    if (FormPicInfo == nullptr)
        return;
    // Refusals are checked in order: busy, held row, count, non-local URL. Each gives a failure
    // line naming the slot.
    if (ActionRunning()) {
        ShowStatusLine("Nothing was dropped on " + slot + ": wait until the current action is over.", true);
        return;
    }
    if (FormPicInfo->RowHeld(FID)) {
        ShowStatusLine("Nothing was dropped on " + slot + ": its pad file " +
                           FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID)).FName +
                           " cannot be read and is kept. Download it first.",
                       true);
        return;
    }
    if (Urls.size() != 1) {
        ShowStatusLine("Nothing was dropped on " + slot + ": drop one picture file, not " +
                           std::to_string(Urls.size()) + ".",
                       true);
        return;
    }
    const QUrl &url = Urls.front();
    if (!url.isLocalFile()) {
        ShowStatusLine("Nothing was dropped on " + slot + ": " + url.toDisplayString().toStdString() +
                           " is not a file on this computer.",
                       true);
        return;
    }
    const std::string path = url.toLocalFile().toStdString();
    // The lock is taken only once every refusal is ruled out.
    const TActionLock action;
    if (const std::string failure = OpenPictureFile(SlotPreview(FID), FID, path); !failure.empty()) {
        ShowStatusLine("Nothing was dropped on " + slot + ": the picture cannot be loaded: " + failure, true);
        return;
    }
    // Only the preview and the row changed, hence "not uploaded yet". The line shows the file name
    // only.
    ShowStatusLine("Opened " + std::filesystem::path(path).filename().string() + " in " + slot +
                       ": not uploaded yet.",
                   false);
}

bool TFrameBase::eventFilter(QObject *Watched, QEvent *Event) {
    auto *sheet = qobject_cast<QWidget *>(Watched);
    // Other watched objects get the default handling.
    if (sheet == nullptr || (sheet != tsRessource && sheet != tsSignInfoBG))
        return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Files are taken over a slot only; what cannot be opened is refused on the drop, with a line
        // that says why.
        auto *drag = static_cast<QDragMoveEvent *>(Event);
        // Accepting DragEnter is what lets Qt deliver DragMove and Drop; DragMove is tested at
        // each position, so the cursor shows refusal away from a slot.
        if (drag->mimeData()->hasUrls() && SlotAt(sheet, drag->position().toPoint()) >= 0)
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Returning true keeps the sheet from handling the event itself.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(Event);
        const int fid = SlotAt(sheet, drop->position().toPoint());
        if (fid < 0 || !drop->mimeData()->hasUrls()) {
            drop->ignore();
            return true;
        }
        // The drop is accepted before the file is checked; DropPictures reports a refused file on
        // the status line.
        drop->acceptProposedAction();
        DropPictures(fid, drop->mimeData()->urls());
        return true;
    }
    default:
        return QWidget::eventFilter(Watched, Event);
    }
}

void TFrameBase::SaveFile(TImage *Image, int FID) {
    // An empty (disabled) slot has nothing to save and returns silently.
    if (FormPicInfo == nullptr || Image == nullptr || FID < 0 ||
        static_cast<std::size_t>(FID) >= FormPicInfo->FFileInfo.size() ||
        !FormPicInfo->FFileInfo[static_cast<std::size_t>(FID)].Enabled)
        return;
    const TActionLock action;
    std::string failure;
    const bool done = RunGuarded("SaveFile", [&] {
        const std::optional<std::string> path = ExecuteFileDialog(*SaveDialog);
        // A cancelled dialog ends the lambda normally, so done is true and no error is shown.
        if (!path)
            return;
        try {
            TGfxImage picture;
            AssignPicture(picture, Image->Picture());
            picture.SaveToFile(*path);
        } catch (const std::exception &e) {
            // Same pattern as OpenPictureFile: keep the message, rethrow so RunGuarded reports
            // failure.
            failure = e.what();
            throw;
        }
    });
    if (!done)
        ShowError("The picture cannot be saved: " + (failure.empty() ? ReadLastErrorText() : failure));
}

void TFrameBase::DeleteFile(TImage *Image, int FID) {
    // Image is not part of the guard: a null Image still empties the row.
    if (FormPicInfo == nullptr || FID < 0 || static_cast<std::size_t>(FID) >= FormPicInfo->FFileInfo.size())
        return;
    TFileDescriptor &row = FormPicInfo->FFileInfo[static_cast<std::size_t>(FID)];
    // The row is emptied, disabled and marked as holding nothing, matching the cleared preview.
    row.location.clear();
    row.Enabled = false;
    FormPicInfo->SetSlotOrigin(FID, soNothing);
    if (Image != nullptr)
        Image->ClearPicture();
}

void TFrameBase::LoadResourceImage(TImage *image, int FID, const std::string &fname, bool trans) {
    // FormPicInfo is used without a null test; Transparent is set before either load path runs.
    FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID)).Transparent = trans;
    // A name with an extension is read from disk; any other name is a built-in resource.
    if (HasExtension(fname))
        LoadResourceFromDisc(image, FID, fname);
    else
        LoadResourceFromRes(image, FID, fname);
}

void TFrameBase::LoadResourceFromRes(TImage *image, int FID, const std::string &fname) {
    TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
    // The row is disabled first, so a missing resource leaves it disabled while the preview keeps
    // whatever it showed.
    row.Enabled = false;
    const QImage picture = LoadBitmapResource(fname);
    if (picture.isNull())
        return;
    // SlotPicture fits the resource picture to the row's slot.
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
        // Either the name as given or its resolved path counts, to tell "not a regular file" from
        // "not found".
        const bool there = std::filesystem::exists(fname, ec) || std::filesystem::exists(path, ec);
        LogMessage(1, (there ? "resourcefile is not a regular file. " : "resourcefile not found. ") + fname);
        // A missing file is logged and marks the run's command-line status; it does not throw, and
        // the row is untouched.
        SetRunStatus(rsCommandLine, srResult);
        return;
    }
    // A failed load throws past the row updates to the caller's RunGuarded.
    LoadPictureFile(image, FID, path);
    row.Enabled = true;
    row.location = ShortText(path);
    FormPicInfo->SetSlotOrigin(FID, soOpened);
}

void TFrameBase::Initialize() {
    const TActionLock action;
    ReadPadDirectory("Initialize");
    RunGuarded("Initialize", [this] {
        // FormPicInfo is initialized before ReadCommandLine, whose picture loads write into its
        // rows.
        FormPicInfo->Initialize();
        ReadCommandLine();
    });
}

void TFrameBase::DownLoadFilesClick(QObject *) {}

void TFrameBase::UploadFilesClick(QObject *) {}

std::vector<TImage *> TFrameBase::Images() const {
    // TImage has no meta-object of its own, so findChildren<TImage *> would match every widget.
    std::vector<TImage *> images;
    // findChildren searches all descendants, so images on both sheets are found.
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
        // Only arguments with Pair set are handled.
        if (!argument.Pair)
            continue;
        // A picture that is there is read now; a failed read refuses the argument.
        const bool applied = RunGuarded("ReadCommandLine", [&] {
            LogCommandArgument(argument);
            if (argument.Error == aeNone && argument.FID >= 0)
                LoadResourceImage(SlotPreview(argument.FID), argument.FID, argument.Picture, false);
        });
        // An argument error takes precedence over a failed load in status and log.
        if (argument.Error != aeNone) {
            SetRunStatus(rsCommandLine, srResult);
            LogArgumentError(argument);
        } else if (!applied) {
            SetRunStatus(rsCommandLine, srResult);
            LogWrongParameter(argument);
        }
    }
    // Optional settings are applied only when given; the upload checks are always set.
    if (line.JobFlag)
        FormPicInfo->SetDoJobFlage(*line.JobFlag);
    if (line.VBrightness)
        FormPicInfo->SetVBrightness(*line.VBrightness);
    if (line.PBrightness)
        FormPicInfo->SetPBrightness(*line.PBrightness);
    FormPicInfo->SetUploadChecks(line.Checks);
}

// ---- one slot

TSlotEncoder TFrameBase::SlotEncoder(TImage *ImageBG, TImage *ImageFG, int FID) const {
    // The lambda reads the row and the pictures only when called, at upload time, so later changes
    // to them are encoded. It holds raw pointers, which must still be valid then.
    return [ImageBG, ImageFG, FID]() -> std::unique_ptr<std::istream> {
        const TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
        return SlotPadStream(ImageBG != nullptr ? &ImageBG->Picture() : nullptr,
                             ImageFG != nullptr ? &ImageFG->Picture() : nullptr, row.Transparent,
                             ProgramCommandLine().Dither);
    };
}

void TFrameBase::UploadImage(TImage *ImageBG, TImage *ImageFG, int FID, bool bDeleteAble) {
    // FRecord collects what the upload did; ShowUploadedSlots later reads its Written and
    // Unchanged lists.
    UploadPadImage(*FormPicInfo, FID, bDeleteAble, SlotEncoder(ImageBG, ImageFG, FID), FRecord);
}

void TFrameBase::DownLoadImage(TImage *Image, int FID) {
    LogMessage(0, "DownLoadImage:: ===>> " + ShowSlotCounter(*FormPicInfo, FID));
    TFileDescriptor &row = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(FID));
    // The row is disabled before the download, so an abort or a missing file leaves it disabled.
    row.Enabled = false;
    if (PadAbortRequested())
        return;
    std::string data;
    const TSlotDownload found = DownloadPadSlot(*FormPicInfo, FID, FDirectoryListed, data);
    // The preview is cleared for every result; only a read slot gets a picture again.
    Image->ClearPicture();
    if (found != sdRead)
        return;
    try {
        Image->SetPicture(PadFilePicture(data, row));
        row.Enabled = true;
        // A decoded picture lifts the hold on the row.
        FormPicInfo->SetRowHeld(FID, false);
    } catch (const std::exception &e) {
        LogMessage(1, "DownLoadImage:: " + row.FName + " cannot be decoded (" + e.what() +
                          "); no upload deletes or replaces it until it is downloaded");
        // The hold makes DropPictures refuse the slot and ShowHeldSlots show its note.
        FormPicInfo->SetRowHeld(FID, true);
    }
}

// ---- whole pad

void TFrameBase::UploadAllSlots() {
    if (FormPicInfo == nullptr || !PadUploadMayStart())
        return;
    const TActionLock action;
    SetAllControlls(false);
    // Each slot encodes its preview as foreground with no background picture.
    const TSlotPictures pictures{SlotEncoder(nullptr, imgPromo1, 0), SlotEncoder(nullptr, imgPromo2, 1),
                                 SlotEncoder(nullptr, imgPromo3, 2), SlotEncoder(nullptr, imgPromo4, 3),
                                 SlotEncoder(nullptr, imgSign1, 4),  SlotEncoder(nullptr, imgSign2, 5)};
    // Any program argument makes the run a batch run.
    const bool batch = !ProgramArguments().empty();
    UploadPad(*FormPicInfo, FRecord, pictures, PadCollector, batch);
    // The batch run's window is never shown: its slots stay as its command line filled them.
    if (!batch)
        ShowUploadedSlots(UploadNames(FRecord.Plan));
    // All images are enabled afterwards, whatever their state before.
    SetAllControlls(true);
}

std::vector<TFrameBase::TSlotName> TFrameBase::UploadNames(const TUploadPlan &Plan) {
    std::vector<TSlotName> names;
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        const TPlannedSlot &slot = Plan.Slots.at(static_cast<std::size_t>(fid));
        // Only slots the plan acts on are named, each with its planned file name.
        if (slot.Action != paNone)
            names.push_back({fid, slot.Name});
    }
    return names;
}

void TFrameBase::ShowUploadedSlots(const std::vector<TSlotName> &Names) {
    struct TSlotShown {
        QImage Picture;
        std::string Location;
    };
    // Pictures and locations are copied first, so a slot filled earlier in the loop below still
    // hands on its old content.
    std::array<TSlotShown, FrameSlotCount> before;
    for (int fid = 0; fid < FrameSlotCount; ++fid)
        before[static_cast<std::size_t>(fid)] = {
            SlotPreview(fid)->Picture(), FormPicInfo->FFileInfo[static_cast<std::size_t>(fid)].location};
    // A picture written under another slot's name now shows in that slot; the slot it left shows
    // nothing unless another picture was written under its name.
    std::array<int, FrameSlotCount> source;
    source.fill(-1);
    std::vector<int> left;
    for (const auto &[fid, name] : Names) {
        const int to = FormPicInfo->GetFileInfoIndex(name);
        // Skipped: a name that stays in its slot, names no known slot, or is neither written nor
        // unchanged. If two entries target one slot, the later one wins.
        if (to == fid || to < 0 || to >= FrameSlotCount ||
            (std::find(FRecord.Written.begin(), FRecord.Written.end(), name) == FRecord.Written.end() &&
             std::find(FRecord.Unchanged.begin(), FRecord.Unchanged.end(), name) == FRecord.Unchanged.end()))
            continue;
        source[static_cast<std::size_t>(to)] = fid;
        left.push_back(fid);
    }
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        // Example: slot 1's picture written under slot 3's name gives source[3] = 1. Slot 3 shows
        // slot 1's old picture and location, and slot 1 is cleared unless another entry targets
        // it.
        const int from = source[static_cast<std::size_t>(fid)];
        TFileDescriptor &row = FormPicInfo->FFileInfo[static_cast<std::size_t>(fid)];
        if (from >= 0) {
            const TSlotShown &shown = before[static_cast<std::size_t>(from)];
            SlotPreview(fid)->SetPicture(shown.Picture);
            row.location = shown.Location;
            row.Enabled = true;
            FormPicInfo->SetSlotOrigin(fid, soPad);
        } else if (std::find(left.begin(), left.end(), fid) != left.end()) {
            SlotPreview(fid)->ClearPicture();
            row.location.clear();
            row.Enabled = false;
            FormPicInfo->SetSlotOrigin(fid, soNothing);
        }
    }
}

void TFrameBase::DownloadAllSlots() {
    // A close request stays: no download starts after it.
    if (FormPicInfo == nullptr || TerminationRequested())
        return;
    const TActionLock action;
    SetAllControlls(false);
    FDownloadFailure = DownloadPad([this](int fid, bool listed) {
        // Set before DownLoadImage, which passes it on to DownloadPadSlot.
        FDirectoryListed = listed;
        DownLoadImage(SlotPreview(fid), fid);
        FormPicInfo->SlotDownloaded(fid);
    });
    // Notes are refreshed after all slots, from each row's held flag.
    ShowHeldSlots();
    SetAllControlls(true);
}

void TFrameBase::ShowHeldSlots() {
    for (int fid = 0; fid < FrameSlotCount; ++fid) {
        const std::string &name = FormPicInfo->FFileInfo.at(static_cast<std::size_t>(fid)).FName;
        // Each slot's note is set or cleared, so notes from an earlier download do not stay.
        SlotPreview(fid)->SetNote(FormPicInfo->RowHeld(fid)
                                      ? QString::fromStdString(name + " is on the pad but cannot be read: "
                                                                      "kept there, never deleted or replaced")
                                      : QString());
    }
}

void TFrameBase::LoadDefaultPictures(const std::array<const char *, FrameSlotCount> &ResourceNames) {
    // With any program argument the command line fills the slots and no default picture is loaded.
    if (!ProgramArguments().empty())
        return;
    // One guard covers all six slots, so a failure stops the loading of the slots after it.
    RunGuarded("Initialize", [&] {
        for (int fid = 0; fid < FrameSlotCount; ++fid)
            LoadResourceImage(SlotPreview(fid), fid, ResourceNames[static_cast<std::size_t>(fid)], false);
    });
}
