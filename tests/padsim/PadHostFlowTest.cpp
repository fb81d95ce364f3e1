// The pad model driven the way the product drives a pad: every command polled with its budget until
// it answers status 0 with the echo of its code, the list and transfer-RAM commands read by hand, mode
// changes checked through the pad state, uploads in 58-byte chunks over every data interface from one
// thread each, downloads block by block until the read command answers 34.
#include "PadTestFrames.h"
#include "padsim/PadModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint8_t Failed = 255;

struct TListedFile {
    std::string Name;
    std::uint32_t Ident;
    std::uint32_t Size;
};

// The host side of the command channel, with the accessors and the commands built on it.
class THost {
public:
    THost(TPadModel &Pad, int Endpoints) : FPad(Pad), FEndpoints(Endpoints) {}

    std::uint8_t ReadPadAnswer() {
        FAnswer = FPad.GetFeature(0);
        return FAnswer.at(1) == FCommand.at(1) ? FAnswer.at(2) : Failed;
    }

    // Sends the command; with a budget, reads until status 0 or the budget is spent.
    std::uint8_t Send(const TReportBytes &Command, int PollCount) {
        FCommand = Command;
        FPad.SetFeature(0, FCommand);
        std::uint8_t result = 0;
        for (int i = 0; i < PollCount; ++i)
            if ((result = ReadPadAnswer()) == 0)
                break;
        return result;
    }

    unsigned Byte(std::size_t Pos) const { return Pos < FAnswer.size() ? FAnswer[Pos] : 0; }
    unsigned Word(std::size_t Pos) const { return Byte(Pos) | Byte(Pos + 1) << 8; }
    std::uint32_t DWord(std::size_t Pos) const { return Word(Pos) | Word(Pos + 2) << 16; }
    // Bytes Pos to Pos + 20 (at most up to byte 64) until the first 0.
    std::string AnswerString(std::size_t Pos) const {
        std::string text;
        for (std::size_t i = Pos; i <= std::min<std::size_t>(Pos + 20, 64) && Byte(i) != 0; ++i)
            text += static_cast<char>(Byte(i));
        return text;
    }

    std::uint8_t ChangeMode(std::uint8_t Mode) {
        std::uint8_t r = Send(Frame(1, {{2, Mode}}), 100);
        for (int pass = 0; pass < 250; ++pass) {
            if (PadState(12) == Mode || r == 9)
                return 0;
        }
        return r;
    }

    unsigned PadState(std::size_t Index) { return Send(Frame(39), 1000) == 0 ? Byte(Index) : Failed; }

    std::optional<std::array<std::uint32_t, 4>> Version(std::uint8_t Code) {
        if (Send(Frame(Code), 1000) != 0 || ReadPadAnswer() != 0)
            return std::nullopt;
        return std::array<std::uint32_t, 4>{DWord(5), DWord(9), DWord(13), DWord(17)};
    }

    std::uint8_t MinimalBrightness(std::uint8_t &MinValue) {
        const auto r = Send(Frame(123), 100);
        MinValue = r == 0 ? static_cast<std::uint8_t>(Byte(3)) : 0;
        return r;
    }

    std::uint8_t List(std::vector<TListedFile> &Files) {
        Files.clear();
        std::uint8_t s = Send(Frame(63), 0);
        // A pad that never ends its listing must not hang the test.
        for (int guard = 0; guard < 10000; ++guard) {
            if ((s = ReadPadAnswer()) != 0)
                break;
            const auto name = AnswerString(11);
            if (!name.empty())
                Files.push_back({name, DWord(7), DWord(3)});
        }
        return s == 35 ? 0 : s;
    }

    std::uint8_t CollectDataFromTransferRam(std::uint16_t Offset, TReportBytes &Data) {
        Data.resize(Offset);
        const auto request = [&] { return Send(Frame(24, {{3, Offset & 0xFF}, {4, Offset >> 8}}), 0); };
        if (const auto r = request(); r != 0)
            return r;
        std::uint8_t s = 0;
        unsigned n = 0;
        for (int guard = 0; guard < 10000; ++guard) {
            s = ReadPadAnswer();
            if (s != 0) {
                request();
            } else {
                n = Word(5);
                EXPECT_LE(n, 58u);
                Data.insert(Data.end(), FAnswer.begin() + 7, FAnswer.begin() + 7 + std::min(n, 58u));
                Offset = static_cast<std::uint16_t>(Offset + n);
            }
            if (n == 0)
                break;
        }
        return s;
    }

    std::uint8_t Download(const std::string &Name, std::uint32_t Expected, TReportBytes &Stream) {
        Stream.clear();
        std::uint8_t result = Send(NameFrame(58, Name, 'r'), 150);
        for (std::uint32_t count = 0; result == 0;) {
            if ((result = Send(CountFrame(62, 4096), 100)) != 0)
                break;
            TReportBytes block;
            if ((result = CollectDataFromTransferRam(0, block)) != 0)
                break;
            Stream.insert(Stream.end(), block.begin(), block.end());
            count += 58;
            if (count > Expected) {
                result = 5;
                break;
            }
        }
        result = result == 34 ? 0 : 5;
        if (Send(Frame(59), 100) != 0)
            result = 5;
        return result;
    }

    // The upload: open, blocks of at most 4096 bytes whose chunks the writers (one thread per data
    // interface) take in order under one lock and send in parallel, a write command per block, close.
    long Upload(const std::string &Name, const TReportBytes &Stream) {
        if (Send(NameFrame(58, Name, 'w'), 150) != 0) {
            Send(Frame(59), 100);
            return -1;
        }
        std::size_t streamPos = 0;
        while (streamPos < Stream.size()) {
            const std::size_t blockSize = std::min<std::size_t>(Stream.size() - streamPos, 4096);
            std::size_t blockPos = 0;
            std::mutex writeLock;
            std::vector<std::thread> writers;
            for (int iface = 0; iface < FEndpoints; ++iface)
                writers.emplace_back([&, iface] {
                    for (;;) {
                        TReportBytes report;
                        {
                            const std::lock_guard lock(writeLock);
                            const std::size_t n = std::min<std::size_t>(blockSize - blockPos, 58);
                            if (n == 0)
                                return;
                            report = Frame(25, {{3, blockPos & 0xFF}, {4, blockPos >> 8}, {5, n}});
                            std::copy_n(Stream.begin() + static_cast<std::ptrdiff_t>(streamPos + blockPos), n,
                                        report.begin() + 7);
                            blockPos += n;
                        }
                        if (!FPad.Output(iface, report))
                            return;
                    }
                });
            for (auto &w : writers)
                w.join();
            Send(CountFrame(61, static_cast<std::uint32_t>(blockSize)), 100);
            streamPos += blockSize;
        }
        Send(Frame(59), 100);
        return static_cast<long>(Stream.size());
    }

    static TReportBytes Frame(std::uint8_t Code,
                              std::vector<std::pair<std::size_t, std::size_t>> Bytes = {}) {
        TReportBytes r(65, 0);
        r[1] = Code;
        for (const auto &[at, value] : Bytes)
            r[at] = static_cast<std::uint8_t>(value);
        return r;
    }
    static TReportBytes NameFrame(std::uint8_t Code, const std::string &Name, char Mode = 0) {
        auto r = Frame(Code, {{22, static_cast<std::uint8_t>(Mode)}});
        std::copy_n(Name.begin(), std::min<std::size_t>(Name.size(), 20), r.begin() + 2);
        return r;
    }
    static TReportBytes CountFrame(std::uint8_t Code, std::uint32_t Count) {
        return Frame(Code,
                     {{2, Count & 0xFF}, {3, Count >> 8 & 0xFF}, {4, Count >> 16 & 0xFF}, {5, Count >> 24}});
    }

private:
    TPadModel &FPad;
    const int FEndpoints;
    TReportBytes FCommand = TReportBytes(65, 0);
    TReportBytes FAnswer = TReportBytes(65, 0);
};

} // namespace

TEST(PadHostFlow, ProductFlowsSucceedOnEveryFileTypeEndpointCountAndBusyPad) {
    const struct {
        TPadType Type;
        int Endpoints;
        int Busy;
    } cases[] = {
        {ptLirraPad, 2, 0}, {ptLirraPad, 1, 3}, {ptWennaPad, 3, 0}, {ptZeltoPad, 2, 5}, {ptZeltoPad, 4, 1},
    };
    // Sizes around the block and chunk boundaries; a file that is empty; a Latin-1 name of 20 characters.
    const struct {
        std::string Name;
        std::size_t Size;
    } files[] = {
        {"PromoScreen1.img", 10000},
        {"PromoScreen2.img", 4096},
        {"SignInput.img", 4097},
        {"Empty.img", 0},
        {"Gr\xfc\xdf-twenty-char.img", 58},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << int(c.Type) << ", " << c.Endpoints << " endpoints, busy " << c.Busy);
        TPadOptions o;
        o.Type = c.Type;
        o.Endpoints = c.Endpoints;
        o.Faults.Busy = c.Busy;
        o.Firmware = {5, 1, 2, 1600};
        o.MinBrightness = 15;
        TPadModel pad(o);
        THost host(pad, c.Endpoints);

        EXPECT_EQ(host.Version(17), (std::array<std::uint32_t, 4>{5, 1, 2, 1600}));
        EXPECT_EQ(host.AnswerString(21), "Velisto");

        ASSERT_EQ(host.ChangeMode(7), 0);
        for (const auto &f : files) {
            SCOPED_TRACE(f.Name);
            host.Send(THost::NameFrame(60, f.Name), 100); // the old file goes first; it may be missing
            EXPECT_EQ(host.Upload(f.Name, Pattern(f.Size, static_cast<unsigned>(f.Size))),
                      static_cast<long>(f.Size));
        }
        std::vector<TListedFile> listed;
        ASSERT_EQ(host.List(listed), 0);
        ASSERT_EQ(listed.size(), std::size(files));
        for (const auto &f : files) {
            SCOPED_TRACE(f.Name);
            const auto entry = std::find_if(listed.begin(), listed.end(),
                                            [&](const TListedFile &l) { return l.Name == f.Name; });
            ASSERT_NE(entry, listed.end());
            EXPECT_EQ(entry->Size, f.Size);
            TReportBytes stream;
            EXPECT_EQ(host.Download(f.Name, entry->Size, stream), 0);
            EXPECT_EQ(stream, Pattern(f.Size, static_cast<unsigned>(f.Size)));
        }
        EXPECT_EQ(host.ChangeMode(1), 0);
        EXPECT_EQ(pad.Mode(), 1);

        std::uint8_t minimum = 0;
        EXPECT_EQ(host.MinimalBrightness(minimum), 0);
        EXPECT_EQ(minimum, 15);
        EXPECT_EQ(host.Send(THost::Frame(120, {{2, 40}}), 100), 0);
        EXPECT_EQ(host.Send(THost::Frame(122, {{2, 1}}), 100), 0);
        EXPECT_EQ(pad.PersistentBrightness(), 40);
    }
}

// Faults the product must cope with, seen through the product's own flows: a transfer-RAM read
// that fails once in mid-stream is asked again from where it stopped and the file arrives whole;
// an entry without a name is skipped and the listing goes on; a read command that never answers
// 34 is stopped by the download's size guard.
TEST(PadHostFlow, FaultsThroughTheProductsFlows) {
    const auto content = Pattern(10000, 77);
    const auto prepared = [&](TPadFaults faults) {
        TPadOptions o;
        o.Faults = faults;
        auto pad = std::make_unique<TPadModel>(o);
        pad->Files().Create("a.img");
        pad->Files().Append("a.img", content);
        pad->Files().Create("b.img");
        return pad;
    };
    {
        TPadFaults f;
        f.RamFail = 30; // after 29 chunks of the first block
        auto pad = prepared(f);
        THost host(*pad, 2);
        ASSERT_EQ(host.ChangeMode(7), 0);
        TReportBytes stream;
        EXPECT_EQ(host.Download("a.img", 10000, stream), 0);
        EXPECT_EQ(stream, content);
    }
    {
        TPadFaults f;
        f.ListEmptyName = 2;
        auto pad = prepared(f);
        THost host(*pad, 2);
        ASSERT_EQ(host.ChangeMode(7), 0);
        std::vector<TListedFile> listed;
        EXPECT_EQ(host.List(listed), 0);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].Name, "a.img");
        EXPECT_EQ(listed[1].Name, "b.img");
    }
    {
        TPadFaults f;
        f.NoEndOfFile = true;
        auto pad = prepared(f);
        THost host(*pad, 2);
        ASSERT_EQ(host.ChangeMode(7), 0);
        TReportBytes stream;
        EXPECT_EQ(host.Download("a.img", 10000, stream), 5);
        EXPECT_EQ(stream, content); // all of it came, the end never did
    }
}
