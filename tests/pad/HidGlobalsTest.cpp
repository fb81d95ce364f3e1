/*
 * Tests the process-wide HID state and the helpers around it, with a fixture that calls
 * InitHidGlobals before every test and FinalizeHidGlobals after it, so each test starts from the
 * same shared state. The checks cover the constant tables, bounds-checked access to the
 * AnswerReport and CommandReport buffers at indices 0 to 64, hex and string conversion, waiting
 * through a pluggable event pump, and the run status in SharedPadState with its precedence rule.
 * Queries of host name, user name and standard output come last. Tests that swap a process-wide
 * resource, the event pump or the standard output descriptor, put it back before they end, and
 * user switching happens only in a forked child.
 */
#include "pad/HidGlobals.h"
#include "platform/EventPump.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class HidGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override { InitHidGlobals(); }
    void TearDown() override { FinalizeHidGlobals(); }
};

// Sets the AnswerReport bytes from index from to index to, both included.
void FillAnswer(int from, int to, std::uint8_t value) {
    for (int i = from; i <= to; ++i)
        AnswerReport[static_cast<std::size_t>(i)] = value;
}

} // namespace

// The tables in full, as the pad's firmware and boot loader define them (with their own spellings
// and the trailing blanks of two boot-loader rows).
TEST_F(HidGlobalsTest, PadTypeNamesInFull) {
    const std::vector<std::string> expected = {
        "unknown type",      "BootLoader",        "Velisto Pad Tamber 1", "Velisto Pad Tamber 2",
        "Velisto Pad Lirra", "Velisto Pad Dovan", "Velisto Pad Wenna",    "Velisto Pad Zelto",
        "Velisto Pad Orbi",  "Velisto Pad Hesk"};
    EXPECT_EQ(std::vector<std::string>(PadTypeNames.begin(), PadTypeNames.end()), expected);
    EXPECT_EQ(PadTypeNames[ptTamber3x], std::string("Velisto Pad Tamber 2")) << "named by ordinal";
    // The three display types' bits sum to 208 = 16 + 64 + 128, the bits 1 << 4, 1 << 6 and 1 <<
    // 7.
    EXPECT_EQ(PadTypeBit(ptLirraPad) | PadTypeBit(ptWennaPad) | PadTypeBit(ptZeltoPad), 208);
}

namespace {

// Lists each THidError row as its code and message text, so whole tables can be compared at once.
std::vector<std::pair<int, std::string>> Rows(const auto &table) {
    std::vector<std::pair<int, std::string>> rows;
    for (const THidError &row : table)
        rows.emplace_back(row.ErrorCode, std::string(row.ErrorMsg));
    return rows;
}

// Pairs each expected text with its position, which checks that the codes run from 0 in table
// order.
std::vector<std::pair<int, std::string>> Numbered(const std::vector<std::string> &texts) {
    std::vector<std::pair<int, std::string>> rows;
    for (std::size_t i = 0; i < texts.size(); ++i)
        rows.emplace_back(static_cast<int>(i), texts[i]);
    return rows;
}

} // namespace

TEST_F(HidGlobalsTest, BootLoaderResultTableInFull) {
    const std::vector<std::string> expected = {
        "[00]RETVAL_FU_SUCCEED",
        "[01]RETVAL_FU_HASH_NOT_EQUAL",
        "[02]RETVAL_FU_FLASH_FAILURE",
        "[03]RETVAL_FU_COMPARE_FAILURE",
        "[04]RETVAL_FU_SECTOR_RANGE_ERROR",
        "[05]RETVAL_FU_FLASHUPDATE_NOT_ALLOWED",
        "[06]RETVAL_FU_SECTORNUM_ERROR",
        "[07]RETVAL_FU_RAM_NOT_CLEARED",
        "[08]RETVAL_FU_ADDRESS_ERROR ",
        "[09]RETVAL_FU_OUT_OF_SECTOR",
        "[10]RETVAL_FU_KEY_ALREADY_SET ",
        "[11]RETVAL_FU_KEY_NOT_SET",
        "[12]RETVAL_FU_CANT_OVERRIDE_VALID_FIRMWARE",
    };
    EXPECT_EQ(Rows(RetvalFuTable), Numbered(expected));
}

TEST_F(HidGlobalsTest, FirmwareResultTableInFull) {
    const std::vector<std::string> expected = {
        "[00]RETVAL_SUCCESS",
        "[01]RETVAL_WRITE_OUTSIDE_RAM",
        "[02]RETVAL_READ_OUTSIDE_RAM",
        "[03]RETVAL_WRONG_SEKTOR",
        "[04]RETVAL_FLASH_FAILURE",
        "[05]RETVAL_FUNCTION_NOT_IMPLEMENTED",
        "[06]RETVAL_WRONG_HASH",
        "[07]RETVAL_IN_RROGRESS",
        "[08]RETVAL_INVALID_SECTOR",
        "[09]RETVAL_SECTOR_READ_PROTECTED",
        "[10]RETVAL_SECTOR_WRITE_PROTECTED",
        "[11]RETVAL_SECTOR_ERASE_PROTECTED",
        "[12]RETVAL_WRITE_OUTSIDE_SECTOR",
        "[13]RETVAL_READ_OUTSIDE_SECTOR",
        "[14]RETVAL_ADMINKEY_SET",
        "[15]RETVAL_ADMINKEY_NOT_SET",
        "[16]RETVAL_ADMINKEY_ALREADY_SET",
        "[17]RETVAL_WRONG_ADMINKEY",
        "[18]RETVAL_PAD_IS_LOCKED",
        "[19]RETVAL_PRE_DOCHASH_NOT_SET",
        "[20]RETVAL_FINAL_DOCHASH_NOT_SET",
        "[21]RETVAL_AESCONTEXT_NOT_SET",
        "[22]RETVAL_THERE_IS_NO_SIGNBMP",
        "[23]RETVAL_NOT_IN_SIGNATURE_MODE",
        "[24]RETVAL_RSA_ENCRYPTION_FAILED",
        "[25]RETVAL_RSA_CHECK_PUBKEY_FAILED",
        "[26]RETVAL_PADMODE_IS_ALREADY_SET",
        "[27]RETVAL_SWITCHMODE_NOT_ALLOWED",
        "[28]RETVAL_INVALID_ADDRESS",
        "[29]RETVAL_FILE_ALREADY_OPEN",
        "[30]RETVAL_FOPEN_FAILED",
        "[31]RETVAL_FILE_NOT_OPEN",
        "[32]RETVAL_FCLOSE_FAILED",
        "[33]RETVAL_DELETE_FAILED",
        "[34]RETVAL_FILE_READ_FAILED",
        "[35]RETVAL_NO_DIRECTORY_ENTRY",
        "[36]RETVAL_DIFFRENT_LENGTH_WRITTEN",
        "[37]RETVAL_OUT_OF_MEMORY",
        "[38]RETVAL_FORMAT_FAILED",
        "[39]RETVAL_NOT_IN_CONFIGURATION_MODE",
        "[40]RETVAL_ACTION_NOT_ALLOWED",
        "[41]RETVAL_INVALID_VALUE",
        "[42]RETVAL_COMMAND_NOT_IMPLEMENTED",
    };
    EXPECT_EQ(Rows(RetvalTable), Numbered(expected));
}

// FileFilters entries are description and pattern pairs joined by bars. Sorted by code, the
// forbidden name characters are double quote, asterisk, slash, colon, less than, greater than,
// question mark, backslash and bar.
TEST_F(HidGlobalsTest, FileFiltersAndForbiddenCharacters) {
    EXPECT_STREQ(
        FileFilters[4],
        "Bitmap (*.bmp)|*.bmp|Cadrix Image |*.qxi;*.img|JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png");
    EXPECT_STREQ(FileFilters[5], "(*.*)|*.bmp;*.qxi;*.img;*.jpg;*.jpeg;*.png|Bitmap (*.bmp)|*.bmp|Cadrix "
                                 "Image|*.qxi;*.img|JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG|*.png");
    std::vector<int> codes;
    for (const char c : ForbiddenNameChars)
        codes.push_back(c);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{34, 42, 47, 58, 60, 62, 63, 92, 124}));
}

// InitHidGlobals leaves status 0, one expected endpoint, no unlock code and an empty endpoint
// list; FinalizeHidGlobals drops the list.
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

// Reads outside indices 0 to 64 give 0. GetAnswerWord is little-endian, byte i plus 256 times byte
// i + 1, so at index 3 the bytes 4 and 5 give 1284.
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
    // GetAnswerDWord reads four little-endian bytes as a signed 32-bit value: FF FF FF FF is -1,
    // and 0x12 in the top byte gives 0x12FFFFFF.
    EXPECT_EQ(GetAnswerDWord(10), -1) << "the 32-bit pattern";
    AnswerReport[13] = 0x12;
    EXPECT_EQ(GetAnswerDWord(10), 0x12FFFFFF);
}

// SetCommandByte ignores 64 and -1, so the writable range ends at 63; SetCommandWord at 63 writes
// its low byte and drops the high one.
TEST_F(HidGlobalsTest, SetCommandByteNeverWritesByte64) {
    const TReport before = CommandReport;
    SetCommandByte(64, 0x55);
    SetCommandByte(-1, 0x55);
    EXPECT_EQ(CommandReport, before);
    SetCommandWord(63, 0xBBAA);
    EXPECT_EQ(CommandReport[63], 0xAA);
    EXPECT_EQ(CommandReport[64], 0);
}

// GetAnswerString reads from the start index up to MaxLen + 1 bytes and stops at a 0 byte or after
// index 64, so from 60 only 5 bytes exist. Each byte becomes the character of the same code point,
// encoded as UTF-8.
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

// The 16-character name fills bytes 2 to 17 and zeros pad through byte 21, so 20 bytes are
// written; longer text is cut at 20, and byte 22 is untouched in both cases.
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
    // The three characters fill bytes 2 to 4 and a zero follows, so the text is counted in
    // characters, not UTF-8 bytes.
    EXPECT_EQ(CommandReport[2], 0xC4);
    EXPECT_EQ(CommandReport[3], 0x41);
    EXPECT_EQ(CommandReport[4], 'x');
    EXPECT_EQ(CommandReport[5], 0);
}

// A plain name passes even with * ? < >, and an empty name fails; because /tmp exists, the slash
// in the path counts against the name, while a path into a missing directory passes.
TEST_F(HidGlobalsTest, CheckFileNameLetsTheDirectoryDecideFirst) {
    EXPECT_TRUE(CheckFileName("QXpicLoader.ini"));
    EXPECT_TRUE(CheckFileName("we*ird?<name>.ini"));
    EXPECT_FALSE(CheckFileName(""));
    EXPECT_FALSE(CheckFileName("/tmp/QXpicLoader.ini")) << "an existing directory: the separator fails";
    EXPECT_TRUE(CheckFileName("/no/such/dir/x.ini"));
}

// HexToInt accepts an optional $ prefix and blanks or control characters around the digits, and 8
// F's wrap to -1. A blank before the $, an inner blank, nine digits, a 0x prefix, a sign, a lone $
// or a lone \r throw EConvertError, although an empty text gives 0.
TEST_F(HidGlobalsTest, HexConversion) {
    const struct {
        const char *text;
        std::int32_t value;
    } numbers[] = {
        {"1F", 31},   {"$1F", 31},      {"10", 16},    {"", 0},          {" 2a ", 42},
        {"1F\r", 31}, {"\t1F\r\n", 31}, {"$1F\r", 31}, {"\v\f7\x1f", 7}, {"FFFFFFFF", -1},
    };
    for (const auto &c : numbers)
        EXPECT_EQ(HexToInt(c.text), c.value) << "'" << c.text << "'";
    for (const char *bad : {"xyz", " $1F", "123456789", "1 F", "\r", "$", "0x1F", "-1"})
        EXPECT_THROW(HexToInt(bad), EConvertError) << "'" << bad << "'";

    // HexListToIntArray replaces the array's contents: the quoted 3B and the 4C after it come out
    // as separate values, an empty item, even a trailing one, reads as 0, and an empty text leaves
    // the array empty.
    TIntArray values{99};
    HexListToIntArray("1F, 2A,\"3B\" 4C", values);
    EXPECT_EQ(values, (TIntArray{0x1F, 0x2A, 0x3B, 0x4C}));
    HexListToIntArray("a,,b,", values);
    EXPECT_EQ(values, (TIntArray{0xA, 0, 0xB, 0}));
    HexListToIntArray("", values);
    EXPECT_TRUE(values.empty());
    EXPECT_THROW(HexListToIntArray("1,zz", values), EConvertError);
}

// SplitByChar appends to the array: an inner empty part is kept, a trailing separator adds
// nothing, and an empty text adds one empty part.
TEST_F(HidGlobalsTest, SplitByCharAppends) {
    const struct {
        const char *text;
        TStrArray parts;
    } cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a"}}, {"", {""}}, {",a", {"", "a"}}, {"abc", {"abc"}},
    };
    for (const auto &c : cases) {
        TStrArray parts{"keep"};
        SplitByChar(c.text, ',', parts);
        TStrArray expected{"keep"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(parts, expected) << "text: '" << c.text << "'";
    }
}

// An empty or blank name reads this program's own version, which must equal QX_EXPECTED_VERSION; a
// text file, a system binary and a missing file all give the same fallback text.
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

// Any nonzero status requests an abort, and 0 clears the request.
TEST_F(HidGlobalsTest, AbortIsRequestedWhileTheStatusIsNotZero) {
    EXPECT_FALSE(PadAbortRequested());
    SharedPadState.Status = 5;
    EXPECT_TRUE(PadAbortRequested());
    SharedPadState.Status = 0;
    EXPECT_FALSE(PadAbortRequested());
}

namespace {

// An event pump that counts its ProcessPendingEvents calls and, when TerminateAfter is positive,
// starts terminating on that call; FTerminating is public so tests can set the state directly.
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
    // The pump is a local object, so the test removes it from the global with
    // SetEventPump(nullptr) before it goes out of scope.
    SetEventPump(&pump);
    DelayWithMessages(120);
    EXPECT_GE(pump.Calls, 2) << "events are processed while waiting";

    pump.Calls = 0;
    pump.TerminateAfter = 2;
    const auto start = std::chrono::steady_clock::now();
    // A 60-second wait ends once the second pump call sets termination; the 30-second bound shows
    // the delay was not waited out.
    DelayWithMessages(60000);
    EXPECT_EQ(pump.Calls, 2) << "a termination request ends the wait";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    pump.Calls = 0;
    DelayWithMessages(1000);
    EXPECT_EQ(pump.Calls, 0) << "returns at once when already terminating";

    pump.FTerminating = false;
    // TerminateApplication sets status 4, asks the pump to terminate and processes pending events
    // once.
    TerminateApplication();
    EXPECT_EQ(SharedPadState.Status, 4);
    EXPECT_TRUE(pump.Terminating());
    EXPECT_EQ(pump.Calls, 1) << "pending events are processed once";
    EXPECT_TRUE(PadAbortRequested());
    SetEventPump(nullptr);
}

namespace {

// Returns the first line, or an empty string when the file cannot be opened.
std::string FirstLine(const std::string &fileName) {
    std::ifstream in(fileName);
    std::string line;
    std::getline(in, line);
    return line;
}

// The name that /etc/passwd gives the user ID, read from the file itself.
std::string PasswdName(uid_t uid) {
    // Each line's third field is compared with the user ID as text; the first match wins, and no
    // match gives an empty name.
    std::ifstream in("/etc/passwd");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, password, id;
        if (std::getline(fields, name, ':') && std::getline(fields, password, ':') &&
            std::getline(fields, id, ':') && id == std::to_string(uid))
            return name;
    }
    return {};
}

// LocalUserName as a process of user `uid` sees it (needs root to switch users).
std::string UserNameAs(uid_t uid) {
    // The child drops supplementary groups, then the group IDs, then the user IDs, in that order
    // because changing groups needs the root rights that setresuid gives up. It writes
    // LocalUserName to the pipe and exits 0 only when every byte went out.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(1);
        const std::string name = LocalUserName();
        _exit(write(fds[1], name.data(), name.size()) == static_cast<ssize_t>(name.size()) ? 0 : 1);
    }
    // The parent closes its write end so read sees end of file once the child has exited, then
    // collects the bytes and reaps the child; any failed step in the child becomes the text child
    // failed.
    close(fds[1]);
    std::string name;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        name.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? name : "child failed";
}

} // namespace

TEST_F(HidGlobalsTest, NamesOfComputerAndUser) {
    // The kernel's host name, read straight from /proc, is the reference.
    const std::string host = FirstLine("/proc/sys/kernel/hostname");
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(LocalComputerName(), host) << "the kernel's host name";

    const std::string user = PasswdName(geteuid());
    ASSERT_FALSE(user.empty()) << "the tests run as a user that /etc/passwd names";
    EXPECT_EQ(LocalUserName(), user) << "the password file's name of the effective user";
    if (geteuid() != 0)
        GTEST_SKIP() << "a user without a name needs root to switch to";
    // A user ID that the password database does not know: the name is "Unknown", never empty.
    uid_t unknown = 3'000'000 + static_cast<uid_t>(getpid());
    ASSERT_TRUE(PasswdName(unknown).empty());
    EXPECT_EQ(UserNameAs(unknown), "Unknown");
    EXPECT_EQ(UserNameAs(0), PasswdName(0));
}

TEST_F(HidGlobalsTest, HasStdOutputFollowsTheOutputHandle) {
    // Standard output is flushed before its descriptor is closed so buffered output is not lost,
    // and a duplicate keeps the original for restoring.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    const bool whileOpen = HasStdOutput();
    close(STDOUT_FILENO);
    const bool whileClosed = HasStdOutput();
    // open returns the lowest free descriptor, so with 1 closed /dev/null takes it; the check
    // counts only when that happened.
    const int devNull = open("/dev/null", O_WRONLY);
    const bool onDevNull = devNull == STDOUT_FILENO && HasStdOutput();
    // Standard output is restored before the expectations run so their failure messages can be
    // printed.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_TRUE(whileOpen);
    EXPECT_FALSE(whileClosed) << "a closed standard output is no output";
    EXPECT_TRUE(onDevNull) << "/dev/null is an output like any other";
}

// The run status's one precedence rule: a failure replaces success only, a step's result replaces
// any status, and nothing replaces a termination request (status 4, or the pump terminating).
TEST_F(HidGlobalsTest, TheRunStatusKeepsItsFirstFailureAndEveryTermination) {
    const struct {
        std::uint8_t Before;
        TRunStatus Status;
        TStatusRule Rule;
        bool PumpTerminating;
        std::uint8_t After;
    } cases[] = {
        {rsSuccess, rsWriteFailed, srFailure, false, rsWriteFailed},
        {rsNoPad, rsWriteFailed, srFailure, false, rsNoPad},
        {rsCommandLine, rsNoPad, srFailure, false, rsCommandLine},
        {rsSuccess, rsNoPad, srResult, false, rsNoPad},
        {rsNoPad, rsCommandLine, srResult, false, rsCommandLine},
        {rsWriteFailed, rsSuccess, srResult, false, rsSuccess},
        {rsTerminated, rsNoPad, srResult, false, rsTerminated},
        {rsTerminated, rsSuccess, srResult, false, rsTerminated},
        {rsTerminated, rsWriteFailed, srFailure, false, rsTerminated},
        {rsSuccess, rsNoPad, srResult, true, rsSuccess},
        {rsSuccess, rsWriteFailed, srFailure, true, rsSuccess},
    };
    TCountingPump pump;
    SetEventPump(&pump);
    // Each case sets the pump and the status, checks TerminationRequested against status 4 or a
    // terminating pump, then applies SetRunStatus. For example, rsNoPad followed by rsWriteFailed
    // under srFailure keeps rsNoPad as the first failure, while rsSuccess followed by rsNoPad
    // under srResult stays rsSuccess when the pump is terminating.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.Before} << " then " << int{c.Status} << " rule "
                                        << int{c.Rule} << (c.PumpTerminating ? " terminating" : ""));
        pump.FTerminating = c.PumpTerminating;
        SharedPadState.Status = c.Before;
        EXPECT_EQ(TerminationRequested(), c.Before == rsTerminated || c.PumpTerminating);
        SetRunStatus(c.Status, c.Rule);
        EXPECT_EQ(SharedPadState.Status, c.After);
    }
    SetEventPump(nullptr);
}
