// qximg: converts a picture file into another format chosen by the output's extension, optionally
// fitted into WIDTHxHEIGHT first, as the batch run fits a slot picture (the same filter, mode, colour
// and dithering give the same pad file). For administrators preparing pad pictures.
#include "gfx/FileIo.h"
#include "gfx/GfxError.h"
#include "gfx/GfxImage.h"
#include "gfx/GfxLimits.h"

#include "ToolExit.h"
#include "discovery/ToolVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <charconv>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char *Description =
    "Converts INPUT (.png .bmp .jpg .jpeg .img .qxi) into OUTPUT, whose extension chooses the format\n"
    "(.img/.qxi: pad format; .bmp, .jpg/.jpeg; any other: PNG).";

// from_chars into an int accepts a leading '-', so a minus sign is refused explicitly. The whole
// text must be consumed, so "12x" fails, and "0" and values out of range are refused. The
// emptiness test comes before text[0] is read.
bool ParseDimension(std::string_view text, int &value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && text[0] != '-' &&
           value >= 1;
}

// Two positive sides that make a picture the program may hold.
bool ParseFit(std::string_view text, int &width, int &height) {
    // The text splits at the first 'x' or 'X': "640x480" gives 640 and 480, while "640x480x2"
    // leaves "480x2" as the height, which fails.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos || !ParseDimension(text.substr(0, x), width) ||
        !ParseDimension(text.substr(x + 1), height))
        return false;
    try {
        // The size check throws when the picture would be too large. Here that becomes false, so
        // main prints the usage error that names GfxMaxPixels.
        GfxCheckPictureSize("--fit", static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    } catch (const EGfxError &) {
        return false;
    }
    return true;
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The message goes out as one "qximg: ..." line, and the code is handed back for the caller to
// return.
int Fail(const std::string &message, int code) {
    std::fprintf(stderr, "qximg: %s\n", message.c_str());
    return code;
}

struct TQximgArguments {
    // Fit holds the raw WIDTHxHEIGHT text; main parses it after the arguments, and an empty Fit
    // means no fitting. Color 0 gives black margins.
    std::string Input, Output, Fit;
    TFitOptions Options;
    std::uint32_t Color = 0; // toolkit colour 0x00BBGGRR
    TDitherMode Dither = dmAuto;
};

// Six hexadecimal digits RRGGBB, "0x" before them allowed, as a toolkit colour.
bool ParseColor(std::string text, std::uint32_t &color) {
    // "0x" is stripped only when exactly six characters follow it, so "0xFFF" stays as it is and
    // then fails the length check.
    if (text.size() == 8 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    unsigned rgb = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
    if (text.size() != 6 || ec != std::errc() || end != text.data() + text.size() || text[0] == '-' ||
        text[0] == '+')
        return false;
    // The red and blue bytes swap places. For "FF8000", rgb is 0xFF8000, and the result is 0xFF |
    // 0x8000 | 0x00 << 16 = 0x0080FF, which is 0x00BBGGRR with RR = FF, GG = 80 and BB = 00.
    color = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
}

// The value of a word option among its choices; false for any other word.
template <typename T>
bool ParseChoice(const QString &text, std::initializer_list<std::pair<const char *, T>> choices, T &value) {
    // The match is exact and case-sensitive, and the first equal word wins; value is left
    // untouched when nothing matches.
    for (const auto &[word, choice] : choices)
        if (text == QLatin1String(word)) {
            value = choice;
            return true;
        }
    return false;
}

// Parses the command line; returns the exit code when the run ends here (help, version, an error).
std::optional<int> ParseArguments(const QStringList &Arguments, TQximgArguments &Parsed) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version("version", "Show the version and exit.");
    const QCommandLineOption fit("fit",
                                 "Scale the picture to fit WIDTHxHEIGHT (each at least 1) and fill the rest "
                                 "with black.",
                                 "WIDTHxHEIGHT");
    const QCommandLineOption cover("cover",
                                   "With --fit: fill WIDTHxHEIGHT, cutting what overflows, instead of "
                                   "showing the whole picture between margins.");
    const QCommandLineOption color(
        "color", "With --fit: the margins' colour, six hexadecimal digits (default 000000).", "RRGGBB");
    const QCommandLineOption filter(
        "filter",
        "With --fit: smooth (default; averages what a reduction merges) or nearest "
        "(repeats and drops rows and columns, the earlier output).",
        "smooth|nearest");
    const QCommandLineOption dither(
        "dither",
        "For .img/.qxi: auto (default; error diffusion when the file grows by at most "
        "5 %), on, or off (the colours cut to 5-6-5, the earlier output).",
        "auto|on|off");
    parser.addOptions({help, version, fit, cover, color, filter, dither});
    parser.addPositionalArgument("INPUT", "The picture to read.");
    parser.addPositionalArgument("OUTPUT", "The file to write; its extension chooses the format.");
    // The parser's error text loses its trailing period so that " (see --help)" can follow it.
    if (!parser.parse(Arguments)) {
        std::string error = parser.errorText().toStdString();
        if (error.ends_with('.'))
            error.pop_back();
        return Fail(error + " (see --help)", ExitUsage);
    }
    // --help is answered before --version and before the positional arguments are checked, so
    // "qximg --help" needs no INPUT or OUTPUT.
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toStdString().c_str(), stdout);
        std::fputs(QximgExitStatusText, stdout);
        return ExitOk;
    }
    if (parser.isSet(version)) {
        std::fputs(ProgramVersionText("qximg").c_str(), stdout);
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2)
        return Fail("INPUT and OUTPUT are required (see --help)", ExitUsage);
    if (positional.size() > 2)
        return Fail("too many arguments (see --help)", ExitUsage);
    // A repeated option is refused instead of quietly using one of its values; the same check
    // follows below for --color, --filter and --dither.
    if (parser.values(fit).size() > 1)
        return Fail("--fit given more than once (see --help)", ExitUsage);
    // The names go back to bytes in the file-system encoding for the gfx functions, which take
    // std::string paths.
    Parsed.Input = QFile::encodeName(positional[0]).toStdString();
    Parsed.Output = QFile::encodeName(positional[1]).toStdString();
    Parsed.Fit = parser.value(fit).toStdString();
    // This catches an explicitly empty value such as "--fit=".
    if (parser.isSet(fit) && Parsed.Fit.empty())
        return Fail("--fit needs WIDTHxHEIGHT", ExitUsage);
    for (const QCommandLineOption *option : {&color, &filter, &dither})
        if (parser.values(*option).size() > 1)
            return Fail("--" + option->names().front().toStdString() + " given more than once (see --help)",
                        ExitUsage);
    // --dither is the only tuning option allowed without --fit, because it governs the .img/.qxi
    // encoding and not the fitting.
    if (!parser.isSet(fit) && (parser.isSet(cover) || parser.isSet(color) || parser.isSet(filter)))
        return Fail("--cover, --color and --filter need --fit (see --help)", ExitUsage);
    if (parser.isSet(cover))
        Parsed.Options.FMode = fmCover;
    if (parser.isSet(color) && !ParseColor(parser.value(color).toStdString(), Parsed.Color))
        return Fail("bad --color value \"" + parser.value(color).toStdString() + "\": expected RRGGBB",
                    ExitUsage);
    if (parser.isSet(filter) &&
        !ParseChoice(parser.value(filter), {std::pair{"smooth", ffSmooth}, {"nearest", ffNearest}},
                     Parsed.Options.FFilter))
        return Fail("bad --filter value \"" + parser.value(filter).toStdString() +
                        "\": expected smooth or nearest",
                    ExitUsage);
    if (parser.isSet(dither) &&
        !ParseChoice(parser.value(dither), {std::pair{"auto", dmAuto}, {"on", dmOn}, {"off", dmOff}},
                     Parsed.Dither))
        return Fail("bad --dither value \"" + parser.value(dither).toStdString() +
                        "\": expected auto, on or off",
                    ExitUsage);
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
    // The application gets only the program's name, which the help's usage line shows as it is.
    int qtArgc = 1;
    char name[] = "qximg";
    char *qtArgv[] = {name, nullptr};
    const QCoreApplication app(qtArgc, qtArgv);
    QStringList arguments;
    // argv[0] is included on purpose, because QCommandLineParser::parse takes the first element as
    // the program name.
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    TQximgArguments args;
    if (const std::optional<int> done = ParseArguments(arguments, args))
        return *done;
    const std::string &input = args.Input, &output = args.Output, &fit = args.Fit;
    int width = 0, height = 0;
    if (!fit.empty() && !ParseFit(fit, width, height))
        return Fail("bad --fit value \"" + fit + "\": expected WIDTHxHEIGHT, each 1 or more, at most " +
                        std::to_string(GfxMaxPixels) + " pixels in all",
                    ExitUsage);

    try {
        TGfxImage image;
        TGfxSize loaded;
        // Without --fit the picture is loaded as it is, and its own size is checked below. With
        // --fit, the returned size is used below as the picture's size before fitting.
        if (fit.empty()) {
            image.LoadFromFile(input);
            loaded = {image.Width(), image.Height()};
        } else {
            loaded = image.LoadFromFileFitted(input, width, height, args.Color, args.Options);
        }
        // A picture with no pixels ends the run as a local-file failure before anything is
        // written.
        if (loaded.Width <= 0 || loaded.Height <= 0)
            return Fail(input + ": picture has no pixels", ExitLocalFile);
        if (!fit.empty() && args.Options.FMode == fmContain) {
            // The fit itself keeps its result, black throughout; a conversion that loses the whole picture
            // is no success.
            const TRect drawn = GfxProportionalRect(loaded.Width, loaded.Height, width, height);
            if (drawn.Right <= drawn.Left || drawn.Bottom <= drawn.Top)
                return Fail(input + ": a picture of " + SizeText(loaded.Width, loaded.Height) +
                                " pixels fitted into " + SizeText(width, height) +
                                " keeps none of its pixels; nothing written",
                            ExitLocalFile);
        }
        // The output's extension alone decides between the pad encoding and the formats SaveToFile
        // writes. The pad bytes go through the stream's str() and then GfxWriteFileBytes.
        if (GfxFileTypeOf(output) == gftIMG) {
            const std::string pad = image.RLECompress565(1, args.Dither)->str();
            GfxWriteFileBytes(output, {reinterpret_cast<const std::uint8_t *>(pad.data()), pad.size()});
        } else {
            image.SaveToFile(output);
        }
    } catch (const std::exception &e) {
        return Fail(e.what(), ExitLocalFile);
    }
    return ExitOk;
}
