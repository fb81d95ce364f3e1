// The upload: blocks of chunks over every endpoint of the pad in parallel, committed block by block,
// through the real HID path against padsim's pad model, with its failures.
#include "PadFileTestSupport.h"

#include "pad/HidWritter.h"

#include <gtest/gtest.h>

#include <future>

namespace {

std::unique_ptr<std::istream> StreamOf(const TBytes &data) {
    return std::make_unique<std::stringstream>(std::string(data.begin(), data.end()));
}

std::vector<std::uint32_t> BlockSizesOf(std::size_t size) {
    std::vector<std::uint32_t> blocks;
    for (std::size_t left = size; left > 0; left -= std::min<std::size_t>(left, 4096))
        blocks.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(left, 4096)));
    return blocks;
}

std::size_t ChunkCountOf(std::size_t size) {
    std::size_t chunks = 0;
    for (const auto block : BlockSizesOf(size))
        chunks += (block + 57) / 58;
    return chunks;
}

// The writers' deadline as the program starts, before any test sets its own.
const std::chrono::milliseconds StartupWriterTimeout = WriterTimeout;

TEST(WriterDeadline, TheWritersOfABlockGetThirtySecondsUnlessTold) {
    EXPECT_EQ(StartupWriterTimeout, std::chrono::seconds(30));
}

class UploadTest : public PadFileFixture {
protected:
    void TearDown() override {
        WriterTimeout = StartupWriterTimeout;
        PadFileFixture::TearDown();
    }

    std::vector<std::uint32_t> Commits(TFaultPad &pad) const {
        std::vector<std::uint32_t> counts;
        for (const auto &event : pad.CommandsOf(HID_CMD_FILE_WRITE))
            counts.push_back(event.Value);
        return counts;
    }
};

class UploadOverEndpoints : public UploadTest, public ::testing::WithParamInterface<int> {};

TEST_P(UploadOverEndpoints, EverySizeArrivesWholeWithOneCommitPerBlock) {
    TPadOptions options;
    options.Endpoints = GetParam();
    TFaultPad &pad = StartPad(options);
    ASSERT_EQ(HidEndPoints->size(), static_cast<std::size_t>(GetParam()));
    WatchProgress();
    for (const std::size_t size : {0u, 1u, 58u, 59u, 4096u, 4097u, 10000u}) {
        SCOPED_TRACE(size);
        pad.ClearEvents();
        FLog.clear();
        const TBytes data = Pattern(size, static_cast<unsigned>(size) + 7);
        const std::string name = "up" + std::to_string(size) + ".img";
        EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(data), name), static_cast<std::int32_t>(size));
        EXPECT_EQ(pad.FileBytes(name), data);
        EXPECT_EQ(Commits(pad), BlockSizesOf(size));
        EXPECT_EQ(pad.OutputCount(), static_cast<int>(ChunkCountOf(size)));
        EXPECT_TRUE(pad.EachConfirmed(HID_CMD_FILE_WRITE));
        EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
        EXPECT_TRUE(Errors().empty());
        if (size > 0) {
            EXPECT_EQ(FProgress.FMax, static_cast<int>(size));
            EXPECT_EQ(FProgress.FPosition, static_cast<int>(size));
        }
        EXPECT_EQ(CountLog("[Info]:HidCollectionWriteImgStream: write file=" + name), 1);
        EXPECT_EQ(
            CountLog("[Info]:HidCollectionWriteImgStream: done. size= " + std::to_string(size) + " bytes"),
            1);
    }
}

INSTANTIATE_TEST_SUITE_P(Endpoints, UploadOverEndpoints, ::testing::Values(1, 2, 3));

// Every chunk report: its offset within the block, its length, its data and zeros after it.
TEST_F(UploadTest, ChunksCarryTheirOffsetWithinTheBlock) {
    TPadOptions options;
    options.Endpoints = 1;
    options.TraceFile.clear();
    TFaultPad &pad = StartPad(options);
    ASSERT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(4096 + 100)), "a.img"), 4196);
    std::vector<std::uint32_t> offsets;
    for (const auto &event : pad.Events())
        if (event.Kind == TPadEvent::ekOutput) {
            EXPECT_EQ(event.Code, HID_CMD_WRITE_TRANSFER_RAM);
            offsets.push_back(event.Value);
        }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t at = 0; at < 4096; at += 58)
        expected.push_back(at);
    expected.insert(expected.end(), {0, 58});
    EXPECT_EQ(offsets, expected);
}

TEST_F(UploadTest, EmptyNameNoEndpointAndRefusedOpen) {
    TFaultPad &pad = StartPad();
    // No name: nothing reaches the pad.
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(10)), ""), -1);
    EXPECT_TRUE(pad.Events().empty());
    EXPECT_EQ(Errors(), (std::vector<std::string>{"[ERROR]:HidCollectionWriteImgFile: File not found: "}));

    // A refused open: closed, no data sent.
    FLog.clear();
    pad.Refuse(HID_CMD_FILE_OPEN, 1, 30);
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(5000)), "a.img"), -1);
    EXPECT_EQ(pad.OutputCount(), 0);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
    EXPECT_FALSE(pad.FileBytes("a.img").has_value());

    // A name the pad cannot take (over 20 characters): refused before anything is sent.
    pad.ClearEvents();
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(10)), "ThisNameIsLongerThan20.img"), -1);
    EXPECT_EQ(pad.OutputCount(), 0);
}

TEST_F(UploadTest, WithoutEndpointsTheFileIsOpenedAndClosedAndTheResultIsZero) {
    TFaultPad &pad = StartPad();
    WatchProgress();
    // The endpoints go away from the list once the file is open (the pad finder emptied it).
    FPump.FHook = [&pad](int) {
        for (const auto &event : pad.Events())
            if (event.Kind == TPadEvent::ekAnswer && event.Code == HID_CMD_FILE_OPEN && event.Status == 0)
                ClearPadEndpoints();
    };
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(100)), "a.img"), 0);
    FPump.FHook = nullptr;
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_OPEN).size(), 1u);
    EXPECT_EQ(pad.OutputCount(), 0);
    EXPECT_EQ(FProgress.FMax, 0);
    EXPECT_EQ(FProgress.FPosition, 0);
    EXPECT_EQ(CountLog("[ERROR]:error: no Hid-EndPoints available "), 1);
}

// An empty entry in the endpoint list gets no writer: it would take chunks and drop them.
TEST_F(UploadTest, AnEmptyEndpointEntryGetsNoWriter) {
    TPadOptions options;
    options.Endpoints = 2;
    TFaultPad &pad = StartPad(options);
    HidEndPoints->insert(HidEndPoints->begin() + 1, nullptr);
    HidEndPoints->push_back(nullptr);
    const TBytes data = Pattern(10000);
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(data), "a.img"), 10000);
    EXPECT_EQ(pad.FileBytes("a.img"), data);
    EXPECT_EQ(pad.OutputCount(), static_cast<int>(ChunkCountOf(10000)));
}

// A failed endpoint write (first, middle or last report of a 10000-byte upload over two
// endpoints) fails the upload; the block with the hole is not committed and the file is closed.
TEST_F(UploadTest, AFailedWriteFailsTheUploadAndItsBlockIsNotCommitted) {
    const int reports = static_cast<int>(ChunkCountOf(10000));
    for (const int failing : {1, reports / 2, reports}) {
        SCOPED_TRACE(failing);
        TPadOptions options;
        options.Faults.WriteFail = failing;
        TFaultPad &pad = StartPad(options);
        EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(10000)), "a.img"), -1);
        const std::size_t goodBlocks = static_cast<std::size_t>((failing - 1) / 71);
        EXPECT_EQ(Commits(pad).size(), goodBlocks);
        EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
        EXPECT_TRUE(pad.EachConfirmed(HID_CMD_FILE_CLOSE));
        const auto file = pad.FileBytes("a.img");
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->size(), goodBlocks * 4096);
        EXPECT_TRUE(WriteProgress.Opened);
        EXPECT_EQ(WriteProgress.Committed, static_cast<std::int32_t>(goodBlocks * 4096));
        ASSERT_FALSE(Errors().empty());
        EXPECT_TRUE(Errors().front().starts_with("[ERROR]:WriteFile error in ")) << Errors().front();
        // The failed write's own reason, with the node it went to.
        EXPECT_TRUE(Errors().front().find(": /dev/hidraw") != std::string::npos) << Errors().front();
        EXPECT_TRUE(Errors().front().ends_with("Input/output error")) << Errors().front();
    }
}

TEST_F(UploadTest, ARefusedCommitOrCloseFailsTheUpload) {
    for (const std::uint8_t code : {HID_CMD_FILE_WRITE, HID_CMD_FILE_CLOSE}) {
        SCOPED_TRACE(static_cast<int>(code));
        TFaultPad &pad = StartPad();
        pad.Refuse(code, code == HID_CMD_FILE_WRITE ? 2 : 1, code == HID_CMD_FILE_WRITE ? 4 : 32);
        EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(10000)), "a.img"), -1);
        // A refused commit ends the upload: no later block is sent.
        EXPECT_EQ(Commits(pad).size(), code == HID_CMD_FILE_WRITE ? 2u : 3u);
        EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
        EXPECT_EQ(Errors().size(), 1u);
    }
}

TEST_F(UploadTest, UnplugMidUploadFailsWithoutHanging) {
    TPadOptions options;
    options.Faults.UnplugAfter = 100;
    TFaultPad &pad = StartPad(options);
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(20000)), "a.img"), -1);
    // The block in flight when the pad leaves may still be committed; none after it.
    EXPECT_LE(Commits(pad).size(), 2u);
    EXPECT_TRUE(WaitFor([&] { return HidEndPoints->empty(); }));
    // A second upload finds no endpoint to open the file on.
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(100)), "b.img"), -1);
}

// Writers that do not finish in time are stopped before anything else happens: the upload fails,
// the file is closed, and a writer that comes back later takes nothing from the next upload.
TEST_F(UploadTest, AStalledWriterIsStoppedAndTheNextUploadIsWhole) {
    TPadOptions options;
    options.Endpoints = 2;
    TFaultPad &pad = StartPad(options);
    WriterTimeout = std::chrono::milliseconds(300);
    pad.Hold(1, 1); // the first report on the second endpoint, in whichever block it comes
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(10000)), "a.img"), -1);
    ASSERT_TRUE(pad.Holding());
    const auto committed = Commits(pad).size();
    EXPECT_LT(committed, 3u);
    EXPECT_EQ(pad.FileBytes("a.img")->size(), committed * 4096);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
    EXPECT_EQ(CountLog("[ERROR]:WriteBlocks: the writers did not finish within 300 ms"), 1);

    // While the stopped writer's report is still on its way, no upload starts: it could land in the
    // middle of the next one's blocks.
    pad.ClearEvents();
    FLog.clear();
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(Pattern(100)), "b.img"), -1);
    EXPECT_TRUE(pad.Events().empty());
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "[ERROR]:HidCollectionWriteImgStream: a stopped writer is still writing"}));

    // The next upload waits for the stopped writer, which is released meanwhile.
    pad.ClearEvents();
    WriterTimeout = std::chrono::milliseconds(30000);
    auto release = std::async(std::launch::async, [&pad] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pad.Release();
    });
    const TBytes data = Pattern(9000, 3);
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(data), "b.img"), 9000);
    release.get();
    EXPECT_EQ(pad.FileBytes("b.img"), data);
    EXPECT_EQ(Commits(pad), BlockSizesOf(9000));
}

// A close request during an upload: the file is still completed, each commit and the close polled
// until the pad confirms them.
TEST_F(UploadTest, ACloseRequestLetsTheCommitsAndTheCloseComplete) {
    TPadOptions options;
    options.Faults.Busy = 3;
    TFaultPad &pad = StartPad(options);
    FPump.FHook = [this](int) {
        SharedPadState.Status = 4;
        FPump.FTerminating = true;
    };
    const TBytes data = Pattern(10000);
    EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(data), "a.img"), 10000);
    FPump.FHook = nullptr;
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_EQ(pad.FileBytes("a.img"), data);
    EXPECT_EQ(Commits(pad), BlockSizesOf(10000));
    EXPECT_TRUE(pad.EachConfirmed(HID_CMD_FILE_WRITE));
    EXPECT_TRUE(pad.EachConfirmed(HID_CMD_FILE_CLOSE));
}

// Two pads attached: the blocks go only to the endpoints of the pad that takes the commands, also
// when both carry the same serial number.
TEST_F(UploadTest, ASecondPadIsUntouched) {
    for (const bool sameSerial : {true, false}) {
        SCOPED_TRACE(sameSerial);
        TPadOptions first;
        first.Endpoints = 2;
        TPadOptions second = first;
        second.Endpoints = 3;
        if (!sameSerial)
            second.Serial = "VP0000002";
        StartPads({first, second});
        ASSERT_EQ(HidEndPoints->size(), 5u);
        // The pad of endpoint 0 took the mode command.
        TFaultPad *padA = FFaultPads[0];
        TFaultPad *padB = FFaultPads[1];
        if (padA->FModel.Mode() != 7)
            std::swap(padA, padB);
        ASSERT_EQ(padA->FModel.Mode(), 7);
        const TBytes data = Pattern(10000);
        EXPECT_EQ(HidCollectionWriteImgStream(StreamOf(data), "a.img"), 10000);
        EXPECT_EQ(padA->FileBytes("a.img"), data);
        EXPECT_TRUE(padB->Events().empty());
        EXPECT_FALSE(padB->FileBytes("a.img").has_value());
    }
}

} // namespace
