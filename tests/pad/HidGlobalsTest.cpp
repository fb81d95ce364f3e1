#include "pad/HidGlobals.h"
#include "platform/EventPump.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

class HidGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override { InitHidGlobals(); }
    void TearDown() override { FinalizeHidGlobals(); }
};

void FillAnswer(int from, int to, std::uint8_t value) {
    for (int i = from; i <= to; ++i)
        AnswerReport[static_cast<std::size_t>(i)] = value;
}

} // namespace

TEST_F(HidGlobalsTest, TablesKeepTheirTextsAndCodes) {
    EXPECT_STREQ(PadTypeNames[ptTamber3x], "Velisto Pad Tamber 2");
    EXPECT_STREQ(PadTypeNames[ptHeskPad], "Velisto Pad Hesk");
    for (std::size_t i = 0; i < RetvalTable.size(); ++i)
        EXPECT_EQ(RetvalTable[i].ErrorCode, static_cast<int>(i));
    for (std::size_t i = 0; i < RetvalFuTable.size(); ++i)
        EXPECT_EQ(RetvalFuTable[i].ErrorCode, static_cast<int>(i));
    EXPECT_EQ(RetvalFuTable[8].ErrorMsg, "[08]RETVAL_FU_ADDRESS_ERROR ");
    EXPECT_EQ(RetvalFuTable[10].ErrorMsg, "[10]RETVAL_FU_KEY_ALREADY_SET ");
    EXPECT_EQ(RetvalTable[7].ErrorMsg, "[07]RETVAL_IN_RROGRESS");
    EXPECT_EQ(RetvalTable[36].ErrorMsg, "[36]RETVAL_DIFFRENT_LENGTH_WRITTEN");
    EXPECT_EQ(RetvalTable[42].ErrorMsg, "[42]RETVAL_COMMAND_NOT_IMPLEMENTED");
    EXPECT_STREQ(FileFilters[4],
                 "Bitmap (*.bmp)|*.bmp|Cadrix Image |*.qxi;*.img|JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png");
    EXPECT_STREQ(FileFilters[5], "(*.*)|*.bmp;*.qxi;*.img;*.jpg;*.png|Bitmap (*.bmp)|*.bmp|Cadrix "
                                 "Image|*.qxi;*.img|JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG|*.png");
    EXPECT_EQ(PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad), 208);
}

TEST_F(HidGlobalsTest, StartsWithTheInitialState) {
    EXPECT_EQ(SharedPadState.Status, 0);
    EXPECT_EQ(SharedPadState.ExpectedEndpoints, 1);
    EXPECT_TRUE(SharedPadState.UnlockCode.empty());
    ASSERT_TRUE(HidEndPoints.has_value());
    EXPECT_TRUE(HidEndPoints->empty());
    EXPECT_EQ(ExcludedInterfaceName, "Interface 2");
    FinalizeHidGlobals();
    EXPECT_FALSE(HidEndPoints.has_value());
    EXPECT_TRUE(PadAbortRequested()) << "no endpoint list: every pad loop stops";
}

TEST_F(HidGlobalsTest, AnswerAccessorsReadInsideTheBufferOnly) {
    for (int i = 0; i <= 64; ++i)
        AnswerReport[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(GetAnswerByte(64), 65);
    EXPECT_EQ(GetAnswerByte(65), 0);
    EXPECT_EQ(GetAnswerByte(-1), 0);
    EXPECT_EQ(GetAnswerWord(3), 4 + 256 * 5);
    EXPECT_EQ(GetAnswerWord(64), 65) << "the byte past the end reads as 0";
    AnswerReport[10] = 0xFF;
    AnswerReport[11] = 0xFF;
    AnswerReport[12] = 0xFF;
    AnswerReport[13] = 0xFF;
    EXPECT_EQ(GetAnswerDWord(10), -1) << "the 32-bit pattern";
    AnswerReport[13] = 0x12;
    EXPECT_EQ(GetAnswerDWord(10), 0x12FFFFFF);
}

TEST_F(HidGlobalsTest, SetCommandByteNeverWritesByte64) {
    const TReport before = CommandReport;
    SetCommandByte(64, 0x55);
    SetCommandByte(-1, 0x55);
    EXPECT_EQ(CommandReport, before);
    SetCommandWord(63, 0xBBAA);
    EXPECT_EQ(CommandReport[63], 0xAA);
    EXPECT_EQ(CommandReport[64], 0);
}

TEST_F(HidGlobalsTest, GetAnswerStringReadsUpToMaxLenPlusOneBytes) {
    FillAnswer(11, 31, 'A');
    EXPECT_EQ(GetAnswerString(11, 20), std::string(21, 'A'));
    AnswerReport[15] = 0;
    EXPECT_EQ(GetAnswerString(11, 20), "AAAA");
    FillAnswer(55, 64, 'B');
    EXPECT_EQ(GetAnswerString(60, 20), "BBBBB") << "at most the bytes 60 to 64";
    EXPECT_EQ(GetAnswerString(55, 0), std::string(10, 'B')) << "MaxLen 0 counts as 20";
    EXPECT_EQ(GetAnswerString(70, 5), "");
    AnswerReport[40] = 0xE9;
    AnswerReport[41] = 0;
    EXPECT_EQ(GetAnswerString(40, 3), "\xC3\xA9") << "byte 0xE9 is U+00E9";
}

TEST_F(HidGlobalsTest, SetCommandStringWritesExactlyTwentyBytes) {
    CommandReport.fill(0x77);
    SetCommandString(2, "PromoScreen1.img");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&CommandReport[2]), 16), "PromoScreen1.img");
    for (int i = 18; i <= 21; ++i)
        EXPECT_EQ(CommandReport[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_EQ(CommandReport[22], 0x77);

    SetCommandString(2, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&CommandReport[2]), 20), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(CommandReport[22], 0x77);

    // Non-ASCII characters keep the low byte of their UTF-16 code unit: "Ä" U+00C4, "Ł" U+0141.
    SetCommandString(2, "\xC3\x84\xC5\x81x");
    EXPECT_EQ(CommandReport[2], 0xC4);
    EXPECT_EQ(CommandReport[3], 0x41);
    EXPECT_EQ(CommandReport[4], 'x');
    EXPECT_EQ(CommandReport[5], 0);
}

TEST_F(HidGlobalsTest, CheckFileNameLetsTheDirectoryDecideFirst) {
    EXPECT_TRUE(CheckFileName("QXpicLoader.ini"));
    EXPECT_TRUE(CheckFileName("we*ird?<name>.ini"));
    EXPECT_FALSE(CheckFileName(""));
    EXPECT_FALSE(CheckFileName("/tmp/QXpicLoader.ini")) << "an existing directory: the separator fails";
    EXPECT_TRUE(CheckFileName("/no/such/dir/x.ini"));
}

TEST_F(HidGlobalsTest, TextBeforeAndHexConversion) {
    EXPECT_EQ(TextBefore("a=b#comment", "#"), "a=b");
    EXPECT_EQ(TextBefore("a=b", "#"), "a=b");
    EXPECT_EQ(TextBefore("abc", "B"), "abc") << "case-sensitive";
    EXPECT_EQ(HexToInt("1F"), 31);
    EXPECT_EQ(HexToInt("$1F"), 31);
    EXPECT_EQ(HexToInt("10"), 16);
    EXPECT_EQ(HexToInt(""), 0);
    EXPECT_EQ(HexToInt(" 2a "), 42);
    EXPECT_THROW(HexToInt("xyz"), EConvertError);
    EXPECT_THROW(HexToInt(" $1F"), EConvertError) << "the marker counts only in the first place";
    EXPECT_THROW(HexToInt("123456789"), EConvertError);

    TIntArray values{99};
    HexListToIntArray("1F, 2A,\"3B\" 4C", values);
    EXPECT_EQ(values, (TIntArray{0x1F, 0x2A, 0x3B, 0x4C}));
    HexListToIntArray("a,,b,", values);
    EXPECT_EQ(values, (TIntArray{0xA, 0, 0xB, 0}));
    HexListToIntArray("", values);
    EXPECT_TRUE(values.empty());
    EXPECT_THROW(HexListToIntArray("1,zz", values), EConvertError);
}

TEST_F(HidGlobalsTest, SplitByCharAppends) {
    const struct {
        const char *text;
        TStrArray parts;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"", {""}},
        {",a", {"", "a"}},
        {"abc", {"abc"}},
    };
    for (const auto &c : cases) {
        TStrArray parts{"keep"};
        SplitByChar(c.text, ',', parts);
        TStrArray expected{"keep"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(parts, expected) << "text: '" << c.text << "'";
    }
}

TEST_F(HidGlobalsTest, ResolvePathJoinsAndCanonicalises) {
    EXPECT_EQ(ResolvePath("/opt/qx/", "pics/../a.png"), "/opt/qx/a.png");
    EXPECT_EQ(ResolvePath("/opt/qx/", "./a.png"), "/opt/qx/a.png");
    EXPECT_EQ(ResolvePath("/opt/qx/", "/abs/./b.png"), "/abs/./b.png") << "absolute paths stay as they are";
    SetExecutablePath("/opt/qx/bin/QXpicLoader");
    EXPECT_EQ(ResolveExePath("res/x.bmp"), "/opt/qx/bin/res/x.bmp");
    SetExecutablePath("");
}

TEST_F(HidGlobalsTest, FileVersionTextReadsTheEmbeddedVersion) {
    const std::string own = FileVersionText("");
    EXPECT_EQ(own, FileVersionText("   "));
    EXPECT_EQ(own, QX_EXPECTED_VERSION);
    const auto plain = std::filesystem::temp_directory_path() / "qx-no-version.txt";
    std::ofstream(plain) << "no version here";
    EXPECT_EQ(FileVersionText(plain.string()), "No version specification");
    EXPECT_EQ(FileVersionText("/bin/sh"), "No version specification");
    EXPECT_EQ(FileVersionText("/no/such/file"), "No version specification");
    std::filesystem::remove(plain);
}

TEST_F(HidGlobalsTest, AbortIsRequestedWhileTheStatusIsNotZero) {
    EXPECT_FALSE(PadAbortRequested());
    SharedPadState.Status = 5;
    EXPECT_TRUE(PadAbortRequested());
    SharedPadState.Status = 0;
    EXPECT_FALSE(PadAbortRequested());
}

namespace {

class TCountingPump final : public TEventPump {
public:
    void ProcessPendingEvents() override {
        ++Calls;
        if (TerminateAfter > 0 && Calls >= TerminateAfter)
            FTerminating = true;
    }
    bool Terminating() const override { return FTerminating; }
    void RequestTerminate() override { FTerminating = true; }
    int Calls = 0;
    int TerminateAfter = 0;
    bool FTerminating = false;
};

} // namespace

TEST_F(HidGlobalsTest, DelayWithMessagesPumpsAndStopsOnTermination) {
    TCountingPump pump;
    SetEventPump(&pump);
    DelayWithMessages(120);
    EXPECT_GE(pump.Calls, 2) << "events are processed while waiting";

    pump.Calls = 0;
    pump.TerminateAfter = 2;
    const auto start = std::chrono::steady_clock::now();
    DelayWithMessages(60000);
    EXPECT_EQ(pump.Calls, 2) << "a termination request ends the wait";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    pump.Calls = 0;
    DelayWithMessages(1000);
    EXPECT_EQ(pump.Calls, 0) << "returns at once when already terminating";

    pump.FTerminating = false;
    TerminateApplication();
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_TRUE(pump.Terminating());
    EXPECT_EQ(pump.Calls, 1) << "pending events are processed once";
    EXPECT_TRUE(PadAbortRequested());
    SetEventPump(nullptr);
}

TEST_F(HidGlobalsTest, NamesOfComputerAndUser) {
    EXPECT_FALSE(LocalUserName().empty());
    EXPECT_EQ(LocalComputerName(), HostName());
}
