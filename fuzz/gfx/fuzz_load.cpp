// Feeds arbitrary file contents to TGfxImage::LoadFromFile under every extension it knows; every file
// must load or raise EGfxError and leave the picture intact, and a loaded picture must fit (nearest and
// smooth, contained and covering) and encode (plain and dithered).
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"

#include "LargePictures.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

const char *const Extensions[] = {".png", ".bmp", ".jpg", ".img", ".dat"};

std::string TempName(const char *extension) {
    return (std::filesystem::temp_directory_path() / ("fuzz_load_" + std::to_string(::getpid()) + extension))
        .string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    const char *extension = Extensions[data[0] % std::size(Extensions)];
    if (std::string_view(extension) == ".img" && SkipLargePadPicture(data + 1, size - 1))
        return 0;
    const std::string name = TempName(extension);
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    TGfxImage image(3, 2);
    const std::vector<std::uint32_t> before = image.Buffer().Pixels;
    try {
        image.LoadFromFile(name);
    } catch (const EGfxError &) {
        if (image.Buffer().Pixels != before || image.Width() != 3)
            std::abort();
        return 0;
    }
    const TPixelBuffer &buffer = image.Buffer();
    if (buffer.Pixels.size() != static_cast<std::size_t>(buffer.Width) * buffer.Height)
        std::abort();
    if (image.Width() == 0 || image.Height() == 0)
        return 0; // a picture without pixels has no PNG form
    if (buffer.Pixels.size() > (1u << 22))
        return 0; // legal but slow to encode; the encoders are exercised on smaller pictures
    image.RLECompress(2, iType565);
    // the smooth fit in both modes, and the dithered packing
    TGfxImage smooth = image;
    smooth.ResizeProportional(41, 29, 0, TFitOptions{ffSmooth, data[0] & 0x10 ? fmCover : fmContain});
    smooth.RLECompress565(1, dmAuto);
    try {
        TGfxImage fitted; // a JPEG's reduced-scale decode
        fitted.LoadFromFileFitted(name, 33, 25, 0, TFitOptions{});
        if (fitted.Width() != 33 || fitted.Height() != 25)
            std::abort();
    } catch (const EGfxError &) {
    }
    image.ResizeProportional(40, 30, 0);
    TByteArray png;
    image.SavePNGByteArray(png);
    return 0;
}
