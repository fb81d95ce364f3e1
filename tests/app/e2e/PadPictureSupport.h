// Pictures and pad files for the tests that run the real programs beside padsim: noise pictures,
// snapshots of a pad directory, and the pixels our own encoder makes of a picture in a slot.
#pragma once

#include "NoisePicture.h"
#include "ProcessTestSupport.h"
#include "gfx/GfxImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Every file of a directory with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path &dir) {
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

inline std::vector<std::string> Names(const std::map<std::string, std::string> &files) {
    std::vector<std::string> names;
    for (const auto &[name, bytes] : files)
        names.push_back(name);
    return names;
}

// The pixels a pad file holds; none when it is no whole pad file.
inline TPixelBuffer DecodePadFile(const std::string &bytes) {
    std::istringstream in(bytes);
    const std::unique_ptr<TGfxBitmap> bitmap = TGfxImage::RLEStreamDecompress(in);
    return bitmap ? bitmap->Buffer : TPixelBuffer{};
}

// What our encoder makes of a picture file fitted into a slot of width x height as a batch run
// without fit or dither keys does (smooth, contain, black, Dither=auto; nearest for a picture with
// transparency), decoded again.
inline TPixelBuffer ExpectedSlotPixels(const std::filesystem::path &picture, int width, int height) {
    TGfxImage image;
    image.LoadFromFileFitted(picture.string(), width, height, 0x000000, TFitOptions{});
    // a picture from the command line is never marked transparent
    TGfxImage slot;
    slot.Assign(TGfxBitmap{image.PNGFileToBitmap()->Buffer});
    const std::unique_ptr<std::stringstream> stream = slot.RLECompress565(1, dmAuto);
    return DecodePadFile(stream->str());
}

// The pad file of the earlier fit and packing (nearest neighbour, the colours cut to 5-6-5), as
// FitFilter=nearest Dither=off write it.
inline std::string NearestPlainPadFile(const std::filesystem::path &picture, int width, int height) {
    TGfxImage image(picture.string());
    image.ResizeProportional(width, height, 0x000000);
    TGfxImage slot;
    slot.Assign(TGfxBitmap{image.PNGFileToBitmap()->Buffer});
    return slot.RLECompress(1, iType565)->str();
}

inline ::testing::AssertionResult SamePixels(const TPixelBuffer &actual, const TPixelBuffer &expected) {
    if (actual.Width != expected.Width || actual.Height != expected.Height)
        return ::testing::AssertionFailure() << "size " << actual.Width << "x" << actual.Height
                                             << ", expected " << expected.Width << "x" << expected.Height;
    for (std::size_t i = 0; i < actual.Pixels.size(); ++i)
        if ((actual.Pixels[i] & 0xFFFFFF) != (expected.Pixels[i] & 0xFFFFFF))
            return ::testing::AssertionFailure()
                   << "pixel " << i % static_cast<std::size_t>(actual.Width) << ","
                   << i / static_cast<std::size_t>(actual.Width) << " differs";
    return ::testing::AssertionSuccess();
}

// A picture fitted into a slot as a pad file of our own encoder, written to Path.
inline void WritePadFile(const std::filesystem::path &Path, const std::filesystem::path &picture, int width,
                         int height) {
    TGfxImage image(picture.string());
    image.ResizeProportional(width, height, 0x000000);
    image.SaveToIMGFile(1, Path.string());
}
