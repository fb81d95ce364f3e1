// Recording a session with a pad: every report the program exchanges with the HID devices goes to a
// text file that padsim can play back ("padsim --replay"). The first line names the pad it claimed
// first, then one line per report:
//     12:00:01.500 pad vid=1c02 pid=2002 serial="VP0000001" interfaces="A","A","Interface 2"
//     firmware=5.0.0.1500 12:00:01.512 if0 -> feature | 00 3a 61 2e 69 6d 67
// with the interface number, the direction and kind, and the bytes in hex up to the last non-zero
// one. The firmware is filled in once the pad has answered a version command.
#pragma once

#include "platform/hid/HidReportObserver.h"

#include <cstdio>
#include <mutex>
#include <string>

// padsim --replay names the recording it plays in this variable of its command's environment.
constexpr const char *ReplayFileVariable = "PADSIM_REPLAY";

class THidRecorder final : public THidReportObserver {
public:
    // Creates (or empties) the file; throws std::runtime_error naming the file and the reason when
    // it cannot, or when it is the recording a replay plays (which is kept as it is).
    explicit THidRecorder(const std::string &FileName);
    ~THidRecorder() override;
    THidRecorder(const THidRecorder &) = delete;
    THidRecorder &operator=(const THidRecorder &) = delete;

    void Claimed(const THidDevice &Device, const std::vector<std::string> &InterfaceNames) override;
    void Report(const THidDevice &Device, THidReportKind Kind, std::span<const std::uint8_t> Bytes) override;

private:
    void Write(const std::string &Line);
    void ReportFailure();
    void NoteFirmware(std::span<const std::uint8_t> Answer);

    const std::string FFileName;
    std::mutex FMutex;
    std::FILE *FFile = nullptr;
    bool FNamed = false;
    bool FFirmwareKnown = false;
    long FFirmwareAt = -1; // where the first line's firmware field begins
    bool FFailureReported = false;
};

// Records every report of the process into FileName from now on, replacing a recording under way.
// False, with the reason in Error, when the file cannot be created (nothing is recorded then).
bool StartHidRecording(const std::string &FileName, std::string &Error);
// Ends the recording under way, if any.
void StopHidRecording();

// The recording the log's ini file asks for: with the log on and "LogHIDdata" set, the log's
// FileName + ".hid", emptied at each start. A file that cannot be created is an error line.
void InitHidRecording();
void FinalizeHidRecording();
