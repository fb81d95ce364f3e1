#include "pad/HidWritter.h"

#include "diag/HidLogFile.h"
#include "pad/Hidutilitys.h"
#include "pad/PadEndpoints.h"
#include "platform/EventPump.h"
#include "platform/hid/HidDevice.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

std::istream *WriteStream = nullptr;
std::int32_t WriteTotal = 0;
std::uint32_t WriteRemaining = 0;
std::int32_t BlockSize = 0;
std::int32_t BlockPos = 0;
std::mutex WriteLock;
TWriteProgress WriteProgress;

std::chrono::milliseconds WriterTimeout{30000};

namespace {

// Guarded by WriteLock, beside the state above: the block whose chunks writers may take (a writer
// of any other block takes none, so a writer stopped after the timeout never touches a later
// block), how many writers of it are still running, and whether a write of the upload failed.
std::uint32_t CurrentBlock = 0;
int WritersRunning = 0;
bool WriteFailed = false;
// Writers stopped after the timeout that are still inside their last write: a report of theirs may
// still reach the pad's transfer RAM, so no upload starts until they are gone.
int StoppedWriters = 0;
std::condition_variable WritersDone;

void ProcessPendingEvents() {
    EventPump().ProcessPendingEvents();
}

// The endpoints that carry the blocks: endpoint 0 and the others of its USB device, each kept
// alive for its writer. Empty when there is no endpoint 0.
std::vector<std::shared_ptr<THidDevice>> WriterEndpoints() {
    std::vector<std::shared_ptr<THidDevice>> result;
    if (!HidEndPoints || HidEndPoints->empty() || HidEndPoints->front() == nullptr)
        return result;
    const THidDevice &first = *HidEndPoints->front();
    for (THidDevice *device : *HidEndPoints) {
        if (device == nullptr || (device != &first && !EndpointsOfSamePad(first, *device)))
            continue;
        if (auto shared = device->weak_from_this().lock())
            result.push_back(std::move(shared));
    }
    return result;
}

// Starts the writers of the current block and waits for them, at most WriterTimeout. False when
// they did not all finish: they are then stopped (they take no more chunks) and left to end on
// their own threads.
bool RunBlockWriters(const std::vector<std::shared_ptr<THidDevice>> &Endpoints) {
    std::uint32_t block = 0;
    {
        const std::lock_guard lock(WriteLock);
        block = CurrentBlock;
        WritersRunning = static_cast<int>(Endpoints.size());
    }
    std::vector<std::thread> writers;
    writers.reserve(Endpoints.size());
    try {
        for (const auto &endpoint : Endpoints)
            writers.emplace_back([writer = THidFileWriter(endpoint, block)]() mutable { writer.Execute(); });
    } catch (const std::system_error &error) {
        {
            const std::lock_guard lock(WriteLock);
            ++CurrentBlock;
            // The writers that were started and have not ended yet.
            StoppedWriters += WritersRunning - static_cast<int>(Endpoints.size() - writers.size());
            WritersRunning = 0;
            WriteFailed = true;
        }
        for (std::thread &writer : writers)
            writer.join();
        LogMessage(1, std::string("WriteBlocks: a writer cannot be started: ") + error.what());
        return false;
    }
    // No events are pumped while the writers run: a handler could start other pad work meanwhile.
    std::unique_lock lock(WriteLock);
    const bool done = WritersDone.wait_for(lock, WriterTimeout, [] { return WritersRunning == 0; });
    if (!done) {
        ++CurrentBlock;
        StoppedWriters += WritersRunning;
        WritersRunning = 0;
        WriteFailed = true;
    }
    lock.unlock();
    for (std::thread &writer : writers) {
        if (done)
            writer.join();
        else
            writer.detach();
    }
    if (!done)
        LogMessage(1, "WriteBlocks: the writers did not finish within " +
                          std::to_string(WriterTimeout.count()) + " ms");
    return done;
}

// Waits, at most WriterTimeout, until no stopped writer is left.
bool StoppedWritersGone() {
    std::unique_lock lock(WriteLock);
    return WritersDone.wait_for(lock, WriterTimeout, [] { return StoppedWriters == 0; });
}

} // namespace

THidFileWriter::THidFileWriter(std::shared_ptr<THidDevice> HID, std::uint32_t Block)
    : FHiDevice(std::move(HID)), FBlock(Block) {}

void THidFileWriter::Execute() {
    while (WriteNextChunk() != 0) {
    }
    const std::lock_guard lock(WriteLock);
    // A writer of an earlier block was stopped after the timeout.
    if (FBlock != CurrentBlock ? --StoppedWriters == 0 : --WritersRunning == 0)
        WritersDone.notify_all();
}

std::int32_t THidFileWriter::WriteNextChunk() {
    std::int32_t n = 0;
    {
        const std::lock_guard lock(WriteLock);
        if (FBlock != CurrentBlock || WriteFailed || WriteStream == nullptr)
            return 0;
        n = std::min(BlockSize - BlockPos, static_cast<std::int32_t>(TransferChunkMax));
        if (n <= 0)
            return 0;
        FReport.fill(0);
        FReport[FrameCommandCode] = HID_CMD_WRITE_TRANSFER_RAM;
        FReport[FrameTransferOffset] = static_cast<std::uint8_t>(BlockPos & 0xFF);
        FReport[FrameTransferOffset + 1] = static_cast<std::uint8_t>((BlockPos >> 8) & 0xFF);
        FReport[FrameTransferLength] = static_cast<std::uint8_t>(n);
        WriteStream->read(reinterpret_cast<char *>(FReport.data() + FrameTransferData), n);
        if (WriteStream->gcount() != n) {
            // The stream ended before its size: the block cannot be filled.
            WriteFailed = true;
            return 0;
        }
        BlockPos += n;
    }
    if (!FHiDevice)
        return n;
    const std::size_t length = std::min(FHiDevice->Caps().FeatureReportByteLength, FReport.size());
    std::size_t written = 0;
    FHiDevice->WriteFile(std::span(FReport).first(length), written);
    if (written >= length)
        return n;
    LogMessage(1, "WriteFile error in " + FHiDevice->ProductName() + ": " + FHiDevice->LastError());
    const std::lock_guard lock(WriteLock);
    if (FBlock == CurrentBlock)
        WriteFailed = true;
    return 0;
}

bool WriteBlocks() {
    while (WriteRemaining > 0) {
        {
            const std::lock_guard lock(WriteLock);
            ++CurrentBlock;
            BlockPos = 0;
            BlockSize = static_cast<std::int32_t>(std::min<std::uint32_t>(WriteRemaining, TransferRamSize));
        }
        ProcessPendingEvents();
        const auto endpoints = WriterEndpoints();
        if (endpoints.empty()) {
            WriteTotal = 0;
            LogMessage(1, "error: no Hid-EndPoints available ");
            SetLogProgress(0, 0);
            return false;
        }
        if (!RunBlockWriters(endpoints))
            return false;
        {
            const std::lock_guard lock(WriteLock);
            // A block with a chunk missing is never committed.
            if (WriteFailed || BlockPos != BlockSize)
                return false;
        }
        ProcessPendingEvents();
        if (CmdPadFileWrite(BlockSize) != 0)
            return false;
        WriteRemaining -= static_cast<std::uint32_t>(BlockSize);
        WriteProgress.Committed += BlockSize;
        SetLogProgress(WriteTotal, WriteTotal - static_cast<std::int32_t>(WriteRemaining));
    }
    return true;
}

std::int32_t HidCollectionWriteImgStream(std::unique_ptr<std::istream> Stream, const std::string &FileName) {
    WriteTotal = 0;
    WriteRemaining = 0;
    WriteProgress = {};
    LogMessage(0, "HidCollectionWriteImgStream: write file=" + PadFileBaseName(FileName));
    if (FileName.empty()) {
        LogMessage(1, "HidCollectionWriteImgFile: File not found: " + FileName);
        return -1;
    }
    if (!StoppedWritersGone()) {
        LogMessage(1, "HidCollectionWriteImgStream: a stopped writer is still writing");
        return -1;
    }
    // A close request during the upload must not turn the block commits and the close into
    // unconfirmed sends: the next block would overwrite the transfer RAM while the pad commits.
    const TPollDespiteAbort completeCommands;
    if (CmdPadFileOpen(FileName, "w") != 0) {
        CmdPadFileClose();
        return -1;
    }
    WriteProgress.Opened = true;
    bool transferred = false;
    const auto finish = [&] {
        {
            const std::lock_guard lock(WriteLock);
            ++CurrentBlock;
            WriteStream = nullptr;
        }
        const bool closed = CmdPadFileClose() == 0;
        Stream.reset();
        return closed;
    };
    try {
        std::int64_t size = -1;
        if (Stream && Stream->seekg(0, std::ios::end)) {
            size = static_cast<std::int64_t>(Stream->tellg());
            Stream->seekg(0, std::ios::beg);
        }
        if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
            LogMessage(1, "HidCollectionWriteImgStream: the stream cannot be uploaded");
        } else {
            {
                const std::lock_guard lock(WriteLock);
                WriteStream = Stream.get();
                WriteFailed = false;
            }
            WriteTotal = static_cast<std::int32_t>(size);
            WriteRemaining = static_cast<std::uint32_t>(size);
            char text[80];
            std::snprintf(text, sizeof text, "HidCollectionWriteImgStream: done. size= %d bytes", WriteTotal);
            LogMessage(0, text);
            transferred = WriteBlocks();
        }
    } catch (...) {
        finish();
        throw;
    }
    const bool closed = finish();
    // No endpoint (or no stream to take): 0, as for an empty stream.
    if (!transferred)
        return WriteTotal == 0 ? 0 : -1;
    return closed ? WriteTotal : -1;
}
