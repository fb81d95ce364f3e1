// The nearest-neighbour stretch shared by the geometry operations and by the loads that fit while they
// decode: which source rows and columns a target rectangle samples, how one sampled row is drawn, and a
// canvas that a decoder fills row by row with only the rows the proportional fit samples.
#pragma once

#include "gfx/GfxImage.h"

#include <cstdint>
#include <vector>

// How the source pixels reach the target: copied (opaque), skipped where they have the transparent
// colour, blended where their alpha is below 255.
struct TStretchMode {
    bool FHasAlpha = false;
    bool FKeyed = false;
    std::uint32_t FKey = 0; // 0x00RRGGBB, counts when FKeyed is set
};

// Target column dx of the rectangle samples source column (dx - Left) * width / (Right - Left), rows
// alike; the part of the rectangle outside the target is clipped.
class TStretchPlan {
public:
    TStretchPlan(int width, int height, const TRect &rect, int targetWidth, int targetHeight);
    int FirstRow() const { return FY0; } // target rows FirstRow() .. EndRow() - 1 are drawn
    int EndRow() const { return FY1; }
    int SourceRow(int dy) const {
        return static_cast<int>((dy - FRect.Top) * static_cast<std::int64_t>(FHeight) / FRectHeight);
    }
    // Draws the sampled pixels of source row src into target row dst (the whole target row).
    void DrawRow(std::uint32_t *dst, const std::uint32_t *src, const TStretchMode &mode) const;

private:
    TRect FRect;
    int FHeight = 0;
    std::int64_t FRectHeight = 0;
    int FX0 = 0, FY0 = 0, FY1 = 0;
    std::vector<int> FColumns;
};

// The picture ResizeProportional makes, built from source rows that arrive in increasing order.
class TFitCanvas {
public:
    TFitCanvas(int dstWidth, int dstHeight, std::uint32_t bgcolor);
    // The source's size and transparency; before any row. width and height are at least 1.
    void Begin(int width, int height, const TStretchMode &mode);
    // The next source row the fit samples (at or after the rows given so far); the source height when
    // no more are needed.
    int NextRow() const { return FNextDy < FPlan.EndRow() ? FPlan.SourceRow(FNextDy) : FHeight; }
    TGfxSize SourceSize() const { return {FWidth, FHeight}; }
    // The distinct source rows the fit samples from NextRow() on, in increasing order.
    std::vector<int> SourceRows() const;
    // Source row y of width pixels (0xAARRGGBB); rows other than NextRow() are ignored.
    void DrawRow(int y, const std::uint32_t *row);
    // The finished picture, marked with the transparent colour (a toolkit colour) when transparent.
    TGfxBitmap Take(bool transparent, std::uint32_t transparentColor);

private:
    TGfxBitmap FBitmap;
    TStretchPlan FPlan{1, 1, TRect{}, 0, 0};
    TStretchMode FMode;
    int FWidth = 0;
    int FHeight = 0;
    int FNextDy = 0;
};
