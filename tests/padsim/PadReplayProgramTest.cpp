// padsim --replay as a program: qxpad records a session against the pad model with --trace, then
// runs again beside the recording's pad; a committed recording stays a regression test of qxpad.
#include "PadTestFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Result of one padsim run; Status stays -1 when the pipe cannot be opened or padsim does not exit
// normally, and Output then holds whatever was read.
struct TReplayRun {
    int Status = -1;
    std::string Output; // standard output and standard error
};

// Runs padsim through the shell, outside this process's test bed.
TReplayRun Padsim(const std::string &arguments) {
    // Unsetting UMOCKDEV_DIR runs padsim outside the test bed this process may be in; 2>&1 merges
    // standard error into Output, so tests compare both streams as one text.
    const std::string command =
        std::string("env -u UMOCKDEV_DIR ") + QX_PADSIM_PROGRAM + " " + arguments + " 2>&1";
    TReplayRun run;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Reads until fread returns 0, which is both end of output and a read error; the pipe must be
    // drained before pclose, which waits for the shell.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.Output.append(buffer, n);
    const int status = pclose(pipe);
    // A padsim killed by a signal counts as -1, never as an exit status.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// An unreadable file gives an empty vector rather than an error, so callers that index it must
// check the size.
std::vector<std::string> Lines(const fs::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void WriteLines(const fs::path &file, const std::vector<std::string> &lines) {
    std::ofstream out(file);
    for (const std::string &line : lines)
        out << line << "\n";
}

// The number (from 1) of the first line that holds the text; 0 when none does.
int LineWith(const std::vector<std::string> &lines, const std::string &text) {
    // Returns i + 1 so that 0 is free to mean "not found"; ASSERT_GT checks on the result then
    // catch a missing line.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i) + 1;
    return 0;
}

class PadsimReplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory; remove_all clears one left by an earlier failed run.
        FDir = fs::temp_directory_path() / ("qx-replay-" + std::to_string(getpid()));
        fs::remove_all(FDir);
        fs::create_directories(FDir / "pad");
        const TReportBytes content = Pattern(150, 9);
        std::ofstream(FDir / "put.bin", std::ios::binary)
            .write(reinterpret_cast<const char *>(content.data()),
                   static_cast<std::streamsize>(content.size()));
    }
    void TearDown() override {
        // On failure the directory stays, with its recordings and pad files, for inspection.
        if (!HasFailure())
            fs::remove_all(FDir);
    }
    std::string Qxpad(const std::string &arguments) const {
        return std::string(QX_QXPAD_PROGRAM) + " " + arguments;
    }
    std::string Path(const std::string &name) const { return (FDir / name).string(); }
    static fs::path Committed(const std::string &name) {
        // Recordings kept with the sources, found through QX_SOURCE_DIR in the environment.
        return fs::path(std::getenv("QX_SOURCE_DIR")) / "tests" / "padsim" / "data" / name;
    }

    fs::path FDir;
};

} // namespace

TEST_F(PadsimReplay, ARecordingReplaysCleanlyAndAChangedCommandLineFailsAtItsLine) {
    // The same put command as recorded, but without --trace, for replaying.
    const std::string put = Qxpad("put " + Path("put.bin") + " a.bin");
    // Records the session: padsim runs its pad model in the pad directory and qxpad, with --trace,
    // writes s.hid while it puts the file there as a.bin.
    const TReplayRun recorded = Padsim("--dir " + Path("pad") + " -- " +
                                 Qxpad("--trace " + Path("s.hid") + " put " + Path("put.bin") + " a.bin"));
    ASSERT_EQ(recorded.Status, 0) << recorded.Output;
    ASSERT_TRUE(fs::exists(FDir / "pad" / "a.bin"));
    const auto lines = Lines(FDir / "s.hid");
    // at(0) throws on an empty trace, which gtest reports as a failure; the first line must be the
    // one that names the pad.
    ASSERT_NE(lines.at(0).find(" pad vid="), std::string::npos) << lines[0];

    // Replaying beside the recording's pad with the unchanged command must succeed and print
    // nothing at all.
    const TReplayRun again = Padsim("--replay " + Path("s.hid") + " -- " + put);
    EXPECT_EQ(again.Status, 0) << again.Output;
    EXPECT_EQ(again.Output, "");

    // Another pad file name: the file-open command (58) is the first report that differs.
    const int open = LineWith(lines, "-> feature | 00 3a 61 2e 62 69 6e");
    // Greater than 1 means the open command was found and comes after the pad line.
    ASSERT_GT(open, 1);
    const TReplayRun changed =
        Padsim("--replay " + Path("s.hid") + " -- " + Qxpad("put " + Path("put.bin") + " b.bin"));
    EXPECT_EQ(changed.Status, 125);
    // The file-open reports differ only in the name's first byte, 61 recorded against 62 sent, so
    // the mismatch is named at the open command's line.
    EXPECT_NE(changed.Output.find("replay: line " + std::to_string(open) +
                                  " expected if0 -> feature 00 3a 61 2e 62 69 6e 00"),
              std::string::npos)
        << changed.Output;
    EXPECT_NE(changed.Output.find(", host sent if0 -> feature 00 3a 62 2e 62 69 6e 00"), std::string::npos)
        << changed.Output;
    // qxpad itself also fails once the replayed pad stops answering after the mismatch.
    EXPECT_NE(changed.Output.find("qxpad: put b.bin:"), std::string::npos) << "the host saw a dead pad";

    // Other data in the file: its first chunk is the first report that differs.
    TReportBytes other = Pattern(150, 9);
    // Flipping every bit of byte 3 changes the content but not its length, so the session runs
    // alike up to the first chunk.
    other[3] ^= 0xFF;
    std::ofstream(FDir / "other.bin", std::ios::binary)
        .write(reinterpret_cast<const char *>(other.data()), static_cast<std::streamsize>(other.size()));
    const int chunk = LineWith(lines, "-> output  | 00 19 00 00 00 3a 00");
    // The chunk must be recorded after the open command for the open to still match.
    ASSERT_GT(chunk, open);
    const TReplayRun data =
        Padsim("--replay " + Path("s.hid") + " -- " + Qxpad("put " + Path("other.bin") + " a.bin"));
    EXPECT_EQ(data.Status, 125);
    // Only the line number and the start of the message are checked; the interface and bytes after
    // "expected if" are left open.
    EXPECT_NE(data.Output.find("replay: line " + std::to_string(chunk) + " expected if"), std::string::npos)
        << data.Output;
}

// A session recorded once and kept with the sources: today's qxpad still does exactly that, and a
// recording changed at one report fails at that report's line.
TEST_F(PadsimReplay, TheCommittedRecordingStillReplaysAndAMutatedOneFailsAtItsLine) {
    // A replay is checked against the same command line that was recorded, so put.txt is the
    // committed input file.
    const std::string put = Qxpad("put " + Committed("put.txt").string() + " a.bin");
    const TReplayRun clean = Padsim("--replay " + Committed("qxpad-put.hid").string() + " -- " + put);
    EXPECT_EQ(clean.Status, 0) << clean.Output;
    EXPECT_EQ(clean.Output, "");

    auto lines = Lines(Committed("qxpad-put.hid"));
    // The close command (59), which follows the block's write command.
    const int close = LineWith(lines, "-> feature | 00 3b");
    // Requiring a line beyond 10 makes sure the mutation falls late in the session, after the
    // block's reports.
    ASSERT_GT(close, 10);
    // LineWith counts from 1, hence close - 1; the extra byte makes the recorded report 00 3b 01
    // while qxpad still sends 00 3b.
    lines[static_cast<std::size_t>(close) - 1] += " 01";
    WriteLines(FDir / "mutated.hid", lines);
    const TReplayRun mutated = Padsim("--replay " + Path("mutated.hid") + " -- " + put);
    EXPECT_EQ(mutated.Status, 125);
    EXPECT_NE(mutated.Output.find("replay: line " + std::to_string(close) +
                                  " expected if0 -> feature 00 3b 01, host sent if0 -> feature 00 3b\n"),
              std::string::npos)
        << mutated.Output;

    // A recording whose host stops short: the recorded report that never came is named.
    lines = Lines(Committed("qxpad-put.hid"));
    // An extra recorded report after the session's last one; qxpad ends before sending it.
    lines.push_back("00:00:00.000 if0 -> feature | 00 27");
    WriteLines(FDir / "longer.hid", lines);
    const TReplayRun shorter = Padsim("--replay " + Path("longer.hid") + " -- " + put);
    EXPECT_EQ(shorter.Status, 125);
    // The appended report is on the last line, whose number from 1 is lines.size().
    EXPECT_NE(shorter.Output.find("replay: line " + std::to_string(lines.size()) +
                                  " expected if0 -> feature 00 27, host sent nothing"),
              std::string::npos)
        << shorter.Output;
}

TEST_F(PadsimReplay, ABadRecordingOrCommandLineIsRefusedBeforeAnythingRuns) {
    std::ofstream(FDir / "bad.hid") << "10:00:00.000 if0 -> feature | 00 01\n";
    const struct {
        std::string Arguments;
        std::string Said;
    } cases[] = {
        {"--replay " + Path("bad.hid") + " -- true",
         "padsim: " + Path("bad.hid") + ", line 1: a report before the line that names the pad\n"},
        {"--replay " + Path("none.hid") + " -- true",
         "padsim: cannot read " + Path("none.hid") + ": No such file or directory\n"},
        {"--replay " + Path("bad.hid") + " --type lirra -- true",
         "padsim: --replay plays the recorded pad and takes no other pad option, not '--type'\n"
         "Try 'padsim --help' for more information.\n"},
        {"--trace t.txt --replay x -- true",
         "padsim: --replay plays the recorded pad and takes no other pad option, not '--trace'\n"
         "Try 'padsim --help' for more information.\n"},
        {"--replay -- true", "padsim: --replay needs a value\nTry 'padsim --help' for more information.\n"},
    };
    // Every refusal exits with 125 and prints exactly the expected text, so nothing else may be
    // written to either stream.
    for (const auto &c : cases) {
        const TReplayRun run = Padsim(c.Arguments);
        EXPECT_EQ(run.Status, 125) << c.Arguments;
        EXPECT_EQ(run.Output, c.Said) << c.Arguments;
    }
    const TReplayRun help = Padsim("--help");
    // The help must describe both the option and the form of the mismatch message.
    EXPECT_NE(help.Output.find("--replay TRACE"), std::string::npos);
    EXPECT_NE(help.Output.find("replay: line N expected ..., host sent ..."), std::string::npos);
}
