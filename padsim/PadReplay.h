// A recorded session played back as a pad: padsim's own --trace files and the program's recordings
// (LogHIDdata, "qxpad --trace") name the pad in their first line and list every report after it. The
// replay presents the recorded pad, answers each feature read with the recorded answer and checks
// that the host sends what the recording says, stopping at the first difference.
#pragma once

#include "padsim/PadDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

enum class TRecordedKind { rkFeatureSet, rkFeatureRead, rkOutput, rkInput };

struct TRecordedReport {
    int Line = 0; // in the recording, from 1
    int Interface = 0;
    TRecordedKind Kind = TRecordedKind::rkFeatureSet;
    std::vector<std::uint8_t> Bytes; // up to the last non-zero byte
    bool Taken = true;               // false: the pad did not take this output report
};

struct TPadRecording {
    TPadUsbIdentity Identity;
    std::string Firmware; // as the first line gives it; "unknown" when the session never asked
    std::vector<TRecordedReport> Reports;
    int Lines = 0;
};

// Raised for a recording padsim cannot play; the text names the line and what is wrong with it.
class EPadRecording : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TPadRecording ReadPadRecording(std::istream &In);
TPadRecording ReadPadRecordingFile(const std::string &FileName);

class TPadReplay : public IPadDevice {
public:
    // Say receives the line that reports the first difference.
    explicit TPadReplay(TPadRecording Recording, std::function<void(const std::string &)> Say);
    ~TPadReplay() override;
    TPadReplay(const TPadReplay &) = delete;
    TPadReplay &operator=(const TPadReplay &) = delete;

    TPadUsbIdentity Identity() const override;
    void SetFeature(int iface, std::span<const std::uint8_t> report) override;
    std::vector<std::uint8_t> GetFeature(int iface) override;
    bool Output(int iface, std::span<const std::uint8_t> report) override;
    // Input reports are not played back.
    std::optional<std::vector<std::uint8_t>> ReadInput(int iface) override;
    bool UsbTiming() const override { return false; }
    // After a difference every transfer fails (EPIPE), as on a stalled device.
    int ReportError(TPadTransfer kind, int iface, std::span<const std::uint8_t> report) const override;

    // When the host is done: a recorded report of the host that never came is a difference too.
    // True when the session matched the recording.
    bool Finish();
    bool Failed() const { return FFailed; }

private:
    // The recorded reports that the host sends or asks for, in order; outputs belong to the window
    // that ends with the next feature report the host sends.
    struct TExpected {
        const TRecordedReport *Report;
        std::size_t Window;
        bool Done = false;
    };

    bool OutputsPendingBefore(std::size_t Window, const TExpected *&First) const;
    std::size_t CurrentWindow() const;
    void Differs(const std::string &Expected, int Line, const std::string &Sent);
    // A pad that was told to reset leaves the bus and comes back, as the host expects of it.
    void Restart();

    const TPadRecording FRecording;
    const std::function<void(const std::string &)> FSay;
    std::mutex FMutex;
    std::vector<TExpected> FFeatures;
    std::vector<TExpected> FOutputs;
    std::size_t FNextFeature = 0;
    std::atomic<bool> FFailed{false};

    std::mutex FBusMutex;
    std::condition_variable FBusWake;
    bool FStopping = false;
    std::vector<std::thread> FRestarts;
};
