/*
 * A small fixed grey dialog with a single centred label that shows the promo picture size of the
 * attached pad's display family. The constructor builds the label, watches its mouse events and
 * runs FormCreate, which resets the slot options. Each show the program asks for loads the size
 * bitmap and centres the dialog. A left-button release inside the picture closes it.
 */
#include "app/DlgPicInfo.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "discovery/HidPadExtender.h"
#include "pad/DisplayFamily.h"
#include "platform/BitmapResources.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

TFormPicInfo *FormPicInfo = nullptr;

TFormPicInfo::TFormPicInfo(QWidget *Parent) : QDialog(Parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(248, 200);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);
    setAutoFillBackground(true);

    img1 = new QLabel(this);
    img1->setObjectName("img1");
    img1->setGeometry(26, 16, 195, 169);
    img1->setScaledContents(false);
    img1->setAlignment(Qt::AlignCenter);
    img1->installEventFilter(this);

    FormCreate();
}

TFormPicInfo::~TFormPicInfo() = default;

void TFormPicInfo::FormCreate() {
    // ResetOptions gets true exactly when ProgramArguments() is empty.
    ResetOptions(ProgramArguments().empty());
}

void TFormPicInfo::FormShow() {
    try {
        const char *name = nullptr;
        // dfNone returns before the label is touched, so a pad without a display family leaves
        // whatever picture was shown before.
        switch (DisplayFamilyOf(GetPadType())) {
        case df4x3:
            name = "PROMO_SIZE_4X3";
            break;
        case df16x9:
            name = "PROMO_SIZE_16X9";
            break;
        case dfNone:
            return;
        }
        const QImage picture = LoadBitmapResource(name);
        // A missing resource is logged at level 1, and the label keeps its old picture.
        if (picture.isNull()) {
            LogMessage(1, std::string("TFormPicInfo.FormShow:: bitmap resource ") + name + " not found");
            return;
        }
        img1->setPixmap(QPixmap::fromImage(picture));
        // Sized to its picture, kept at its place.
        img1->resize(picture.size());
    } catch (const std::exception &error) {
        LogExceptionLines("TFormPicInfo.FormShow", ExceptionClassName(error), error.what());
    }
}

void TFormPicInfo::img1Click() {
    close();
}

void TFormPicInfo::showEvent(QShowEvent *Event) {
    QDialog::showEvent(Event);
    // Shows raised by the window system (for example a restore) neither reload the picture nor
    // move the dialog.
    if (Event->spontaneous())
        return;
    FormShow();
    // Centres on the owner's window frame, or else on the primary screen's free area. For example,
    // an owner frame at (100,100) sized 800 x 600 has centre (499,399), and the 248 x 200 dialog's
    // rect centre is (123,99), so the dialog moves to (376,300).
    const QWidget *owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner != nullptr)
        area = owner->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}

bool TFormPicInfo::eventFilter(QObject *Watched, QEvent *Event) {
    // Acting on the release, and only inside the label, means a press dragged off the picture
    // closes nothing; returning true keeps the event from the label.
    if (Watched == img1 && Event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::LeftButton && img1->rect().contains(mouse->position().toPoint())) {
            img1Click();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
