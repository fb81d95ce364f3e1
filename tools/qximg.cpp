// qximg: converts a picture file into another format chosen by the output's extension, optionally
// fitted into WIDTHxHEIGHT with black borders first. For administrators preparing pad pictures.
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "gfx/GfxLimits.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

constexpr const char *Usage = "usage: qximg INPUT OUTPUT [--fit WIDTHxHEIGHT]\n"
                              "Converts INPUT (.png .bmp .jpg .jpeg .img .qxi) into OUTPUT, whose extension\n"
                              "chooses the format (.img/.qxi: pad format; unknown: PNG). --fit scales the\n"
                              "picture to fit WIDTHxHEIGHT and fills the rest with black.\n";

bool ParseDimension(std::string_view text, int &value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && text[0] != '-' &&
           value >= 1;
}

// Two positive sides that make a picture the program may hold.
bool ParseFit(std::string_view text, int &width, int &height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos || !ParseDimension(text.substr(0, x), width) ||
        !ParseDimension(text.substr(x + 1), height))
        return false;
    try {
        GfxCheckPictureSize("--fit", static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    } catch (const EGfxError &) {
        return false;
    }
    return true;
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

int Fail(const std::string &message, int code) {
    std::fprintf(stderr, "qximg: %s\n", message.c_str());
    return code;
}

} // namespace

int main(int argc, char **argv) {
    std::string input, output, fit;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--fit") {
            if (++i == argc)
                return Fail("--fit needs WIDTHxHEIGHT", 2);
            fit = argv[i];
        } else if (arg.starts_with("--fit=")) {
            fit = arg.substr(6);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return Fail("unknown option " + std::string(arg) + " (see --help)", 2);
        } else if (positional == 0) {
            input = arg;
            ++positional;
        } else if (positional == 1) {
            output = arg;
            ++positional;
        } else {
            return Fail("too many arguments (see --help)", 2);
        }
    }
    if (positional != 2)
        return Fail("INPUT and OUTPUT are required (see --help)", 2);
    int width = 0, height = 0;
    if (!fit.empty() && !ParseFit(fit, width, height))
        return Fail("bad --fit value \"" + fit + "\": expected WIDTHxHEIGHT, each 1 or more, at most " +
                        std::to_string(GfxMaxPixels) + " pixels in all",
                    2);

    try {
        TGfxImage image;
        TGfxSize loaded;
        if (fit.empty()) {
            image.LoadFromFile(input);
            loaded = {image.Width(), image.Height()};
        } else {
            loaded = image.LoadFromFileFitted(input, width, height, 0x000000);
        }
        if (loaded.Width <= 0 || loaded.Height <= 0)
            return Fail(input + ": picture has no pixels", 1);
        if (!fit.empty()) {
            // The fit itself keeps its result, black throughout; a conversion that loses the whole picture
            // is no success.
            const TRect drawn = GfxProportionalRect(loaded.Width, loaded.Height, width, height);
            if (drawn.Right <= drawn.Left || drawn.Bottom <= drawn.Top)
                return Fail(input + ": a picture of " + SizeText(loaded.Width, loaded.Height) +
                                " pixels fitted into " + SizeText(width, height) +
                                " keeps none of its pixels; nothing written",
                            1);
        }
        image.SaveToFile(output);
    } catch (const std::exception &e) {
        return Fail(e.what(), 1);
    }
    return 0;
}
