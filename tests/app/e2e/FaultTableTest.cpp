// Every fault padsim can play, and SIGTERM and SIGKILL in the middle of an upload, through the real
// QXpicLoader and qxpad: one table row per case. Each case checks the exit code, standard error
// (quiet on success, one line on failure) and the pad's files before and after: a file the run was
// not asked to write is untouched; one it was asked to write is whole, untouched, or gone and named
// on standard error. With QX_RELIABILITY_ROWS set, each case appends
// "name|tool|fault|expected|observed|seconds|result" to that file (scripts/reliability makes
// docs/reliability.md of it).
#include "PadPictureSupport.h"
#include "ProcessTestSupport.h"
#include "ProgramRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// User IDs of their own when the tests run as root, apart from the other process tests' ranges.
constexpr uid_t RunnerUidBase = 10'000'000;

enum class TTool { Batch, BatchSign, QxpadInfo, QxpadLs, QxpadGet, QxpadPut, QxpadRm };

struct TFaultCase {
    const char *Name;
    TTool Tool;
    std::vector<std::string> Padsim;
    int Exit;
    // The pad leaves the bus: a file being written may stay cut short, as long as it is named.
    bool PadLeaves = false;
    // Sent to QXpicLoader once the trace shows this many output reports (0: no signal).
    int Signal = 0;
    int AtReport = 0;
    // What the failed-upload mending promises (a retry, a deletion, a bounded run).
    bool Mended = false;
    // Lines on standard error where they are not the rule's (none on success, one on failure): a
    // listing the pad never ends is said even when the run succeeds, and every node that cannot be
    // claimed has its own line (with the fix) before the run's own.
    int ErrLines = -1;
};

void PrintTo(const TFaultCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

const char *ToolName(TTool Tool) {
    switch (Tool) {
    case TTool::Batch:
        return "QXpicLoader";
    case TTool::BatchSign:
        return "QXpicLoader (sign)";
    case TTool::QxpadInfo:
        return "qxpad info";
    case TTool::QxpadLs:
        return "qxpad ls";
    case TTool::QxpadGet:
        return "qxpad get";
    case TTool::QxpadPut:
        return "qxpad put";
    case TTool::QxpadRm:
        return "qxpad rm";
    }
    return "";
}

std::string Joined(const std::vector<std::string> &Items) {
    std::string text;
    for (const std::string &item : Items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

std::vector<std::string> Lines(const std::string &Text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < Text.size()) {
        const std::size_t end = Text.find('\n', start);
        const std::string line =
            Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::size_t CountOf(const std::string &Text, const std::string &What) {
    std::size_t n = 0;
    for (auto at = Text.find(What); at != std::string::npos; at = Text.find(What, at + What.size()))
        ++n;
    return n;
}

class FaultTable : public TProgramRunTest<::testing::TestWithParam<TFaultCase>> {
protected:
    void SetUp() override {
        SetUpRun("qx-faults", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                 QX_FAULTS_PROGRAM, RunnerUidBase);

        WriteNoisePicture(FDir / "n1.png", 64, 48, 1);
        WriteNoisePicture(FDir / "n2.png", 64, 48, 2);
        WriteNoisePicture(FDir / "s.png", 64, 17, 3);
        WriteNoisePicture(FDir / "old.png", 32, 24, 4);
        for (const char *promo : {"PromoScreen1.img", "PromoScreen2.img", "PromoScreen3.img"})
            WritePadFile(FDir / "pad" / promo, FDir / "old.png", 640, 480);
        WritePadFile(FDir / "pad" / "SignInput.qxi", FDir / "old.png", 640, 170);
        WritePadFile(FDir / "put.img", FDir / "n1.png", 640, 480);
        // A copy of its own, so that a signal finds this case's qxpad and no other.
        fs::copy_file(QX_FAULTS_QXPAD, FDir / "qxpad");
    }

    // The command line of a case, without the fault, and the pad files it asks to write.
    std::vector<std::string> Command(TTool Tool) const {
        const std::string qxpad = (FDir / "qxpad").string();
        switch (Tool) {
        case TTool::Batch:
            return {(FDir / "QXpicLoader").string(), "PromoScreen1=n1.png", "PromoScreen2=n2.png"};
        case TTool::BatchSign:
            return {(FDir / "QXpicLoader").string(), "PromoScreen1=n1.png", "SignInfoBg=s.png"};
        case TTool::QxpadInfo:
            return {qxpad, "info"};
        case TTool::QxpadLs:
            return {qxpad, "ls"};
        case TTool::QxpadGet:
            return {qxpad, "get", "PromoScreen1.img", (FDir / "got.img").string()};
        case TTool::QxpadPut:
            return {qxpad, "put", (FDir / "put.img").string(), "PromoScreen1.img"};
        case TTool::QxpadRm:
            return {qxpad, "rm", "PromoScreen2.img"};
        }
        return {};
    }

    // The new content of each pad file the tool is asked to write, as a check of its bytes.
    std::map<std::string, std::function<bool(const std::string &)>> Asked(TTool Tool) const {
        const auto pixels = [](const fs::path &picture, int width, int height) {
            const TPixelBuffer expected = ExpectedSlotPixels(picture, width, height);
            return [expected](const std::string &bytes) {
                return static_cast<bool>(SamePixels(DecodePadFile(bytes), expected));
            };
        };
        std::map<std::string, std::function<bool(const std::string &)>> asked;
        if (Tool == TTool::Batch || Tool == TTool::BatchSign)
            asked["PromoScreen1.img"] = pixels(FDir / "n1.png", 640, 480);
        if (Tool == TTool::Batch)
            asked["PromoScreen2.img"] = pixels(FDir / "n2.png", 640, 480);
        if (Tool == TTool::BatchSign)
            asked["SignInput.qxi"] = pixels(FDir / "s.png", 640, 170);
        if (Tool == TTool::QxpadPut) {
            const std::string put = ReadFile(FDir / "put.img");
            asked["PromoScreen1.img"] = [put](const std::string &bytes) { return bytes == put; };
        }
        // Asked to go: no content of it is the asked one.
        if (Tool == TTool::QxpadRm)
            asked["PromoScreen2.img"] = [](const std::string &) { return false; };
        return asked;
    }

    // Runs the tool beside padsim with the given options; sends Signal once the trace shows AtReport
    // output reports. The exit code (128 + N after signal N).
    int Run(const std::vector<std::string> &Padsim, TTool Tool, int Signal = 0, int AtReport = 0) {
        GiveToRunner();
        fs::remove(FDir / "trace.txt");
        const TEnvChanges env = Environment();
        std::vector<std::string> command{
            QX_FAULTS_PADSIM, "--dir", (FDir / "pad").string(), "--trace", (FDir / "trace.txt").string(),
            "--reset-delay",  "500"};
        if (Signal != 0)
            command.push_back("--usb-timing");
        command.insert(command.end(), Padsim.begin(), Padsim.end());
        command.push_back("--");
        for (const std::string &item : Command(Tool))
            command.push_back(item);
        const pid_t child = Spawn(command, env, FDir, RunnerUidBase, FDir / "out.txt", FDir / "err.txt");
        if (Signal != 0 && !SignalAt(Tool, Signal, AtReport))
            ADD_FAILURE() << "the trace never showed " << AtReport << " output reports";
        return WaitForExit(child);
    }

    // The signal goes to the tool itself, not through padsim (which passes on only some).
    bool SignalAt(TTool Tool, int Signal, int AtReport) const {
        const auto deadline = std::chrono::steady_clock::now() + 50s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (static_cast<int>(CountOf(ReadFile(FDir / "trace.txt"), "-> output ")) >= AtReport) {
                const std::optional<pid_t> program = ProgramPid(Tool);
                if (program && (Signal == SIGKILL || Handles(*program, Signal)))
                    return kill(*program, Signal) == 0;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Whether the process has taken the signal over (blocked or caught): before that, early in its
    // start, the signal's default would end it. SIGKILL ends it whenever it comes.
    static bool Handles(pid_t Process, int Signal) {
        std::ifstream status("/proc/" + std::to_string(Process) + "/status");
        const unsigned long long bit = 1ULL << (Signal - 1);
        bool handled = false;
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigBlk:") || line.starts_with("SigCgt:"))
                handled = handled || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        return handled;
    }

    // The process of the tool: qxpad, or the copy of QXpicLoader in the test's folder.
    std::optional<pid_t> ProgramPid(TTool Tool) const {
        const std::string exe =
            (FDir / (Tool == TTool::Batch || Tool == TTool::BatchSign ? "QXpicLoader" : "qxpad")).string();
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            const fs::path target = fs::read_symlink(entry.path() / "exe", ec);
            if (!ec && target.string() == exe)
                return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
        }
        return std::nullopt;
    }

    // A run that a stop signal ended: the last mode it set is 1, a sign screen written without the
    // restart is said, and qxpad finished its file or left it untouched, in a line that names it.
    void CheckStoppedRun(const TFaultCase &Case, const std::map<std::string, std::string> &Before,
                         const std::map<std::string, std::string> &After, const std::string &Err) const {
        const std::string trace = ReadFile(FDir / "trace.txt");
        const std::string modeSent = "-> feature SET_PAD_MODE mode=";
        // A run stopped before its first mode change never took the pad out of mode 1.
        if (const std::size_t last = trace.rfind(modeSent); last != std::string::npos) {
            EXPECT_EQ(trace.substr(last + modeSent.size(), 2), "1 ") << "the pad is left out of mode 1";
        }
        const auto asked = Asked(Case.Tool);
        if (Case.Tool == TTool::BatchSign) {
            const bool signWritten =
                After.contains("SignInput.qxi") && asked.at("SignInput.qxi")(After.at("SignInput.qxi"));
            EXPECT_EQ(
                Err.find("the new signing screens are on the pad but it was not restarted: SignInput.qxi") !=
                    std::string::npos,
                signWritten && trace.find("-> feature RESET") == std::string::npos)
                << Err;
        }
        if (Case.Tool == TTool::Batch || Case.Tool == TTool::BatchSign)
            return;
        EXPECT_NE(Err.find("stopped by SIG" + std::string(sigabbrev_np(Case.Signal)) + "; "),
                  std::string::npos)
            << Err;
        for (const auto &[name, whole] : asked) {
            const bool untouched = Before.contains(name) == After.contains(name) &&
                                   (!After.contains(name) || After.at(name) == Before.at(name));
            const bool done = Case.Tool == TTool::QxpadRm ? !After.contains(name)
                                                          : After.contains(name) && whole(After.at(name));
            EXPECT_TRUE(done || untouched) << name << " is neither finished nor untouched";
            if (done) {
                EXPECT_NE(Err.find(name + " is "), std::string::npos)
                    << "the line says what became of " << name;
            }
        }
    }

    // Appends the case's row for the reliability report.
    void Record(const TFaultCase &Case, const std::string &Observed, double Seconds, bool Passed) const {
        const char *rows = std::getenv("QX_RELIABILITY_ROWS");
        if (rows == nullptr || *rows == '\0')
            return;
        std::string fault = Joined(Case.Padsim);
        if (Case.Signal != 0)
            fault = "SIG" + std::string(sigabbrev_np(Case.Signal)) + " at output report " +
                    std::to_string(Case.AtReport);
        char time[32];
        std::snprintf(time, sizeof time, "%.1f", Seconds);
        std::ofstream(rows, std::ios::app)
            << Case.Name << "|" << ToolName(Case.Tool) << "|" << (fault.empty() ? "none" : fault) << "|exit "
            << Case.Exit << (Case.Mended ? " (mended)" : "") << "|" << Observed << "|" << time << "|"
            << (Passed ? "pass" : "FAIL") << "\n";
    }
};

// A file the run was asked to write: whole, untouched, or (gone or, when the pad left, cut short)
// and named on standard error.
::testing::AssertionResult AskedFileIsAccountedFor(const std::string &Name,
                                                   const std::function<bool(const std::string &)> &Whole,
                                                   const std::map<std::string, std::string> &Before,
                                                   const std::map<std::string, std::string> &After,
                                                   const std::string &Err, bool PadLeaves) {
    const auto before = Before.find(Name);
    const auto after = After.find(Name);
    const bool named = Err.find(Name) != std::string::npos;
    if (after != After.end()) {
        if (Whole(after->second) || (before != Before.end() && after->second == before->second))
            return ::testing::AssertionSuccess();
        if (PadLeaves && named)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Name << " is left damaged (" << after->second.size()
                                             << " bytes)" << (named ? ", though named" : " and not named");
    }
    if (before == Before.end() || named)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Name << " is gone and standard error does not name it";
}

} // namespace

TEST_P(FaultTable, ExitCodeOneLineAndThePadAccountedFor) {
    const TFaultCase &c = GetParam();
    const auto before = Snapshot(FDir / "pad");
    const auto started = std::chrono::steady_clock::now();
    const int exit = Run(c.Padsim, c.Tool, c.Signal, c.AtReport);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto after = Snapshot(FDir / "pad");
    const std::string err = ReadFile(FDir / "err.txt");
    const std::vector<std::string> errLines = Lines(err);
    const auto asked = Asked(c.Tool);

    std::string observed = "exit " + std::to_string(exit) + ", " + std::to_string(errLines.size()) +
                           " line(s) on standard error";
    std::set<std::string> names;
    for (const auto &[name, bytes] : before)
        names.insert(name);
    for (const auto &[name, bytes] : after)
        names.insert(name);
    std::vector<std::string> changed;
    for (const std::string &name : names) {
        const auto b = before.find(name);
        const auto a = after.find(name);
        if (b == before.end() || a == after.end() || b->second != a->second)
            changed.push_back(name + (a == after.end() ? " gone" : b == before.end() ? " new" : " changed"));
    }
    observed += changed.empty() ? "; pad unchanged" : "; " + Joined(changed);

    EXPECT_EQ(exit, c.Exit) << err;
    if (c.ErrLines >= 0) {
        EXPECT_EQ(errLines.size(), static_cast<std::size_t>(c.ErrLines)) << err;
    } else if (c.Signal != SIGKILL) {
        if (c.Exit == 0) {
            EXPECT_EQ(err, "") << "a run that succeeds keeps standard error quiet";
        } else {
            EXPECT_EQ(errLines.size(), 1u) << "one clear line on standard error:\n" << err;
        }
    }
    for (const std::string &name : names) {
        if (asked.contains(name)) {
            // A killed run cannot say what it cut short: the next run must mend it.
            if (c.Signal != SIGKILL && !(c.Tool == TTool::QxpadRm && exit == 0)) {
                EXPECT_TRUE(AskedFileIsAccountedFor(name, asked.at(name), before, after, err, c.PadLeaves));
            }
        } else {
            EXPECT_EQ(before.contains(name) ? before.at(name) : std::string("(none)"),
                      after.contains(name) ? after.at(name) : std::string("(none)"))
                << name << " was not to be changed";
        }
    }
    if (exit == 0 && c.Tool == TTool::QxpadRm) {
        EXPECT_FALSE(after.contains("PromoScreen2.img"));
    } else if (exit == 0) {
        for (const auto &[name, whole] : asked)
            EXPECT_TRUE(after.contains(name) && whole(after.at(name))) << name << " is not written whole";
    }
    if (c.Signal != 0 && c.Signal != SIGKILL)
        CheckStoppedRun(c, before, after, err);
    EXPECT_FALSE(err.ends_with(": failed\n")) << "a bare \"failed\" names no reason: " << err;
    // A full pad: the file that does not fit is named with its size, and no run of the same command
    // would do better.
    if (std::find(c.Padsim.begin(), c.Padsim.end(), "--capacity") != c.Padsim.end()) {
        EXPECT_NE(err.find("the pad is full: PromoScreen1.img ("), std::string::npos) << err;
        EXPECT_NE(err.find(" bytes) does not fit; "), std::string::npos) << err;
        EXPECT_EQ(err.find("run the same command again"), std::string::npos) << err;
        EXPECT_EQ(err.find("PromoScreen1.img: the pad is full"), std::string::npos)
            << "the line names the file once: " << err;
    }
    if (c.Tool == TTool::QxpadGet && exit == 0) {
        EXPECT_EQ(ReadFile(FDir / "got.img"), before.at("PromoScreen1.img"));
    }
    if (c.Signal == SIGKILL) {
        // The next identical run on a healthy pad finishes the job.
        const int again = Run({}, c.Tool);
        EXPECT_EQ(again, 0) << ReadFile(FDir / "err.txt");
        const auto healed = Snapshot(FDir / "pad");
        for (const auto &[name, whole] : asked)
            EXPECT_TRUE(healed.contains(name) && whole(healed.at(name))) << name << " is not whole";
        observed += "; the next run exits " + std::to_string(again);
    }
    // qxpad info says "unknown" only for what the pad refuses; a query lost in the channel fails.
    if (c.Tool == TTool::QxpadInfo) {
        const std::string out = ReadFile(FDir / "out.txt");
        if (c.Exit == 0) {
            EXPECT_NE(out.find("Type: "), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("unknown"), std::string::npos) << "a channel failure is no answer:\n" << out;
        }
    }
    Record(c, observed, seconds, !HasFailure());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable,
    ::testing::Values(
        TFaultCase{"BatchHealthy", TTool::Batch, {}, 0},
        TFaultCase{"BatchBusy", TTool::Batch, {"--fault", "busy=3"}, 0},
        TFaultCase{"BatchBadEcho", TTool::Batch, {"--fault", "bad-echo"}, 5, false, 0, 0, true},
        TFaultCase{"BatchWriteFail", TTool::Batch, {"--fault", "write-fail=200"}, 0, false, 0, 0, true},
        TFaultCase{"BatchUnplugAfter", TTool::Batch, {"--fault", "unplug-after=150"}, 5, true, 0, 0, true},
        TFaultCase{"BatchModeStuck", TTool::Batch, {"--fault", "mode-stuck"}, 5, false, 0, 0, true},
        TFaultCase{"BatchRamFail", TTool::Batch, {"--fault", "ram-fail=1"}, 0},
        TFaultCase{"BatchRamFailFrom", TTool::Batch, {"--fault", "ram-fail-from=1"}, 0},
        TFaultCase{"BatchChunkLength", TTool::Batch, {"--fault", "chunk-length=200"}, 0},
        TFaultCase{"BatchModeStatus", TTool::Batch, {"--fault", "mode-status=9"}, 0, false, 0, 0, false},
        TFaultCase{"BatchListEmptyName", TTool::Batch, {"--fault", "list-empty-name=1"}, 0},
        TFaultCase{"BatchNoEof", TTool::Batch, {"--fault", "no-eof"}, 0},
        TFaultCase{"BatchBlStatus", TTool::Batch, {"--fault", "bl-status=9"}, 0},
        TFaultCase{"BatchNoStateAnswer", TTool::Batch, {"--fault", "no-state-answer"}, 0, false, 0, 0, true},
        TFaultCase{"BatchEndlessList", TTool::Batch, {"--fault", "endless-list"}, 0, false, 0, 0, false, 1},
        TFaultCase{"BatchNoAccessOnce", TTool::Batch, {"--fault", "no-access=1"}, 0},
        TFaultCase{"BatchNoAccess", TTool::Batch, {"--fault", "no-access"}, 1, false, 0, 0, false, 3},
        TFaultCase{"SignHealthy", TTool::BatchSign, {}, 0},
        TFaultCase{"SignBusy", TTool::BatchSign, {"--fault", "busy=3"}, 0},
        TFaultCase{"SignNoReturn", TTool::BatchSign, {"--fault", "no-return"}, 1, true},
        TFaultCase{"SignWriteFail", TTool::BatchSign, {"--fault", "write-fail=200"}, 0, false, 0, 0, true},
        TFaultCase{"SignUnplugAfter", TTool::BatchSign, {"--fault", "unplug-after=150"}, 5, true, 0, 0, true},
        TFaultCase{"SignModeStatus", TTool::BatchSign, {"--fault", "mode-status=9"}, 0, false, 0, 0, false},
        TFaultCase{"BatchNeverFits", TTool::Batch, {"--capacity", "1"}, 5},
        TFaultCase{"Term1", TTool::Batch, {}, 4, false, SIGTERM, 1},
        TFaultCase{"Term50", TTool::Batch, {}, 4, false, SIGTERM, 50},
        TFaultCase{"Term200", TTool::Batch, {}, 4, false, SIGTERM, 200},
        TFaultCase{"Hup50", TTool::Batch, {}, 4, false, SIGHUP, 50},
        TFaultCase{"Quit200", TTool::Batch, {}, 4, false, SIGQUIT, 200},
        TFaultCase{"SignTerm1", TTool::BatchSign, {}, 4, false, SIGTERM, 1},
        TFaultCase{"SignTerm3600", TTool::BatchSign, {}, 4, false, SIGTERM, 3600},
        TFaultCase{"SignHup3400", TTool::BatchSign, {}, 4, false, SIGHUP, 3400},
        TFaultCase{"Kill1", TTool::Batch, {}, 128 + SIGKILL, false, SIGKILL, 1},
        TFaultCase{"Kill50", TTool::Batch, {}, 128 + SIGKILL, false, SIGKILL, 50},
        TFaultCase{"Kill200", TTool::Batch, {}, 128 + SIGKILL, false, SIGKILL, 200},
        TFaultCase{"InfoHealthy", TTool::QxpadInfo, {}, 0},
        TFaultCase{"InfoBusy", TTool::QxpadInfo, {"--fault", "busy=3"}, 0},
        TFaultCase{"InfoBadEcho", TTool::QxpadInfo, {"--fault", "bad-echo"}, 5},
        TFaultCase{"InfoNoStateAnswer", TTool::QxpadInfo, {"--fault", "no-state-answer"}, 5},
        TFaultCase{"InfoNoAccessOnce", TTool::QxpadInfo, {"--fault", "no-access=1"}, 0},
        TFaultCase{"LsRamFailFrom", TTool::QxpadLs, {"--fault", "ram-fail-from=1"}, 0},
        TFaultCase{"LsEndlessList", TTool::QxpadLs, {"--fault", "endless-list"}, 5},
        TFaultCase{"LsListEmptyName", TTool::QxpadLs, {"--fault", "list-empty-name=1"}, 0},
        TFaultCase{"GetNoEof", TTool::QxpadGet, {"--fault", "no-eof"}, 5},
        TFaultCase{"GetChunkLength", TTool::QxpadGet, {"--fault", "chunk-length=200"}, 0},
        TFaultCase{"GetRamFail", TTool::QxpadGet, {"--fault", "ram-fail=1"}, 0},
        TFaultCase{"GetRamFailFrom", TTool::QxpadGet, {"--fault", "ram-fail-from=1"}, 5},
        TFaultCase{"PutWriteFail", TTool::QxpadPut, {"--fault", "write-fail=1"}, 0, false, 0, 0, true},
        TFaultCase{"PutUnplugAfter", TTool::QxpadPut, {"--fault", "unplug-after=150"}, 5, true, 0, 0, true},
        TFaultCase{"PutTerm1", TTool::QxpadPut, {}, 4, false, SIGTERM, 1},
        TFaultCase{"PutInt50", TTool::QxpadPut, {}, 4, false, SIGINT, 50},
        TFaultCase{"PutHup1500", TTool::QxpadPut, {}, 4, false, SIGHUP, 1500},
        TFaultCase{"PutQuit3000", TTool::QxpadPut, {}, 4, false, SIGQUIT, 3000},
        TFaultCase{"PutTermInSearch", TTool::QxpadPut, {}, 4, false, SIGTERM, 0},
        TFaultCase{"RmTermInSearch", TTool::QxpadRm, {}, 4, false, SIGTERM, 0},
        TFaultCase{"RmHealthy", TTool::QxpadRm, {}, 0},
        TFaultCase{"PutNeverFits", TTool::QxpadPut, {"--capacity", "1"}, 5},
        TFaultCase{"PutModeStuck", TTool::QxpadPut, {"--fault", "mode-stuck"}, 5, false, 0, 0, true}),
    [](const ::testing::TestParamInfo<TFaultCase> &info) { return std::string(info.param.Name); });
