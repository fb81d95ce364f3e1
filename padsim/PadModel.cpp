/*
 * Emulates a pad behind IPadDevice. A feature report carries a command that is executed under
 * FMutex; the answer is prepared in FAnswer, or produced piece by piece from the transfer RAM or
 * the file listing when GetFeature asks for it. Output reports fill the transfer RAM, which
 * file-write commands commit to an IPadFileSystem and file-read commands refill; per-interface
 * queues hold input reports. Faults from TPadOptions change answers at counted points. A bus
 * thread runs scheduled leave and return events; every bus change resets volatile state through
 * StartFresh and calls the test bed's callbacks outside FMutex but under FCallbackMutex, and a
 * generation counter discards events scheduled before a manual Plug or Unplug.
 */
#include "padsim/PadModel.h"

#include "discovery/HidPadExtender.h"
#include "padsim/PadTrace.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

struct TTypeWord {
    const char *Word;
    TPadType Type;
    const char *Product; // the USB product string
};

// Links command-line words to pad types and USB product strings; MakeIdentity and PadTypeFromWord
// search it in order.
constexpr TTypeWord TypeWords[] = {
    {"lirra", ptLirraPad, "Velisto Pad Lirra"},
    {"wenna", ptWennaPad, "Velisto Pad Wenna"},
    {"zelto", ptZeltoPad, "Velisto Pad Zelto"},
    {"dovan", ptDovanPad, "Velisto Pad Dovan"},
    {"tamber1", ptTamber1x, "Velisto Pad Tamber 1"},
    {"tamber3", ptTamber3x, "Velisto Pad Tamber 2"},
    {"orbi", ptOrbiPad, "Velisto Pad Orbi"},
    {"hesk", ptHeskPad, "Velisto Pad Hesk"},
    {"bootloader", ptBootLoader, "Velisto Pad BootLoader"},
};

constexpr const char *Manufacturer = "Velisto";
constexpr const char *ExtraInterfaceName = "Interface 2";
// The pad answers a reset command before it drops off the bus.
constexpr std::chrono::milliseconds ResetLeaveDelay{20};

// Fields are little-endian: Put16 of 0x1234 at 5 writes 0x34 at byte 5 and 0x12 at byte 6; Put32
// writes the low half first.
void Put16(std::span<std::uint8_t> r, std::size_t at, std::uint32_t v) {
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::span<std::uint8_t> r, std::size_t at, std::uint32_t v) {
    Put16(r, at, v & 0xFFFF);
    Put16(r, at + 2, v >> 16);
}

unsigned Get16(std::span<const std::uint8_t> r, std::size_t at) {
    // The bytes are promoted to int before the shift, so the high byte is not lost.
    return r[at] | r[at + 1] << 8;
}

std::uint32_t Get32(std::span<const std::uint8_t> r, std::size_t at) {
    return Get16(r, at) | static_cast<std::uint32_t>(Get16(r, at + 2)) << 16;
}

// The zero-ended file name of a command's name field.
std::string FrameName(std::span<const std::uint8_t> r) {
    std::string name;
    // The name ends at the first zero byte or after 20 bytes, so a name that fills the field needs
    // no terminator.
    for (std::size_t i = PadAtArgument; i < PadAtArgument + PadFileNameMax && r[i] != 0; ++i)
        name += static_cast<char>(r[i]);
    return name;
}

TPadUsbIdentity MakeIdentity(const TPadOptions &o) {
    TPadUsbIdentity id;
    // Every type needs a row in the product table or construction throws; the vendor and product
    // ids default to that row, with the product id at PMIN, the start of the range PadTypeOfIds
    // accepts.
    const auto row = std::find_if(ProductInfoList.begin(), ProductInfoList.end(),
                                  [&](const TRProductInfoList &r) { return r.PType == o.Type; });
    if (row == ProductInfoList.end())
        throw std::runtime_error("no product table row for the pad type");
    id.VendorId = o.VendorId.value_or(static_cast<std::uint16_t>(row->VID));
    id.ProductId = o.ProductId.value_or(static_cast<std::uint16_t>(row->PMIN));
    id.Manufacturer = Manufacturer;
    // The loop does not stop at a match, so a type without a word row leaves Product empty.
    for (const auto &w : TypeWords)
        if (w.Type == o.Type)
            id.Product = w.Product;
    id.Serial = o.Serial;
    // The pad has Endpoints unnamed interfaces plus one named extra one: Endpoints 2 gives
    // interfaces 0 to 2, and FInput gets one queue for each.
    id.InterfaceNames.assign(static_cast<std::size_t>(o.Endpoints), std::string{});
    id.InterfaceNames.push_back(ExtraInterfaceName);
    return id;
}

// This runs in the member initializer list, so bad options throw before the identity, the trace,
// the files or the bus thread exist.
const TPadOptions &Checked(const TPadOptions &o) {
    if (o.Endpoints < 1 || o.Endpoints > 15)
        throw std::runtime_error("the endpoint count must be 1 to 15");
    if (o.MinBrightness < 0 || o.MinBrightness > 100)
        throw std::runtime_error("the minimum brightness must be 0 to 100");
    if (o.ResetDelayMs < 0)
        throw std::runtime_error("the reset delay must not be negative");
    const auto &f = o.Faults;
    if (f.Busy < 0 || f.WriteFail.AnyBelow(0) || f.UnplugAfter < 0 || f.RamFail.AnyBelow(0) ||
        f.RamFailFrom < 0 || f.ListEmptyName < 0 || f.CorruptWrite.AnyBelow(0))
        throw std::runtime_error("fault counts must not be negative");
    // 0 leaves the fault off; otherwise the announced length must exceed PadChunkMax (58) and
    // still fit the 16-bit length field.
    if (f.ChunkLength != 0 && (f.ChunkLength <= static_cast<int>(PadChunkMax) || f.ChunkLength > 0xFFFF))
        throw std::runtime_error("the chunk length fault must be 59 to 65535");
    if (f.ModeStatus < 0 || f.ModeStatus > 255 || f.BootLoaderStatus < 0 || f.BootLoaderStatus > 255)
        throw std::runtime_error("fault statuses must be 1 to 255");
    // Whether char is signed or not, bytes at or above 0x80 fail one of the two comparisons and
    // are refused.
    if (o.Serial.empty() || o.Serial.size() > 64 ||
        std::any_of(o.Serial.begin(), o.Serial.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
        throw std::runtime_error("the serial number must be 1 to 64 printable ASCII characters");
    return o;
}

} // namespace

std::optional<TPadType> PadTypeOfIds(std::uint16_t VendorId, std::uint16_t ProductId) {
    // The first row whose vendor id matches and whose PMIN to PMAX range holds the product id
    // wins.
    for (const auto &row : ProductInfoList)
        if (row.VID == VendorId && row.PMIN <= ProductId && ProductId <= row.PMAX)
            return row.PType;
    return std::nullopt;
}

std::optional<TPadType> PadTypeFromWord(const std::string &Word) {
    for (const auto &w : TypeWords)
        if (Word == w.Word)
            return w.Type;
    return std::nullopt;
}

std::vector<std::uint8_t> PadSignatureReport(std::uint16_t AddrOfBitmap, std::span<const std::uint8_t> Bitmap,
                                             std::uint8_t PacketCounter) {
    // Layout: byte 0 is report id 3, byte 1 the counter, bytes 18 and 19 the address, byte 20 the
    // length, and the bitmap starts at byte 21; at most 64 - 21 = 43 bytes fit, so a 50-byte
    // bitmap is cut to 43.
    std::vector<std::uint8_t> r(PadInputReportSize, 0);
    r[0] = 3;
    r[1] = PacketCounter;
    Put16(r, 18, AddrOfBitmap);
    const auto n = std::min<std::size_t>(Bitmap.size(), PadInputReportSize - 21);
    r[20] = static_cast<std::uint8_t>(n);
    std::copy_n(Bitmap.begin(), n, r.begin() + 21);
    return r;
}

TPadModel::TPadModel(TPadOptions Options)
    : FOptions(Checked(Options)), FIdentity(MakeIdentity(FOptions)), FInput(FIdentity.InterfaceNames.size()) {
    if (!FOptions.TraceFile.empty()) {
        FTrace = std::make_unique<TPadTrace>(FOptions.TraceFile);
        FTrace->Pad(FIdentity, FOptions.Firmware);
    }
    FFiles = FOptions.Directory.empty() ? MakeMemoryPadFileSystem()
                                        : MakeDirectoryPadFileSystem(FOptions.Directory);
    // The thread starts last, after everything BusWorker touches exists.
    FBusThread = std::thread([this] { BusWorker(); });
}

TPadModel::~TPadModel() {
    {
        // FStopping is set under the mutex before the notify, so the worker sees it in either of
        // its waits; the join must finish before the members it uses are destroyed.
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FBusWake.notify_all();
    FBusThread.join();
}

TPadUsbIdentity TPadModel::Identity() const {
    return FIdentity;
}

bool TPadModel::UsbTiming() const {
    return FOptions.UsbTiming;
}

// A real pad has no report ids, takes commands only on its first interface and data only on its
// data interfaces, and its reports have one size: anything else stalls.
int TPadModel::ReportError(TPadTransfer kind, int iface, std::span<const std::uint8_t> report) const {
    // Lenient accepts every transfer.
    if (FOptions.Lenient)
        return 0;
    // Outputs are accepted on interfaces 0 to Endpoints - 1, which excludes the extra interface;
    // feature reports only on interface 0. EPIPE is what the host sees for a stalled transfer.
    const bool onItsInterface =
        kind == TPadTransfer::trOutput ? iface >= 0 && iface < FOptions.Endpoints : iface == 0;
    if (!onItsInterface || report.size() != PadReportSize || report[0] != 0)
        return EPIPE;
    return 0;
}

bool TPadModel::IsPolled(std::uint8_t code) const {
    // The busy fault applies only to commands that return one fixed answer; reset, boot-loader
    // reset, transfer-RAM reads and the file list are exempt.
    return code != pcBlReset && code != pcReadTransferRam && code != pcFileList && code != pcReset;
}

// The types whose file access needs mode 7 are the ones the product switches into that mode.
bool TPadModel::RoomFor(std::uint32_t Count) const {
    // Capacity 0 means no limit; otherwise usage is summed afresh from the listing. With capacity
    // 10000 and files of 6000 and 3000 bytes, a Count of 1000 is allowed and 1001 is refused.
    if (FOptions.Capacity == 0)
        return true;
    std::uint64_t used = 0;
    for (const TPadFileInfo &file : FFiles->List())
        used += file.Size;
    return used + Count <= FOptions.Capacity;
}

bool TPadModel::NeedsConfigurationMode() const {
    // Only these types answer file commands in mode 7 alone; the others take them in any mode.
    return FOptions.Type == ptLirraPad || FOptions.Type == ptWennaPad || FOptions.Type == ptZeltoPad;
}

void TPadModel::SetFeature(int iface, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(FMutex);
    // Refusal is decided before tracing, so the trace records why a report was dropped.
    const bool refused = ReportError(TPadTransfer::trSetFeature, iface, report) != 0;
    if (FTrace)
        FTrace->Report(TTraceKind::tkFeatureIn, iface, report,
                       !FOnBus   ? "off the bus, ignored"
                       : refused ? "refused"
                                 : "");
    // At least two bytes are needed to hold the command code.
    if (!FOnBus || refused || report.size() < 2)
        return;
    std::array<std::uint8_t, PadReportSize> frame{};
    // The report is copied into a zeroed 65-byte frame, so fields past the end of a shorter report
    // (possible only when Lenient) read as zeros, and a longer one is cut.
    std::copy_n(report.begin(), std::min(report.size(), frame.size()), frame.begin());
    FCommand = frame[PadAtCode];
    // Each new command rearms the busy counter and discards the previous answer, including an
    // unfinished listing or RAM read.
    FBusyLeft = IsPolled(FCommand) ? FOptions.Faults.Busy : 0;
    FAnswerKind = TAnswerKind::akFixed;
    FAnswer.fill(0);
    if (FOptions.Type == ptBootLoader)
        ExecuteBootLoader(FCommand);
    else
        Execute(frame);
}

std::vector<std::uint8_t> TPadModel::GetFeature(int iface) {
    const std::lock_guard lock(FMutex);
    std::vector<std::uint8_t> r(PadReportSize, 0);
    std::string note;
    if (!FOnBus) {
        note = "off the bus";
    } else if (!FOptions.Lenient && iface != 0) {
        note = "not the command interface";
    } else if (FOptions.Faults.NoStateAnswer && FCommand == pcGetPadState) {
        note = "no-state-answer fault";
    } else {
        // Busy answers use up the counter before the real answer: with Busy 2, two in-progress
        // answers come first, then the real one.
        if (FBusyLeft > 0) {
            --FBusyLeft;
            r[PadAtEcho] = FCommand;
            r[PadAtStatus] = prInProgress;
        } else if (FAnswerKind == TAnswerKind::akTransferRam) {
            TransferRamAnswer(r);
        } else if (FAnswerKind == TAnswerKind::akListing) {
            ListingAnswer(r);
        } else {
            std::copy(FAnswer.begin(), FAnswer.end(), r.begin());
        }
        // The echo is altered on every answer, busy ones included.
        if (FOptions.Faults.BadEcho)
            r[PadAtEcho] = static_cast<std::uint8_t>(r[PadAtEcho] + 1);
    }
    if (FTrace)
        FTrace->Report(TTraceKind::tkFeatureOut, iface, r, note);
    return r;
}

// The next chunk of the transfer RAM, or the failure a ram-fail fault asks for; a failed answer
// leaves the read position where it was.
void TPadModel::TransferRamAnswer(std::span<std::uint8_t> r) {
    const auto &faults = FOptions.Faults;
    r[PadAtEcho] = FCommand;
    // FRamAnswers counts every transfer-RAM answer since construction; StartFresh does not reset
    // it. With RamFailFrom 3, answers 1 and 2 deliver data and every later one fails.
    ++FRamAnswers;
    if (faults.RamFail.Has(FRamAnswers) || (faults.RamFailFrom > 0 && FRamAnswers >= faults.RamFailFrom)) {
        r[PadAtStatus] = PadRamFailStatus;
        return;
    }
    // The chunk is at most 58 bytes and 0 once past FTransferLength: 130 bytes read from offset 0
    // give 58, 58, 14, then 0, which marks the end.
    const auto n = FReadPos < FTransferLength ? std::min(PadChunkMax, FTransferLength - FReadPos) : 0;
    // The overlong fault applies only to full chunks; it announces ChunkLength but still copies
    // and advances by n.
    const bool overlong = n == PadChunkMax && faults.ChunkLength > 0;
    Put16(r, PadAtLength, static_cast<std::uint32_t>(overlong ? faults.ChunkLength : n));
    std::copy_n(FTransferRam.begin() + static_cast<std::ptrdiff_t>(FReadPos), n, r.begin() + PadAtData);
    FReadPos += n;
}

void TPadModel::ListingAnswer(std::span<std::uint8_t> r) {
    r[PadAtEcho] = FCommand;
    if (FReadPos < FListing.size()) {
        // Each GetFeature delivers one entry and advances FReadPos; after the last entry the
        // status is prNoDirectoryEntry unless EndlessListing is set.
        const auto &entry = FListing[FReadPos++];
        Put32(r, PadAtEntrySize, entry.Size);
        Put32(r, PadAtEntryIdent, entry.Ident);
        // The name has no terminator; r is zeroed, and names are at most 20 bytes, ending at byte
        // 31 of 65.
        std::copy(entry.Name.begin(), entry.Name.end(), r.begin() + PadAtEntryName);
    } else if (FOptions.Faults.EndlessListing) {
        // Names no file has (no pad file is listed with more than 20 characters), each one new.
        const std::string name = "endless" + std::to_string(++FEndlessEntries) + ".img";
        Put32(r, PadAtEntrySize, 1000);
        Put32(r, PadAtEntryIdent, 0x80000000u + static_cast<std::uint32_t>(FEndlessEntries));
        std::copy(name.begin(), name.end(), r.begin() + PadAtEntryName);
    } else {
        r[PadAtStatus] = prNoDirectoryEntry;
    }
}

std::uint32_t TPadModel::IdentOf(const std::string &name) {
    // A name seen for the first time takes FNextIdent; later calls return the same identifier for
    // as long as the name stays in FIdents.
    const auto [it, added] = FIdents.try_emplace(name, FNextIdent);
    if (added)
        ++FNextIdent;
    return it->second;
}

void TPadModel::Answer(std::uint8_t status) {
    // Only the header bytes are written; FAnswer was zeroed in SetFeature, and callers add data
    // bytes after this call.
    FAnswer[0] = 0;
    FAnswer[PadAtEcho] = FCommand;
    FAnswer[PadAtStatus] = status;
}

void TPadModel::WriteVersion() {
    // Four 32-bit version fields, then the manufacturer string from byte 21 without a terminator.
    Answer(prOk);
    Put32(FAnswer, PadAtVersionMajor, FOptions.Firmware[0]);
    Put32(FAnswer, PadAtVersionMinor, FOptions.Firmware[1]);
    Put32(FAnswer, PadAtVersionPatch, FOptions.Firmware[2]);
    Put32(FAnswer, PadAtVersionRevision, FOptions.Firmware[3]);
    const std::string manufacture = Manufacturer;
    std::copy(manufacture.begin(), manufacture.end(), FAnswer.begin() + PadAtVersionMaker);
}

void TPadModel::ExecuteBootLoader(std::uint8_t code) {
    // The boot-loader status fault overrides every command except reset, so a faulted boot loader
    // can still be reset.
    if (FOptions.Faults.BootLoaderStatus > 0 && code != pcBlReset) {
        Answer(static_cast<std::uint8_t>(FOptions.Faults.BootLoaderStatus));
    } else if (code == pcBlGetVersion) {
        WriteVersion();
    } else if (code == pcBlReset) {
        Answer(prOk);
        // The pad leaves 20 ms later so the host can read this answer first, and returns
        // ResetDelayMs after that unless NoReturn is set.
        ScheduleBusCycle(!FOptions.Faults.NoReturn, ResetLeaveDelay);
    } else {
        Answer(prFuFlashUpdateNotAllowed);
    }
}

void TPadModel::Execute(std::span<const std::uint8_t> r) {
    const std::uint8_t code = r[PadAtCode];
    switch (code) {
    case pcSetPadMode:
        // With ModeStuck the command is answered but the mode stays.
        if (!FOptions.Faults.ModeStuck)
            FMode = r[PadAtArgument];
        Answer(static_cast<std::uint8_t>(FOptions.Faults.ModeStatus));
        break;
    case pcGetVersion:
        WriteVersion();
        break;
    case pcReadTransferRam: {
        const auto offset = Get16(r, PadAtOffset);
        // Offsets up to and including 4096 are accepted; at 4096 the first chunk is already empty.
        if (offset > PadTransferRamSize) {
            Answer(prReadOutsideRam);
        } else {
            // No Answer call here: GetFeature builds each answer through TransferRamAnswer instead
            // of FAnswer.
            FAnswerKind = TAnswerKind::akTransferRam;
            FReadPos = offset;
        }
        break;
    }
    case pcGetPadState:
        Answer(prOk);
        FAnswer[PadAtMode] = FMode;
        break;
    case pcUnlock:
        // Only the length field is checked; more than 32 is refused.
        Answer(Get16(r, PadAtLength) > 32 ? prInvalidValue : prOk);
        break;
    case pcFileOpen:
    case pcFileClose:
    case pcFileDelete:
    case pcFileWrite:
    case pcFileRead:
    case pcFileList:
        // File commands are refused outside mode 7 for the types that need it.
        if (NeedsConfigurationMode() && FMode != 7)
            Answer(prNotInConfigurationMode);
        else
            ExecuteFileCommand(code, r);
        break;
    case pcSetBrightness:
        // The display never goes below the minimum; the host checks it only before persisting.
        if (r[PadAtArgument] > 100) {
            Answer(prInvalidValue);
        } else {
            // The value is raised to the minimum: with a minimum of 20, setting 10 stores 20;
            // above 100 is refused.
            FBrightness =
                std::max<std::uint8_t>(r[PadAtArgument], static_cast<std::uint8_t>(FOptions.MinBrightness));
            Answer(prOk);
        }
        break;
    case pcPersistBrightness:
        if (r[PadAtArgument] > 1) {
            Answer(prInvalidValue);
        } else {
            // 1 copies the current, already raised brightness, which StartFresh restores after a
            // bus change; 0 is acknowledged and changes nothing.
            if (r[PadAtArgument] == 1)
                FPersistentBrightness = FBrightness;
            Answer(prOk);
        }
        break;
    case pcGetMinBrightness:
        Answer(prOk);
        FAnswer[PadAtMinBrightness] = static_cast<std::uint8_t>(FOptions.MinBrightness);
        break;
    case pcReset:
        Answer(prOk);
        ScheduleBusCycle(!FOptions.Faults.NoReturn, ResetLeaveDelay);
        break;
    default:
        Answer(prCommandNotImplemented);
        break;
    }
}

void TPadModel::ExecuteFileCommand(std::uint8_t code, std::span<const std::uint8_t> r) {
    switch (code) {
    case pcFileOpen: {
        const std::string name = FrameName(r);
        const std::uint8_t mode = r[PadAtOpenMode];
        // Only one file can be open at a time.
        if (FOpenFile) {
            Answer(prFileAlreadyOpen);
        } else if (!IsSafePadFileName(name) || (mode != 'r' && mode != 'w')) {
            Answer(prFopenFailed);
        } else if (mode == 'r' ? !FFiles->SizeOf(name) : !FFiles->Create(name)) {
            Answer(prFopenFailed);
        } else {
            FOpenFile = name;
            FOpenForWrite = mode == 'w';
            // FNothingStored marks that no block has been committed yet, so the corrupt-store
            // fault flips only the first byte of the first block.
            FNothingStored = true;
            // The identifier is assigned at open, so a later listing shows the same one.
            IdentOf(name);
            FFilePos = 0;
            Answer(prOk);
        }
        break;
    }
    case pcFileClose:
        // With no file open, the answer is file-not-open and the reset changes nothing.
        Answer(FOpenFile ? prOk : prFileNotOpen);
        FOpenFile.reset();
        break;
    case pcFileDelete: {
        const std::string name = FrameName(r);
        // The open file cannot be deleted; with no file open the comparison with the empty
        // optional is true. A deleted name loses its identifier, so a new file of that name gets a
        // new one.
        const bool ok = IsSafePadFileName(name) && name != FOpenFile && FFiles->Remove(name);
        if (ok)
            FIdents.erase(name);
        Answer(ok ? prOk : prDeleteFailed);
        break;
    }
    case pcFileWrite: {
        // count is how many transfer-RAM bytes, from offset 0, are committed to the file.
        const std::uint32_t count = Get32(r, PadAtArgument);
        if (!FOpenFile) {
            Answer(prFileNotOpen);
        } else if (!FOpenForWrite) {
            Answer(prActionNotAllowed);
        } else if (count > PadTransferRamSize) {
            Answer(prInvalidValue);
        } else if (!RoomFor(count)) {
            // The block is not taken; what the file holds so far stays.
            FTransferRam.fill(0);
            FTransferLength = 0;
            Answer(prOutOfMemory);
        } else {
            if (FOptions.Faults.CorruptStore && FNothingStored && count > 0)
                FTransferRam[0] ^= 0xFF;
            FNothingStored = false;
            // Bytes never written by outputs are zeros from the last clearing of the RAM.
            const bool ok = FFiles->Append(*FOpenFile, std::span(FTransferRam).first(count));
            // A committed block leaves the RAM clean, so that a chunk lost on the way shows as zeros.
            FTransferRam.fill(0);
            FTransferLength = 0;
            Answer(ok ? prOk : prFlashFailure);
        }
        break;
    }
    case pcFileRead: {
        const std::uint32_t count = Get32(r, PadAtArgument);
        if (!FOpenFile) {
            Answer(prFileNotOpen);
        } else if (FOpenForWrite) {
            Answer(prActionNotAllowed);
        } else if (count == 0) {
            Answer(prInvalidValue);
        } else {
            const auto block =
                FFiles->Read(*FOpenFile, FFilePos, std::min<std::size_t>(count, PadTransferRamSize));
            if (!block) {
                // The file went away or cannot be read: that is no end of file, which the host
                // would take as a complete download.
                Answer(prFlashFailure);
            } else if (block->empty() && FOptions.Faults.NoEndOfFile) {
                FTransferRam.fill(0);
                FTransferLength = 0;
                Answer(prOk);
            } else if (block->empty()) {
                // Count 0 was refused above, so an empty block here means the end of the file,
                // answered as prFileReadFailed.
                Answer(prFileReadFailed);
            } else {
                FTransferRam.fill(0);
                std::copy(block->begin(), block->end(), FTransferRam.begin());
                FTransferLength = block->size();
                // The position advances by the bytes actually read: a 5000-byte file gives 4096,
                // then 904, then the end.
                FFilePos += block->size();
                Answer(prOk);
            }
        }
        break;
    }
    case pcFileList: {
        FListing.clear();
        std::map<std::string, std::uint32_t> present;
        for (const auto &file : FFiles->List()) {
            // Longer names cannot fit the 20-byte entry field; they are left out and get no
            // identifier.
            if (file.Name.size() > PadFileNameMax)
                continue;
            const auto ident = IdentOf(file.Name);
            present.emplace(file.Name, ident);
            FListing.push_back({file.Name, static_cast<std::uint32_t>(file.Size), ident});
        }
        // Files that went away keep no identifier.
        FIdents = std::move(present);
        if (FOptions.Faults.ListEmptyName > 0) {
            // ListEmptyName N inserts the nameless entry at index N - 1, or at the end when there
            // are fewer entries: N 10 with three files puts it at index 3.
            const auto at = std::min<std::size_t>(static_cast<std::size_t>(FOptions.Faults.ListEmptyName) - 1,
                                                  FListing.size());
            FListing.insert(FListing.begin() + static_cast<std::ptrdiff_t>(at), {"", 1000, 0x7FFFFFFF});
        }
        // No Answer call: every entry comes from ListingAnswer, starting at the first.
        FAnswerKind = TAnswerKind::akListing;
        FReadPos = 0;
        break;
    }
    default:
        break;
    }
}

bool TPadModel::Output(int iface, std::span<const std::uint8_t> report) {
    bool leave = false;
    bool taken = false;
    std::string note;
    {
        const std::lock_guard lock(FMutex);
        if (!FOnBus) {
            note = "off the bus, not taken";
        } else if (ReportError(TPadTransfer::trOutput, iface, report) != 0) {
            note = "refused";
        } else {
            // FOutputCount counts, from 1, every output that reaches here, including ones not
            // taken; the fault numbers refer to this count.
            ++FOutputCount;
            // Code, offset and length need the first 7 bytes; a shorter report is counted but not
            // taken.
            const bool header = report.size() >= PadAtData;
            const unsigned offset = header ? Get16(report, PadAtOffset) : 0;
            const unsigned n = header ? Get16(report, PadAtLength) : 0;
            if (FOptions.Faults.WriteFail.Has(FOutputCount)) {
                note = "write-fail fault, not taken";
            } else if (!header || report[PadAtCode] != pcWriteTransferRam || n > PadChunkMax ||
                       PadAtData + n > report.size() || offset + n > PadTransferRamSize) {
                note = "not taken";
            } else {
                std::copy_n(report.begin() + PadAtData, n, FTransferRam.begin() + offset);
                // Said nothing about: the pad answers as if the data were right.
                if (FOptions.Faults.CorruptWrite.Has(FOutputCount) && n > 0)
                    FTransferRam[offset] ^= 0xFF;
                // FTransferLength is the highest byte written so far, the end that
                // TransferRamAnswer reads up to.
                FTransferLength = std::max<std::size_t>(FTransferLength, offset + n);
                taken = true;
            }
            // UnplugAfter N makes the pad leave for good right after the Nth output; 0 never
            // matches, since the count starts at 1.
            leave = FOptions.Faults.UnplugAfter == FOutputCount;
        }
        if (FTrace)
            FTrace->Report(TTraceKind::tkOutput, iface, report, note);
        if (leave)
            ScheduleBusCycle(false, std::chrono::milliseconds(0));
    }
    return taken;
}

std::optional<std::vector<std::uint8_t>> TPadModel::ReadInput(int iface) {
    const std::lock_guard lock(FMutex);
    // Off the bus nothing is delivered; the queues were already cleared by StartFresh when the pad
    // left.
    if (!FOnBus || iface < 0 || static_cast<std::size_t>(iface) >= FInput.size() || FInput[iface].empty())
        return std::nullopt;
    auto report = std::move(FInput[iface].front());
    FInput[iface].pop_front();
    if (FTrace)
        FTrace->Report(TTraceKind::tkInput, iface, report);
    return report;
}

void TPadModel::QueueInput(int iface, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(FMutex);
    // Reports can be queued while the pad is off the bus; they are cut or zero-padded to 64 bytes.
    if (iface < 0 || static_cast<std::size_t>(iface) >= FInput.size())
        throw std::out_of_range("no such interface");
    std::vector<std::uint8_t> r(PadInputReportSize, 0);
    std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
    FInput[iface].push_back(std::move(r));
}

// Called with FMutex held.
void TPadModel::ScheduleBusCycle(bool comeBack, std::chrono::milliseconds leaveAfter) {
    // The steady clock keeps changes to the wall clock from moving the events.
    const auto leave = std::chrono::steady_clock::now() + leaveAfter;
    // Each event carries the current generation; Plug and Unplug raise it, so RunBusEvent drops
    // events scheduled before them.
    FBusEvents.push_back({leave, false, FBusGeneration});
    if (comeBack)
        FBusEvents.push_back(
            {leave + std::chrono::milliseconds(FOptions.ResetDelayMs), true, FBusGeneration});
    FBusWake.notify_all();
}

// Called with FMutex held: the state of a pad that has just been switched on.
void TPadModel::StartFresh() {
    // Files, identifiers and the persisted brightness survive; the mode returns to 1 and any open
    // file is forgotten.
    FMode = 1;
    FBrightness = FPersistentBrightness;
    FCommand = 0;
    FBusyLeft = 0;
    FAnswerKind = TAnswerKind::akFixed;
    FAnswer.fill(0);
    FTransferRam.fill(0);
    FTransferLength = 0;
    FOpenFile.reset();
    for (auto &queue : FInput)
        queue.clear();
}

void TPadModel::BusWorker() {
    std::unique_lock lock(FMutex);
    while (!FStopping) {
        if (FBusEvents.empty()) {
            FBusWake.wait(lock);
            continue;
        }
        // The earliest due event is chosen, whatever order the events were added in.
        const auto next =
            std::min_element(FBusEvents.begin(), FBusEvents.end(),
                             [](const TBusEvent &a, const TBusEvent &b) { return a.Due < b.Due; });
        if (std::chrono::steady_clock::now() < next->Due) {
            // The wait ends early on a new event or on stop, and the loop then chooses again.
            FBusWake.wait_until(lock, next->Due);
            continue;
        }
        const TBusEvent event = *next;
        FBusEvents.erase(next);
        // FMutex is released because RunBusEvent takes FCallbackMutex before FMutex, and its
        // callback may call back into the model.
        lock.unlock();
        RunBusEvent(event);
        lock.lock();
    }
}

void TPadModel::RunBusEvent(const TBusEvent &event) {
    // FCallbackMutex is held across both the state change and the callback, so bus-thread events
    // and Plug or Unplug deliver their callbacks in the order the state changed.
    const std::lock_guard callbacks(FCallbackMutex);
    {
        const std::lock_guard lock(FMutex);
        // Events are dropped when stopping, when stale, or when they change nothing, such as a
        // return while already on the bus.
        if (FStopping || event.Generation != FBusGeneration || event.Return == FOnBus)
            return;
        FOnBus = event.Return;
        StartFresh();
        if (FTrace)
            FTrace->Event(event.Return ? "returns to the bus" : "leaves the bus");
    }
    const auto &callback = event.Return ? OnReturnToBus : OnLeaveBus;
    if (callback)
        callback();
}

void TPadModel::Unplug() {
    const std::lock_guard callbacks(FCallbackMutex);
    {
        const std::lock_guard lock(FMutex);
        // The generation rises even when the pad is already off, which cancels a return still
        // pending from a reset.
        ++FBusGeneration;
        if (!FOnBus)
            return;
        FOnBus = false;
        StartFresh();
        if (FTrace)
            FTrace->Event("unplugged");
    }
    if (OnLeaveBus)
        OnLeaveBus();
}

void TPadModel::Plug() {
    const std::lock_guard callbacks(FCallbackMutex);
    {
        const std::lock_guard lock(FMutex);
        // Plugging a pad that is already on the bus changes nothing, and pending events stay
        // valid.
        if (FOnBus)
            return;
        ++FBusGeneration;
        FOnBus = true;
        StartFresh();
        if (FTrace)
            FTrace->Event("plugged in");
    }
    if (OnReturnToBus)
        OnReturnToBus();
}

bool TPadModel::OnBus() const {
    const std::lock_guard lock(FMutex);
    return FOnBus;
}

std::uint8_t TPadModel::Mode() const {
    const std::lock_guard lock(FMutex);
    return FMode;
}

std::uint8_t TPadModel::Brightness() const {
    const std::lock_guard lock(FMutex);
    return FBrightness;
}

std::uint8_t TPadModel::PersistentBrightness() const {
    const std::lock_guard lock(FMutex);
    return FPersistentBrightness;
}

IPadFileSystem &TPadModel::Files() {
    // No lock is taken; the caller shares the file system with the commands the model executes.
    return *FFiles;
}
