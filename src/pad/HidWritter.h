// The upload of one pad file: the data goes to the pad's transfer RAM in blocks of at most 4096
// bytes, each block cut into 58-byte chunks that one writer per endpoint sends in output reports in
// parallel; a write command commits each block to the open file. The block loop runs on the GUI
// thread; the writers run on threads of their own and share the writer state below.
#pragma once

#include "pad/HidGlobals.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <string>

class THidDevice;

// The writer state shared by the block loop and every writer. WriteLock guards WriteStream,
// BlockSize, BlockPos and our own additions below it; the block loop changes the block while no
// writer of the block runs.
extern std::istream *WriteStream;
extern std::int32_t WriteTotal;
extern std::uint32_t WriteRemaining;
extern std::int32_t BlockSize;
extern std::int32_t BlockPos;
extern std::mutex WriteLock;

// How far the latest upload got: whether its pad file was opened for writing (which empties a file
// of that name) and how many bytes the pad committed to it. GUI thread only.
struct TWriteProgress {
    bool Opened = false;
    std::int32_t Committed = 0;
};
extern TWriteProgress WriteProgress;

// How long the block loop waits for the writers of a block. Tests shorten it.
extern std::chrono::milliseconds WriterTimeout;

// Uploads the whole stream into the pad file FileName and releases the stream on every path.
// Returns the stream's size on success; 0 when there is no endpoint or the stream is empty; -1 when
// FileName is empty, the file cannot be opened, or the transfer fails (a failed or short endpoint
// write, writers that do not finish in time, a refused write or close command).
std::int32_t HidCollectionWriteImgStream(std::unique_ptr<std::istream> Stream, const std::string &FileName);

// The block loop: false when the transfer failed (WriteTotal is 0 when there was no endpoint).
bool WriteBlocks();

// The writer of one block for one endpoint; Execute runs on a thread of its own.
class THidFileWriter {
public:
    // Block is the number of the block whose chunks the writer takes (see WriteNextChunk).
    THidFileWriter(std::shared_ptr<THidDevice> HID, std::uint32_t Block);

    // Takes and writes chunks until the block is fully taken, a write fails or the writer is stopped.
    void Execute();
    // Takes the next chunk of the block under WriteLock and writes it to the endpoint outside it.
    // The number of data bytes written; 0 when there is nothing more to take for this writer (the
    // block is fully taken, it is no longer the current block, or the upload has failed) or its
    // write failed.
    std::int32_t WriteNextChunk();

private:
    std::shared_ptr<THidDevice> FHiDevice;
    const std::uint32_t FBlock;
    TReport FReport{};
};
