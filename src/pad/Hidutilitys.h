// The pad's command channel, its control commands and its file commands. A command travels as a
// 65-byte feature report to endpoint 0 and is polled until the pad answers (Hidutilitys.cpp); the
// control commands unlock the pad, read its version, reset it, read and set the brightness and switch
// its mode (HidControlCommands.cpp); the file commands open, write, read, close, delete and list the
// pad's files through its transfer RAM (HidFileCommands.cpp). All of it runs on the GUI thread, one
// command at a time, and pumps events while it waits.
#pragma once

#include "pad/HidGlobals.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

class THidDevice;

// Command codes (byte 1 of a command frame).
constexpr std::uint8_t HID_CMD_SET_PAD_MODE = 1;
constexpr std::uint8_t HID_CMD_BL_RESET = 7;
constexpr std::uint8_t HID_CMD_GET_VERSION = 17;
constexpr std::uint8_t HID_CMD_READ_TRANSFER_RAM = 24;
constexpr std::uint8_t HID_CMD_WRITE_TRANSFER_RAM = 25;
constexpr std::uint8_t HID_CMD_GET_PAD_STATE = 39;
constexpr std::uint8_t HID_CMD_UNLOCK = 40;
constexpr std::uint8_t HID_CMD_FILE_OPEN = 58;
constexpr std::uint8_t HID_CMD_FILE_CLOSE = 59;
constexpr std::uint8_t HID_CMD_FILE_DELETE = 60;
constexpr std::uint8_t HID_CMD_FILE_WRITE = 61;
constexpr std::uint8_t HID_CMD_FILE_READ = 62;
constexpr std::uint8_t HID_CMD_FILE_LIST = 63;
constexpr std::uint8_t HID_CMD_BL_GET_VERSION = 100;
constexpr std::uint8_t HID_CMD_SET_BRIGHTNESS = 120;
constexpr std::uint8_t HID_CMD_PERSIST_BRIGHTNESS = 122;
constexpr std::uint8_t HID_CMD_GET_MIN_BRIGHTNESS = 123;
constexpr std::uint8_t HID_CMD_RESET = 252;

// The channel's own result for a missing endpoint, a failed transfer or an answer to another command.
constexpr std::uint8_t PadChannelFailure = 255;

// Starts a new command frame: all of CommandReport 0, then the code in byte 1.
void NewPadCommand(std::uint8_t Code);

// The endpoint at Index in HidEndPoints, or null (with an information line) when there is none.
THidDevice *PadDeviceByIndex(int Index);
// Reads one answer of endpoint 0 into AnswerReport: its status byte when it answers the command in
// CommandReport, else 255 (also when there is no endpoint or the read fails).
std::uint8_t ReadPadAnswer();
// Sends CommandReport to endpoint 0 and polls at most PollCount answers, 25 ms apart, until one
// reports 0. Returns 0, the last status read, or 255 when the report could not be sent. A non-zero
// FinalStatus is an answer that also ends the polling at once, without an error line (the read
// command's end of file).
std::uint8_t SendPadCommand(int PollCount, std::uint8_t FinalStatus = 0);

// While one exists, polled commands wait for their answer even when an abort is requested (a close
// request during an upload must not leave a block commit or a file close unconfirmed).
class TPollDespiteAbort {
public:
    TPollDespiteAbort();
    ~TPollDespiteAbort();
    TPollDespiteAbort(const TPollDespiteAbort &) = delete;
    TPollDespiteAbort &operator=(const TPollDespiteAbort &) = delete;
};

// The first command that failed since ClearFirstRefusal: its code and the status it ended with (the
// pad's result code, or 255 for the channel); Status 0 when none failed. A caller that wants to say
// why an operation failed clears it before and reads it after.
struct TPadRefusal {
    std::uint8_t Command = 0;
    std::uint8_t Status = 0;
};
TPadRefusal FirstRefusal();
void ClearFirstRefusal();
// Forgets that the pad of endpoint Device gave no usable answers or kept its mode (all pads when
// Device is null): the endpoint left, and a device made later may take its place in memory.
void ForgetBrokenPad(const THidDevice *Device);

std::string RetvalFuText(int Code);
std::string RetvalText(int Code);

// The control commands.
std::uint8_t cmdUnlockPad(const std::string &Code);
// Info is filled on success and left as it was on failure.
void cmdGetVersionInfo(TFirmwareInfo &Info);
// Always 1.
std::uint8_t cmdResetPad();
std::uint8_t cmdMinimalBrightness(std::uint8_t &MinValue);
std::uint8_t cmdSetPersistBrightnes(std::uint8_t Flag, std::uint8_t Value);
std::uint8_t cmdSetBrightness(std::uint8_t Value);
// Byte Index of the pad-state answer, 255 on failure.
std::uint8_t CmdGetPadState(unsigned Index);
std::uint8_t CmdPadChangeMode(std::uint8_t Mode, std::uint8_t Argument, bool OnlyIfNeeded);

// The pad's file commands. A pad file name is at most 20 characters of one byte each; at most one
// pad file is open at a time.
constexpr std::size_t PadNameMaxChars = 20;
// The size a download expects of a file that is not in PadDirectory.
constexpr std::int32_t DefaultPadFileSize = 614700;
// A listing stops after this many entries: a pad that never ends its listing cannot hold it.
constexpr int PadDirectoryMaxEntries = 1024;

// Failed transfer-RAM reads in a row after which a read gives up.
constexpr int TransferRamRetryLimit = 100;
std::uint8_t cmdReadFromTransfareRam(int Offset);
// Appends the transfer RAM from Offset on to Data (which is first cut or grown to Offset bytes).
std::uint8_t CollectDataFromTransferRam(int Offset, TBytes &Data);

// The name without its directory part (everything up to the last '/').
std::string PadFileBaseName(const std::string &FileName);

// Mode "r" or "w". Refuses (255, nothing sent) a name over 20 characters without its directory part.
std::uint8_t CmdPadFileOpen(const std::string &FileName, const std::string &Mode);
std::uint8_t CmdPadFileClose();
// Sends the name without its directory part; refuses (255, nothing sent) one over 20 characters.
std::uint8_t CmdPadFileDelete(const std::string &FileName);
// Appends Count bytes of the transfer RAM to the open file.
std::uint8_t CmdPadFileWrite(std::int32_t Count);
// Loads the next block of at most Count bytes of the open file into the transfer RAM. 34 is the
// pad's end of file: it ends the polling at once and is not logged.
std::uint8_t CmdPadFileRead(std::int32_t Count);
// Lists the pad's directory into PadDirectory (emptied first unless Merge). 0 at the end of the
// listing; 255 when it does not end within PadDirectoryMaxEntries entries.
std::uint8_t CmdPadListFileDirectory(bool Merge);
// The index in PadDirectory, or -1. Names compare without regard to case (Latin-1 case folding, as
// names travel one byte per character); a name without extension matches entries whatever their
// extension; Retry looks the name up again without its extension.
int FindPadFile(const std::string &Name, bool Retry);
// Downloads the pad file into Stream, which is emptied first. 0 on success, 5 on failure, 255
// without a stream.
std::uint8_t cmdPadReadFileFromPad(const std::string &FileName, std::stringstream *Stream);
