// The frame of the 16:9 display family (the Wenna and Zelto pads): its layout and default pictures;
// the whole-pad upload and download come from TFrameBase.
#pragma once

#include "app/DlgFrameBase.h"

class TFrameZelto : public TFrameBase {
public:
    explicit TFrameZelto(QWidget *AOwner);

    void Initialize() override;
    void DownLoadFilesClick(QObject *Sender) override;
    void UploadFilesClick(QObject *Sender) override;
    void ReadCommandLine() override;
};
