// The padsim command line: the pad's options, then "--" and the command to run beside the pad.
#pragma once

#include "padsim/PadModel.h"
#include "padsim/PadTestbed.h"

#include <stdexcept>
#include <string>
#include <vector>

struct TPadCommandLine {
    TPadOptions Options;
    std::vector<std::string> Command;
    std::string InputFile; // --input: input reports to send, as hex records; empty: none
    TPadArrival Arrival;   // --arrival-gap, --arrival-order: how the interfaces come onto the bus
    // --fault no-access[=N]: how many opens of each hidraw node fail with EACCES; 0: none,
    // TPadAccessFault::AllOpens: every one.
    int NoAccessOpens = 0;
    // --replay: the recording whose pad is played instead of the model; empty: none
    std::string ReplayFile;
    std::string SecondPadSerial; // --second-pad: the serial number of a second pad; empty: one pad
    // --env-file: where to write the environment that puts another program beside the same pad;
    // empty: nowhere
    std::string EnvironmentFile;
    bool Help = false;
};

// Raised for a command line that padsim cannot run; the text says what is wrong.
class EPadUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Args without the program name.
TPadCommandLine ParsePadCommandLine(const std::vector<std::string> &Args);
// Adds one fault ("busy=3", "bad-echo", ...) to Faults; raises EPadUsage for an unknown one.
void ParsePadFault(const std::string &Spec, TPadFaults &Faults);
// Reads "no-access" (every open) or "no-access=N" into Opens; false for any other fault.
bool ParseAccessFault(const std::string &Spec, int &Opens);
std::string PadUsageText();
