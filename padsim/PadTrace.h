// The pad model's trace: a first line naming the pad, then one line per report into and out of the
// pad, with the time, the interface, what the report means and its bytes, so that a person can follow
// a session and "padsim --replay" can play it back.
#pragma once

#include "padsim/PadDevice.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <span>
#include <string>

enum class TTraceKind { tkFeatureIn, tkFeatureOut, tkOutput, tkInput };

// What a report says, e.g. "FILE_OPEN name=\"a.img\" mode=w"; the bytes are the whole report with
// the report id (feature and output reports) or without (input reports).
std::string DescribePadReport(TTraceKind Kind, std::span<const std::uint8_t> Report);
// Hex bytes up to the last non-zero one.
std::string HexBytes(std::span<const std::uint8_t> Bytes);

class TPadTrace {
public:
    // Throws std::runtime_error when the file cannot be created.
    explicit TPadTrace(const std::string &FileName);

    // The pad as the host sees it: ids, serial, the name of each interface, firmware.
    void Pad(const TPadUsbIdentity &Identity, const std::array<std::uint32_t, 4> &Firmware);
    void Report(TTraceKind Kind, int Iface, std::span<const std::uint8_t> Report,
                const std::string &Note = {});
    void Event(const std::string &Text);

private:
    void Line(const std::string &Text);

    std::mutex FMutex;
    std::ofstream FOut;
};
