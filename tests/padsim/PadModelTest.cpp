/*
 * Tests the pad model one piece at a time through its raw reports: identity against the product
 * table, each feature command's answer byte for byte, the transfer RAM filled by output reports
 * and read back in 58-byte frames, and the file commands over an in-memory store or a real
 * directory. It also covers each configured fault, resets and plugging with their bus callbacks,
 * queued input reports, the trace file and strict report checks. A command goes in through
 * SetFeature on interface 0 and its answer comes out of GetFeature. The transfer-RAM read (24) and
 * the listing (63) give one chunk or entry per GetFeature. The Upload and Download helpers replay
 * the product's file flows so tests can work with whole files.
 */
#include "padsim/PadModel.h"
#include "PadTestFrames.h"
#include "discovery/HidPadExtender.h"
#include "padsim/PadTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Little-endian: 0x0001000A at byte 2 gives bytes 2..5 = 0A 00 01 00.
void Put32(TReportBytes &r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The name fills bytes 2..21, cut at 20 bytes, and the open mode goes in byte 22; a name of
// exactly 20 bytes leaves no terminating zero.
TReportBytes NameFrame(std::uint8_t code, const std::string &name, char mode = 0) {
    auto r = Frame(code);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), r.begin() + 2);
    r[22] = static_cast<std::uint8_t>(mode);
    return r;
}

// The 32-bit count sits in bytes 2..5, so counts above 16 bits reach the pad whole.
TReportBytes CountFrame(std::uint8_t code, std::uint32_t count) {
    auto r = Frame(code);
    Put32(r, 2, count);
    return r;
}

// Two argument bytes at positions 2 and 3; ByteFrame(1, 7) is the mode change to 7.
TReportBytes ByteFrame(std::uint8_t code, std::uint8_t b2, std::uint8_t b3 = 0) {
    auto r = Frame(code);
    r[2] = b2;
    r[3] = b3;
    return r;
}

// The answer as the pad sends it: report id 0, the echo, the status, then the given data bytes.
TReportBytes Expected(std::uint8_t code, std::uint8_t status,
                      std::vector<std::pair<std::size_t, std::uint8_t>> data = {}) {
    // Positions index the whole 65-byte report, so data at 5 is the sixth byte after report id 0.
    auto r = Frame(code);
    r[2] = status;
    for (const auto &[at, value] : data)
        r[at] = value;
    return r;
}

// Sends a command and reads one answer, as a polled command whose first answer is final.
TReportBytes Exchange(TPadModel &pad, const TReportBytes &command) {
    // No polling: with a Busy fault this returns the in-progress answer, not the final one.
    pad.SetFeature(0, command);
    return pad.GetFeature(0);
}

std::uint8_t Status(TPadModel &pad, const TReportBytes &command) {
    return Exchange(pad, command)[2];
}

// Default options with a 100 ms reset delay; the reset test checks the return takes at least that
// long.
TPadOptions Lirra() {
    TPadOptions o;
    o.ResetDelayMs = 100;
    return o;
}

// A fatal failure here ends only this helper, not the calling test. Lirra pads refuse file
// commands with 39 outside mode 7, so file tests switch first.
void EnterMode7(TPadModel &pad) {
    ASSERT_EQ(Status(pad, ByteFrame(1, 7)), 0);
}

// Writes a whole file the way the product's upload does: each block cut into 58-byte chunks, the
// chunks sent in a shuffled order from one thread per data interface, then committed with 61.
void Upload(TPadModel &pad, const std::string &name, const TReportBytes &data, int interfaces = 2) {
    ASSERT_EQ(Status(pad, NameFrame(58, name, 'w')), 0);
    // 10000 bytes give blocks of 4096, 4096 and 1808, each committed on its own.
    for (std::size_t block = 0; block < data.size(); block += 4096) {
        const std::size_t size = std::min<std::size_t>(4096, data.size() - block);
        std::vector<std::size_t> offsets;
        // A full block gives 71 chunks: 70 of 58 bytes and a last one of 36.
        for (std::size_t off = 0; off < size; off += 58)
            offsets.push_back(off);
        // Seeded by the block offset, so the order is out of sequence yet the same on every run.
        std::shuffle(offsets.begin(), offsets.end(), std::mt19937(static_cast<unsigned>(block)));
        // Each writer claims the next index with an atomic increment, so every chunk is sent
        // exactly once whichever thread sends it.
        std::atomic<std::size_t> next{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> writers;
        for (int iface = 0; iface < interfaces; ++iface)
            writers.emplace_back([&, iface] {
                for (std::size_t i; (i = next++) < offsets.size();) {
                    const auto off = offsets[i];
                    const auto n = std::min<std::size_t>(58, size - off);
                    if (!pad.Output(iface, Chunk(off, std::span(data).subspan(block + off, n))))
                        ++refused;
                }
            });
        for (auto &w : writers)
            w.join();
        // A refused chunk would leave zeros in the committed block, so any refusal stops the
        // upload.
        ASSERT_EQ(refused, 0);
        // The commit writes the first size bytes of the transfer RAM to the file and clears the
        // RAM for the next block.
        ASSERT_EQ(Status(pad, CountFrame(61, static_cast<std::uint32_t>(size))), 0);
    }
    ASSERT_EQ(Status(pad, Frame(59)), 0);
}

// Reads a whole file the way the product's download does: read 4096, collect the transfer RAM
// chunk by chunk until a chunk of length 0, until the read command answers 34.
TReportBytes Download(TPadModel &pad, const std::string &name) {
    TReportBytes data;
    EXPECT_EQ(Status(pad, NameFrame(58, name, 'r')), 0);
    // Ends after 1000 blocks, about 4 MB, if the pad never answers 34.
    for (int block = 0; block < 1000; ++block) {
        const auto status = Status(pad, CountFrame(62, 4096));
        if (status == 34)
            break;
        EXPECT_EQ(status, 0);
        // Frame(24) leaves bytes 3 and 4 zero, so each block is read from offset 0.
        pad.SetFeature(0, Frame(24));
        for (;;) {
            const auto answer = pad.GetFeature(0);
            EXPECT_EQ(answer[1], 24);
            EXPECT_EQ(answer[2], 0);
            // Chunk length, little-endian in bytes 5 and 6.
            const std::size_t n = answer[5] | answer[6] << 8;
            EXPECT_LE(n, 58u);
            // A nonzero status also ends the block after the expectation above has recorded it, so
            // that answer's bytes are not appended.
            if (n == 0 || answer[2] != 0)
                break;
            data.insert(data.end(), answer.begin() + 7, answer.begin() + 7 + static_cast<std::ptrdiff_t>(n));
        }
    }
    EXPECT_EQ(Status(pad, Frame(59)), 0);
    return data;
}

// Records the bus callbacks and lets a test wait for them.
struct TBusRecorder {
    // Guards Events and CallbackThread, since the reset test shows callbacks run on a thread other
    // than the test's.
    std::mutex Mutex;
    std::condition_variable Changed;
    // Each event with the time it was recorded: false when the pad left the bus, true when it came
    // back.
    std::vector<std::pair<bool, std::chrono::steady_clock::time_point>> Events; // true: returned
    std::thread::id CallbackThread;

    // Replaces whatever callbacks the pad had, so there is one recorder per pad.
    void Attach(TPadModel &pad) {
        pad.OnLeaveBus = [this] { Record(false); };
        pad.OnReturnToBus = [this] { Record(true); };
    }
    void Record(bool returned) {
        const std::lock_guard lock(Mutex);
        Events.emplace_back(returned, std::chrono::steady_clock::now());
        CallbackThread = std::this_thread::get_id();
        Changed.notify_all();
    }
    // Returns false on timeout; tests use a short timeout to show that no further event came.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, timeout, [&] { return Events.size() >= count; });
    }
    std::size_t Count() {
        const std::lock_guard lock(Mutex);
        return Events.size();
    }
};

class TempDir {
public:
    TempDir() {
        // The process id and a per-process counter keep directories apart across runs and across
        // instances in one test; leftovers of an earlier run under the same name are removed
        // first.
        FPath = fs::temp_directory_path() /
                ("padsim-test-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++));
        fs::remove_all(FPath);
        fs::create_directories(FPath);
    }
    ~TempDir() { fs::remove_all(FPath); }
    const fs::path &Path() const { return FPath; }

private:
    static inline int Counter = 0;
    fs::path FPath;
};

// Relative paths of everything under root, sorted so that two snapshots compare equal whatever the
// iteration order. The iterator does not follow directory links, so a link to a parent is listed
// but not entered.
std::vector<std::string> Tree(const fs::path &root) {
    std::vector<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(e.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PadModelIdentity, EveryTypeTakesTheFirstRowOfItsTypeFromTheProductTable) {
    const struct {
        const char *Word;
        TPadType Type;
        std::int32_t Vid;
        std::uint16_t Pid;
    } cases[] = {
        {"bootloader", ptBootLoader, VID_A, 0xFE12}, {"tamber1", ptTamber1x, VID_A, 0x2000},
        {"tamber3", ptTamber3x, VID_A, 0x2001},      {"lirra", ptLirraPad, VID_A, 0x2002},
        {"dovan", ptDovanPad, VID_B, 0x0701},        {"wenna", ptWennaPad, VID_B, 0x0801},
        {"zelto", ptZeltoPad, VID_B, 0x0881},        {"orbi", ptOrbiPad, VID_B, 0x0901},
        {"hesk", ptHeskPad, VID_B, 0x09E1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Word);
        // The word is matched exactly, so "Lirra" with a capital and the empty word give nothing.
        ASSERT_EQ(PadTypeFromWord(c.Word), c.Type);
        TPadOptions o;
        o.Type = c.Type;
        TPadModel pad(o);
        const auto id = pad.Identity();
        EXPECT_EQ(id.VendorId, c.Vid);
        EXPECT_EQ(id.ProductId, c.Pid);
        // The ids lead back to the type through the table's first matching row.
        const auto row = std::find_if(ProductInfoList.begin(), ProductInfoList.end(), [&](const auto &r) {
            return r.VID == id.VendorId && r.PMIN <= id.ProductId && id.ProductId <= r.PMAX;
        });
        ASSERT_NE(row, ProductInfoList.end());
        EXPECT_EQ(row->PType, c.Type);
    }
    EXPECT_FALSE(PadTypeFromWord("Lirra"));
    EXPECT_FALSE(PadTypeFromWord(""));
}

// Every row of the product table can be presented, at both ends of its product id range.
TEST(PadModelIdentity, VidAndPidPresentAnyRowOfTheProductTable) {
    // Both ends of every row's product id range, so a model built with given ids reports them
    // unchanged.
    for (std::size_t i = 0; i < ProductInfoList.size(); ++i) {
        const auto &row = ProductInfoList[i];
        for (const auto pid : {row.PMIN, row.PMAX}) {
            SCOPED_TRACE(testing::Message() << "row " << i << ", product id " << pid);
            TPadOptions o;
            o.Type = row.PType;
            o.VendorId = static_cast<std::uint16_t>(row.VID);
            o.ProductId = static_cast<std::uint16_t>(pid);
            TPadModel pad(o);
            EXPECT_EQ(pad.Identity().VendorId, row.VID);
            EXPECT_EQ(pad.Identity().ProductId, pid);
            // The table's first matching row decides the type; an earlier row may claim the ids.
            const auto type =
                PadTypeOfIds(static_cast<std::uint16_t>(row.VID), static_cast<std::uint16_t>(pid));
            ASSERT_TRUE(type);
            const auto first =
                std::find_if(ProductInfoList.begin(), ProductInfoList.end(), [&](const auto &r) {
                    return r.VID == row.VID && r.PMIN <= pid && pid <= r.PMAX;
                });
            EXPECT_EQ(*type, first->PType);
        }
    }
    // Ids that no row covers give no type.
    EXPECT_FALSE(PadTypeOfIds(0xDEAD, 0xBEEF));
    EXPECT_FALSE(PadTypeOfIds(static_cast<std::uint16_t>(VID_C), 0x0500));
}

TEST(PadModelIdentity, DefaultsAndInterfaces) {
    TPadModel pad{TPadOptions{}};
    const auto id = pad.Identity();
    EXPECT_EQ(id.Serial, "VP0000001");
    EXPECT_EQ(id.Manufacturer, "Velisto");
    EXPECT_EQ(id.Product, "Velisto Pad Lirra");
    // One empty name per data endpoint, two by default, then "Interface 2".
    EXPECT_EQ(id.InterfaceNames, (std::vector<std::string>{"", "", "Interface 2"}));
    EXPECT_FALSE(pad.UsbTiming());

    TPadOptions o;
    o.Endpoints = 4;
    o.Serial = "AB12345678";
    o.UsbTiming = true;
    TPadModel four(o);
    EXPECT_EQ(four.Identity().InterfaceNames, (std::vector<std::string>{"", "", "", "", "Interface 2"}));
    EXPECT_EQ(four.Identity().Serial, "AB12345678");
    EXPECT_TRUE(four.UsbTiming());
}

// Each change is made on its own and must make the constructor throw.
TEST(PadModelIdentity, UnusableOptionsAreRefused) {
    const auto refused = [](auto change) {
        TPadOptions o;
        change(o);
        EXPECT_THROW(TPadModel{o}, std::runtime_error);
    };
    refused([](TPadOptions &o) { o.Endpoints = 0; });
    refused([](TPadOptions &o) { o.MinBrightness = 101; });
    refused([](TPadOptions &o) { o.Serial = ""; });
    refused([](TPadOptions &o) { o.Serial = "VP\n0001"; });
    refused([](TPadOptions &o) { o.ResetDelayMs = -1; });
    refused([](TPadOptions &o) { o.TraceFile = "/nonexistent-dir/trace.txt"; });
    // A directory option that names an existing file is refused too.
    refused([](TPadOptions &o) { o.Directory = "/proc/version"; });
}

TEST(PadModelCommands, AnswersBeforeAnyCommandEchoNothing) {
    TPadModel pad(Lirra());
    // Before any command the answer is all zeros, so its echo byte 0 matches no command code.
    EXPECT_EQ(pad.GetFeature(0), TReportBytes(65, 0));
}

TEST(PadModelCommands, VersionAnswerByteForByte) {
    TPadOptions o = Lirra();
    o.Firmware = {0x01020304, 7, 0, 1500};
    TPadModel pad(o);
    const auto answer = Exchange(pad, Frame(17));
    // The four firmware fields are little-endian 32-bit words at 5, 9, 13 and 17: 0x01020304 gives
    // 04 03 02 01, 1500 gives DC 05 at 17..18, and a zero field leaves zeros. The manufacturer
    // string starts at byte 21.
    EXPECT_EQ(answer, Expected(17, 0,
                               {{5, 0x04},
                                {6, 0x03},
                                {7, 0x02},
                                {8, 0x01},
                                {9, 7},
                                {17, 1500 & 0xFF},
                                {18, 1500 >> 8},
                                {21, 'V'},
                                {22, 'e'},
                                {23, 'l'},
                                {24, 'i'},
                                {25, 's'},
                                {26, 't'},
                                {27, 'o'}}));
    // Every later read returns the same answer, so the second read that the product takes its data
    // from holds it too.
    EXPECT_EQ(pad.GetFeature(0), answer);
    // The boot-loader code means nothing to the application firmware.
    EXPECT_EQ(Exchange(pad, Frame(100)), Expected(100, 42));
    // 100 and 7 are the boot loader's version and reset codes (see the boot-loader test); here
    // they and 200 get status 42.
    EXPECT_EQ(Exchange(pad, Frame(7)), Expected(7, 42));
    EXPECT_EQ(Exchange(pad, Frame(200)), Expected(200, 42));
}

TEST(PadModelCommands, ModesAndPadState) {
    TPadModel pad(Lirra());
    // Byte 12 of the pad-state answer is the current mode, 1 after start.
    EXPECT_EQ(Exchange(pad, Frame(39)), Expected(39, 0, {{12, 1}}));
    EXPECT_EQ(Exchange(pad, ByteFrame(1, 7, 0)), Expected(1, 0));
    EXPECT_EQ(Exchange(pad, Frame(39)), Expected(39, 0, {{12, 7}}));
    EXPECT_EQ(pad.Mode(), 7);
    EXPECT_EQ(Status(pad, ByteFrame(1, 1, 0)), 0);
    EXPECT_EQ(Exchange(pad, Frame(39)), Expected(39, 0, {{12, 1}}));
}

TEST(PadModelCommands, UnlockTakesCodesUpTo32Characters) {
    TPadModel pad(Lirra());
    auto unlock = Frame(40);
    // Byte 5 is the code length: 32 is taken, 33 is refused with 41.
    unlock[5] = 32;
    EXPECT_EQ(Exchange(pad, unlock), Expected(40, 0));
    unlock[5] = 33;
    EXPECT_EQ(Exchange(pad, unlock), Expected(40, 41));
}

TEST(PadModelCommands, BrightnessMinimumSetAndPersist) {
    TPadOptions o = Lirra();
    o.MinBrightness = 20;
    TPadModel pad(o);
    TBusRecorder bus;
    bus.Attach(pad);
    // The minimum comes back in byte 3.
    EXPECT_EQ(Exchange(pad, Frame(123)), Expected(123, 0, {{3, 20}}));
    // 101 is out of range: refused with 41 and the brightness stays at its start value of 100.
    EXPECT_EQ(Exchange(pad, ByteFrame(120, 101)), Expected(120, 41));
    EXPECT_EQ(pad.Brightness(), 100);
    EXPECT_EQ(Exchange(pad, ByteFrame(120, 0)), Expected(120, 0));
    EXPECT_EQ(pad.Brightness(), 20); // held at the minimum
    EXPECT_EQ(Exchange(pad, ByteFrame(120, 21)), Expected(120, 0));
    EXPECT_EQ(pad.Brightness(), 21);
    EXPECT_EQ(Exchange(pad, ByteFrame(120, 20)), Expected(120, 0));
    EXPECT_EQ(pad.Brightness(), 20);
    EXPECT_EQ(pad.PersistentBrightness(), 100);
    // 122 with argument 0 does not persist, 1 persists the current brightness (20 here), and 2 is
    // refused.
    EXPECT_EQ(Exchange(pad, ByteFrame(122, 0)), Expected(122, 0));
    EXPECT_EQ(pad.PersistentBrightness(), 100);
    EXPECT_EQ(Exchange(pad, ByteFrame(122, 1)), Expected(122, 0));
    EXPECT_EQ(pad.PersistentBrightness(), 20);
    EXPECT_EQ(Exchange(pad, ByteFrame(122, 2)), Expected(122, 41));
    // After a restart the pad shows the persisted brightness, not the last one set.
    EXPECT_EQ(Status(pad, ByteFrame(120, 60)), 0);
    // 252 resets: the pad leaves the bus and comes back, two bus events in all.
    pad.SetFeature(0, Frame(252));
    ASSERT_TRUE(bus.WaitFor(2));
    EXPECT_EQ(pad.Brightness(), 20);
}

TEST(PadModelTransferRam, ChunksLandAtTheirOffsetsAndReadBackInFrames) {
    TPadOptions o = Lirra();
    o.Endpoints = 3;
    TPadModel pad(o);
    const auto data = Pattern(136, 1);
    // Out of order and over several interfaces.
    EXPECT_TRUE(pad.Output(2, Chunk(116, std::span(data).subspan(116, 20))));
    EXPECT_TRUE(pad.Output(0, Chunk(0, std::span(data).first(58))));
    EXPECT_TRUE(pad.Output(1, Chunk(58, std::span(data).subspan(58, 58))));

    // Reading from 0 gives chunks of 58, 58 and 20, then answers of length 0 from then on.
    pad.SetFeature(0, Frame(24));
    for (const std::size_t from : {0u, 58u, 116u}) {
        const std::size_t n = std::min<std::size_t>(58, 136 - from);
        auto expected = Expected(24, 0, {{5, static_cast<std::uint8_t>(n)}});
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n, expected.begin() + 7);
        EXPECT_EQ(pad.GetFeature(0), expected);
    }
    EXPECT_EQ(pad.GetFeature(0), Expected(24, 0));
    EXPECT_EQ(pad.GetFeature(0), Expected(24, 0));

    // A request from an offset starts there.
    auto from100 = Frame(24);
    from100[3] = 100;
    // The read stops at byte 136, so from 100 one chunk of 36 bytes comes.
    pad.SetFeature(0, from100);
    auto expected = Expected(24, 0, {{5, 36}});
    std::copy_n(data.begin() + 100, 36, expected.begin() + 7);
    EXPECT_EQ(pad.GetFeature(0), expected);

    auto outside = Frame(24);
    outside[4] = 0x10;
    outside[3] = 1; // 4097
    EXPECT_EQ(Exchange(pad, outside), Expected(24, 2));
}

TEST(PadModelTransferRam, MalformedOutputReportsAreNotTaken) {
    TPadModel pad(Lirra());
    const auto data = Pattern(58, 2);
    // 58 bytes from 4039 would end at 4097, one past the 4096-byte RAM.
    EXPECT_FALSE(pad.Output(0, Chunk(4096 - 57, data))); // past the end of the RAM
    auto tooLong = Chunk(0, data);
    // The length byte says 59, more than a chunk holds.
    tooLong[5] = 59;
    EXPECT_FALSE(pad.Output(0, tooLong));
    auto wrongCode = Chunk(0, data);
    wrongCode[1] = 24;
    EXPECT_FALSE(pad.Output(0, wrongCode));
    // Six bytes are too short for a chunk header and data.
    EXPECT_FALSE(pad.Output(0, TReportBytes(6, 0)));
    // The same chunk ending exactly at byte 4096 fits.
    EXPECT_TRUE(pad.Output(0, Chunk(4096 - 58, data)));
}

TEST(PadModelFiles, UploadInParallelThenListAndDownload) {
    TPadOptions o = Lirra();
    o.Endpoints = 3;
    TPadModel pad(o);
    EnterMode7(pad);
    const auto big = Pattern(10000, 4);
    const auto small = Pattern(100, 5);
    Upload(pad, "PromoScreen1.img", big, 3);
    Upload(pad, "SignInput.img", small, 2);
    Upload(pad, "Empty.img", {}, 2);
    // A read past the end returns only the bytes the file has.
    EXPECT_EQ(pad.Files().Read("PromoScreen1.img", 0, 20000), big);

    // Entries come sorted by name; each gives the size in bytes 3 and up, the identifier from byte
    // 7 and the name from byte 11.
    pad.SetFeature(0, Frame(63));
    const struct {
        const char *Name;
        std::uint32_t Size;
        std::uint8_t Ident; // in the order the files were made
    } entries[] = {{"Empty.img", 0, 3}, {"PromoScreen1.img", 10000, 1}, {"SignInput.img", 100, 2}};
    for (const auto &e : entries) {
        auto expected = Expected(63, 0,
                                 {{3, static_cast<std::uint8_t>(e.Size)},
                                  {4, static_cast<std::uint8_t>(e.Size >> 8)},
                                  {7, e.Ident}});
        std::copy_n(e.Name, std::strlen(e.Name), expected.begin() + 11);
        EXPECT_EQ(pad.GetFeature(0), expected);
    }
    // After the last entry every read answers 35.
    EXPECT_EQ(pad.GetFeature(0), Expected(63, 35));
    EXPECT_EQ(pad.GetFeature(0), Expected(63, 35));

    EXPECT_EQ(Download(pad, "PromoScreen1.img"), big);
    EXPECT_EQ(Download(pad, "SignInput.img"), small);
    EXPECT_EQ(Download(pad, "Empty.img"), TReportBytes{});
}

TEST(PadModelFiles, ReadCommandLoadsAtMostTheCountAndEndsWith34) {
    TPadModel pad(Lirra());
    EnterMode7(pad);
    const auto data = Pattern(150, 6);
    ASSERT_TRUE(pad.Files().Create("a.img"));
    ASSERT_TRUE(pad.Files().Append("a.img", data));
    ASSERT_EQ(Status(pad, NameFrame(58, "a.img", 'r')), 0);
    // A count of 100 loads only 100 of the 150 bytes: chunks of 58 and 42, then length 0.
    EXPECT_EQ(Exchange(pad, CountFrame(62, 100)), Expected(62, 0));
    pad.SetFeature(0, Frame(24));
    EXPECT_EQ(pad.GetFeature(0)[5], 58);
    EXPECT_EQ(pad.GetFeature(0)[5], 42);
    EXPECT_EQ(pad.GetFeature(0)[5], 0);
    // The next read loads the remaining 50 bytes; after that the file is at its end and 62 answers
    // 34 each time.
    EXPECT_EQ(Exchange(pad, CountFrame(62, 100)), Expected(62, 0));
    pad.SetFeature(0, Frame(24));
    const auto last = pad.GetFeature(0);
    EXPECT_EQ(last[5], 50);
    EXPECT_TRUE(std::equal(data.begin() + 100, data.end(), last.begin() + 7));
    EXPECT_EQ(Exchange(pad, CountFrame(62, 100)), Expected(62, 34));
    EXPECT_EQ(Exchange(pad, CountFrame(62, 100)), Expected(62, 34));
}

TEST(PadModelFiles, FileCommandResults) {
    TPadModel pad(Lirra());
    // Outside mode 7 a Lirra pad refuses file access.
    EXPECT_EQ(Exchange(pad, NameFrame(58, "a.img", 'w')), Expected(58, 39));
    pad.SetFeature(0, Frame(63));
    EXPECT_EQ(pad.GetFeature(0), Expected(63, 39));
    EnterMode7(pad);

    // Every answer in full: the echo, the status, and nothing else.
    const struct {
        TReportBytes Command;
        std::uint8_t Status;
        const char *Why;
    } steps[] = {
        {Frame(59), 31, "close without an open file"},
        {CountFrame(61, 10), 31, "write without an open file"},
        {CountFrame(62, 10), 31, "read without an open file"},
        {NameFrame(58, "missing.img", 'r'), 30, "open a missing file for reading"},
        {NameFrame(58, "a.img", 'x'), 30, "unknown open mode"},
        {NameFrame(60, "missing.img"), 33, "delete a missing file"},
        {NameFrame(58, "a.img", 'w'), 0, "open for writing creates the file"},
        {NameFrame(58, "b.img", 'w'), 29, "one open file at a time"},
        {CountFrame(62, 10), 40, "reading a file open for writing"},
        {CountFrame(61, 4097), 41, "more than the transfer RAM"},
        {CountFrame(61, 0x0001000A), 41, "the count is 32 bits wide"},
        {NameFrame(60, "a.img"), 33, "the open file stays"},
        {Frame(59), 0, "close"},
        {NameFrame(58, "a.img", 'r'), 0, "open for reading"},
        {CountFrame(61, 10), 40, "writing a file open for reading"},
        {CountFrame(62, 0), 41, "reading nothing"},
        {CountFrame(62, 0x00010000), 34, "a count above 16 bits: empty file, at its end at once"},
        {CountFrame(62, 10), 34, "still at its end"},
        {Frame(59), 0, "close"},
        {NameFrame(60, "a.img"), 0, "delete"},
    };
    // Each answer must hold only the echo and the status: no leftover data from an earlier answer.
    for (const auto &step : steps)
        EXPECT_EQ(Exchange(pad, step.Command), Expected(step.Command[1], step.Status)) << step.Why;
    // The final delete removed the file from the store.
    EXPECT_FALSE(pad.Files().SizeOf("a.img"));

    // A pad type the product does not switch to mode 7 allows file access in mode 1.
    TPadOptions o;
    o.Type = ptDovanPad;
    TPadModel dovan(o);
    EXPECT_EQ(Status(dovan, NameFrame(58, "a.img", 'w')), 0);
}

TEST(PadModelFiles, WriteCommitsTheTransferRamAndClearsIt) {
    TPadModel pad(Lirra());
    EnterMode7(pad);
    ASSERT_EQ(Status(pad, NameFrame(58, "a.img", 'w')), 0);
    const auto data = Pattern(58, 7);
    // One 58-byte chunk at offset 0; the commit of 30 takes only the first 30 bytes and clears the
    // RAM.
    ASSERT_TRUE(pad.Output(0, Chunk(0, data)));
    ASSERT_EQ(Status(pad, CountFrame(61, 30)), 0);
    // The second block leaves a gap where its chunk was lost: it reads as zeros, not as old data.
    ASSERT_EQ(Status(pad, CountFrame(61, 10)), 0);
    ASSERT_EQ(Status(pad, Frame(59)), 0);
    TReportBytes expected(data.begin(), data.begin() + 30);
    expected.resize(40, 0);
    // The file is 40 bytes: 30 from the chunk, then 10 zeros from the cleared RAM.
    EXPECT_EQ(pad.Files().Read("a.img", 0, 100), expected);
    // Opening for writing starts the file afresh.
    ASSERT_EQ(Status(pad, NameFrame(58, "a.img", 'w')), 0);
    ASSERT_EQ(Status(pad, Frame(59)), 0);
    EXPECT_EQ(pad.Files().SizeOf("a.img"), 0u);
}

TEST(PadModelFiles, CapacityRefusesTheWriteThatWouldPassItWith37) {
    TPadOptions o = Lirra();
    // Capacity is counted over all files: a.img takes 58 of the 100 bytes, leaving 42 for b.img.
    o.Capacity = 100;
    TPadModel pad(o);
    EnterMode7(pad);
    ASSERT_EQ(Status(pad, NameFrame(58, "a.img", 'w')), 0);
    ASSERT_TRUE(pad.Output(0, Chunk(0, Pattern(58, 1))));
    ASSERT_EQ(Status(pad, CountFrame(61, 58)), 0);
    ASSERT_EQ(Status(pad, Frame(59)), 0);
    ASSERT_EQ(Status(pad, NameFrame(58, "b.img", 'w')), 0);
    ASSERT_TRUE(pad.Output(0, Chunk(0, Pattern(58, 2))));
    // 58 + 42 is exactly the capacity; one byte more is not.
    EXPECT_EQ(Status(pad, CountFrame(61, 43)), 37);
    EXPECT_EQ(pad.Files().SizeOf("b.img"), 0u) << "a refused block is not stored";
    EXPECT_EQ(Status(pad, CountFrame(61, 42)), 0);
    // At exactly the capacity even one byte more is refused.
    EXPECT_EQ(Status(pad, CountFrame(61, 1)), 37);
    ASSERT_EQ(Status(pad, Frame(59)), 0);
    EXPECT_EQ(pad.Files().SizeOf("b.img"), 42u);
    // A deleted file gives its room back.
    ASSERT_EQ(Status(pad, NameFrame(60, "a.img")), 0);
    ASSERT_EQ(Status(pad, NameFrame(58, "c.img", 'w')), 0);
    EXPECT_EQ(Status(pad, CountFrame(61, 58)), 0);
}

TEST(PadModelFiles, ListingSkipsNamesLongerThanTwentyCharacters) {
    TempDir dir;
    // Exactly 20 characters are listed; the 21-character name and the subdirectory are left out.
    std::ofstream(dir.Path() / "exactly20chars.abcde") << "x";
    std::ofstream(dir.Path() / "twentyone-chars.abcde") << "x";
    fs::create_directory(dir.Path() / "subdir");
    TPadOptions o = Lirra();
    o.Directory = dir.Path();
    TPadModel pad(o);
    EnterMode7(pad);
    pad.SetFeature(0, Frame(63));
    // The single entry: size 1, identifier 1, the name filling the whole field, then 35.
    auto expected = Expected(63, 0, {{3, 1}, {7, 1}});
    const std::string name = "exactly20chars.abcde";
    std::copy(name.begin(), name.end(), expected.begin() + 11);
    EXPECT_EQ(pad.GetFeature(0), expected);
    EXPECT_EQ(pad.GetFeature(0)[2], 35);
}

TEST(PadModelDirectory, FilesLiveInTheDirectory) {
    TempDir dir;
    // Neither level of the directory exists yet; the model creates both.
    const auto padDir = dir.Path() / "new" / "pad";
    {
        std::error_code ec;
        ASSERT_FALSE(fs::exists(padDir, ec));
    }
    TPadOptions o = Lirra();
    o.Directory = padDir;
    {
        TPadModel pad(o);
        EXPECT_TRUE(fs::is_directory(padDir));
        EnterMode7(pad);
        Upload(pad, "PromoScreen1.img", Pattern(5000, 8));
        // A Latin-1 name is stored under its UTF-8 form.
        Upload(pad, std::string("Gr\xfc\xdf.img"), Pattern(10, 9));
    }
    EXPECT_EQ(Tree(padDir), (std::vector<std::string>{"Grüß.img", "PromoScreen1.img"}));
    // Written behind the pad's back between the two models; the second model still reads and
    // deletes it as a pad file.
    std::ofstream(padDir / "Existing.img", std::ios::binary) << "hello";

    TPadModel again(o);
    EnterMode7(again);
    EXPECT_EQ(Download(again, "PromoScreen1.img"), Pattern(5000, 8));
    EXPECT_EQ(Download(again, std::string("Gr\xfc\xdf.img")), Pattern(10, 9));
    EXPECT_EQ(Download(again, "Existing.img"), (TReportBytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(Status(again, NameFrame(60, "Existing.img")), 0);
    // Deleting through the pad removes the file on disk.
    EXPECT_FALSE(fs::exists(padDir / "Existing.img"));
}

TEST(PadModelDirectory, AFileThatCannotBeReadAnyMoreIsNoEndOfFile) {
    TempDir dir;
    const auto data = Pattern(5000, 15);
    std::ofstream(dir.Path() / "a.img", std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    TPadOptions o = Lirra();
    o.Directory = dir.Path();
    TPadModel pad(o);
    EnterMode7(pad);
    ASSERT_EQ(Status(pad, NameFrame(58, "a.img", 'r')), 0);
    EXPECT_EQ(Exchange(pad, CountFrame(62, 4096)), Expected(62, 0));
    fs::remove(dir.Path() / "a.img");
    // 34 would end the host's download as complete, with the rest of the file missing.
    EXPECT_EQ(Exchange(pad, CountFrame(62, 4096)), Expected(62, 4));
    EXPECT_EQ(Status(pad, Frame(59)), 0);
}

TEST(PadModelDirectory, UnsafeNamesAreRefusedAndNeverUsedAsPaths) {
    TempDir dir;
    const auto padDir = dir.Path() / "pad";
    fs::create_directories(padDir);
    std::ofstream(dir.Path() / "outside.img") << "keep";
    std::ofstream(padDir / "inside.img") << "keep";
    TPadOptions o = Lirra();
    o.Directory = padDir;
    TPadModel pad(o);
    EnterMode7(pad);
    const auto before = Tree(dir.Path());
    // Empty, dot names, paths, and names with control bytes (ASCII or C1) or an escape sequence
    // are all refused.
    const std::string names[] = {"",          ".",       "..",         "../outside.img",
                                 "a/b",       "/tmp/x",  "sub/",       "bad\x01name",
                                 "bad\nname", "del\x7f", "c1\x85name", "\x1b[31m.img"};
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSafePadFileName(name));
        // Opening either way answers 30 and deleting answers 33, as for a missing file, and the
        // tree is checked unchanged afterwards.
        EXPECT_EQ(Exchange(pad, NameFrame(58, name, 'w')), Expected(58, 30));
        EXPECT_EQ(Exchange(pad, NameFrame(58, name, 'r')), Expected(58, 30));
        EXPECT_EQ(Exchange(pad, NameFrame(60, name)), Expected(60, 33));
    }
    EXPECT_EQ(Tree(dir.Path()), before);
    // Dots inside a name, a backslash, a space and a Latin-1 byte are accepted.
    for (const std::string name : {"inside.img", "a..b", "...", "back\\slash", "sp ace", "\xe4.img"})
        EXPECT_TRUE(IsSafePadFileName(name)) << name;
    // A name of exactly 20 characters fills the field without a terminating zero.
    EXPECT_EQ(Status(pad, NameFrame(58, "abcdefghijklmnop.img", 'w')), 0);
    EXPECT_EQ(Status(pad, Frame(59)), 0);
    EXPECT_TRUE(fs::exists(padDir / "abcdefghijklmnop.img"));
}

TEST(PadModelFaults, BusyAnswersInProgressBeforeEveryPolledCommand) {
    TPadOptions o = Lirra();
    o.Faults.Busy = 3;
    TPadModel pad(o);
    for (const auto &command : {Frame(17), ByteFrame(1, 7), Frame(39), Frame(123)}) {
        pad.SetFeature(0, command);
        // Three reads answer 7 with the right echo; only the fourth carries the final status.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pad.GetFeature(0), Expected(command[1], 7));
        const auto answer = pad.GetFeature(0);
        EXPECT_EQ(answer[1], command[1]);
        EXPECT_EQ(answer[2], 0);
    }
    // Commands the product reads itself without polling answer at once.
    const auto data = Pattern(10, 10);
    ASSERT_TRUE(pad.Output(0, Chunk(0, data)));
    pad.SetFeature(0, Frame(24));
    EXPECT_EQ(pad.GetFeature(0)[5], 10);
    pad.SetFeature(0, Frame(63));
    EXPECT_EQ(pad.GetFeature(0), Expected(63, 35));
}

TEST(PadModelFaults, BadEchoAnswersAnotherCode) {
    TPadOptions o = Lirra();
    o.Faults.BadEcho = true;
    TPadModel pad(o);
    for (const std::uint8_t code : {17, 39, 1, 24, 63, 123}) {
        pad.SetFeature(0, Frame(code));
        // Byte 1 differs from the sent code for every command, data ones included.
        EXPECT_NE(pad.GetFeature(0)[1], code);
    }
}

TEST(PadModelFaults, WriteFailRefusesExactlyTheNthOutputReport) {
    TPadOptions o = Lirra();
    o.Faults.WriteFail = 2;
    TPadModel pad(o);
    const auto data = Pattern(58 * 4, 11);
    std::vector<bool> taken;
    for (std::size_t i = 0; i < 4; ++i)
        taken.push_back(pad.Output(static_cast<int>(i % 2), Chunk(static_cast<std::uint16_t>(i * 58),
                                                                  std::span(data).subspan(i * 58, 58))));
    EXPECT_EQ(taken, (std::vector<bool>{true, false, true, true}));
    pad.SetFeature(0, Frame(24));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 58, pad.GetFeature(0).begin() + 7));
    // The refused chunk's place reads as 58 zeros.
    EXPECT_EQ(pad.GetFeature(0), Expected(24, 0, {{5, 58}})); // the lost chunk reads as zeros
}

TEST(PadModelFaults, EveryWriteFailGivenRefusesItsReport) {
    TPadOptions o = Lirra();
    // With a list, every listed position is refused, here the second and the fourth.
    o.Faults.WriteFail.At = {2, 4};
    TPadModel pad(o);
    const auto data = Pattern(58, 13);
    std::vector<bool> taken;
    for (std::uint16_t i = 0; i < 5; ++i)
        taken.push_back(pad.Output(0, Chunk(static_cast<std::uint16_t>(i * 58), data)));
    EXPECT_EQ(taken, (std::vector<bool>{true, false, true, false, true}));
}

// corrupt-write: the Nth output report is taken and answered as usual, its first data byte changed.
TEST(PadModelFaults, CorruptWriteChangesOneByteOfTheNthReportAndSaysNothing) {
    TPadOptions o = Lirra();
    o.Faults.CorruptWrite = 2;
    TPadModel pad(o);
    const auto data = Pattern(58 * 2, 14);
    EXPECT_TRUE(pad.Output(0, Chunk(0, std::span(data).first(58))));
    EXPECT_TRUE(pad.Output(1, Chunk(58, std::span(data).subspan(58, 58))));
    pad.SetFeature(0, Frame(24));
    const auto first = pad.GetFeature(0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 58, first.begin() + 7));
    const auto second = pad.GetFeature(0);
    // The first data byte is inverted (xor 0xFF); the other 57 arrive unchanged.
    EXPECT_EQ(second[7], static_cast<std::uint8_t>(data[58] ^ 0xFF));
    EXPECT_TRUE(std::equal(data.begin() + 59, data.end(), second.begin() + 8));
}

TEST(PadModelFaults, UnplugAfterLeavesTheBusForGood) {
    TPadOptions o = Lirra();
    o.Faults.UnplugAfter = 3;
    TPadModel pad(o);
    TBusRecorder bus;
    bus.Attach(pad);
    const auto data = Pattern(58, 12);
    EXPECT_TRUE(pad.Output(0, Chunk(0, data)));
    EXPECT_TRUE(pad.Output(1, Chunk(58, data)));
    EXPECT_EQ(bus.Count(), 0u);
    // The third report is still taken; only then does the pad leave the bus.
    EXPECT_TRUE(pad.Output(0, Chunk(116, data)));
    ASSERT_TRUE(bus.WaitFor(1));
    EXPECT_FALSE(pad.OnBus());
    EXPECT_FALSE(pad.Output(0, Chunk(0, data)));
    // No return within 300 ms, and the single event is a leave.
    EXPECT_FALSE(bus.WaitFor(2, std::chrono::milliseconds(300)));
    EXPECT_FALSE(bus.Events[0].first);
}

TEST(PadModelReset, LeavesTheBusAndComesBackAfterTheDelayFreshlyStarted) {
    TPadModel pad(Lirra());
    TBusRecorder bus;
    bus.Attach(pad);
    EnterMode7(pad);
    ASSERT_EQ(Status(pad, NameFrame(58, "a.img", 'w')), 0);
    // Queued before the reset; the read after the return shows it did not survive.
    pad.QueueInput(0, PadSignatureReport(1, std::vector<std::uint8_t>{1}));

    const auto start = std::chrono::steady_clock::now();
    // The reset is answered with status 0 before the pad leaves.
    EXPECT_EQ(Exchange(pad, Frame(252)), Expected(252, 0));
    ASSERT_TRUE(bus.WaitFor(1));
    EXPECT_FALSE(bus.Events[0].first);
    EXPECT_FALSE(pad.OnBus());
    // Off the bus the pad hears nothing and answers nothing.
    pad.SetFeature(0, Frame(17));
    EXPECT_EQ(pad.GetFeature(0), TReportBytes(65, 0));
    EXPECT_FALSE(pad.Output(0, Chunk(0, Pattern(5, 13))));
    EXPECT_FALSE(pad.ReadInput(0));

    ASSERT_TRUE(bus.WaitFor(2));
    EXPECT_TRUE(bus.Events[1].first);
    // The return comes at least the 100 ms reset delay after the reset was sent.
    EXPECT_GE(bus.Events[1].second - start, std::chrono::milliseconds(100));
    EXPECT_NE(bus.CallbackThread, std::this_thread::get_id());
    EXPECT_TRUE(pad.OnBus());
    EXPECT_EQ(pad.Identity().Serial, "VP0000001");
    // The pad comes back in mode 1, so EnterMode7 is needed again.
    EXPECT_EQ(pad.Mode(), 1);
    EXPECT_EQ(pad.GetFeature(0), TReportBytes(65, 0));
    EXPECT_FALSE(pad.ReadInput(0));
    EnterMode7(pad);
    EXPECT_EQ(Status(pad, Frame(59)), 31); // the open file did not survive
}

TEST(PadModelReset, NoReturnStaysAwayUntilPluggedBackIn) {
    TPadOptions o = Lirra();
    o.ResetDelayMs = 50;
    o.Faults.NoReturn = true;
    TPadModel pad(o);
    TBusRecorder bus;
    bus.Attach(pad);
    pad.SetFeature(0, Frame(252));
    ASSERT_TRUE(bus.WaitFor(1));
    EXPECT_FALSE(bus.WaitFor(2, std::chrono::milliseconds(300)));
    pad.Plug();
    // Plug brings the pad back before it returns: the count is 2 without waiting.
    ASSERT_EQ(bus.Count(), 2u);
    EXPECT_TRUE(bus.Events[1].first);
    EXPECT_EQ(Status(pad, Frame(17)), 0);
}

TEST(PadModelReset, UnplugDuringAResetCancelsTheReturn) {
    TPadModel pad(Lirra());
    TBusRecorder bus;
    bus.Attach(pad);
    pad.SetFeature(0, Frame(252));
    ASSERT_TRUE(bus.WaitFor(1));
    // The pending return is cancelled: no event within 300 ms.
    pad.Unplug(); // already off the bus: no second removal
    EXPECT_FALSE(bus.WaitFor(2, std::chrono::milliseconds(300)));
    pad.Plug();
    pad.Plug(); // already on the bus: nothing happens
    pad.Unplug();
    // Events: the reset's leave, the return from the first Plug, the leave from the last Unplug.
    ASSERT_EQ(bus.Count(), 3u);
    EXPECT_TRUE(bus.Events[1].first);
    EXPECT_FALSE(bus.Events[2].first);
}

TEST(PadModelFaults, ModeStuckNeverChangesTheMode) {
    TPadOptions o = Lirra();
    o.Faults.ModeStuck = true;
    TPadModel pad(o);
    // The mode change is answered 0, but the state still shows 1 and file access is refused with
    // 39.
    EXPECT_EQ(Exchange(pad, ByteFrame(1, 7)), Expected(1, 0));
    EXPECT_EQ(Exchange(pad, Frame(39)), Expected(39, 0, {{12, 1}}));
    EXPECT_EQ(Status(pad, NameFrame(58, "a.img", 'w')), 39);
}

TEST(PadModelBootLoader, OwnCodesForVersionAndReset) {
    TPadOptions o = Lirra();
    o.Type = ptBootLoader;
    o.Firmware = {1, 2, 3, 4};
    TPadModel pad(o);
    TBusRecorder bus;
    bus.Attach(pad);
    // The boot loader gives its version under 100 in the same layout as the application's 17.
    EXPECT_EQ(Exchange(pad, Frame(100)), Expected(100, 0,
                                                  {{5, 1},
                                                   {9, 2},
                                                   {13, 3},
                                                   {17, 4},
                                                   {21, 'V'},
                                                   {22, 'e'},
                                                   {23, 'l'},
                                                   {24, 'i'},
                                                   {25, 's'},
                                                   {26, 't'},
                                                   {27, 'o'}}));
    // Application codes, 252 included, answer 5 and cause no bus event.
    for (const std::uint8_t code : {17, 252, 1, 58, 120})
        EXPECT_EQ(Exchange(pad, Frame(code)), Expected(code, 5));
    EXPECT_EQ(bus.Count(), 0u);
    // 7 is the boot loader's reset: answered 0, then a leave and a return; the pad stays a boot
    // loader.
    EXPECT_EQ(Exchange(pad, Frame(7)), Expected(7, 0));
    ASSERT_TRUE(bus.WaitFor(2));
    EXPECT_EQ(pad.Identity().ProductId, 0xFE12);
}

TEST(PadModelInput, QueuedReportsArePerInterfaceAndInOrder) {
    TPadModel pad(Lirra());
    const std::vector<std::uint8_t> bitmap{0x81, 0, 5, 0x01};
    // Layout: 3 in byte 0, the third argument (9) in byte 1, the address in byte 18, the bitmap
    // length in byte 20, the bitmap from byte 21.
    const auto report = PadSignatureReport(101, bitmap, 9);
    ASSERT_EQ(report.size(), 64u);
    TReportBytes expected(64, 0);
    expected[0] = 3;
    expected[1] = 9;
    expected[18] = 101;
    expected[20] = 4;
    std::copy(bitmap.begin(), bitmap.end(), expected.begin() + 21);
    EXPECT_EQ(report, expected);
    // 21 + 43 = 64, so a longer bitmap is cut to 43 bytes.
    EXPECT_EQ(PadSignatureReport(0, TReportBytes(50, 1))[20], 43); // at most 43 bitmap bytes

    pad.QueueInput(1, report);
    pad.QueueInput(1, TReportBytes{7});
    EXPECT_FALSE(pad.ReadInput(0));
    EXPECT_EQ(pad.ReadInput(1), report);
    auto padded = TReportBytes(64, 0);
    padded[0] = 7;
    // A short queued report is padded with zeros to 64 bytes.
    EXPECT_EQ(pad.ReadInput(1), padded);
    EXPECT_FALSE(pad.ReadInput(1));
    // Reading an interface the pad does not have gives nothing, while queueing to one past its
    // last interface throws.
    EXPECT_FALSE(pad.ReadInput(7));
    EXPECT_THROW(pad.QueueInput(3, report), std::out_of_range);
}

TEST(PadModelTrace, OneReadableLinePerReport) {
    TempDir dir;
    TPadOptions o = Lirra();
    o.TraceFile = dir.Path() / "trace.txt";
    {
        TPadModel pad(o);
        EnterMode7(pad);                                // 2 lines
        pad.SetFeature(0, NameFrame(58, "a.img", 'w')); // 1
        pad.GetFeature(0);                              // 1
        pad.Output(1, Chunk(58, Pattern(3, 14)));       // 1
        pad.Output(1, Chunk(4095, Pattern(3, 14)));     // 1
        pad.QueueInput(0, PadSignatureReport(5, TReportBytes{1}));
        pad.ReadInput(0); // 1
        pad.ReadInput(0); // nothing to read: no line
    }
    std::ifstream in(o.TraceFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One header line plus one per report: 2 for the mode command, 1 for each of the next four
    // calls, 1 for the input read.
    ASSERT_EQ(lines.size(), 8u);
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid=%04x pid=2002", VID_A);
    // The header names the unnamed data interfaces by the product string.
    EXPECT_NE(lines[0].find(std::string(" pad ") + ids +
                            " serial=\"VP0000001\" interfaces=\"Velisto Pad Lirra\",\"Velisto Pad Lirra\","
                            "\"Interface 2\" firmware=5.0.0.1500"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("if0 -> feature SET_PAD_MODE mode=7 argument=0 | 00 01 07"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("if0 <- feature answer SET_PAD_MODE status=0 | 00 01"), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("FILE_OPEN name=\"a.img\" mode=w"), std::string::npos) << lines[3];
    EXPECT_NE(lines[5].find("if1 -> output  WRITE_TRANSFER_RAM offset=58 length=3 | 00 19 00 3a 00 03 00"),
              std::string::npos)
        << lines[5];
    // The chunk at 4095 would pass the end of the RAM; its line still appears, marked as not
    // taken.
    EXPECT_NE(lines[6].find("(not taken)"), std::string::npos) << lines[6];
    EXPECT_NE(lines[7].find("if0 <- input   signature bitmap address=5 length=1"), std::string::npos)
        << lines[7];
    EXPECT_EQ(lines[0].substr(2, 1), ":");
}

namespace {

// A pad whose transfer RAM holds 136 bytes: chunks of 58, 58 and 20.
struct TRamPad {
    // Fills the RAM through interface 0 in three chunks; the options come from a lambda so the
    // faults are set before the pad is built.
    explicit TRamPad(TPadFaults faults)
        : Pad([&] {
              TPadOptions o = Lirra();
              o.Faults = faults;
              return o;
          }()) {
        for (std::size_t from = 0; from < Data.size(); from += 58)
            EXPECT_TRUE(Pad.Output(0, Chunk(from, std::span(Data).subspan(
                                                      from, std::min<std::size_t>(58, Data.size() - from)))));
    }
    // The answer that carries the chunk at From, with the length field Length.
    TReportBytes ChunkAnswer(std::size_t From, std::size_t Length) const {
        // Data bytes are those really held; the length field may say otherwise under the
        // ChunkLength fault.
        const std::size_t n = std::min<std::size_t>(58, Data.size() - From);
        auto r = Expected(
            24, 0, {{5, static_cast<std::uint8_t>(Length)}, {6, static_cast<std::uint8_t>(Length >> 8)}});
        std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(From), n, r.begin() + 7);
        return r;
    }
    // The start offset goes in bytes 3 and 4.
    void Request(std::size_t From) { Pad.SetFeature(0, Frame(24, {{3, From & 0xFF}, {4, From >> 8}})); }
    TReportBytes Data = Pattern(136, 30);
    TPadModel Pad;
};

// Reads at most reads entries and stops early at 35; each name is read as a zero-terminated string
// from byte 11.
std::vector<std::string> ListNames(TPadModel &pad, int reads) {
    pad.SetFeature(0, Frame(63));
    std::vector<std::string> names;
    for (int i = 0; i < reads; ++i) {
        const auto r = pad.GetFeature(0);
        if (r[2] == 35)
            break;
        EXPECT_EQ(r[2], 0);
        names.emplace_back(reinterpret_cast<const char *>(r.data() + 11));
    }
    return names;
}

} // namespace

TEST(PadModelStrict, OnlyFullSizeReportsWithIdZeroOnTheirInterfaces) {
    TPadOptions o = Lirra(); // two data interfaces, then "Interface 2"
    TPadModel pad(o);
    o.Lenient = true;
    TPadModel lenient(o);
    auto id1 = Frame(17);
    id1[0] = 1;
    // A 65-byte command with report id 1, reports of 64, 66 and 2 bytes: only 65 bytes with id 0
    // pass.
    const TReportBytes short64(64, 0), long66(66, 0), two{0, 17};
    const struct {
        TPadTransfer Kind;
        int Iface;
        TReportBytes Report;
        int Error;
    } cases[] = {
        {TPadTransfer::trSetFeature, 0, Frame(17), 0},
        {TPadTransfer::trGetFeature, 0, TReportBytes(65, 0), 0},
        {TPadTransfer::trOutput, 0, Chunk(0, Pattern(58, 1)), 0},
        {TPadTransfer::trOutput, 1, Chunk(0, Pattern(58, 1)), 0},
        {TPadTransfer::trSetFeature, 1, Frame(17), EPIPE},
        {TPadTransfer::trGetFeature, 1, TReportBytes(65, 0), EPIPE},
        {TPadTransfer::trSetFeature, 2, Frame(17), EPIPE},
        {TPadTransfer::trOutput, 2, Chunk(0, Pattern(58, 1)), EPIPE},
        {TPadTransfer::trOutput, -1, Chunk(0, Pattern(58, 1)), EPIPE},
        {TPadTransfer::trSetFeature, 0, id1, EPIPE},
        {TPadTransfer::trGetFeature, 0, id1, EPIPE},
        {TPadTransfer::trOutput, 0, id1, EPIPE},
        {TPadTransfer::trSetFeature, 0, short64, EPIPE},
        {TPadTransfer::trSetFeature, 0, two, EPIPE},
        {TPadTransfer::trGetFeature, 0, two, EPIPE},
        {TPadTransfer::trGetFeature, 0, long66, EPIPE},
        {TPadTransfer::trOutput, 0, short64, EPIPE},
        {TPadTransfer::trOutput, 1, long66, EPIPE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.Kind) << ", interface " << c.Iface
                                        << ", " << c.Report.size() << " bytes, id " << int(c.Report[0]));
        EXPECT_EQ(pad.ReportError(c.Kind, c.Iface, c.Report), c.Error);
        EXPECT_EQ(lenient.ReportError(c.Kind, c.Iface, c.Report), 0);
    }

    // The model itself ignores what it refuses: a command on another interface changes nothing and
    // is not answered there; a refused chunk is not placed.
    pad.SetFeature(1, Frame(1, {{2, 7}}));
    pad.SetFeature(0, Frame(1, {{2, 3}}));
    EXPECT_EQ(pad.GetFeature(1), TReportBytes(65, 0));
    EXPECT_EQ(pad.Mode(), 3);
    // A three-byte command is ignored too: the mode stays 3.
    pad.SetFeature(0, TReportBytes{0, 1, 5});
    EXPECT_EQ(pad.Mode(), 3);
    EXPECT_FALSE(pad.Output(2, Chunk(0, Pattern(58, 1))));
    pad.SetFeature(0, Frame(24));
    // The refused chunk was not placed: the read gives length 0 at once.
    EXPECT_EQ(pad.GetFeature(0), Expected(24, 0));
    // Leniently, one command state serves every interface.
    lenient.SetFeature(1, Frame(1, {{2, 7}}));
    EXPECT_EQ(lenient.GetFeature(2), Expected(1, 0));
    EXPECT_EQ(lenient.Mode(), 7);
}

TEST(PadModelFaults, RamFailFailsTheNthTransferRamAnswerOnceAndKeepsThePosition) {
    TPadFaults f;
    f.RamFail = 2;
    TRamPad ram(f);
    ram.Request(0);
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(0, 58));
    // The second answer fails, and the position stays, so the third answer is the chunk at 58.
    EXPECT_EQ(ram.Pad.GetFeature(0), Expected(24, PadRamFailStatus));
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(58, 58));
    // The host asks again from where it is; nothing fails any more, in this or a later request.
    ram.Request(58);
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(58, 58));
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(116, 20));
    EXPECT_EQ(ram.Pad.GetFeature(0), Expected(24, 0));
    // Once spent, the fault does not fail a later request either.
    ram.Request(0);
    for (const std::size_t from : {0u, 58u, 116u})
        EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(from, std::min<std::size_t>(58, 136 - from)));
}

TEST(PadModelFaults, RamFailFromFailsEveryAnswerFromTheNthOnEvenAfterARequest) {
    TPadFaults f;
    f.RamFailFrom = 2;
    TRamPad ram(f);
    ram.Request(0);
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(0, 58));
    // From the second answer on, every transfer-RAM answer fails, and a new request does not help.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ram.Pad.GetFeature(0), Expected(24, PadRamFailStatus));
    ram.Request(58);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ram.Pad.GetFeature(0), Expected(24, PadRamFailStatus));
    // Other commands still answer.
    EXPECT_EQ(Status(ram.Pad, Frame(17)), 0);
}

TEST(PadModelFaults, ChunkLengthMarksEveryFullChunkLongerThanItsData) {
    TPadFaults f;
    f.ChunkLength = 0x1234;
    TRamPad ram(f);
    ram.Request(0);
    // Both full chunks claim length 0x1234 while their data stays the real 58 bytes.
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(0, 0x1234));
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(58, 0x1234));
    EXPECT_EQ(ram.Pad.GetFeature(0), ram.ChunkAnswer(116, 20)); // a short chunk tells the truth
    EXPECT_EQ(ram.Pad.GetFeature(0), Expected(24, 0));
}

TEST(PadModelFaults, ModeStatusAnswersTheStatusAndTheModeStillChanges) {
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "mode-stuck too" : "alone");
        TPadOptions o = Lirra();
        o.Faults.ModeStatus = 9;
        o.Faults.ModeStuck = stuck;
        o.Faults.Busy = 1;
        TPadModel pad(o);
        // With Busy 1 the first read is 7; then the mode status 9 stays in every read.
        pad.SetFeature(0, Frame(1, {{2, 7}}));
        EXPECT_EQ(pad.GetFeature(0), Expected(1, 7));
        EXPECT_EQ(pad.GetFeature(0), Expected(1, 9));
        EXPECT_EQ(pad.GetFeature(0), Expected(1, 9));
        pad.SetFeature(0, Frame(39));
        // Drops the busy answer to the state request.
        pad.GetFeature(0);
        EXPECT_EQ(pad.GetFeature(0), Expected(39, 0, {{12, stuck ? 1 : 7}}));
    }
}

TEST(PadModelFaults, ListEmptyNameAddsAnEntryWithoutANameAtItsPlace) {
    for (const int at : {1, 2, 4, 100}) {
        SCOPED_TRACE(at);
        TPadOptions o = Lirra();
        o.Faults.ListEmptyName = at;
        TPadModel pad(o);
        for (const char *name : {"a.img", "b.img", "c.img"})
            ASSERT_TRUE(pad.Files().Create(name));
        EnterMode7(pad);
        std::vector<std::string> expected = {"a.img", "b.img", "c.img"};
        // Position at - 1, capped at 3, so at 100 puts the empty entry after the three files.
        expected.insert(expected.begin() + std::min(at - 1, 3), "");
        EXPECT_EQ(ListNames(pad, 10), expected);
        // The empty entry looks like a file otherwise, so that only its name tells it apart.
        pad.SetFeature(0, Frame(63));
        // Skips the entries before the empty one: at - 1 reads, at most 3.
        for (int i = 1; i < std::min(at, 4); ++i)
            pad.GetFeature(0);
        EXPECT_EQ(
            pad.GetFeature(0),
            Expected(63, 0, {{3, 1000 & 0xFF}, {4, 1000 >> 8}, {7, 0xFF}, {8, 0xFF}, {9, 0xFF}, {10, 0x7F}}));
    }
}

TEST(PadModelFaults, NoEofAnswersZeroWithAnEmptyTransferRamAtTheEnd) {
    TPadOptions o = Lirra();
    o.Faults.NoEndOfFile = true;
    TPadModel pad(o);
    ASSERT_TRUE(pad.Files().Create("a.img"));
    ASSERT_TRUE(pad.Files().Append("a.img", Pattern(100, 31)));
    EnterMode7(pad);
    ASSERT_EQ(Status(pad, NameFrame(58, "a.img", 'r')), 0);
    EXPECT_EQ(Exchange(pad, CountFrame(62, 4096)), Expected(62, 0));
    pad.SetFeature(0, Frame(24));
    EXPECT_EQ(pad.GetFeature(0)[5], 58);
    EXPECT_EQ(pad.GetFeature(0)[5], 42);
    // After the end each read answers 0 and the transfer RAM stays empty, never 34.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Exchange(pad, CountFrame(62, 4096)), Expected(62, 0));
        pad.SetFeature(0, Frame(24));
        EXPECT_EQ(pad.GetFeature(0), Expected(24, 0));
    }
}

TEST(PadModelFaults, BootLoaderStatusReplacesFiveForEveryCommandButReset) {
    TPadOptions o = Lirra();
    o.Type = ptBootLoader;
    o.Faults.BootLoaderStatus = 12;
    TPadModel pad(o);
    TBusRecorder bus;
    bus.Attach(pad);
    for (const std::uint8_t code : {100, 17, 39, 1, 58, 252})
        EXPECT_EQ(Exchange(pad, Frame(code)), Expected(code, 12));
    EXPECT_EQ(bus.Count(), 0u);
    // Only the reset code 7 still works.
    EXPECT_EQ(Exchange(pad, Frame(7)), Expected(7, 0));
    EXPECT_TRUE(bus.WaitFor(2));
}

TEST(PadModelFaults, NoStateAnswerLeavesOnlyThePadStateUnanswered) {
    TPadOptions o = Lirra();
    o.Faults.NoStateAnswer = true;
    TPadModel pad(o);
    pad.SetFeature(0, Frame(39));
    // The pad-state command is never answered: every read stays all zeros.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pad.GetFeature(0), TReportBytes(65, 0));
    // Other commands still work and the mode still changes.
    EXPECT_EQ(Exchange(pad, Frame(1, {{2, 7}})), Expected(1, 0));
    EXPECT_EQ(pad.Mode(), 7);
    EXPECT_EQ(Exchange(pad, Frame(39)), TReportBytes(65, 0));
}

TEST(PadModelFaults, EndlessListNeverEndsAndEveryEntryIsNew) {
    TPadOptions o = Lirra();
    o.Faults.EndlessListing = true;
    TPadModel pad(o);
    ASSERT_TRUE(pad.Files().Create("a.img"));
    EnterMode7(pad);
    const auto names = ListNames(pad, 3000);
    // 3000 reads never reach 35.
    ASSERT_EQ(names.size(), 3000u);
    EXPECT_EQ(names[0], "a.img");
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    // Every entry is new, not empty and at most 20 characters, and the real file comes first.
    EXPECT_TRUE(std::all_of(names.begin(), names.end(),
                            [](const std::string &n) { return !n.empty() && n.size() <= 20; }));
}

TEST(PadModelFiles, EachFileKeepsItsIdentifierAsFilesComeAndGo) {
    TPadModel pad(Lirra());
    ASSERT_TRUE(pad.Files().Create("m.img"));
    EnterMode7(pad);
    const auto idents = [&] {
        std::map<std::string, std::uint32_t> result;
        pad.SetFeature(0, Frame(63));
        // Reads entries until a nonzero status; the identifier is little-endian in bytes 7..10.
        for (auto r = pad.GetFeature(0); r[2] == 0; r = pad.GetFeature(0))
            result[reinterpret_cast<const char *>(r.data() + 11)] =
                r[7] | r[8] << 8 | r[9] << 16 | static_cast<std::uint32_t>(r[10]) << 24;
        return result;
    };
    const auto first = idents();
    ASSERT_EQ(first.size(), 1u);
    // Files that sort before and after it, made by the host and behind the pad's back.
    Upload(pad, "a.img", Pattern(10, 1));
    // Made in the store directly, not through the pad's commands.
    ASSERT_TRUE(pad.Files().Create("z.img"));
    const auto second = idents();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second.at("m.img"), first.at("m.img"));
    EXPECT_NE(second.at("a.img"), second.at("z.img"));
    // New files get identifiers of their own.
    EXPECT_NE(second.at("a.img"), second.at("m.img"));
    // Writing a file again keeps its identifier; deleting one leaves the others theirs.
    Upload(pad, "a.img", Pattern(20, 2));
    ASSERT_EQ(Status(pad, NameFrame(60, "m.img")), 0);
    const auto third = idents();
    EXPECT_EQ(third, (std::map<std::string, std::uint32_t>{{"a.img", second.at("a.img")},
                                                           {"z.img", second.at("z.img")}}));
    // A file deleted and made again is a new file.
    ASSERT_EQ(Status(pad, NameFrame(60, "a.img")), 0);
    Upload(pad, "a.img", Pattern(5, 3));
    const auto fourth = idents();
    EXPECT_EQ(fourth.at("z.img"), second.at("z.img"));
    // The recreated a.img gets a new identifier while z.img keeps its own.
    EXPECT_NE(fourth.at("a.img"), second.at("a.img"));
}

// Links, FIFOs, directories and devices in the pad's directory are no pad files: opening, reading,
// writing and deleting them answer the pad's own errors, nothing outside the directory is read or
// written, and nothing blocks.
TEST(PadModelDirectory, LinksAndSpecialFilesAreNeverPadFiles) {
    TempDir dir;
    const auto padDir = dir.Path() / "pad";
    // A directory whose name looks like a pad file.
    fs::create_directories(padDir / "sub.img");
    const auto outside = dir.Path() / "host.img";
    std::ofstream(outside) << "host file";
    fs::create_symlink(outside, padDir / "link.img");
    // A relative link that reaches the file outside the pad directory.
    fs::create_symlink("../host.img", padDir / "relative.img");
    fs::create_symlink(dir.Path() / "missing.img", padDir / "dangling.img");
    fs::create_directory_symlink(dir.Path(), padDir / "dirlink.img");
    // A FIFO: opening it to read would wait for a writer.
    ASSERT_EQ(::mkfifo((padDir / "fifo.img").c_str(), 0600), 0);
    std::vector<std::string> special = {"link.img",    "relative.img", "dangling.img",
                                        "dirlink.img", "fifo.img",     "sub.img"};
    // A device node that reads zeros if it were ever opened; only where this user may make one.
    if (::mknod((padDir / "zero.img").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0)
        special.push_back("zero.img");
    std::ofstream(padDir / "real.img") << "pad file";

    TPadOptions o = Lirra();
    o.Directory = padDir;
    TPadModel pad(o);
    EnterMode7(pad);
    const auto before = Tree(dir.Path());
    // Runs on its own thread so that a pad blocked on the FIFO can be noticed by the timeout
    // below.
    auto work = std::async(std::launch::async, [&] {
        for (const auto &name : special) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Exchange(pad, NameFrame(58, name, 'r')), Expected(58, 30));
            EXPECT_EQ(Exchange(pad, NameFrame(58, name, 'w')), Expected(58, 30));
            // The opens above failed, so there is no file to close.
            EXPECT_EQ(Exchange(pad, Frame(59)), Expected(59, 31)); // nothing was opened
            EXPECT_EQ(Exchange(pad, NameFrame(60, name)), Expected(60, 33));
            EXPECT_FALSE(pad.Files().SizeOf(name));
            EXPECT_FALSE(pad.Files().Read(name, 0, 100));
            EXPECT_FALSE(pad.Files().Create(name));
            EXPECT_FALSE(pad.Files().Append(name, Pattern(4, 1)));
            EXPECT_FALSE(pad.Files().Remove(name));
        }
        EXPECT_EQ(ListNames(pad, 20), std::vector<std::string>{"real.img"});
    });
    if (work.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Release a pad that blocked on the FIFO, so that the test fails instead of hanging.
        const int fd = ::open((padDir / "fifo.img").c_str(), O_RDWR | O_NONBLOCK);
        work.wait();
        ::close(fd);
        FAIL() << "the pad blocked";
    }
    work.get();
    // Nothing was made or removed, and Tree does not enter dirlink.img.
    EXPECT_EQ(Tree(dir.Path()), before);
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "host file");
    EXPECT_EQ(Download(pad, "real.img"), (TReportBytes{'p', 'a', 'd', ' ', 'f', 'i', 'l', 'e'}));

    // A file that becomes a link while it is open is not followed either.
    ASSERT_EQ(Status(pad, NameFrame(58, "real.img", 'w')), 0);
    // real.img is open for writing and is swapped for a link to the outside file before the
    // commit.
    fs::remove(padDir / "real.img");
    fs::create_symlink(outside, padDir / "real.img");
    ASSERT_TRUE(pad.Output(0, Chunk(0, Pattern(10, 2))));
    // The commit is refused with 4 and the outside file keeps its content.
    EXPECT_EQ(Exchange(pad, CountFrame(61, 10)), Expected(61, 4));
    EXPECT_EQ(Status(pad, Frame(59)), 0);
    std::ifstream again(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "host file");
}
