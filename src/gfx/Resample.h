// The smooth fit: an opaque picture drawn into a rectangle of another by a separable filter in linear
// light. Made smaller, each target pixel averages the source pixels it covers (an area average);
// enlarged by a whole factor, each source pixel becomes a block of equal pixels; other enlargements
// interpolate linearly between the two nearest source pixels.
#pragma once

#include "gfx/GfxImage.h"

// Draws picture into rect of target (Right and Bottom exclusive); the part of rect outside the target
// is left out. The alpha bytes of picture are ignored, every drawn pixel is opaque.
void GfxSmoothDraw(const TPixelBuffer &picture, TPixelBuffer &target, const TRect &rect);
