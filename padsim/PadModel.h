// The emulated Velisto pad: commands in feature reports with polled answers, the transfer RAM filled
// by output reports, the pad's file system, modes, version, brightness, reset, input reports, and
// switchable faults. It is an IPadDevice, so a hidraw test bed can present it to the HID stack.
#pragma once

#include "pad/HidGlobals.h"
#include "padsim/PadDevice.h"
#include "padsim/PadFileSystem.h"
#include "padsim/PadFrameLayout.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Command codes the pad understands (byte 1 of a command or output report).
enum TPadCommand : std::uint8_t {
    pcSetPadMode = 1,
    pcBlReset = 7,
    pcGetVersion = 17,
    pcReadTransferRam = 24,
    pcWriteTransferRam = 25,
    pcGetPadState = 39,
    pcUnlock = 40,
    pcFileOpen = 58,
    pcFileClose = 59,
    pcFileDelete = 60,
    pcFileWrite = 61,
    pcFileRead = 62,
    pcFileList = 63,
    pcBlGetVersion = 100,
    pcSetBrightness = 120,
    pcPersistBrightness = 122,
    pcGetMinBrightness = 123,
    pcReset = 252
};

// Status values the model answers with: the pad's result codes, and the boot loader's for commands
// it does not know.
enum TPadResult : std::uint8_t {
    prOk = 0,
    prReadOutsideRam = 2,
    prFlashFailure = 4,
    prInProgress = 7,
    prFileAlreadyOpen = 29,
    prFopenFailed = 30,
    prFileNotOpen = 31,
    prDeleteFailed = 33,
    prFileReadFailed = 34,
    prNoDirectoryEntry = 35,
    prOutOfMemory = 37,
    prNotInConfigurationMode = 39,
    prActionNotAllowed = 40,
    prInvalidValue = 41,
    prCommandNotImplemented = 42,
    prFuFlashUpdateNotAllowed = 5
};

// Faults the pad can be given, each an answer or a behaviour that the host must cope with. Counts
// are from 1 and 0 switches a fault off; statuses 0 switch off too.
// The counts at which a counted fault strikes, one for each time it is given (write-fail=5000 and
// write-fail=10000 are two faults). An int gives one count; 0 gives none.
struct TFaultCounts {
    std::vector<int> At;

    TFaultCounts() = default;
    TFaultCounts(int Count) {
        if (Count != 0)
            At.push_back(Count);
    }
    bool Has(int Count) const { return std::find(At.begin(), At.end(), Count) != At.end(); }
    bool AnyBelow(int Count) const {
        return std::any_of(At.begin(), At.end(), [Count](int at) { return at < Count; });
    }
    friend bool operator==(const TFaultCounts &, const TFaultCounts &) = default;
};

struct TPadFaults {
    int Busy = 0;                // every polled command answers "in progress" this many times first
    bool BadEcho = false;        // answers echo another command code
    TFaultCounts WriteFail;      // these output reports (counted from 1) are not taken
    int UnplugAfter = 0;         // the pad leaves the bus for good after this many output reports; 0: never
    bool NoReturn = false;       // the pad does not come back after a reset
    bool ModeStuck = false;      // the mode never changes
    TFaultCounts RamFail;        // these transfer-RAM answers (counted since the pad was made) fail once
    int RamFailFrom = 0;         // every transfer-RAM answer from this one on fails
    int ChunkLength = 0;         // a full 58-byte chunk carries this length field (59 to 65535) instead
    int ModeStatus = 0;          // the mode-change command answers this status (the mode still changes)
    int ListEmptyName = 0;       // every listing has an entry with an empty name at this position
    bool NoEndOfFile = false;    // at the end of a file the read command answers 0 with no data
    int BootLoaderStatus = 0;    // the boot loader answers this instead of 5 (all but its reset)
    bool NoStateAnswer = false;  // the pad-state command is never answered
    bool EndlessListing = false; // the listing never ends with 35
    TFaultCounts
        CorruptWrite; // the data of these output reports (counted from 1) is stored with one byte changed
    bool CorruptStore = false; // every file is stored with its first byte changed (a broken flash)
};

struct TPadOptions {
    TPadType Type = ptLirraPad;
    // USB ids; unset: the first product-table row of the type.
    std::optional<std::uint16_t> VendorId;
    std::optional<std::uint16_t> ProductId;
    std::string Serial = "VP0000001";
    std::array<std::uint32_t, 4> Firmware{5, 0, 0, 1500}; // major, minor, patch, revision
    int Endpoints = 2; // data interfaces; one more named "Interface 2" follows them
    int MinBrightness = 10;
    bool UsbTiming = false;
    // Take reports of any size and report id, and commands on any interface, into one command state.
    bool Lenient = false;
    int ResetDelayMs = 2000;
    // The bytes the pad's files may take together; a write past it is refused with 37. 0: no limit.
    std::uint64_t Capacity = 0;
    TPadFaults Faults;
    std::string TraceFile; // empty: no trace
    std::string Directory; // empty: the pad's files live in memory
};

// The status of a transfer-RAM answer that fails (ram-fail faults).
constexpr std::uint8_t PadRamFailStatus = 4;

class TPadTrace;

class TPadModel : public IPadDevice {
public:
    // Throws std::runtime_error when the directory or the trace file cannot be used, or an option is
    // out of range.
    explicit TPadModel(TPadOptions Options);
    ~TPadModel() override;
    TPadModel(const TPadModel &) = delete;
    TPadModel &operator=(const TPadModel &) = delete;

    TPadUsbIdentity Identity() const override;
    void SetFeature(int iface, std::span<const std::uint8_t> report) override;
    std::vector<std::uint8_t> GetFeature(int iface) override;
    bool Output(int iface, std::span<const std::uint8_t> report) override;
    std::optional<std::vector<std::uint8_t>> ReadInput(int iface) override;
    bool UsbTiming() const override;
    int ReportError(TPadTransfer kind, int iface, std::span<const std::uint8_t> report) const override;

    const TPadOptions &Options() const { return FOptions; }

    // Queues an input report (64 bytes; shorter ones are padded with 0) on an interface.
    void QueueInput(int iface, std::span<const std::uint8_t> report);
    // The cable is pulled / plugged back: the pad leaves the bus, or comes back freshly started.
    void Unplug();
    void Plug();

    bool OnBus() const;
    std::uint8_t Mode() const;
    std::uint8_t Brightness() const;
    std::uint8_t PersistentBrightness() const;
    // The pad's files. Tests use it to prepare and inspect them; hold no reference across reports.
    IPadFileSystem &Files();

private:
    enum class TAnswerKind { akFixed, akTransferRam, akListing };
    struct TBusEvent {
        std::chrono::steady_clock::time_point Due;
        bool Return;
        unsigned Generation;
    };

    void Execute(std::span<const std::uint8_t> report);
    void ExecuteBootLoader(std::uint8_t code);
    void ExecuteFileCommand(std::uint8_t code, std::span<const std::uint8_t> report);
    void Answer(std::uint8_t status);
    void TransferRamAnswer(std::span<std::uint8_t> r);
    void ListingAnswer(std::span<std::uint8_t> r);
    std::uint32_t IdentOf(const std::string &name);
    void WriteVersion();
    void ScheduleBusCycle(bool comeBack, std::chrono::milliseconds leaveAfter);
    void StartFresh();
    void BusWorker();
    void RunBusEvent(const TBusEvent &event);
    bool IsPolled(std::uint8_t code) const;
    bool NeedsConfigurationMode() const;
    // Whether Count more bytes keep the pad's files within the capacity.
    bool RoomFor(std::uint32_t Count) const;

    const TPadOptions FOptions;
    const TPadUsbIdentity FIdentity;
    std::unique_ptr<TPadTrace> FTrace;

    mutable std::mutex FMutex;
    std::unique_ptr<IPadFileSystem> FFiles;
    bool FOnBus = true;
    std::uint8_t FMode = 1;
    std::uint8_t FBrightness = 100;
    std::uint8_t FPersistentBrightness = 100;

    // The latest command and what a feature-report read answers to it.
    std::uint8_t FCommand = 0;
    int FBusyLeft = 0;
    TAnswerKind FAnswerKind = TAnswerKind::akFixed;
    std::array<std::uint8_t, PadReportSize> FAnswer{};
    std::size_t FReadPos = 0;
    struct TListingEntry {
        std::string Name;
        std::uint32_t Size;
        std::uint32_t Ident;
    };
    std::vector<TListingEntry> FListing;
    long FRamAnswers = 0;
    long FEndlessEntries = 0;
    // Each file's identifier, given when the pad first sees the file and kept while it exists.
    std::map<std::string, std::uint32_t> FIdents;
    std::uint32_t FNextIdent = 1;

    std::array<std::uint8_t, PadTransferRamSize> FTransferRam{};
    std::size_t FTransferLength = 0; // bytes of the transfer RAM that hold data

    std::optional<std::string> FOpenFile;
    bool FOpenForWrite = false;
    // No block of the file opened for writing is stored yet (the corrupt-store fault changes the first).
    bool FNothingStored = false;
    std::uint64_t FFilePos = 0;

    long FOutputCount = 0;
    std::vector<std::deque<std::vector<std::uint8_t>>> FInput;

    // Leaving and returning to the bus run on FBusThread; the callbacks never run under FMutex, and
    // FCallbackMutex keeps them in order.
    std::mutex FCallbackMutex;
    std::condition_variable FBusWake;
    std::vector<TBusEvent> FBusEvents;
    unsigned FBusGeneration = 0;
    bool FStopping = false;
    std::thread FBusThread;
};

// An input report carrying run-length-coded signature bitmap bytes from AddrOfBitmap on (at most 43).
std::vector<std::uint8_t> PadSignatureReport(std::uint16_t AddrOfBitmap, std::span<const std::uint8_t> Bitmap,
                                             std::uint8_t PacketCounter = 0);
// The pad type of the first product-table row that holds the ids, or nothing.
std::optional<TPadType> PadTypeOfIds(std::uint16_t VendorId, std::uint16_t ProductId);
// The pad type of a --type word ("lirra", "bootloader", ...), or nothing.
std::optional<TPadType> PadTypeFromWord(const std::string &Word);
