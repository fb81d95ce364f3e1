// The pictures of the slots between the frames' previews and the pad: a preview's picture as a
// TGfxImage and back, the picture a slot shows and writes (fitted to the slot's size), the picture
// of a downloaded pad file and the pad stream an upload writes for a slot.
#pragma once

#include "gfx/GfxImage.h"
#include "pad/HidGlobals.h"

#include <QImage>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

// A pad file of more than this many times the slot's pixels is not decoded: a few bytes whose
// header claims 16384 x 16384 would cost a gigabyte each.
constexpr std::uint64_t PadFileMaxSlotMultiple = 4;

// A preview's picture as a TGfxImage (an opaque picture keeps no alpha), and back.
void AssignPicture(TGfxImage &Target, const QImage &Picture);
QImage PictureOf(const TGfxImage &Image);

// The picture a slot shows and an upload writes: fitted to the slot's pad size when it has another
// size, as the program's command line asks (FitFilter, FitMode, FitColor; smooth, contain and black
// without one). A picture that cannot be made (none, a failed copy, no memory) raises EGfxError, never gives
// an empty one.
QImage SlotPicture(const QImage &Picture, const TFileDescriptor &Row);

// The downloaded pad file Data as the slot's picture. Raises for a file that claims too many pixels,
// cannot be decoded or yields no picture; a picture of another size is fitted, and the log says so.
QImage PadFilePicture(const std::string &Data, const TFileDescriptor &Row);

// What an upload writes for a slot: Foreground composed over Background as a transparent layer, or
// Foreground alone when there is no background (an empty picture without a foreground), in the pad
// format with 565 colours, dithered as Dither says. A Transparent slot's header also names a colour
// the picture does not use.
std::unique_ptr<std::istream> SlotPadStream(const QImage *Background, const QImage *Foreground,
                                            bool Transparent, TDitherMode Dither = dmAuto);
