/*
 * Turns the batch run's argument texts into one TCommandLine value. ParseCommandLine splits each
 * text with SplitKeyValue and hands each pair to ParseOption, which compares the key with
 * SameTextAscii and either fills a setting of the line or refuses the argument with an error and a
 * reason. Picture options only check that the file exists or that the bitmap is carried; they
 * never read it. ProgramCommandLine keeps the parse of ProgramArguments() and parses again only
 * when that list changes. The Log functions then write each pair's line and its error lines, in
 * argument order.
 */
#include "app/CommandLine.h"

#include "diag/ExceptionLog.h"
#include "diag/HidLogFile.h"
#include "pad/HidGlobals.h"
#include "platform/BitmapResources.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace {

// Pairs a picture option's key with the slot (FID 0 to 5) that ParsePicture records for it.
struct TSlotKey {
    const char *Key;
    int FID;
};
// "SignInfoBg" fills the sign-input slot and "SignInfoFg" the sign-info background.
constexpr std::array<TSlotKey, 6> SlotKeys{{{"PromoScreen1", 0},
                                            {"PromoScreen2", 1},
                                            {"PromoScreen3", 2},
                                            {"PromoScreen4", 3},
                                            {"SignInfoBg", 4},
                                            {"SignInfoFg", 5}}};

// The error_code overload makes a path that cannot be examined count as not a regular file,
// instead of throwing.
bool IsRegularFile(const std::string &Path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(Path, ec);
}

// Reason stays empty for aeNoFile, aeNotAFile and aeUnknownKey, since LogArgumentError reads it
// only for aeBadValue and aeNoResource.
void Refuse(TCommandArgument &Argument, TArgumentError Error, std::string Reason = {}) {
    Argument.Error = Error;
    Argument.Reason = std::move(Reason);
}

// A picture option's value: a picture file that must be there, a bitmap the program must carry, or
// nothing.
void ParsePicture(TCommandArgument &Argument, int FID) {
    // Set before any check, so a refused picture argument still names its slot.
    Argument.FID = FID;
    const std::string &name = Argument.Value;
    // An empty value is no error: Picture stays empty and the slot is emptied.
    if (name.empty())
        return;
    // "Logo" has no extension, so it must name a carried bitmap; "logo.png" goes on to the file
    // checks below.
    if (!HasExtension(name)) {
        if (!BitmapResourceExists(name))
            Refuse(Argument, aeNoResource,
                   "no picture file extension and no bitmap resource named '" + name + "'");
        else
            Argument.Picture = name;
        return;
    }
    const std::string path = ResolvePicturePath(name);
    if (IsRegularFile(path)) {
        Argument.Picture = path;
        return;
    }
    // Both the raw name and the resolved path are tried, because resolution may have moved to the
    // executable's folder. A "shots.png" that is a folder exists, so it gets aeNotAFile rather
    // than aeNoFile.
    std::error_code ec;
    const bool there = std::filesystem::exists(name, ec) || std::filesystem::exists(path, ec);
    Refuse(Argument, there ? aeNotAFile : aeNoFile);
}

// Report=FILE: "-", or a file that can be written: absent or a regular file, in a folder that is
// there and writable. Relative to the working directory.
void ParseReport(TCommandArgument &Argument, TCommandLine &Line) {
    const std::string &value = Argument.Value;
    if (value == "-") {
        Line.ReportFile = value;
        return;
    }
    if (value.empty()) {
        Refuse(Argument, aeBadValue, "Report needs a file name, or - for standard output");
        return;
    }
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(value, ec);
    // symlink_status reports a link as a link, so a report name that is a symbolic link is refused
    // even when it points to a regular file.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        Refuse(Argument, aeBadValue, "the report file '" + value + "' is there and is not a regular file");
        return;
    }
    const std::filesystem::path folder = path.parent_path();
    // Creating or replacing a file in the folder needs both write and search permission on it.
    if (!std::filesystem::is_directory(folder, ec) || access(folder.c_str(), W_OK | X_OK) != 0) {
        Refuse(Argument, aeBadValue,
               "the report file '" + value + "' cannot be written: its folder is missing or not writable");
        return;
    }
    // "out/../r.json" in /work is stored as "/work/r.json".
    Line.ReportFile = path.lexically_normal().string();
}

// FitColor: six hexadecimal digits RRGGBB, "0x" before them allowed; as a toolkit colour 0x00BBGGRR.
std::optional<std::uint32_t> ParseColor(std::string Text) {
    // "0x" is stripped only when exactly six characters follow it, so "0x12345" stays seven
    // characters long and is refused.
    if (Text.size() == 8 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Text.erase(0, 2);
    if (Text.size() != 6 || !std::all_of(Text.begin(), Text.end(),
                                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const std::uint32_t rgb = static_cast<std::uint32_t>(std::stoul(Text, nullptr, 16));
    // The red and blue bytes swap places: "0x123456" gives 0x12 | 0x3400 | 0x560000 = 0x563412.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// The keys of how slot pictures are fitted and packed; false for any other key.
bool ParsePictureSetting(TCommandArgument &Argument, TCommandLine &Line) {
    const std::string &key = Argument.Key;
    const std::string &value = Argument.Value;
    // Field takes the choice of the first word that matches; otherwise the refusal lists every
    // word, e.g. "FitMode takes one of contain, cover, not 'fill'".
    const auto choose =
        [&](auto &Field,
            std::initializer_list<std::pair<const char *, std::remove_reference_t<decltype(Field)>>> Words) {
            for (const auto &[word, choice] : Words)
                if (SameTextAscii(value, word)) {
                    Field = choice;
                    return;
                }
            std::string names;
            for (const auto &word : Words)
                names += (names.empty() ? "" : ", ") + std::string(word.first);
            Refuse(Argument, aeBadValue, key + " takes one of " + names + ", not '" + value + "'");
        };
    if (SameTextAscii(key, "FitFilter"))
        choose(Line.Fit.FFilter, {{"smooth", ffSmooth}, {"nearest", ffNearest}});
    else if (SameTextAscii(key, "FitMode"))
        choose(Line.Fit.FMode, {{"contain", fmContain}, {"cover", fmCover}});
    else if (SameTextAscii(key, "Dither"))
        choose(Line.Dither, {{"auto", dmAuto}, {"on", dmOn}, {"off", dmOff}});
    else if (!SameTextAscii(key, "FitColor"))
        return false;
    else if (const std::optional<std::uint32_t> color = ParseColor(value))
        Line.FitColor = *color;
    else
        Refuse(Argument, aeBadValue, "FitColor takes six hexadecimal digits RRGGBB, not '" + value + "'");
    // Also reached after a refused FitColor, so that ParseOption does not go on to mark the key
    // unknown.
    return true;
}

void ParseOption(TCommandArgument &Argument, TCommandLine &Line) {
    const std::string &key = Argument.Key;
    const std::string &value = Argument.Value;
    // The picture settings are tried first; any key they do not take falls through to the checks
    // below.
    if (ParsePictureSetting(Argument, Line))
        return;
    if (SameTextAscii(key, "-replace")) {
        // -replace and -update write the same field, so the later of the two wins.
        Line.JobFlag = FLAGE_REPLACE;
        return;
    }
    if (SameTextAscii(key, "-update")) {
        Line.JobFlag = FLAGE_UPLOAD;
        return;
    }
    if (SameTextAscii(key, "-onlychanged")) {
        Line.Checks.OnlyChanged = true;
        return;
    }
    if (SameTextAscii(key, "-check")) {
        Line.Checks.Check = true;
        return;
    }
    if (SameTextAscii(key, "-verify")) {
        Line.Checks.Verify = true;
        return;
    }
    if (SameTextAscii(key, "Report")) {
        ParseReport(Argument, Line);
        return;
    }
    if (SameTextAscii(key, "PadSerial")) {
        if (value.empty())
            Refuse(Argument, aeBadValue, "PadSerial needs the pad's serial number");
        else
            Line.PadSerial = value;
        return;
    }
    if (SameTextAscii(key, "vBrightness")) {
        if (const std::optional<std::int32_t> number = TextToInteger(value))
            Line.VBrightness = *number;
        else
            Refuse(Argument, aeBadValue, "'" + value + "' is not an integer");
        return;
    }
    if (SameTextAscii(key, "pBrightness")) {
        if (const std::optional<bool> flag = TextToBoolean(value))
            Line.PBrightness = *flag;
        else
            Refuse(Argument, aeBadValue, "'" + value + "' is not a Boolean (a number, True or False)");
        return;
    }
    // Only a slot key remains; any other key is refused as aeUnknownKey.
    const auto slot = std::find_if(SlotKeys.begin(), SlotKeys.end(),
                                   [&](const TSlotKey &s) { return SameTextAscii(key, s.Key); });
    if (slot != SlotKeys.end())
        ParsePicture(Argument, slot->FID);
    else
        Refuse(Argument, aeUnknownKey);
}

} // namespace

// Non-pair arguments keep aeNone, so they never make the line rejected.
bool TCommandLine::Rejected() const {
    return std::any_of(Arguments.begin(), Arguments.end(),
                       [](const TCommandArgument &a) { return a.Error != aeNone; });
}

bool HasExtension(const std::string &Name) {
    const std::size_t slash = Name.find_last_of('/');
    const std::size_t dot = Name.find_last_of('.');
    // "a.b/c" (the dot is before the slash) and "pic." (nothing after the dot) have no extension;
    // "x.png" has one.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < Name.size();
}

std::string ResolvePicturePath(const std::string &Name) {
    // Empty and absolute names are returned unchanged.
    if (Name.empty() || Name.front() == '/')
        return Name;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec) / Name;
    // The working directory wins only when the file is there; otherwise the executable's folder is
    // used even if the file is missing there too, and ParsePicture then refuses it.
    if (!ec && IsRegularFile(here.string()))
        return here.lexically_normal().string();
    return ResolveExePath(Name);
}

TCommandLine ParseCommandLine(const std::vector<std::string> &Arguments) {
    TCommandLine line;
    for (const std::string &text : Arguments) {
        // Every text gets an entry, pair or not, so Arguments keeps one entry per argument in the
        // original order.
        TCommandArgument &argument = line.Arguments.emplace_back();
        argument.Pair = SplitKeyValue(text, argument.Key, argument.Value);
        if (argument.Pair)
            ParseOption(argument, line);
    }
    return line;
}

bool ReportToStandardOutput(const std::vector<std::string> &Arguments) {
    bool toStandardOutput = false;
    for (const std::string &text : Arguments) {
        std::string key;
        std::string value;
        if (SplitKeyValue(text, key, value) && SameTextAscii(key, "Report"))
            toStandardOutput = value == "-";
    }
    return toStandardOutput;
}

const TCommandLine &ProgramCommandLine() {
    static std::vector<std::string> parsed;
    static TCommandLine line;
    static bool done = false;
    // Comparing with the current list lets a test set new arguments and get a fresh parse; an
    // unchanged list is not parsed again.
    if (!done || parsed != ProgramArguments()) {
        parsed = ProgramArguments();
        line = ParseCommandLine(parsed);
        done = true;
    }
    return line;
}

void LogCommandArgument(const TCommandArgument &Argument) {
    LogMessage(0, "TFrameBase.ReadCommandLine => (Key,Value) =(" + Argument.Key + "," + Argument.Value + ")");
}

void LogWrongParameter(const TCommandArgument &Argument) {
    LogMessage(1, "Error:: wrong Parameter {" + Argument.Key + "/" + Argument.Value + "}");
}

void LogArgumentError(const TCommandArgument &Argument) {
    switch (Argument.Error) {
    case aeNone:
        return;
    case aeNoFile:
        LogMessage(1, "resourcefile not found. " + Argument.Value);
        return;
    case aeNotAFile:
        LogMessage(1, "resourcefile is not a regular file. " + Argument.Value);
        return;
    case aeBadValue:
    // These two log the conversion's exception lines and then fall through to the "wrong
    // Parameter" line; aeNoFile and aeNotAFile return before it, and aeUnknownKey gets that line
    // alone.
    case aeNoResource: {
        // The lines with which the frame has always reported a value it could not convert.
        const EConvertError error(Argument.Reason);
        LogExceptionLines("ReadCommandLine", ExceptionClassName(error), error.what());
        break;
    }
    case aeUnknownKey:
        break;
    }
    LogWrongParameter(Argument);
}

void LogCommandLine(const TCommandLine &Line) {
    for (const TCommandArgument &argument : Line.Arguments) {
        // Arguments that are no key-value pair are not logged.
        if (!argument.Pair)
            continue;
        LogCommandArgument(argument);
        LogArgumentError(argument);
    }
}
