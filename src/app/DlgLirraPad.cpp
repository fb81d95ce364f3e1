/*
 * Lays out the 4:3 frame's promo and sign tabs at scale-1 coordinates through Place and adds two
 * fixed pictures to the sign-info sheet. Initialize runs the base build and then loads this
 * family's default pictures, all under one action lock. The whole-pad upload and download, and the
 * command line, go straight to TFrameBase.
 */
#include "app/DlgLirraPad.h"

#include "app/ActionLock.h"
#include "app/ArtworkNames.h"

namespace {

// Resource names for slots 0 to 5, in slot order; LoadDefaultPictures loads them in the
// interactive run only.
const std::array<const char *, FrameSlotCount> DefaultPictures4x3 = {
    "RESSORCE1_4X3", "RESSORCE2_4X3", "RESSORCE3_4X3", "RESSORCE4_4X3", "RESSORCE5_4X3", "RESSORCE6_4X3"};

} // namespace

// All positions and sizes are at scale 1 (775 x 540 content); the base layout rescales them as the
// frame is resized.
TFrameLirraPad::TFrameLirraPad(QWidget *AOwner) : TFrameBase(AOwner) {
    // Promo tab: each slot in a bezel with a strip for its buttons.
    Place(imgScreen1, 68, 3, 306, 246, ArtBezel4x3);
    Place(imgScreen2, 453, 3, 306, 246, ArtBezel4x3);
    Place(imgScreen3, 68, 256, 306, 246, ArtBezel4x3);
    Place(imgScreen4, 453, 256, 306, 246, ArtBezel4x3);
    Place(imgLeiste1, 8, 3, 60, 246, ArtStrip4x3);
    Place(imgleiste2, 393, 3, 60, 246, ArtStrip4x3);
    Place(imgLeiste3, 8, 256, 60, 246, ArtStrip4x3);
    Place(imgLeiste4, 393, 256, 60, 246, ArtStrip4x3);
    Place(imgPromo1, 83, 17, 275, 206);
    Place(imgPromo2, 468, 17, 275, 206);
    Place(imgPromo3, 83, 270, 275, 207);
    Place(imgPromo4, 468, 270, 275, 207);
    Place(imgOpenFile1, 31, 19, 32, 32);
    Place(imgSaveFile1, 31, 55, 32, 32);
    Place(imgDelete1, 31, 91, 32, 32);
    Place(imgOpenFile2, 417, 19, 32, 32);
    Place(imgSaveFile2, 417, 55, 32, 32);
    Place(imgDelete2, 417, 91, 32, 32);
    Place(imgOpenFile3, 31, 271, 32, 32);
    Place(imgSaveFile3, 31, 307, 32, 32);
    Place(imgDelete3, 31, 343, 32, 32);
    Place(imgOpenFile4, 417, 271, 32, 32);
    Place(imgSaveFile4, 417, 307, 32, 32);
    Place(imgDelete4, 417, 343, 32, 32);

    // Sign tab: sign input on the left, sign-info background on the right.
    Place(imgScreen5, 68, 3, 306, 246, ArtBezel4x3);
    Place(imgScreen6, 453, 3, 306, 246, ArtBezel4x3);
    Place(imgLeiste6, 9, 3, 60, 246, ArtStrip4x3);
    Place(imgLeiste5, 393, 3, 60, 246, ArtStrip4x3);
    Place(imgSign1, 83, 150, 275, 74);
    Place(imgSign2, 469, 18, 275, 133);
    Place(imgOpenFile5, 33, 17, 32, 32);
    Place(imgSaveFile5, 33, 55, 32, 32);
    Place(imgOpenFile6, 417, 17, 32, 32);
    Place(imgSaveFile6, 417, 53, 32, 32);
    // These two images are made here on the sign-info sheet; Stretch fits each picture to the size
    // Place gives it.
    imgSignLayout = new TImage(tsSignInfoBG);
    imgSignHint = new TImage(tsSignInfoBG);
    imgSignLayout->Stretch = true;
    imgSignHint->Stretch = true;
    Place(imgSignLayout, 68, 303, 134, 121, ArtSignLayout4x3);
    Place(imgSignHint, 208, 303, 145, 121, ArtSignHint4x3);
}

void TFrameLirraPad::Initialize() {
    // The lock spans both steps, so the defaults load only after the base has read the pad
    // directory, the slot table and the command line.
    const TActionLock action;
    TFrameBase::Initialize();
    LoadDefaultPictures(DefaultPictures4x3);
}

void TFrameLirraPad::DownLoadFilesClick(QObject *) {
    DownloadAllSlots();
}

void TFrameLirraPad::UploadFilesClick(QObject *) {
    UploadAllSlots();
}

// Only forwards to the base, which reads a picture file named on the command line right away.
void TFrameLirraPad::ReadCommandLine() {
    TFrameBase::ReadCommandLine();
}
