/*
 * Writes a text log of pad traffic. A THidRecorder opens its file when it is built, and Claimed
 * writes one header line for the first claimed pad. Report then appends one line per report under
 * FMutex. When a status-0 answer to a version command arrives, NoteFirmware seeks back into the
 * header's padded firmware field, overwrites it in place and returns to the end. StartHidRecording
 * installs a new recorder as the report observer under RecordingLock, and StopHidRecording removes
 * the observer and drops the module's reference.
 */
#include "pad/HidRecorder.h"

#include "diag/HidLogFile.h"
#include "pad/Hidutilitys.h"
#include "platform/PrivateFile.h"
#include "platform/hid/HidDevice.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The widest firmware text, four 32-bit numbers: the field is kept this wide so that it can be
// filled in place once the pad tells its version.
constexpr std::size_t FirmwareWidth = 4 * 10 + 3;

// Trailing zero bytes are dropped first, so an all-zero report gives an empty string; {0x01, 0xab,
// 0, 0} gives "01 ab". Each byte needs at most three characters, which is what is reserved.
std::string Hex(std::span<const std::uint8_t> Bytes) {
    std::size_t end = Bytes.size();
    while (end > 0 && Bytes[end - 1] == 0)
        --end;
    std::string text;
    text.reserve(end * 3);
    for (std::size_t i = 0; i < end; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, i == 0 ? "%02x" : " %02x", Bytes[i]);
        text += digits;
    }
    return text;
}

// A text in double quotes; quotes and backslashes get a backslash, other bytes outside printable
// ASCII are written \xNN.
std::string Quoted(const std::string &Text) {
    std::string quoted = "\"";
    for (const char c : Text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        }
    }
    return quoted + "\"";
}

// The output and input labels are padded to the ten characters of the feature labels, so the " | "
// separators line up.
const char *Direction(THidReportKind Kind) {
    switch (Kind) {
    case THidReportKind::hrFeatureOut:
        return "-> feature";
    case THidReportKind::hrFeatureIn:
        return "<- feature";
    case THidReportKind::hrOutput:
        return "-> output ";
    case THidReportKind::hrInput:
        return "<- input  ";
    }
    return "?";
}

// Little-endian: bytes 01 02 00 00 at At give 0x0201 = 513. The caller must keep At + 3 inside
// Bytes.
std::uint32_t DWordAt(std::span<const std::uint8_t> Bytes, std::size_t At) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(Bytes[At + i]) << (8 * i);
    return value;
}

// RecordingLock guards Recording, the one recorder the module owns.
std::mutex RecordingLock;
std::shared_ptr<THidRecorder> Recording;

} // namespace

THidRecorder::THidRecorder(const std::string &FileName) : FFileName(FileName) {
    // Device and inode are compared rather than paths, so another path to the played file is
    // refused too. When either stat fails, the check is skipped.
    const char *replayed = std::getenv(ReplayFileVariable);
    struct stat played {};
    struct stat target {};
    if (replayed != nullptr && stat(replayed, &played) == 0 && stat(FileName.c_str(), &target) == 0 &&
        played.st_dev == target.st_dev && played.st_ino == target.st_ino)
        throw std::runtime_error(FileName + " is the recording being replayed; it is kept as it is");
    std::string error;
    FFile = OpenPrivateFile(FileName, true, error);
    if (FFile == nullptr)
        throw std::runtime_error("cannot write " + FileName + ": " + error);
}

// FFile is never null here, because the constructor throws instead. A failing close (buffered text
// not written) is reported once like any write failure.
THidRecorder::~THidRecorder() {
    if (std::fclose(FFile) != 0)
        ReportFailure();
}

void THidRecorder::Claimed(const THidDevice &Device, const std::vector<std::string> &InterfaceNames) {
    const std::lock_guard lock(FMutex);
    // Only the first claimed pad is named; later claims write nothing.
    if (FNamed)
        return;
    FNamed = true;
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid=%04x pid=%04x", Device.Attributes().VendorID,
                  Device.Attributes().ProductID);
    std::string line = FormatLogLineTime(std::chrono::system_clock::now()) + " pad " + ids +
                       " serial=" + Quoted(Device.SerialNumber()) + " interfaces=";
    for (std::size_t i = 0; i < InterfaceNames.size(); ++i)
        line += (i == 0 ? "" : ",") + Quoted(InterfaceNames[i]);
    line += " firmware=";
    // The field's offset is the line's start plus the text before it. If ftell fails, -1 turns
    // NoteFirmware off.
    const long start = std::ftell(FFile);
    FFirmwareAt = start < 0 ? -1 : start + static_cast<long>(line.size());
    // "unknown" is 7 characters padded with 36 spaces to 43, so the version can later overwrite it
    // without moving the lines after it.
    Write(line + std::string("unknown").append(FirmwareWidth - 7, ' '));
}

void THidRecorder::Report(const THidDevice &Device, THidReportKind Kind,
                          std::span<const std::uint8_t> Bytes) {
    // The line is formatted before FMutex is taken, so only the write and the firmware note are
    // serialized.
    const std::string line = FormatLogLineTime(std::chrono::system_clock::now()) + " if" +
                             std::to_string(Device.InterfaceNumber()) + " " + Direction(Kind) + " | " +
                             Hex(Bytes);
    const std::lock_guard lock(FMutex);
    Write(line);
    if (Kind == THidReportKind::hrFeatureIn)
        NoteFirmware(Bytes);
}

// A version answer (status 0) holds the four version numbers from byte 5 on.
void THidRecorder::NoteFirmware(std::span<const std::uint8_t> Answer) {
    // 21 bytes are needed to read bytes 5 through 20. Byte 1 must echo one of the two version
    // commands and byte 2 must be status 0. Only the first such answer is used.
    if (FFirmwareKnown || FFirmwareAt < 0 || Answer.size() < 21 ||
        (Answer[1] != HID_CMD_GET_VERSION && Answer[1] != HID_CMD_BL_GET_VERSION) || Answer[2] != 0)
        return;
    FFirmwareKnown = true;
    std::string version = std::to_string(DWordAt(Answer, 5)) + "." + std::to_string(DWordAt(Answer, 9)) +
                          "." + std::to_string(DWordAt(Answer, 13)) + "." +
                          std::to_string(DWordAt(Answer, 17));
    // For example, "5.0.0.1500" is padded with 33 spaces to fill the 43-character field exactly.
    version.resize(FirmwareWidth, ' ');
    if (std::fseek(FFile, FFirmwareAt, SEEK_SET) == 0) {
        std::fwrite(version.data(), 1, version.size(), FFile);
        // Seeking back to the end makes the next Write append after the latest report.
        std::fseek(FFile, 0, SEEK_END);
        std::fflush(FFile);
    }
}

// Each line is flushed, so that a session that ends abruptly keeps what happened up to then.
void THidRecorder::Write(const std::string &Line) {
    const std::string text = Line + "\n";
    if (std::fwrite(text.data(), 1, text.size(), FFile) != text.size() || std::fflush(FFile) != 0)
        ReportFailure();
}

// The recording is incomplete: said once, with the reason errno holds.
void THidRecorder::ReportFailure() {
    // Keeps the standard-error message to one per recorder.
    if (FFailureReported)
        return;
    FFailureReported = true;
    std::fprintf(stderr, "cannot write the HID recording %s: %s; the recording is incomplete\n",
                 FFileName.c_str(), std::strerror(errno));
}

bool StartHidRecording(const std::string &FileName, std::string &Error) {
    // The previous recorder stops receiving reports before this file is opened or emptied.
    StopHidRecording();
    std::shared_ptr<THidRecorder> recorder;
    try {
        recorder = std::make_shared<THidRecorder>(FileName);
    } catch (const std::runtime_error &error) {
        Error = error.what();
        return false;
    }
    const std::lock_guard lock(RecordingLock);
    Recording = recorder;
    SetHidReportObserver(recorder);
    return true;
}

void StopHidRecording() {
    const std::lock_guard lock(RecordingLock);
    if (!Recording)
        return;
    // The observer is cleared first, so no report reaches the recorder while it is dropped.
    SetHidReportObserver(nullptr);
    Recording.reset();
}

void InitHidRecording() {
    if (!AppLogging.LogEnable || !AppLogging.LogHIDdata || AppLogging.LogFileName.empty())
        return;
    std::string error;
    // A log named "pad.log" records into "pad.log.hid".
    if (!StartHidRecording(AppLogging.LogFileName + ".hid", error))
        LogMessage(1, "HidRecorder:: the pad's reports are not recorded: " + error);
}

void FinalizeHidRecording() {
    StopHidRecording();
}
