// The pad's frame layout as the emulator knows it, written here a second time on purpose: padsim is
// the oracle the product is tested against, so it never takes the product's own constants
// (src/pad/PadFrames.h), and a wrong byte position on either side shows up as a disagreement instead
// of agreeing with itself. Positions are byte indexes into a report whose byte 0 is the report id.
#pragma once

#include <cstddef>

constexpr std::size_t PadReportSize = 65;      // feature and output reports, report id included
constexpr std::size_t PadInputReportSize = 64; // input reports
constexpr std::size_t PadTransferRamSize = 4096;
constexpr std::size_t PadChunkMax = 58;
constexpr std::size_t PadFileNameMax = 20;

// Every command: its code; every answer: the code it answers and its status.
constexpr std::size_t PadAtCode = 1;
constexpr std::size_t PadAtEcho = 1;
constexpr std::size_t PadAtStatus = 2;
// A command's first argument: mode, brightness, flag, 32-bit count, or the 20-byte file name, which
// the open command's mode letter follows.
constexpr std::size_t PadAtArgument = 2;
constexpr std::size_t PadAtOpenMode = 22;
// Transfer-RAM chunks in both directions and the unlock code: 16-bit offset, 16-bit length, data.
constexpr std::size_t PadAtOffset = 3;
constexpr std::size_t PadAtLength = 5;
constexpr std::size_t PadAtData = 7;
// Answers with data.
constexpr std::size_t PadAtVersionMajor = 5;
constexpr std::size_t PadAtVersionMinor = 9;
constexpr std::size_t PadAtVersionPatch = 13;
constexpr std::size_t PadAtVersionRevision = 17;
constexpr std::size_t PadAtVersionMaker = 21;
constexpr std::size_t PadAtMinBrightness = 3;
constexpr std::size_t PadAtEntrySize = 3;
constexpr std::size_t PadAtEntryIdent = 7;
constexpr std::size_t PadAtEntryName = 11;
constexpr std::size_t PadAtMode = 12;
