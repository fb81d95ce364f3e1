// qxpad's output for scripts: with --json, info and ls print one JSON document on standard output,
// and a failure prints {"error": TEXT, "exit": CODE} there as well as its line on standard error.
#pragma once

#include "pad/HidGlobals.h"

#include <optional>
#include <string>
#include <vector>

// What "qxpad info" reports; what the pad did not tell is empty.
struct TQxpadInfo {
    std::string Type;
    std::string Serial;
    int Endpoints = 0;
    std::optional<std::string> Firmware;     // "5.0.0.1500"
    std::optional<std::string> Manufacturer; // "Velisto"
    std::optional<int> MinimalBrightness;
    std::optional<int> Mode;
};

// Switches the JSON output on for the rest of the run.
void SetJsonOutput(bool On);
bool JsonOutput();

// {"type": ..., "serial": ..., "endpoints": N, "firmware": {"version": ..., "manufacturer": ...} or
// null, "minimalBrightness": N or null, "mode": N or null}
std::string InfoJson(const TQxpadInfo &Info);
// {"files": [{"name": ..., "size": N}, ...]}
std::string ListJson(const std::vector<TFileDescriptor> &Files);
// {"error": Text, "exit": Exit}
std::string ErrorJson(const std::string &Text, int Exit);

// Says what failed: "qxpad: TEXT" on standard error and, with the JSON output on, ErrorJson on
// standard output. Returns Exit.
int ReportFailure(const std::string &Text, int Exit);
