/*
 * The 16:9 family frame. The constructor places the promo slots, the sign slots and their open,
 * save and delete buttons at design-size coordinates. Initialize runs the base initialization and
 * loads the default pictures while holding one action lock. The download and upload clicks hand
 * every slot to the base class's whole-pad routines.
 */
#include "app/DlgZelto.h"

#include "app/ActionLock.h"
#include "app/ArtworkNames.h"

namespace {

// One default resource name per frame slot, in the order LoadDefaultPictures takes them. More
// names than FrameSlotCount would not compile.
const std::array<const char *, FrameSlotCount> DefaultPictures16x9 = {"RESSORCE1_16X9", "RESSORCE2_16X9",
                                                                      "RESSORCE3_16X9", "RESSORCE4_16X9",
                                                                      "RESSORCE5_16X9", "RESSORCE6_16X9"};

} // namespace

// Each bezel is 306 x 188 with its 46-wide strip to its left (8 + 46 = 54). Its picture is inset
// by 15 horizontally (69 - 54) and 11 vertically (40 - 29), giving 276 x 157.
TFrameZelto::TFrameZelto(QWidget *AOwner) : TFrameBase(AOwner) {
    // Promo tab: each slot in a bezel with a strip for its buttons.
    Place(imgScreen1, 54, 29, 306, 188, ArtBezel16x9);
    Place(imgScreen2, 438, 29, 306, 188, ArtBezel16x9);
    Place(imgScreen3, 54, 282, 306, 188, ArtBezel16x9);
    Place(imgScreen4, 438, 282, 306, 188, ArtBezel16x9);
    Place(imgLeiste1, 8, 29, 46, 188, ArtStrip16x9);
    Place(imgleiste2, 393, 29, 46, 188, ArtStrip16x9);
    Place(imgLeiste3, 8, 282, 46, 188, ArtStrip16x9);
    Place(imgLeiste4, 393, 282, 46, 188, ArtStrip16x9);
    Place(imgPromo1, 69, 40, 276, 157);
    Place(imgPromo2, 453, 40, 276, 157);
    Place(imgPromo3, 69, 293, 276, 157);
    Place(imgPromo4, 453, 293, 276, 156);
    Place(imgOpenFile1, 16, 37, 32, 32);
    Place(imgSaveFile1, 16, 75, 32, 32);
    Place(imgDelete1, 16, 112, 32, 32);
    Place(imgOpenFile2, 402, 39, 32, 32);
    Place(imgSaveFile2, 402, 75, 32, 32);
    Place(imgDelete2, 402, 112, 32, 32);
    Place(imgOpenFile3, 16, 293, 32, 32);
    Place(imgSaveFile3, 16, 329, 32, 32);
    Place(imgDelete3, 16, 365, 32, 32);
    Place(imgOpenFile4, 402, 293, 32, 32);
    Place(imgSaveFile4, 402, 329, 32, 32);
    Place(imgDelete4, 402, 365, 32, 32);

    // Sign tab (double-buffered: Qt widgets always are): sign input left, sign-info background right.
    Place(imgScreen5, 54, 29, 306, 188, ArtBezel16x9);
    Place(imgScreen6, 439, 29, 306, 188, ArtBezel16x9);
    Place(imgLeiste5, 8, 29, 46, 188, ArtStrip16x9);
    Place(imgLeiste6, 393, 29, 46, 188, ArtStrip16x9);
    Place(imgSign1, 69, 40, 276, 157);
    Place(imgSign2, 454, 40, 276, 157);
    Place(imgOpenFile5, 16, 38, 32, 32);
    Place(imgSaveFile5, 16, 76, 32, 32);
    Place(imgOpenFile6, 401, 40, 32, 32);
    Place(imgSaveFile6, 401, 76, 32, 32);
    // Enabled with every other image at the end of the first whole-pad action.
    imgSaveFile5->setEnabled(false);
}

void TFrameZelto::Initialize() {
    // The lock lives until Initialize returns, so the base initialization and the loading of the
    // defaults count as one action.
    const TActionLock action;
    TFrameBase::Initialize();
    LoadDefaultPictures(DefaultPictures16x9);
}

// The sender is ignored: every slot is downloaded, not only the clicked one.
void TFrameZelto::DownLoadFilesClick(QObject *) {
    DownloadAllSlots();
}

// Likewise every slot is uploaded, whichever button sent the click.
void TFrameZelto::UploadFilesClick(QObject *) {
    UploadAllSlots();
}

// Only forwards to the base class; this frame reads no arguments of its own.
void TFrameZelto::ReadCommandLine() {
    TFrameBase::ReadCommandLine();
}
