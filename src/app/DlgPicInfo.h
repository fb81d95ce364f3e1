// The registry of the pad's picture slots as the process's dialog: the small window that shows the
// promo picture size of the attached pad family, carrying the slot rules (core/PicSlots) that the
// frames, the batch run and the upload use.
#pragma once

#include "core/PicSlots.h"

#include <QDialog>

class QLabel;
class QShowEvent;

class TFormPicInfo : public QDialog, public TPicSlots {
public:
    // Runs FormCreate (the job flag follows ProgramArguments(): update mode in the interactive run).
    explicit TFormPicInfo(QWidget *Parent = nullptr);
    ~TFormPicInfo() override;

    void FormCreate();
    // Shows the size picture of the attached pad family; other pad types keep the picture.
    void FormShow();
    // Closes the dialog.
    void img1Click();

    QLabel *img1 = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// The process's registry; the program entry (or a test) creates and frees it.
extern TFormPicInfo *FormPicInfo;
