// qxpad's output for scripts: with --json, list, info and ls print one JSON document on standard output,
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

// One line of "qxpad list".
struct TQxpadPad {
    std::string Serial;
    int VendorID = 0;
    int ProductID = 0;
    std::string Type;
    std::optional<std::string> Firmware; // "5.0.0.1500"; empty: the pad did not tell
};

// "10c4:8b01": the USB ids in four hexadecimal digits each.
std::string UsbIdsText(int VendorID, int ProductID);

// Switches the JSON output on for the rest of the run.
void SetJsonOutput(bool On);
bool JsonOutput();

// {"type": ..., "serial": ..., "endpoints": N, "firmware": {"version": ..., "manufacturer": ...} or
// null, "minimalBrightness": N or null, "mode": N or null}
std::string InfoJson(const TQxpadInfo &Info);
// {"files": [{"name": ..., "size": N}, ...]}
std::string ListJson(const std::vector<TFileDescriptor> &Files);
// {"pads": [{"serial": ..., "usb": "vvvv:pppp", "type": ..., "firmware": ... or null}, ...]}
std::string PadsJson(const std::vector<TQxpadPad> &Pads);
// {"error": Text, "exit": Exit}
std::string ErrorJson(const std::string &Text, int Exit);

// Says what failed: "qxpad: TEXT" on standard error and, with the JSON output on, ErrorJson on
// standard output. Returns Exit.
int ReportFailure(const std::string &Text, int Exit);
