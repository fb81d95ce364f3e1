// The frame of the 4:3 display family (the Lirra pad): its layout and default pictures; the
// whole-pad upload and download come from TFrameBase.
#pragma once

#include "app/DlgFrameBase.h"

class TFrameLirraPad : public TFrameBase {
public:
    explicit TFrameLirraPad(QWidget *AOwner);

    void Initialize() override;
    void DownLoadFilesClick(QObject *Sender) override;
    void UploadFilesClick(QObject *Sender) override;
    void ReadCommandLine() override;

    // The two fixed pictures below the sign tab's previews.
    TImage *imgSignLayout = nullptr;
    TImage *imgSignHint = nullptr;
};
