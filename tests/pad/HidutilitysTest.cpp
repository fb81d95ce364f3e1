// The command channel and the control commands through the real HID path (libudev, hidapi on the
// hidraw nodes of an in-process test bed) against padsim's pad model.
#include "PadTestSupport.h"

#include "discovery/HidPadExtender.h"
#include "pad/Hidutilitys.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Drives the pad command channel and the control commands built on it through the test bed's real
// HID endpoints, and checks each call against the simulated pad's counters (commands seen, feature
// reads), the fixture's fake clock (counted pauses, elapsed milliseconds) and the captured log
// lines. Each test picks pad faults in TPadOptions, calls Start, runs the code under test and
// compares its return code with what the channel must report. ChannelTest covers the send-and-poll
// loop, result naming, transfer-RAM collection and single commands, and ModeChangeTest covers mode
// changes and their state polling. Globals such as HidEndPoints, CommandReport, AnswerReport and
// SharedPadState.Status are shared by the tested code and the tests, so a test that sets one does
// so after Start and reads them right after the call.
class ChannelTest : public PadTestbedFixture {
protected:
    // A pad-state command sent through the channel with a poll budget.
    std::uint8_t SendState(int pollCount) {
        // NewPadCommand wipes the whole frame first, so no byte of an earlier command rides along.
        // SendPadCommand then returns the pad's result byte, or 255 when the channel itself fails.
        NewPadCommand(HID_CMD_GET_PAD_STATE);
        return SendPadCommand(pollCount);
    }
};

// Fills the pad's transfer RAM with Data from offset 0 through output reports on endpoint 0.
void FillTransferRam(const TBytes &Data) {
    // These writes go out as output reports and not through the command channel, so they never
    // show in FPad->Commands(). That is why the transfer-RAM tests can expect that list to hold
    // only the read command 24.
    THidDevice *endpoint = HidEndPoints->at(0);
    // Each report carries at most TransferChunkMax bytes and the last one carries the remainder.
    // TransferChunkMax must leave room after byte 7 in a TReport.
    for (std::size_t at = 0; at < Data.size(); at += TransferChunkMax) {
        const std::size_t n = std::min(TransferChunkMax, Data.size() - at);
        TReport report{};
        report[1] = HID_CMD_WRITE_TRANSFER_RAM;
        // The offset goes little-endian into bytes 3 and 4, so this helper can only address
        // offsets below 65536.
        report[3] = static_cast<std::uint8_t>(at);
        report[4] = static_cast<std::uint8_t>(at >> 8);
        report[5] = static_cast<std::uint8_t>(n);
        std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 7);
        std::size_t written = 0;
        // A fatal assertion inside a void helper only returns from the helper, so a failed write
        // stops the filling but lets the calling test run on to its own checks.
        ASSERT_TRUE(endpoint->WriteFile(report, written));
    }
}

TBytes Pattern(std::size_t size) {
    TBytes data(size);
    // The bytes count up from 1 and wrap from 255 to 0. For the 136- and 100-byte patterns used
    // here no byte is 0, so a zero in collected data can only come from a gap.
    std::iota(data.begin(), data.end(), std::uint8_t{1});
    return data;
}

// The progress bar as the transfer-RAM read drives it: every step it takes.
class TStepRecorder final : public TLogProgressView {
public:
    // The maximum is ignored because only the size of each move of the bar is checked.
    void SetMaximum(int) override {}
    // Only real moves are recorded, as differences from the last position. Positions 58, 116 and
    // 136 give the steps 58, 58 and 20, and setting the same position twice adds nothing.
    void SetPosition(int Position) override {
        if (Position != FPosition)
            FSteps.push_back(Position - FPosition);
        FPosition = Position;
    }
    int Position() const override { return FPosition; }

    // Starts at 0 so that the first recorded step equals the first position set.
    int FPosition = 0;
    std::vector<int> FSteps;
};

} // namespace

TEST(ResultTexts, CodeThenTableMessageOrUnknown) {
    // The text is the code in brackets followed by its table entry, or by UNKNOWN when the code
    // has no entry.
    EXPECT_EQ(RetvalText(0), "[0] [00]RETVAL_SUCCESS");
    EXPECT_EQ(RetvalText(4), "[4] [04]RETVAL_FLASH_FAILURE");
    EXPECT_EQ(RetvalText(34), "[34] [34]RETVAL_FILE_READ_FAILED");
    EXPECT_EQ(RetvalText(42), "[42] [42]RETVAL_COMMAND_NOT_IMPLEMENTED");
    // The application table ends at 42, so 43, 255 and -1 all fall to UNKNOWN.
    EXPECT_EQ(RetvalText(43), "[43] UNKNOWN");
    EXPECT_EQ(RetvalText(255), "[255] UNKNOWN");
    EXPECT_EQ(RetvalText(-1), "[-1] UNKNOWN");
    EXPECT_EQ(RetvalFuText(4), "[4] [04]RETVAL_FU_SECTOR_RANGE_ERROR");
    EXPECT_EQ(RetvalFuText(8), "[8] [08]RETVAL_FU_ADDRESS_ERROR ");
    EXPECT_EQ(RetvalFuText(12), "[12] [12]RETVAL_FU_CANT_OVERRIDE_VALID_FIRMWARE");
    // The boot loader table ends at 12.
    EXPECT_EQ(RetvalFuText(13), "[13] UNKNOWN");
}

TEST(CommandFrames, NewCommandClearsTheWholeFrame) {
    // The 0xAA fill proves that every byte after the command code is cleared, not just the bytes a
    // command happens to use.
    CommandReport.fill(0xAA);
    NewPadCommand(HID_CMD_SET_BRIGHTNESS);
    EXPECT_EQ(CommandReport[0], 0);
    EXPECT_EQ(CommandReport[1], 120);
    EXPECT_TRUE(
        std::all_of(CommandReport.begin() + 2, CommandReport.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(ChannelTest, BusyAnswersArePolledUntilDoneOrTheBudgetIsSpent) {
    const struct {
        int Busy;
        std::uint8_t Result;
        int Reads;
    } cases[] = {{0, 0, 1}, {3, 0, 4}, {99, 0, 100}, {100, 7, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Busy);
        TPadOptions options;
        options.Faults.Busy = c.Busy;
        Start(options);
        // Start may already have paused, so the record is cleared and only the pauses of this send
        // are counted.
        FClock.FSleeps.clear();
        EXPECT_EQ(SendState(100), c.Result);
        EXPECT_EQ(FPad->Reads(), c.Reads);
        EXPECT_EQ(FClock.Count(25), c.Busy < 100 ? c.Busy : 100) << "a 25 ms pause after every busy answer";
        EXPECT_EQ(FPad->OtherInterface(), 0) << "commands and answers travel on the first interface only";
        if (c.Result == 0) {
            EXPECT_TRUE(Errors().empty());
        } else {
            // Only a failed result is logged, as the command code followed by the result and its
            // named text.
            EXPECT_EQ(Errors(), std::vector<std::string>{
                                    "[ERROR]:cmd=(39) ==> Result: (7 | [7] [07]RETVAL_IN_RROGRESS)"});
        }
    }
}

TEST_F(ChannelTest, AnAnswerToAnotherCommandIsTheChannelsFailure) {
    TPadOptions options;
    options.Faults.BadEcho = true;
    Start(options);
    // With a wrong echo every read is rejected, so all 100 reads are spent and the channel's own
    // failure 255 comes back, not any pad code.
    EXPECT_EQ(SendState(100), 255);
    EXPECT_EQ(FPad->Reads(), 100);
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:cmd=(39) ==> Result: (255 | [255] UNKNOWN)"});
}

TEST_F(ChannelTest, ApplicationAndBootLoaderCodesAreNamedFromTheirOwnTables) {
    Start();
    NewPadCommand(77); // a code the pad does not know: 42
    // A healthy pad answers on the first read, so a budget of 2 is enough.
    EXPECT_EQ(SendPadCommand(2), 42);
    EXPECT_EQ(Errors().back(), "[ERROR]:cmd=(77) ==> Result: (42 | [42] [42]RETVAL_COMMAND_NOT_IMPLEMENTED)");

    TPadOptions boot;
    boot.Type = ptBootLoader;
    Start(boot);
    ASSERT_EQ(GetPadType(), ptBootLoader);
    // A boot loader pad's result is named from the boot loader table: 5 is looked up there, not in
    // the application table.
    EXPECT_EQ(SendState(2), 5); // the boot loader does not know the state command
    EXPECT_EQ(Errors().back(),
              "[ERROR]:cmd=(39) ==> Result: (5 | [5] [05]RETVAL_FU_FLASHUPDATE_NOT_ALLOWED)");
}

TEST_F(ChannelTest, OneCodeIsNamedByTheTableOfTheTypeOfEndpointZero) {
    Start();
    // On an application pad the code 41 has a name in the application table.
    EXPECT_EQ(cmdSetBrightness(200), 41);
    EXPECT_EQ(Errors().back(), "[ERROR]:cmd=(120) ==> Result: (41 | [41] [41]RETVAL_INVALID_VALUE)");

    const struct {
        int Status;
        const char *Line;
    } cases[] = {
        {4, "[ERROR]:cmd=(39) ==> Result: (4 | [4] [04]RETVAL_FU_SECTOR_RANGE_ERROR)"},
        {12, "[ERROR]:cmd=(39) ==> Result: (12 | [12] [12]RETVAL_FU_CANT_OVERRIDE_VALID_FIRMWARE)"},
        {41, "[ERROR]:cmd=(39) ==> Result: (41 | [41] UNKNOWN)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Status);
        TPadOptions boot;
        boot.Type = ptBootLoader;
        // The boot loader is made to answer every command with the given status. 4 and 12 are in
        // its table, but 41 lies past its end at 12 and so reads UNKNOWN.
        boot.Faults.BootLoaderStatus = c.Status;
        Start(boot);
        EXPECT_EQ(SendState(3), c.Status);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.Line});
    }
}

TEST_F(ChannelTest, EndpointZeroIsThePadsFirstInterface) {
    Start();
    ASSERT_EQ(HidEndPoints->size(), 2u);
    // The endpoint list follows the order of the pad's device nodes, so index 0 is the first
    // interface.
    EXPECT_EQ(HidEndPoints->at(0)->DevicePath(), FTestbed.DeviceNodes(FPadIndex).at(0));
    EXPECT_EQ(HidEndPoints->at(1)->DevicePath(), FTestbed.DeviceNodes(FPadIndex).at(1));
}

TEST_F(ChannelTest, PollCountZeroOnlySends) {
    Start();
    // 0x5A marks the answer buffer, so any read into it during the send would show.
    AnswerReport.fill(0x5A);
    // A budget of 0 sends the command, reads nothing and returns 0.
    EXPECT_EQ(SendState(0), 0);
    EXPECT_EQ(FPad->Commands(), std::vector<std::uint8_t>{39});
    EXPECT_EQ(FPad->Reads(), 0);
    EXPECT_EQ(AnswerReport[5], 0x5A) << "the answer buffer is left as it was";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ChannelTest, WhileTheStatusIsNotZeroEveryCommandIsSendOnly) {
    TPadOptions options;
    options.Faults.BadEcho = true; // the pad's answers would all fail
    Start(options);
    // A nonzero shared status turns every command into a send only, whatever the budget. The
    // wrong-echo fault would fail any read, so the result 0 proves that no read took place.
    SharedPadState.Status = 5;
    EXPECT_EQ(SendState(1000), 0);
    EXPECT_EQ(FPad->Commands().size(), 1u);
    EXPECT_EQ(FPad->Reads(), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ChannelTest, NoEndpointOrNoListIsTheChannelsFailureWithItsLine) {
    // Before Start no endpoint is assigned, so SendState and ReadPadAnswer each log the handle
    // line once and return 255.
    EXPECT_EQ(SendState(100), 255);
    EXPECT_EQ(ReadPadAnswer(), 255);
    EXPECT_EQ(FLog, (std::vector<std::string>{"[Info]:No assigned Device Handle found",
                                              "[Info]:No assigned Device Handle found"}));
    FLog.clear();
    // Once the globals are finalized the list itself is gone, and SendState and PadDeviceByIndex
    // each log the list line instead.
    FinalizeHidGlobals();
    EXPECT_EQ(SendState(100), 255);
    EXPECT_EQ(PadDeviceByIndex(0), nullptr);
    EXPECT_EQ(FLog, (std::vector<std::string>{"[Info]:No assigned Device List found",
                                              "[Info]:No assigned Device List found"}));
}

TEST_F(ChannelTest, PadDeviceByIndexOutsideTheListIsNull) {
    Start();
    EXPECT_EQ(PadDeviceByIndex(0), HidEndPoints->at(0));
    EXPECT_EQ(PadDeviceByIndex(-1), nullptr);
    EXPECT_EQ(PadDeviceByIndex(static_cast<int>(HidEndPoints->size())), nullptr);
    // Only the two lookups outside the list add the handle line, and the in-range lookup adds
    // none.
    EXPECT_EQ(CountLog("[Info]:No assigned Device Handle found"), 2);
}

TEST_F(ChannelTest, AFailedSendIsTheChannelsFailureAndLoggedOnlyWhenPolled) {
    Start();
    // The endpoint stays listed but is no longer claimed, so the send fails before anything
    // reaches the pad.
    HidEndPoints->at(0)->CheckIn(); // still listed, no longer claimed: every transfer fails
    // With no polling the failed send returns 255 without an error line. The next call, with a
    // budget, logs it.
    EXPECT_EQ(SendState(0), 255);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(SendState(100), 255);
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:cmd=(39) ==> Result: (255 | [255] UNKNOWN)"});
    EXPECT_EQ(ReadPadAnswer(), 255) << "a failed feature read";
    EXPECT_TRUE(FPad->Commands().empty());
}

TEST_F(ChannelTest, EndpointZeroUnpluggedWhilePollingEndsInTheChannelsFailure) {
    TPadOptions options;
    options.Faults.Busy = 100000;
    Start(options);
    // FPump calls the hook on each pass of the poll loop. On the third pass the pad is unplugged
    // and the test waits until the list is empty, so the loop finds no endpoint on its next pass.
    FPump.FHook = [this](int call) {
        if (call == 3) {
            FTestbed.Unplug();
            ASSERT_TRUE(WaitFor([] { return HidEndPoints->empty(); }));
        }
    };
    EXPECT_EQ(CmdGetPadState(12), 255);
    FPump.FHook = nullptr;
    // Two interfaces leave the bus, so at least two removals are counted.
    EXPECT_GE(FUnplugs, 2);
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:cmd=(39) ==> Result: (255 | [255] UNKNOWN)"});
    EXPECT_GT(CountLog("[Info]:No assigned Device Handle found"), 0);
}

TEST_F(ChannelTest, TransferRamIsCollectedChunkByChunk) {
    Start();
    const TBytes data = Pattern(136);
    FillTransferRam(data);
    TStepRecorder progress;
    // The bar points at a local recorder, so it is reset right after the call and later code never
    // reaches a dead object.
    AppLogging.LogProgBar = &progress;
    TBytes collected{9, 9, 9};
    // At offset 0 the three bytes of 9 are overwritten and the vector ends exactly where the RAM
    // data ends.
    EXPECT_EQ(CollectDataFromTransferRam(0, collected), 0);
    AppLogging.LogProgBar = nullptr;
    EXPECT_EQ(collected, data);
    // 136 bytes arrive as chunks of 58, 58 and 20. One read command is sent, and four reads
    // follow: the three chunks plus one more.
    EXPECT_EQ(progress.FSteps, (std::vector<int>{58, 58, 20}));
    EXPECT_EQ(FPad->Commands(), std::vector<std::uint8_t>{24});
    EXPECT_EQ(FPad->Reads(), 4);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ChannelTest, ALengthFieldAboveWhatTheAnswerHoldsIsCutTo58) {
    for (const int length : {59, 65535}) {
        SCOPED_TRACE(length);
        TPadOptions options;
        // The pad claims 59 or 65535 bytes in its length field. An answer of 65 bytes with data
        // from byte 7 holds only 58, so the collector caps each chunk at 58 and the data still
        // comes out right.
        options.Faults.ChunkLength = length;
        Start(options);
        const TBytes data = Pattern(136);
        FillTransferRam(data);
        TBytes collected;
        EXPECT_EQ(CollectDataFromTransferRam(0, collected), 0);
        EXPECT_EQ(collected, data);
    }
}

TEST_F(ChannelTest, AFailedTransferRamReadAfterAChunkAsksAgainFromWhereItStood) {
    TPadOptions options;
    // After one good chunk a failed answer makes the collector send the read command again from
    // where it stood. That gives two commands and five reads: four as in the plain case plus the
    // failed one.
    options.Faults.RamFail = 2; // the second answer fails once
    Start(options);
    const TBytes data = Pattern(136);
    FillTransferRam(data);
    TBytes collected;
    EXPECT_EQ(CollectDataFromTransferRam(0, collected), 0);
    EXPECT_EQ(collected, data);
    EXPECT_EQ(FPad->Commands(), (std::vector<std::uint8_t>{24, 24}));
    EXPECT_EQ(FPad->Reads(), 5);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ChannelTest, AFailedTransferRamReadBeforeAnyChunkEndsTheRead) {
    TPadOptions options;
    options.Faults.RamFail = 1;
    Start(options);
    FillTransferRam(Pattern(136));
    TBytes collected;
    // With nothing collected yet the first failure ends the read and returns the pad's failure
    // status, which the error line repeats.
    EXPECT_EQ(CollectDataFromTransferRam(0, collected), PadRamFailStatus);
    EXPECT_TRUE(collected.empty());
    EXPECT_EQ(FPad->Reads(), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:CollectDataFromTransferRam: res = 4"});
}

TEST_F(ChannelTest, APadThatKeepsFailingEndsTheReadWithItsError) {
    TPadOptions options;
    // Every answer from the second on fails. The first 58-byte chunk is kept, and the next 100
    // reads all fail. Each failure but the last sends the read again, so 100 commands go out in
    // all, counting the first.
    options.Faults.RamFailFrom = 2;
    Start(options);
    FillTransferRam(Pattern(136));
    TBytes collected;
    EXPECT_EQ(CollectDataFromTransferRam(0, collected), PadRamFailStatus);
    EXPECT_EQ(collected.size(), 58u);
    EXPECT_EQ(FPad->Reads(), 1 + 100);
    EXPECT_EQ(FPad->Commands().size(), 100u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:CollectDataFromTransferRam: res = 4"});
}

namespace {

// A pad whose transfer RAM never ends: every answer is a full chunk.
class TEndlessRamPad final : public IPadDevice {
public:
    TPadUsbIdentity Identity() const override {
        return {static_cast<std::uint16_t>(VID_B), 0x0601, "Velisto", "Endless", "E1", {""}};
    }
    void SetFeature(int, std::span<const std::uint8_t>) override {}
    // Every answer echoes the read command in byte 1 with status 0 in byte 2, and claims 58 bytes
    // little-endian in bytes 5 and 6. The rest is filled with 0xEE, so the collector is never told
    // the data has ended.
    std::vector<std::uint8_t> GetFeature(int) override {
        std::vector<std::uint8_t> answer(65, 0xEE);
        answer[0] = 0;
        answer[1] = HID_CMD_READ_TRANSFER_RAM;
        answer[2] = 0;
        answer[5] = 58;
        answer[6] = 0;
        ++FReads;
        return answer;
    }
    // Output reports are refused, so FillTransferRam cannot load this pad. The test below only
    // reads from it.
    bool Output(int, std::span<const std::uint8_t>) override { return false; }
    std::optional<std::vector<std::uint8_t>> ReadInput(int) override { return std::nullopt; }
    bool UsbTiming() const override { return false; }

    std::atomic<int> FReads{0};
};

} // namespace

TEST_F(ChannelTest, NoMoreThanTheTransferRamIsEverCollected) {
    auto pad = std::make_unique<TEndlessRamPad>();
    TEndlessRamPad &endless = *pad;
    StartWith(std::move(pad));
    TBytes collected;
    // The collector stops before going past the RAM size and returns 255. 70 × 58 = 4060 bytes
    // fit, and a 71st chunk would bring the total to 4118.
    EXPECT_EQ(CollectDataFromTransferRam(0, collected), 255);
    EXPECT_LE(collected.size(), TransferRamSize);
    EXPECT_EQ(endless.FReads, 71) << "70 chunks of 58 bytes fit, the 71st does not";
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:CollectDataFromTransferRam: res = 255"});
}

TEST_F(ChannelTest, TransferRamFromAnOffsetKeepsTheBytesBeforeIt) {
    Start();
    const TBytes data = Pattern(100);
    FillTransferRam(data);
    TBytes collected(3, 7);
    // The three 7s before the offset are kept, bytes 3 to 89 are zero-filled, and the RAM's bytes
    // from offset 90 to 99 follow. The expected vector below is built the same way.
    EXPECT_EQ(CollectDataFromTransferRam(90, collected), 0);
    TBytes expected = data;
    std::fill_n(expected.begin(), 90, 0);
    std::fill_n(expected.begin(), 3, 7);
    EXPECT_EQ(collected, expected);
}

TEST_F(ChannelTest, TransferRamOffsetsOutsideTheRamAreRefusedWithoutTraffic) {
    Start();
    // Negative offsets and offsets past the RAM are refused with 255 before any command is sent.
    // Each one logs the error line, three in all.
    for (const int offset : {-1, 4097, 70000}) {
        TBytes collected;
        EXPECT_EQ(CollectDataFromTransferRam(offset, collected), 255) << offset;
    }
    EXPECT_TRUE(FPad->Commands().empty());
    EXPECT_EQ(CountLog("[ERROR]:CollectDataFromTransferRam: res = 255"), 3);
}

TEST_F(ChannelTest, ARefusedTransferRamRequestIsReturnedWithItsLine) {
    Start();
    // The read command's send fails, so the collector returns 255 and logs an Info line rather
    // than an error.
    HidEndPoints->at(0)->CheckIn();
    TBytes collected;
    EXPECT_EQ(CollectDataFromTransferRam(0, collected), 255);
    EXPECT_EQ(CountLog("[Info]:cmdReadFromTransfareRam failded res=255"), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ChannelTest, UnlockSendsAtMost32CodeUnitsAndAnEmptyCodeNothing) {
    Start();
    // An empty code sends nothing, logs that the call was ignored and returns 0.
    EXPECT_EQ(cmdUnlockPad(""), 0);
    EXPECT_EQ(CountLog("[Info]:cmdUnlockPad:: Ignore call Function cmdUnlockPad"), 1);
    EXPECT_TRUE(FPad->Commands().empty());

    const std::string code = "0123456789012345678901234567890123456789";
    EXPECT_EQ(cmdUnlockPad(code), 0);
    EXPECT_EQ(CommandReport[1], 40);
    // The length byte holds 32 even though the code has 40 characters. The high byte, byte 6,
    // stays 0, and byte 39 after the 32 code bytes is left clear.
    EXPECT_EQ(CommandReport[5], 32);
    EXPECT_EQ(CommandReport[6], 0);
    EXPECT_EQ(std::string(CommandReport.begin() + 7, CommandReport.begin() + 39), code.substr(0, 32));
    EXPECT_EQ(CommandReport[39], 0);

    EXPECT_EQ(cmdUnlockPad("\xC3\xA9t\xC3\xA9"), 0); // "été": one byte per code unit, low 8 bits
    // The five UTF-8 bytes decode to three code units. The length counts units, not bytes, and
    // each é is sent as its low 8 bits.
    EXPECT_EQ(CommandReport[5], 3);
    EXPECT_EQ(CommandReport[7], 0xE9);
    EXPECT_EQ(CommandReport[8], 't');
    EXPECT_EQ(CommandReport[9], 0xE9);
}

TEST_F(ChannelTest, VersionIsReadFromTheSecondAnswer) {
    TPadOptions options;
    // The fields are major, minor, patch and revision, and they must come back from the second of
    // the two reads.
    options.Firmware = {4, 2, 7, 0x12345678};
    Start(options);
    TFirmwareInfo info;
    cmdGetVersionInfo(info);
    EXPECT_EQ(info.major, 4);
    EXPECT_EQ(info.minor, 2);
    EXPECT_EQ(info.patch, 7);
    EXPECT_EQ(info.revision, 0x12345678);
    EXPECT_EQ(info.manufacture, "Velisto");
    EXPECT_EQ(FPad->Commands(), std::vector<std::uint8_t>{17});
    EXPECT_EQ(FPad->Reads(), 2);
    EXPECT_EQ(CountLog("[Info]:call Function cmdGetVersionInfo"), 1);
}

TEST_F(ChannelTest, BootLoaderVersionUsesItsOwnCode) {
    TPadOptions options;
    options.Type = ptBootLoader;
    options.Firmware = {1, 9, 0, 3};
    Start(options);
    TFirmwareInfo info;
    cmdGetVersionInfo(info);
    // The boot loader is asked with command 100 instead of the application's 17.
    EXPECT_EQ(FPad->Commands(), std::vector<std::uint8_t>{100});
    EXPECT_EQ(info.major, 1);
    EXPECT_EQ(info.minor, 9);
    EXPECT_EQ(info.revision, 3);
}

TEST_F(ChannelTest, AFailedVersionReadLeavesTheInfoUnchanged) {
    const TFirmwareInfo before{9, 8, 7, 6, "before"};
    const auto same = [&](const TFirmwareInfo &info) {
        return info.major == 9 && info.minor == 8 && info.patch == 7 && info.revision == 6 &&
               info.manufacture == "before";
    };
    TPadOptions options;
    options.Faults.BadEcho = true;
    Start(options);
    TFirmwareInfo info = before;
    cmdGetVersionInfo(info);
    // The wrong echo fails the command, and not one field of the info is touched.
    EXPECT_TRUE(same(info)) << "the command failed";

    // Send-only while the status is not 0, and the one read that follows finds the pad still busy.
    options.Faults = {};
    options.Faults.Busy = 1;
    Start(options);
    SharedPadState.Status = 5;
    info = before;
    cmdGetVersionInfo(info);
    EXPECT_TRUE(same(info)) << "the second read failed";
    // The send-only status allows exactly one read, and that read meets a busy answer.
    EXPECT_EQ(FPad->Reads(), 1);
}

TEST_F(ChannelTest, PadStateIndexAbove64IsRefusedWithoutTraffic) {
    TPadOptions options;
    Start(options);
    // Indices above 64 are refused with 255 and nothing is sent, while 64 itself still goes out.
    EXPECT_EQ(CmdGetPadState(65), 255);
    EXPECT_TRUE(FPad->Commands().empty());
    EXPECT_EQ(CmdGetPadState(12), 1);
    EXPECT_EQ(CmdGetPadState(64), 0);
}

TEST_F(ChannelTest, MinimalBrightnessWaitsASecondAndReportsZeroOnFailure) {
    TPadOptions options;
    options.MinBrightness = 20;
    Start(options);
    std::uint8_t min = 0;
    EXPECT_EQ(cmdMinimalBrightness(min), 0);
    EXPECT_EQ(min, 20);
    // One second passes on the fake clock before the minimum is read.
    EXPECT_EQ(FClock.ElapsedMs(), 1000);
    EXPECT_EQ(FLog, (std::vector<std::string>{"[Info]:call Function cmdMinimalBrightness: ",
                                              "[Info]:Minimal Brightness value = 20"}));

    options.Faults.BadEcho = true;
    Start(options);
    min = 99;
    // On failure the out value is set to 0, not left as it was, and the result is 255.
    EXPECT_EQ(cmdMinimalBrightness(min), 255);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(CountLog("[Info]:Minimal Brightness value = 0"), 1);
}

TEST_F(ChannelTest, PersistingBrightnessChecksThePadsMinimumFirst) {
    TPadOptions options;
    options.MinBrightness = 20;
    Start(options);
    const struct {
        std::uint8_t Value;
        bool Sent;
    } cases[] = {{10, false}, {19, false}, {20, true}, {255, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int{c.Value});
        // Counters and log are cleared for each case, so the traffic counted and FLog.front()
        // belong to this call alone.
        FPad->ClearCounts();
        FLog.clear();
        // The minimum is read first with 123, and 122 is sent only when the value is not below it.
        // So 19 is refused and 20 is stored. A refusal still returns 0 and logs both lines.
        EXPECT_EQ(cmdSetPersistBrightnes(1, c.Value), 0);
        const std::vector<std::uint8_t> sent =
            c.Sent ? std::vector<std::uint8_t>{123, 122} : std::vector<std::uint8_t>{123};
        EXPECT_EQ(FPad->Commands(), sent);
        EXPECT_EQ(CountLog("[Info]:Value is below PADS-MIN-VALUE."), c.Sent ? 0 : 1);
        EXPECT_EQ(CountLog("[ERROR]:cmdSetPersistBrightnes:: the brightness " + std::to_string(c.Value) +
                           " lies below the pad's minimum 20; it is not made persistent"),
                  c.Sent ? 0 : 1);
        EXPECT_EQ(FLog.front(), "[Info]:call Function cmdSetPersistBrightnes: 1");
    }

    options.Faults.BadEcho = true;
    Start(options);
    // When the minimum cannot be read nothing is stored, the result is 255 and the Info line is
    // logged.
    EXPECT_EQ(cmdSetPersistBrightnes(1, 50), 255) << "the minimum could not be read";
    EXPECT_EQ(FPad->Commands(), std::vector<std::uint8_t>{123});
    EXPECT_EQ(CountLog("[Info]:Value is below PADS-MIN-VALUE."), 1);
}

TEST_F(ChannelTest, PersistingStoresTheCurrentBrightness) {
    TPadOptions options;
    options.MinBrightness = 20;
    Start(options);
    const std::int64_t before = FClock.ElapsedMs();
    EXPECT_EQ(cmdSetBrightness(60), 0);
    // Setting the brightness waits one second on the fake clock.
    EXPECT_EQ(FClock.ElapsedMs() - before, 1000);
    EXPECT_EQ(FPad->FModel.Brightness(), 60);
    EXPECT_EQ(cmdSetPersistBrightnes(1, 60), 0);
    EXPECT_EQ(FPad->FModel.PersistentBrightness(), 60);
    EXPECT_EQ(CountLog("[Info]:call Function cmdSetBrightness: 60"), 1);
    // The first argument of the persist call lands in frame byte 2.
    EXPECT_EQ(CommandReport[2], 1) << "the persist frame carries the flag";
}

TEST_F(ChannelTest, ABrightnessThePadRefusesIsReturnedWithItsErrorLine) {
    Start();
    // The pad refuses 255 with 41, and the call returns that code together with its error line.
    EXPECT_EQ(cmdSetBrightness(255), 41);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"[ERROR]:cmd=(120) ==> Result: (41 | [41] [41]RETVAL_INVALID_VALUE)"});
}

TEST_F(ChannelTest, ResetWithoutAnEndpointReturnsAtOnce) {
    // With no endpoint the reset returns 1 at once without waiting. It also returns 1 when it does
    // reset, so 1 does not mean failure.
    EXPECT_EQ(cmdResetPad(), 1);
    EXPECT_EQ(FClock.ElapsedMs(), 0);
    EXPECT_EQ(FLog.front(), "[Info]:call Function cmdReset");
}

TEST_F(ChannelTest, ResetSendsItsCodeWaitsAndThePadComesBack) {
    const struct {
        TPadType Type;
        std::uint8_t Code;
    } cases[] = {{ptLirraPad, 252}, {ptBootLoader, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int{c.Code});
        TPadOptions options;
        options.Type = c.Type;
        Start(options);
        // The counters are cleared so that only the departure and return caused by this reset are
        // counted.
        FUnplugs = 0;
        FArrivals = 0;
        const std::int64_t before = FClock.ElapsedMs();
        EXPECT_EQ(cmdResetPad(), 1);
        EXPECT_GE(FClock.ElapsedMs() - before, 8000);
        EXPECT_EQ(FPad->Commands(), std::vector<std::uint8_t>{c.Code});
        // The reset is sent only, and no answer is read.
        EXPECT_EQ(FPad->Reads(), 0);
        ASSERT_TRUE(WaitFor([&] { return FUnplugs >= 2 && FArrivals >= 3 && HidEndPoints->size() == 2; }))
            << "the pad leaves the bus and comes back";
        // After coming back the pad has the same type and serial as before.
        EXPECT_EQ(GetPadType(), c.Type);
        EXPECT_EQ(GetPadSerial(), "VP0000001");
    }
}

class ModeChangeTest : public PadTestbedFixture {};

TEST_F(ModeChangeTest, ConfirmedAtOnce) {
    Start();
    // The mode command 1 goes out, the empty unlock code is ignored, and state index 12 is polled
    // with one 100 ms pause per pass. Here the first poll already reads 7.
    EXPECT_EQ(CmdPadChangeMode(7, 0, true), 0);
    EXPECT_EQ(FPad->FModel.Mode(), 7);
    EXPECT_EQ(FLog, (std::vector<std::string>{
                        "[Info]:call Function CmdPadChangeMode: mode=7",
                        "[Info]:Need to change mode! padtype in  [ptLirraPad,ptWennaPad,ptZeltoPad]",
                        "[Info]:cmdUnlockPad:: Ignore call Function cmdUnlockPad",
                        "[Info]:please wait calling CmdGetPadState in loop...",
                        "[Info]:CmdGetPadState[12] = 7 --> DONE!",
                        "[Info]:CmdGetPadState[12] = 0 --> DONE!",
                    }));
    EXPECT_EQ(FPad->Commands(), (std::vector<std::uint8_t>{1, 39}));
    EXPECT_EQ(FClock.Count(100), 1);
    // The state command was the last frame built, so it is what CommandReport still holds.
    EXPECT_EQ(CommandReport[1], 39);
}

TEST_F(ModeChangeTest, TheFrameCarriesModeAndArgument) {
    Start();
    int seen = 0;
    // The hook runs on each pump pass. Whenever the set-mode frame is current, its bytes 2 and 3
    // must hold the mode and the argument.
    FPump.FHook = [&](int) {
        if (CommandReport[1] == HID_CMD_SET_PAD_MODE) {
            ++seen;
            EXPECT_EQ(CommandReport[2], 7);
            EXPECT_EQ(CommandReport[3], 3);
        }
    };
    EXPECT_EQ(CmdPadChangeMode(7, 3, false), 0);
    FPump.FHook = nullptr;
    EXPECT_GT(seen, 0);
    EXPECT_EQ(FPad->FModel.Mode(), 7);
}

TEST_F(ModeChangeTest, NeverConfirmedRunsAll250PassesAndReturnsTheCommandsResult) {
    TPadOptions options;
    options.Faults.ModeStuck = true;
    Start(options);
    // The state never reads 7, so all 250 passes run, each with a 100 ms pause. The result is
    // still the change command's 0.
    EXPECT_EQ(CmdPadChangeMode(7, 0, true), 0);
    EXPECT_EQ(CountLog("[Info]:CmdGetPadState[12] = 1 --> DONE!"), 250);
    EXPECT_EQ(CountLog("[Info]:CmdGetPadState[12] = 0 --> DONE!"), 1);
    EXPECT_EQ(FClock.Count(100), 250);
}

// A pad that stayed out of its mode is polled 5 times from its next mode change on, until that pad
// (or every pad) is forgotten; forgetting another endpoint leaves it as it is.
TEST_F(ModeChangeTest, AStuckModeShortensLaterChangesUntilThePadIsForgotten) {
    TPadOptions options;
    options.Faults.ModeStuck = true;
    Start(options);
    ASSERT_GE(HidEndPoints->size(), 2u);
    const auto statePolls = [&] {
        const int before = FClock.Count(100);
        EXPECT_EQ(CmdPadChangeMode(7, 0, true), 0);
        return FClock.Count(100) - before;
    };
    // The first change runs 250 passes and marks the pad, and the next one polls only 5 times.
    // Forgetting the second endpoint keeps the mark. Forgetting the first clears it, and that full
    // run marks the pad again until nullptr forgets every pad.
    EXPECT_EQ(statePolls(), 250);
    EXPECT_EQ(statePolls(), 5);
    ForgetBrokenPad(HidEndPoints->back());
    EXPECT_EQ(statePolls(), 5);
    ForgetBrokenPad(HidEndPoints->front());
    EXPECT_EQ(statePolls(), 250);
    ForgetBrokenPad(nullptr);
    EXPECT_EQ(statePolls(), 250);
}

TEST_F(ModeChangeTest, APadThatDoesNotAnswerTheStateCommandIsPolledOnce) {
    TPadOptions options;
    options.Faults.NoStateAnswer = true;
    Start(options);
    EXPECT_EQ(CmdPadChangeMode(7, 0, true), 0) << "what the change command itself returned";
    EXPECT_EQ(FPad->Commands(), (std::vector<std::uint8_t>{1, 39}));
    // One read answers the mode command, then the state command spends its whole 1000-read budget.
    // Polling stops after that single pass, and the 255 is logged.
    EXPECT_EQ(FPad->Reads(), 1 + 1000);
    EXPECT_EQ(FClock.Count(100), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"[ERROR]:cmd=(39) ==> Result: (255 | [255] UNKNOWN)"});
    EXPECT_EQ(std::vector<std::string>(FLog.end() - 2, FLog.end()),
              (std::vector<std::string>{"[Info]:CmdGetPadState[12] = 255 --> DONE!",
                                        "[Info]:CmdGetPadState[12] = 0 --> DONE!"}));
}

TEST_F(ModeChangeTest, ABusyPadEndsAfterTheFirstFailedStatePoll) {
    TPadOptions options;
    options.Faults.Busy = 100000;
    Start(options);
    // The mode command spends its 100 reads and returns the last busy status, 7. The state poll
    // then spends 1000 reads and the wait ends, with 7 returned.
    EXPECT_EQ(CmdPadChangeMode(7, 0, true), 7);
    EXPECT_EQ(FPad->Commands(), (std::vector<std::uint8_t>{1, 39}));
    EXPECT_EQ(FPad->Reads(), 100 + 1000);
    EXPECT_EQ(FLog.back(), "[Info]:CmdGetPadState[12] = 7 --> DONE!");
}

namespace {

// The pad traffic of a batch run: the frame's build (mode 7, the listing, mode 1), then the upload's
// mode 7 and mode 1.
void PadRunTraffic() {
    // Only the pad traffic matters here, so every return value is dropped.
    CmdPadChangeMode(7, 0, true);
    CmdPadListFileDirectory(false);
    CmdPadChangeMode(1, 0, true);
    CmdPadChangeMode(7, 0, true);
    CmdPadChangeMode(1, 0, true);
}

} // namespace

// A pad that answers nothing usable is given up within 60 s of pad time (the test's clock counts
// the waits); before the change each of these faults held a run for about two minutes.
TEST_F(ModeChangeTest, ABrokenPadIsGivenUpWithinAMinute) {
    const struct {
        const char *Name;
        void (*Set)(TPadFaults &);
        const char *Line;
    } cases[] = {
        {"bad-echo", [](TPadFaults &f) { f.BadEcho = true; },
         "[Info]:cmd=(1) the pad gave no usable answer; later commands wait for it only briefly"},
        {"no-state-answer", [](TPadFaults &f) { f.NoStateAnswer = true; },
         "[Info]:cmd=(39) the pad gave no usable answer; later commands wait for it only briefly"},
        {"mode-stuck", [](TPadFaults &f) { f.ModeStuck = true; },
         "[Info]:CmdPadChangeMode: the pad stays out of mode 7; later mode changes wait for it only briefly"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPadOptions options;
        c.Set(options.Faults);
        Start(options);
        // Elapsed time is read from the fake clock, so it counts pad waits, not real time.
        const std::int64_t before = FClock.ElapsedMs();
        PadRunTraffic();
        EXPECT_LT(FClock.ElapsedMs() - before, 60000);
        // Each fault is given up on exactly once per run, and the Info line names the command or
        // mode that failed.
        EXPECT_EQ(CountLog(c.Line), 1);
    }
}

// A healthy pad, and one that is busy for a while before each answer, see the same traffic on the
// second run as on the first: nothing is cut short for them.
TEST_F(ModeChangeTest, AHealthyOrBusyPadKeepsItsFullBudgets) {
    // 99 busy answers is one short of the 100-read budget, so every command still succeeds on its
    // last read. A second run that had been cut short would show fewer reads.
    for (const int busy : {0, 99}) {
        SCOPED_TRACE(busy);
        TPadOptions options;
        options.Faults.Busy = busy;
        Start(options);
        PadRunTraffic();
        const std::vector<std::uint8_t> commands = FPad->Commands();
        const int reads = FPad->Reads();
        FPad->ClearCounts();
        PadRunTraffic();
        EXPECT_EQ(FPad->Commands(), commands);
        EXPECT_EQ(FPad->Reads(), reads);
        // Both runs end with mode 1, the last mode requested.
        EXPECT_EQ(FPad->FModel.Mode(), 1);
    }
}

TEST_F(ModeChangeTest, AnAnswerOf9EndsTheWaitAfterOnePass) {
    TPadOptions options;
    // The mode command's result is 9. Even though the mode never arrives, the wait ends after one
    // pass, and the call returns 0 while logging the 9.
    options.Faults.ModeStatus = 9;
    options.Faults.ModeStuck = true;
    Start(options);
    EXPECT_EQ(CmdPadChangeMode(7, 0, true), 0);
    EXPECT_EQ(FClock.Count(100), 1);
    EXPECT_EQ(CountLog("[Info]:CmdGetPadState[12] = 1 --> DONE!"), 1);
    EXPECT_EQ(FLog.back(), "[Info]:CmdGetPadState[12] = 0 --> DONE!");
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "[ERROR]:cmd=(1) ==> Result: (9 | [9] [09]RETVAL_SECTOR_READ_PROTECTED)"});
}

TEST_F(ModeChangeTest, TypesThatDoNotSwitchModesAreLeftAlone) {
    for (const TPadType type : {ptDovanPad, ptTamber3x, ptBootLoader}) {
        SCOPED_TRACE(int{type});
        TPadOptions options;
        options.Type = type;
        Start(options);
        // These types get no traffic at all and only the entry line is logged, yet the call still
        // returns 0.
        EXPECT_EQ(CmdPadChangeMode(7, 0, true), 0);
        EXPECT_TRUE(FPad->Commands().empty());
        EXPECT_EQ(FPad->Reads(), 0);
        EXPECT_EQ(FLog, std::vector<std::string>{"[Info]:call Function CmdPadChangeMode: mode=7"});
    }
}

TEST_F(ModeChangeTest, Tamber1xReturnsAfterTheCommandWithoutPolling) {
    TPadOptions options;
    options.Type = ptTamber1x;
    Start(options);
    EXPECT_EQ(CmdPadChangeMode(7, 0, false), 0);
    // Only the mode command goes out, with no state polling after it.
    EXPECT_EQ(FPad->Commands(), std::vector<std::uint8_t>{1});
}

TEST_F(ModeChangeTest, AnAbortStopsThePolling) {
    TPadOptions options;
    options.Faults.ModeStuck = true;
    Start(options);
    // Setting the shared status to nonzero on the tenth pump pass stops the polling, so fewer than
    // ten pauses are counted.
    FPump.FHook = [](int call) {
        if (call == 10)
            SharedPadState.Status = 4;
    };
    EXPECT_EQ(CmdPadChangeMode(7, 0, true), 0);
    FPump.FHook = nullptr;
    EXPECT_LT(FClock.Count(100), 10);
}
