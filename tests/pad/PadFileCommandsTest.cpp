// The pad's file commands (open, close, delete, listing, lookup, download) through the real HID path
// against padsim's pad model.
#include "PadFileTestSupport.h"

#include <gtest/gtest.h>

namespace {

using FileCommandTest = PadFileFixture;

// The three names are 16, 20 and 21 characters long; Name21 shares its first 20 characters with
// Name20, so a name cut to 20 would hit the other file.
const std::string Name16 = "PromoScreen1.img";
const std::string Name20 = "PromoScreen1.img.bak";
const std::string Name21 = "PromoScreen1.img.back";

// The open report carries the name in bytes 2 to 21 and the mode in byte 22, which is what the
// recorder's Name and Byte22 fields read back.
TEST_F(FileCommandTest, OpenSendsTheNameWithoutItsDirectoryAndTheModeByte) {
    TFaultPad &pad = StartPad();
    pad.PutFile(Name16, Pattern(10));
    struct TCase {
        std::string Given;
        std::string Mode;
        std::string Sent;
        std::uint8_t ModeByte;
    };
    // The third case sends only the last path part: "dir/sub/" plus Name16 is 24 characters and
    // still opens, so the length rule applies to the name after its directory is removed.
    for (const TCase &c : {TCase{Name16, "r", Name16, 114}, TCase{Name20, "w", Name20, 119},
                           TCase{"dir/sub/" + Name16, "r", Name16, 114}}) {
        SCOPED_TRACE(c.Given);
        // Clearing the events per case lets CommandsOf see only this case's open.
        pad.ClearEvents();
        EXPECT_EQ(CmdPadFileOpen(c.Given, c.Mode), 0);
        const auto opens = pad.CommandsOf(HID_CMD_FILE_OPEN);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].Name, c.Sent);
        EXPECT_EQ(opens[0].Byte22, c.ModeByte);
        // Each open is closed before the next case so that the next open does not find a file
        // still open on the pad.
        EXPECT_EQ(CmdPadFileClose(), 0);
    }
    EXPECT_TRUE(Errors().empty());
}

// The log lines each file command begins with, letter for letter.
TEST_F(FileCommandTest, EachFileCommandLogsItsLines) {
    TFaultPad &pad = StartPad();
    pad.PutFile(Name16, Pattern(10));
    // Keeps only the lines that begin a file command and then empties FLog, so each call returns
    // just the lines logged since the previous call.
    const auto infoLines = [this] {
        std::vector<std::string> lines;
        std::copy_if(FLog.begin(), FLog.end(), std::back_inserter(lines), [](const std::string &line) {
            return line.starts_with("[Info]:call Function Cmd") ||
                   line.starts_with("[Info]:call Function cmd") || line.starts_with("[Info]:Send command") ||
                   line.starts_with("[Info]:CmdPadFileOpen:");
        });
        FLog.clear();
        return lines;
    };
    // Lines from placing the file and from earlier steps must not reach the first comparison.
    FLog.clear();
    ASSERT_EQ(CmdPadFileOpen("dir/" + Name16, "r"), 0);
    ASSERT_EQ(CmdPadFileClose(), 0);
    // The open logs the given name with its directory, although the pad receives it without; the
    // close's line carries the open's prefix.
    EXPECT_EQ(infoLines(),
              (std::vector<std::string>{"[Info]:call Function CmdPadFileOpen: dir/" + Name16,
                                        "[Info]:Send command CmdPadFileOpen: dir/" + Name16,
                                        "[Info]:CmdPadFileOpen: Send command HID_CMD_FILE_CLOSE"}));
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    EXPECT_EQ(infoLines(), (std::vector<std::string>{"[Info]:call Function CmdPadListFileDirectory"}));
    std::stringstream out;
    // The read issues further commands whose lines also pass the filter, so only its first line is
    // fixed here.
    ASSERT_EQ(cmdPadReadFileFromPad(Name16, &out), 0);
    const std::vector<std::string> read = infoLines();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front(), "[Info]:call Function cmdPadReadFileFromPad");
    ASSERT_EQ(CmdPadFileDelete(Name16), 0);
    EXPECT_EQ(infoLines(), (std::vector<std::string>{"[Info]:call Function CmdPadFileDelete: " + Name16}));
}

TEST_F(FileCommandTest, NamesOver20CharactersAreRefusedByOpenAndDeleteWithoutTraffic) {
    TFaultPad &pad = StartPad();
    // A file that shares the first 20 characters: a cut name would remove it.
    pad.PutFile(Name20, Pattern(10));
    // 255 is returned before any report is sent, both for open and for delete, with or without a
    // directory in front.
    EXPECT_EQ(CmdPadFileOpen(Name21, "w"), 255);
    EXPECT_EQ(CmdPadFileDelete(Name21), 255);
    EXPECT_EQ(CmdPadFileDelete("dir/" + Name21), 255);
    // No command, answer or output at all reached the pad model.
    EXPECT_TRUE(pad.Events().empty());
    EXPECT_TRUE(pad.FileBytes(Name20).has_value());
    // One error line per refused call, in the order of the calls.
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"[ERROR]:CmdPadFileOpen:: Check filename length FAILED!",
                                        "[ERROR]:CmdPadFileDelete:: Check filename length FAILED!",
                                        "[ERROR]:CmdPadFileDelete:: Check filename length FAILED!"}));
}

TEST_F(FileCommandTest, DeleteSendsTheNameWithoutItsDirectory) {
    TFaultPad &pad = StartPad();
    pad.PutFile(Name16, Pattern(10));
    pad.PutFile(Name20, Pattern(10));
    // The delete report, like the open, holds only the part after the last slash.
    EXPECT_EQ(CmdPadFileDelete("some/dir/" + Name16), 0);
    EXPECT_EQ(CmdPadFileDelete(Name20), 0);
    const auto deletes = pad.CommandsOf(HID_CMD_FILE_DELETE);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].Name, Name16);
    EXPECT_EQ(deletes[1].Name, Name20);
    EXPECT_FALSE(pad.FileBytes(Name16).has_value());
    EXPECT_FALSE(pad.FileBytes(Name20).has_value());
    // A file that is not there: the pad's answer, with the channel's line.
    EXPECT_EQ(CmdPadFileDelete(Name16), 33);
    // The failing delete adds exactly one error line; the returned 33 is the pad's own status.
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(FileCommandTest, ListingFillsTheDirectoryAndSkipsEmptyNames) {
    TPadOptions options;
    // The pad answers one listing entry with an empty name; the directory must still end with
    // exactly the three real files.
    options.Faults.ListEmptyName = 2;
    TFaultPad &pad = StartPad(options);
    pad.PutFile("PromoScreen1.img", Pattern(100));
    pad.PutFile("SignInput.qxi", Pattern(70000));
    pad.PutFile("SignInfoBg.img", Pattern(1));
    // A stale entry before a listing without merging: it must be gone afterwards, since the size
    // map below has no "stale.img".
    PadDirectory.push_back({});
    PadDirectory.back().FName = "stale.img";
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    ASSERT_EQ(PadDirectory.size(), 3u);
    std::map<std::string, std::int32_t> sizes;
    std::set<std::int32_t> idents;
    for (const auto &entry : PadDirectory) {
        // Every listed entry comes back disabled, and the size map shows sizes above 65535 (70000)
        // survive.
        EXPECT_FALSE(entry.Enabled);
        sizes[entry.FName] = entry.Size;
        idents.insert(entry.Ident);
    }
    EXPECT_EQ(sizes, (std::map<std::string, std::int32_t>{
                         {"PromoScreen1.img", 100}, {"SignInput.qxi", 70000}, {"SignInfoBg.img", 1}}));
    // Three distinct Ident values, one per file.
    EXPECT_EQ(idents.size(), 3u);
    EXPECT_TRUE(Errors().empty());
}

// With merging on, the pad's "SignInput.img" replaces the name and size of the known
// "SignInput.qxi" instead of adding an entry, while Width stays 800 and Enabled is cleared.
TEST_F(FileCommandTest, MergingUpdatesAnEntryListedUnderAnotherExtension) {
    TFaultPad &pad = StartPad();
    pad.PutFile("SignInput.img", Pattern(500));
    PadDirectory.push_back({});
    PadDirectory.back().FName = "SignInput.qxi";
    PadDirectory.back().Enabled = true;
    PadDirectory.back().Width = 800;
    ASSERT_EQ(CmdPadListFileDirectory(true), 0);
    ASSERT_EQ(PadDirectory.size(), 1u);
    EXPECT_EQ(PadDirectory[0].FName, "SignInput.img");
    EXPECT_EQ(PadDirectory[0].Size, 500);
    EXPECT_EQ(PadDirectory[0].Width, 800);
    EXPECT_FALSE(PadDirectory[0].Enabled);
}

// A pad that never ends the listing is cut off: the call returns 255, yet the 1024 entries read so
// far stay in PadDirectory.
TEST_F(FileCommandTest, AListingThatNeverEndsStopsAfter1024Entries) {
    TPadOptions options;
    options.Faults.EndlessListing = true;
    StartPad(options);
    EXPECT_EQ(CmdPadListFileDirectory(false), 255);
    EXPECT_EQ(PadDirectory.size(), 1024u);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "[ERROR]:CmdPadListFileDirectory: the listing does not end after 1024 entries!"}));
}

TEST(FindPadFileTest, NamesMatchWithoutRegardToCaseAndWithOrWithoutExtension) {
    // This test has no fixture, so it sets up and tears down the HID globals itself around its use
    // of PadDirectory.
    InitHidGlobals();
    for (const char *name : {"PromoScreen1.img", "SignInput.qxi", "\xC3\x84rger.img", "SignInfoBg"}) {
        PadDirectory.push_back({});
        PadDirectory.back().FName = name;
    }
    struct TCase {
        std::string Name;
        bool Retry;
        int Index;
    };
    // Each expected index is the position in the order the four names were pushed; without Retry a
    // different extension does not match, with Retry it does, and a mere prefix or an empty name
    // never matches.
    for (const TCase &c : {
             TCase{"PromoScreen1.img", false, 0},
             TCase{"promoscreen1.IMG", false, 0},
             TCase{"PromoScreen1", false, 0},
             TCase{"PROMOSCREEN1", false, 0},
             TCase{"PromoScreen1.qxi", false, -1},
             TCase{"PromoScreen1.qxi", true, 0},
             TCase{"SignInput.img", true, 1},
             TCase{"signinput", false, 1},
             TCase{"\xC3\xA4RGER.IMG", false, 2}, // Latin-1 letters fold too
             TCase{"SignInfoBg", false, 3},
             TCase{"signinfobg.img", true, 3},
             TCase{"PromoScreen", true, -1},
             TCase{"", true, -1},
         }) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindPadFile(c.Name, c.Retry), c.Index);
    }
    FinalizeHidGlobals();
}

class DownloadTest : public PadFileFixture {
protected:
    // Puts the file on the pad, lists the directory and downloads it.
    std::uint8_t Download(TFaultPad &pad, const std::string &name, const TBytes &data,
                          std::stringstream &out) {
        pad.PutFile(name, data);
        EXPECT_EQ(CmdPadListFileDirectory(false), 0);
        FLog.clear();
        FClock.FSleeps.clear();
        pad.ClearEvents();
        return cmdPadReadFileFromPad(name, &out);
    }
};

// Every download ends at the pad's first end-of-file answer: no polling tail, no error line.
TEST_F(DownloadTest, FilesOfEverySizeArriveWholeAndEndAtTheFirstEndOfFile) {
    TFaultPad &pad = StartPad();
    WatchProgress();
    // The sizes lie on both sides of the 4096-byte block: 4096 takes one block plus the ending
    // read (2 reads), 4097 takes two plus one (3), 10000 takes three plus one (4).
    for (const std::size_t size : {20u, 57u, 58u, 4096u, 4097u, 10000u}) {
        SCOPED_TRACE(size);
        const TBytes data = Pattern(size, static_cast<unsigned>(size));
        std::stringstream out;
        out << std::string(20000, 'x'); // a stale content must not survive
        const std::string name = "file" + std::to_string(size) + ".img";
        ASSERT_EQ(Download(pad, name, data, out), 0);
        const std::string got = out.str();
        EXPECT_EQ(TBytes(got.begin(), got.end()), data);
        // The progress maximum is the listed size and the position reaches it exactly.
        EXPECT_EQ(FProgress.FMax, static_cast<int>(size));
        EXPECT_EQ(FProgress.FPosition, static_cast<int>(size));
        EXPECT_TRUE(Errors().empty());
        // Sleeps were cleared in Download, so any 25 counted here comes from this read.
        EXPECT_EQ(FClock.Count(25), 0) << "the end of the file was polled";
        const auto reads = pad.CommandsOf(HID_CMD_FILE_READ);
        EXPECT_EQ(reads.size(), (size + 4095) / 4096 + 1);
        EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
        EXPECT_EQ(SharedPadState.LastErrorText, "");
    }
}

// The file is never listed, so the read falls back to 614700 as its expected size; the progress
// ends at that value although only 300 bytes arrive.
TEST_F(DownloadTest, AFileNotListedExpectsTheDefaultSize) {
    TFaultPad &pad = StartPad();
    WatchProgress();
    pad.PutFile("SignInput.img", Pattern(300));
    std::stringstream out;
    ASSERT_EQ(cmdPadReadFileFromPad("SignInput.img", &out), 0);
    EXPECT_EQ(out.str().size(), 300u);
    EXPECT_EQ(FProgress.FMax, 614700);
    EXPECT_EQ(FProgress.FPosition, 614700);
}

TEST_F(DownloadTest, APadThatNeverEndsTheFileFailsAtTheSizeGuard) {
    TPadOptions options;
    options.Faults.NoEndOfFile = true;
    TFaultPad &pad = StartPad(options);
    std::stringstream out;
    // 100 bytes allow one block: the second, empty one is too many.
    EXPECT_EQ(Download(pad, "a.img", Pattern(100), out), 5);
    // One read for the data block and a second one that exceeds the guard; the file is still
    // closed once.
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_READ).size(), 2u);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
    // The last line reports res = 5, the same value the call returns.
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"[ERROR]:cmdPadReadFileFromPad: reading file failed!",
                                        "[ERROR]:cmdPadReadFileFromPad: reading file failed!",
                                        "[ERROR]:cmdPadReadFileFromPad: FileClose failed res = 5"}));
}

// The listing says 1000 bytes, the pad sends 100000: the read stops once it has more than the listed
// size and one block, and fails.
TEST_F(DownloadTest, APadThatSendsMoreThanItListedFailsAfterOneBlockMore) {
    TFaultPad &pad = StartPad();
    pad.PutFile("big.img", Pattern(100000));
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    const int index = FindPadFile("big.img", false);
    ASSERT_GE(index, 0);
    // The listed size is lowered after the listing, so the read expects 1000 bytes while the pad
    // holds 100000.
    PadDirectory[static_cast<std::size_t>(index)].Size = 1000;
    FLog.clear();
    pad.ClearEvents();
    std::stringstream out;
    EXPECT_EQ(cmdPadReadFileFromPad("big.img", &out), 5);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_READ).size(), 2u) << "the listed size fits in one block";
    // At most the listed size plus one block may have been written before the read gives up.
    EXPECT_LE(out.str().size(), 1000u + 4096u);
    EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().front(),
              "[ERROR]:cmdPadReadFileFromPad: the pad sends more than the listed 1000 bytes");
}

TEST_F(DownloadTest, FailuresAreFiveWithTheirLinesAndTheFileIsClosed) {
    TFaultPad &pad = StartPad();
    pad.PutFile("a.img", Pattern(5000));
    ASSERT_EQ(CmdPadListFileDirectory(false), 0);
    struct TCase {
        const char *What;
        std::string Name;
        std::function<void()> Arrange;
        bool PadSawClose; // a refused close never reaches the pad model
    };
    for (const TCase &c : {
             // A missing file needs no arrangement: the pad's refusal of the open is enough.
             TCase{"missing file", "missing.img", [] {}, true},
             TCase{"second block refused", "a.img", [&] { pad.Refuse(HID_CMD_FILE_READ, 2, 4); }, true},
             TCase{"close refused", "a.img", [&] { pad.Refuse(HID_CMD_FILE_CLOSE, 1, 32); }, false},
             TCase{"aborted", "a.img", [] { SharedPadState.Status = 5; }, true},
         }) {
        SCOPED_TRACE(c.What);
        FLog.clear();
        pad.ClearEvents();
        c.Arrange();
        std::stringstream out;
        EXPECT_EQ(cmdPadReadFileFromPad(c.Name, &out), 5);
        // Whatever failed, exactly one close command was sent.
        EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors().back(), "[ERROR]:cmdPadReadFileFromPad: FileClose failed res = 5");
        // The status is reset before the next open, which would otherwise stop as well.
        SharedPadState.Status = 0;
        if (!c.PadSawClose)
            CmdPadFileClose();
        // The pad has no file open any more.
        EXPECT_EQ(CmdPadFileOpen("a.img", "r"), 0);
        EXPECT_EQ(CmdPadFileClose(), 0);
    }
}

// A block whose transfer RAM the pad refuses at its first answer is read once more; a second refusal
// of the same block fails the download.
TEST_F(DownloadTest, ARefusedTransferRamIsReadOnceMorePerBlock) {
    // 5000 bytes are two blocks; the second block's first answer follows the first block's 71 chunks
    // and its empty end.
    struct TCase {
        const char *What;
        int RamFail;
        int RamFailFrom;
        std::uint8_t Result;
    };
    // RamFail names one answer to refuse, RamFailFrom refuses every answer from that one; a single
    // refusal is survived, a second one of the same block fails.
    for (const TCase &c : {TCase{"the first block", 1, 0, 0}, TCase{"the second block", 73, 0, 0},
                           TCase{"every answer", 0, 1, 5}}) {
        SCOPED_TRACE(c.What);
        TPadOptions options;
        options.Faults.RamFail = c.RamFail;
        options.Faults.RamFailFrom = c.RamFailFrom;
        TFaultPad &pad = StartPad(options);
        const TBytes data = Pattern(5000);
        std::stringstream out;
        EXPECT_EQ(Download(pad, "a.img", data, out), c.Result);
        const auto again =
            std::count(FLog.begin(), FLog.end(),
                       "[Info]:cmdPadReadFileFromPad: the transfer RAM is read again (res = 4)");
        // Exactly one re-read line in each case: in the third case the re-read is itself refused
        // and the download ends.
        EXPECT_EQ(again, 1);
        EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_CLOSE).size(), 1u);
        if (c.Result == 0) {
            const std::string got = out.str();
            EXPECT_EQ(TBytes(got.begin(), got.end()), data);
            // Still 3 reads, as for any 5000-byte file, so re-reading the transfer RAM sends no
            // new read command.
            EXPECT_EQ(pad.CommandsOf(HID_CMD_FILE_READ).size(), 3u);
            // The refused answer leaves one error line even though the download succeeds.
            EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:CollectDataFromTransferRam: res = 4"});
        }
    }
}

TEST_F(DownloadTest, NoStreamIsRefused) {
    StartPad();
    // A null stream is refused with 255 and one error line.
    EXPECT_EQ(cmdPadReadFileFromPad("a.img", nullptr), 255);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"[ERROR]:cmdPadReadFileFromPad: Invalid File Pointer!"}));
}

} // namespace
