/*
 * Moves files between the host and the pad through the HID report buffers: each command is built
 * in CommandReport and sent, and each answer is read back from AnswerReport. Reading a file
 * follows a fixed order. The name is looked up in PadDirectory for its expected size, and the file
 * is opened after the pad is unlocked. Blocks are then requested with the file-read command, and
 * each block is drained from the pad's transfer RAM chunk by chunk. The file is closed afterwards,
 * even when an exception escapes. Directory listings fill PadDirectory or merge into it, and
 * FindPadFile matches names there ignoring Latin-1 case and, when needed, the extension.
 */
#include "pad/Hidutilitys.h"

#include "diag/HidLogFile.h"
#include "platform/EventPump.h"
#include "platform/TextUnits.h"

#include <algorithm>

// Asks the pad to start sending its transfer RAM from Offset; only the low 16 bits of Offset
// travel, and the caller then collects the chunks with ReadPadAnswer.
std::uint8_t cmdReadFromTransfareRam(int Offset) {
    NewPadCommand(HID_CMD_READ_TRANSFER_RAM);
    SetCommandWord(FrameTransferOffset, static_cast<std::uint16_t>(Offset & 0xFFFF));
    return SendPadCommand(0);
}

// Appends the pad's transfer RAM to Data and keeps Data's first Offset bytes, so Offset 0 starts
// with Data empty. Offset must lie in 0..TransferRamSize, or PadChannelFailure comes back before
// anything is sent. Each good answer carries one chunk; an answer of length 0 ends the read with
// result 0, and so does an abort request.
std::uint8_t CollectDataFromTransferRam(int Offset, TBytes &Data) {
    std::uint8_t s = PadChannelFailure;
    if (Offset < 0 || static_cast<std::size_t>(Offset) > TransferRamSize) {
        LogMessage(1, "CollectDataFromTransferRam: res = " + std::to_string(s));
        return s;
    }
    // Cuts Data to exactly Offset bytes, or zero-fills it up to that size, so the chunks land
    // right after the part already held.
    Data.resize(static_cast<std::size_t>(Offset));
    const std::uint8_t r = cmdReadFromTransfareRam(Offset);
    if (r != 0) {
        LogMessage(0, "cmdReadFromTransfareRam failded res=" + std::to_string(r));
        return r;
    }
    std::size_t n = 0;
    int failedReads = 0;
    do {
        s = ReadPadAnswer();
        if (s != 0) {
            // A pad that keeps failing would be asked again for ever: give up after a run of failures.
            if (++failedReads >= TransferRamRetryLimit)
                break;
            // The request is sent again from the advanced Offset, so chunks already appended are
            // not asked for twice.
            cmdReadFromTransfareRam(Offset);
            EventPump().ProcessPendingEvents();
            continue;
        }
        failedReads = 0;
        // The length field can claim more than the answer holds; the answer's data ends with the report.
        n = std::min<std::size_t>(static_cast<std::size_t>(GetAnswerWord(FrameTransferLength)),
                                  TransferChunkMax);
        // Example: with Data already holding TransferRamSize bytes, any further non-empty chunk
        // fails the read with PadChannelFailure instead of growing Data past the RAM's size.
        if (Data.size() + n > TransferRamSize) {
            s = PadChannelFailure;
            break;
        }
        Data.insert(Data.end(), AnswerReport.begin() + FrameTransferData,
                    AnswerReport.begin() + FrameTransferData + static_cast<std::ptrdiff_t>(n));
        Offset += static_cast<int>(n);
        StepLogProgress(static_cast<int>(n));
    } while (n != 0 && !PadAbortRequested());
    if (s != 0)
        LogMessage(1, "CollectDataFromTransferRam: res = " + std::to_string(s));
    return s;
}

namespace {

// Pad results this file treats as endings rather than failures: 34 ends a file read and 35 ends a
// directory listing. 5 is the result reported for any failed download.
constexpr std::uint8_t PadEndOfFile = 34;
constexpr std::uint8_t PadEndOfListing = 35;
constexpr std::uint8_t DownloadFailed = 5;

// Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts twice
// against PadNameMaxChars.
std::size_t CodeUnitCount(const std::string &Text) {
    return Utf8ToUtf16(Text).size();
}

// The extension of a name: from its last '.' after the directory part on, empty when it has none.
std::string FileExtension(const std::string &Name) {
    // A dot inside a directory name is no extension: "a.d/name" gives an empty text, "name." gives
    // "." and ".cfg" gives the whole name.
    const std::size_t start = Name.rfind('/') == std::string::npos ? 0 : Name.rfind('/') + 1;
    const std::size_t dot = Name.rfind('.');
    return dot == std::string::npos || dot < start ? std::string() : Name.substr(dot);
}

std::string WithoutExtension(const std::string &Name) {
    // Example: "logo.bmp" becomes "logo", while "a.d/name" stays whole.
    return Name.substr(0, Name.size() - FileExtension(Name).size());
}

// Latin-1 case folding of each UTF-16 code unit; code units above U+00FF stay as they are.
std::u16string FoldedName(const std::string &Name) {
    std::u16string units = Utf8ToUtf16(Name);
    // U+00D7, the multiplication sign, is left alone; 'É' (0xC9) becomes 'é' (0xE9).
    for (char16_t &c : units)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 32);
    return units;
}

// Stores Value little-endian in four command bytes, low word first: 0x12345678 writes 78 56 34 12,
// and -1 sets all four bytes to 0xFF.
void PutCommandDWord(int Pos, std::int32_t Value) {
    const auto bits = static_cast<std::uint32_t>(Value);
    SetCommandWord(Pos, static_cast<std::uint16_t>(bits & 0xFFFF));
    SetCommandWord(Pos + 2, static_cast<std::uint16_t>(bits >> 16));
}

// Reads the open file block by block into Stream until the pad's end of file; the result of the
// loop (34 at a complete end).
std::uint8_t ReadOpenFile(std::stringstream &Stream, std::int32_t Expected) {
    // The pad never sends more than about Expected bytes; at least one block, for files under 58
    // bytes.
    const std::int64_t blockLimit =
        std::max<std::int64_t>(1, Expected / static_cast<std::int64_t>(TransferChunkMax));
    // A pad that sends more than the listed size and one block more is lying: the read fails there.
    const std::int64_t byteLimit = std::max<std::int64_t>(Expected, 0) + TransferRamSize;
    std::int64_t received = 0;
    std::int64_t blocks = 0;
    std::uint8_t result = 0;
    TBytes data;
    data.reserve(TransferRamSize);
    // A loop that ends on an abort leaves result 0, and cmdPadReadFileFromPad turns that into a
    // failed download, because only 34 counts as complete.
    while (result == 0 && !PadAbortRequested()) {
        // Each round asks for up to TransferRamSize bytes of the file. The end of the file comes
        // back as this command's result, so the loop stops before collecting anything.
        result = CmdPadFileRead(static_cast<std::int32_t>(TransferRamSize));
        if (result != 0)
            break;
        // Offset 0 empties data first, so data holds only the current block.
        result = CollectDataFromTransferRam(0, data);
        // A refusal of the transfer RAM can be transient, and the block stays there until the next
        // read command: it is read once more from its start (not after a channel failure).
        if (result != 0 && result != PadChannelFailure && !PadAbortRequested()) {
            LogMessage(0, "cmdPadReadFileFromPad: the transfer RAM is read again (res = " +
                              std::to_string(result) + ")");
            result = CollectDataFromTransferRam(0, data);
        }
        if (result != 0)
            break;
        received += static_cast<std::int64_t>(data.size());
        // The check comes before the write, so the block that crosses byteLimit never reaches
        // Stream.
        if (received > byteLimit) {
            LogMessage(1, "cmdPadReadFileFromPad: the pad sends more than the listed " +
                              std::to_string(Expected) + " bytes");
            result = DownloadFailed;
            break;
        }
        Stream.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
        // At most blockLimit blocks may arrive before the end-of-file answer; the block that
        // exceeds the limit is still written to Stream before the read stops with 5.
        if (++blocks > blockLimit) {
            LogMessage(1, "cmdPadReadFileFromPad: reading file failed!");
            result = DownloadFailed;
            break;
        }
    }
    return result;
}

} // namespace

// Keeps what follows the last '/', or the whole name when there is none: "img/logo.bmp" gives
// "logo.bmp".
std::string PadFileBaseName(const std::string &FileName) {
    const std::size_t slash = FileName.rfind('/');
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// Opens a file for the read or write commands that follow. The name travels without its directory
// part and must fit in PadNameMaxChars UTF-16 code units, and the pad is unlocked with the shared
// unlock code before each open.
std::uint8_t CmdPadFileOpen(const std::string &FileName, const std::string &Mode) {
    LogMessage(0, "call Function CmdPadFileOpen: " + FileName);
    const std::string name = PadFileBaseName(FileName);
    if (CodeUnitCount(name) > PadNameMaxChars) {
        LogMessage(1, "CmdPadFileOpen:: Check filename length FAILED!");
        return PadChannelFailure;
    }
    const std::uint8_t r = cmdUnlockPad(SharedPadState.UnlockCode);
    if (r != 0)
        return r;
    LogMessage(0, "Send command CmdPadFileOpen: " + FileName);
    NewPadCommand(HID_CMD_FILE_OPEN);
    SetCommandString(FrameArgument, name);
    const std::string modeBytes = LowBytesOfCodeUnits(Mode);
    // Only one mode byte travels, the low byte of Mode's first code unit: "r" sends 'r', and an
    // empty Mode sends 0.
    SetCommandByte(FrameOpenMode, modeBytes.empty() ? 0 : static_cast<std::uint8_t>(modeBytes[0]));
    return SendPadCommand(150);
}

// Closes the file opened by CmdPadFileOpen; cmdPadReadFileFromPad calls it even when the open
// failed.
std::uint8_t CmdPadFileClose() {
    LogMessage(0, "CmdPadFileOpen: Send command HID_CMD_FILE_CLOSE");
    NewPadCommand(HID_CMD_FILE_CLOSE);
    return SendPadCommand(100);
}

std::uint8_t CmdPadFileDelete(const std::string &FileName) {
    LogMessage(0, "call Function CmdPadFileDelete: " + FileName);
    // Only the first 20 characters would travel: a longer name could remove another file that
    // shares them.
    const std::string name = PadFileBaseName(FileName);
    if (CodeUnitCount(name) > PadNameMaxChars) {
        LogMessage(1, "CmdPadFileDelete:: Check filename length FAILED!");
        return PadChannelFailure;
    }
    const std::uint8_t r = cmdUnlockPad(SharedPadState.UnlockCode);
    if (r != 0) {
        LogMessage(1, "CmdPadFileDelete failed");
        return r;
    }
    NewPadCommand(HID_CMD_FILE_DELETE);
    SetCommandString(FrameArgument, name);
    return SendPadCommand(100);
}

std::uint8_t CmdPadFileWrite(std::int32_t Count) {
    NewPadCommand(HID_CMD_FILE_WRITE);
    PutCommandDWord(FrameArgument, Count);
    return SendPadCommand(100);
}

// Asks for up to Count bytes of the open file. The end-of-file code 34 is handed to SendPadCommand
// as well, and ReadOpenFile stops its block loop when it gets that code back.
std::uint8_t CmdPadFileRead(std::int32_t Count) {
    NewPadCommand(HID_CMD_FILE_READ);
    PutCommandDWord(FrameArgument, Count);
    return SendPadCommand(100, PadEndOfFile);
}

// Lists the pad's files into PadDirectory. Each answer is read as one entry until the pad answers
// 35, which counts as success. Without Merge the directory is rebuilt; with Merge an entry found
// by FindPadFile is updated in place, keeping its Width, Height, location and the other fields not
// set here, and unknown names are appended.
std::uint8_t CmdPadListFileDirectory(bool Merge) {
    LogMessage(0, "call Function CmdPadListFileDirectory");
    NewPadCommand(HID_CMD_FILE_LIST);
    // This send result is returned only when an abort comes before the first answer; otherwise
    // each read overwrites it.
    std::uint8_t s = SendPadCommand(0);
    if (!Merge)
        PadDirectory.clear();
    int entries = 0;
    while (!PadAbortRequested()) {
        s = ReadPadAnswer();
        if (s != 0)
            break;
        // Answers with empty names are counted too, so a pad that repeats empty answers also ends
        // here.
        if (++entries > PadDirectoryMaxEntries) {
            LogMessage(1, "CmdPadListFileDirectory: the listing does not end after " +
                              std::to_string(PadDirectoryMaxEntries) + " entries!");
            s = PadChannelFailure;
            break;
        }
        const std::string name = GetAnswerString(AnswerEntryName, FrameNameBytes);
        if (name.empty())
            continue;
        int index = Merge ? FindPadFile(name, true) : -1;
        if (index < 0) {
            PadDirectory.emplace_back();
            index = static_cast<int>(PadDirectory.size()) - 1;
        }
        TFileDescriptor &entry = PadDirectory[static_cast<std::size_t>(index)];
        // Every listed entry comes back disabled, whether it is new or merged.
        entry.Enabled = false;
        entry.FName = name;
        entry.Ident = GetAnswerDWord(AnswerEntryIdent);
        entry.Size = GetAnswerDWord(AnswerEntrySize);
    }
    // An abort between entries also ends with 0 when the last answer was good.
    return s == PadEndOfListing ? 0 : s;
}

// Returns the index of the first PadDirectory entry whose name equals Name after Latin-1 case
// folding, or -1. A Name without an extension is compared with listed names stripped of theirs, so
// "logo" finds "LOGO.BMP". With Retry, a miss is searched again with Name's extension dropped, so
// "logo.png" can also find "LOGO.BMP".
int FindPadFile(const std::string &Name, bool Retry) {
    const bool bare = FileExtension(Name).empty();
    const std::u16string wanted = FoldedName(Name);
    for (std::size_t i = 0; i < PadDirectory.size(); ++i) {
        const std::string &listed = PadDirectory[i].FName;
        if (FoldedName(bare ? WithoutExtension(listed) : listed) == wanted)
            return static_cast<int>(i);
    }
    return Retry ? FindPadFile(WithoutExtension(Name), false) : -1;
}

// Downloads FileName into Stream, replacing its content, and returns 0 only when the pad ended the
// file with 34 and the close succeeded. Any other outcome, a refused open included, becomes 5. The
// expected size comes from the directory entry, or from DefaultPadFileSize when the name is not
// listed; it drives the progress display and bounds the read in ReadOpenFile.
std::uint8_t cmdPadReadFileFromPad(const std::string &FileName, std::stringstream *Stream) {
    LogMessage(0, "call Function cmdPadReadFileFromPad");
    if (Stream == nullptr) {
        LogMessage(1, "cmdPadReadFileFromPad: Invalid File Pointer!");
        return PadChannelFailure;
    }
    const int index = FindPadFile(FileName, true);
    const std::int32_t expected =
        index >= 0 ? PadDirectory[static_cast<std::size_t>(index)].Size : DefaultPadFileSize;
    // A stream that held more before would keep a stale tail after a shorter file.
    Stream->str(std::string());
    Stream->clear();
    SetLogProgress(expected, 0);
    std::uint8_t result = PadChannelFailure;
    // Runs on both the normal and the exceptional path, so the progress display is completed and
    // the file is closed whatever happened; a failed close turns even a complete read into 5.
    const auto finish = [&] {
        SetLogProgress(expected, expected);
        if (CmdPadFileClose() != 0)
            result = DownloadFailed;
    };
    try {
        result = CmdPadFileOpen(FileName, "r");
        if (result == 0)
            result = ReadOpenFile(*Stream, expected);
        result = result == PadEndOfFile ? 0 : DownloadFailed;
        if (result != 0)
            LogMessage(1, "cmdPadReadFileFromPad: reading file failed!");
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (result != 0)
        LogMessage(1, "cmdPadReadFileFromPad: FileClose failed res = " + std::to_string(result));
    return result;
}
