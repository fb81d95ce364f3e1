// The byte layout of the pad's reports, written down once: every command, answer and transfer frame
// is a 65-byte report whose byte 0 is the report id (always 0). Commands travel as feature reports on
// endpoint 0, transfer-RAM chunks as output reports on every endpoint of the pad.
#pragma once

#include <cstddef>
#include <cstdint>

// One report, report id included.
constexpr std::size_t FrameReportSize = 65;
// The last byte a report holds.
constexpr int FrameLastByte = static_cast<int>(FrameReportSize) - 1;

// Every command frame: the command code; the answer echoes it in the same place and puts its status
// after it.
constexpr int FrameCommandCode = 1;
constexpr int FrameAnswerEcho = 1;
constexpr int FrameAnswerStatus = 2;
// The first argument byte of a command (mode, brightness, flag, a 32-bit count, a pad file name).
constexpr int FrameArgument = 2;
// The second argument of the mode command.
constexpr int FrameModeArgument = 3;
// A pad file name: 20 bytes from FrameArgument on, then the open command's mode letter.
constexpr int FrameNameBytes = 20;
constexpr int FrameOpenMode = FrameArgument + FrameNameBytes;

// Transfer frames (a chunk of transfer RAM in either direction, and the unlock code): a 16-bit offset
// into the transfer RAM, a 16-bit length, then the data after this 7-byte header.
constexpr int FrameTransferOffset = 3;
constexpr int FrameTransferLength = 5;
constexpr int FrameTransferData = 7;
// The most data one transfer frame carries, and the pad's transfer RAM: a file travels in blocks of
// this size, each cut into chunks.
constexpr std::size_t TransferChunkMax = FrameReportSize - FrameTransferData;
constexpr std::size_t TransferRamSize = 4096;

// Answers with data: the firmware version (four 32-bit numbers and a 20-byte maker name), the minimal
// brightness, and one directory entry (size, identifier, name).
constexpr int AnswerVersionMajor = 5;
constexpr int AnswerVersionMinor = 9;
constexpr int AnswerVersionPatch = 13;
constexpr int AnswerVersionRevision = 17;
constexpr int AnswerVersionMaker = 21;
constexpr int AnswerMinimalBrightness = 3;
constexpr int AnswerEntrySize = 3;
constexpr int AnswerEntryIdent = 7;
constexpr int AnswerEntryName = 11;
// The pad-state answer holds the pad's state bytes from here to the report's end; byte 12 is the mode.
constexpr int AnswerPadStateMode = 12;

static_assert(TransferChunkMax == 58, "a chunk fills a report after its header");
