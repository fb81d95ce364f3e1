// The batch run's command line, parsed once into a value: what each argument names (a slot picture,
// the job flag, a brightness, the pad's serial number) and what is wrong with it. The main window
// reads the pad's serial number and refuses a bad command line before it searches; the frame applies
// the rest. No widgets here.
#pragma once

#include "core/PicSlots.h"
#include "gfx/GfxImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What is wrong with one argument.
enum TArgumentError : std::uint8_t {
    aeNone,
    aeUnknownKey, // no option has that key
    aeBadValue,   // the value does not convert (a brightness, an empty pad serial number, a report file
                  // that cannot be written)
    aeNoResource, // a picture name without extension that names no bitmap the program carries
    aeNoFile,     // a picture file that does not exist
    aeNotAFile    // a picture file name that names a directory, a FIFO or a device
};

struct TCommandArgument {
    // As SplitKeyValue splits it; Pair is its result (an argument that is no pair is ignored).
    std::string Key;
    std::string Value;
    bool Pair = false;
    TArgumentError Error = aeNone;
    // Why the value does not convert or names no resource (aeBadValue, aeNoResource).
    std::string Reason;
    // The slot a picture option fills (0 to 5), -1 for any other argument.
    int FID = -1;
    // What fills the slot: the resolved path of a picture file, the name of a bitmap the program
    // carries, or empty (the slot is emptied).
    std::string Picture;

    friend bool operator==(const TCommandArgument &, const TCommandArgument &) = default;
};

struct TCommandLine {
    // One per argument, in their order.
    std::vector<TCommandArgument> Arguments;
    // The settings the valid arguments name; the last one of each wins.
    std::optional<TCMDJOB> JobFlag;
    std::optional<std::int32_t> VBrightness;
    std::optional<bool> PBrightness;
    // Empty when no argument names one.
    std::string PadSerial;
    // -onlychanged, -check and -verify.
    TUploadChecks Checks;
    // Report=FILE: the absolute path of the run's JSON report, or "-" for standard output; empty when
    // no argument asks for one.
    std::string ReportFile;
    // How every slot picture of the run is fitted and packed, wherever the keys stand (FitFilter,
    // FitMode, FitColor as a toolkit colour, Dither); the last occurrence of each wins.
    TFitOptions Fit;
    std::uint32_t FitColor = 0;
    TDitherMode Dither = dmAuto;

    // Whether any argument is refused: the batch run then ends with 2 before it searches.
    bool Rejected() const;
};

// A full stop followed by text in the last path part: the name of a picture file, not of a bitmap.
bool HasExtension(const std::string &Name);
// A relative picture name is taken from the working directory when the file is there, else from
// the executable's directory: one path serves the existence test, the read and the record.
std::string ResolvePicturePath(const std::string &Name);

// Splits and checks every argument: keys, value conversions, that a picture file exists (it is not
// read here) and that a name without extension names a bitmap the program carries.
TCommandLine ParseCommandLine(const std::vector<std::string> &Arguments);

// Whether the last Report= argument is "-": standard output then carries the report alone, from the
// run's first log line on. Nothing is checked here.
bool ReportToStandardOutput(const std::vector<std::string> &Arguments);

// ProgramArguments() parsed; each argument list the program entry (or a test) sets is parsed once,
// when it is first asked for.
const TCommandLine &ProgramCommandLine();

// The line "TFrameBase.ReadCommandLine => (Key,Value) =(%s,%s)" of a pair.
void LogCommandArgument(const TCommandArgument &Argument);
// The error line "Error:: wrong Parameter {%s/%s}" of a pair.
void LogWrongParameter(const TCommandArgument &Argument);
// The error lines of a refused argument: "resourcefile not found. " and the name for a missing
// file; the exception lines of the failed conversion, then the "wrong Parameter" line for a value
// that does not convert or names no resource; the "wrong Parameter" line for an unknown key.
void LogArgumentError(const TCommandArgument &Argument);
// Every pair's line, each followed by its error lines when it is refused, in argument order.
void LogCommandLine(const TCommandLine &Line);
