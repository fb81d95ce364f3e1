// When the pad cannot be used, the programs say why: the executables beside padsim, a pad whose
// nodes refuse the user (padsim --fault no-access), QXpicLoader and qxpad meeting at the shared
// lock, and "qxpad doctor" in the situations a person meets at a desk.
#include "ProcessTestSupport.h"
#include "ProgramRunSupport.h"
#include "discovery/PadVendorIds.h"
#include "e2e/PadPictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test switches to a user ID of its own when the tests run as root, so that its lock is its
// own; the program-entry and end-to-end tests take other ranges.
constexpr uid_t RunnerUidBase = 4'000'000;

struct TAccessRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

class PadAccess : public TProgramRunTest<> {
protected:
    void SetUp() override {
        SetUpRun("qx-access", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                 QX_ACCESS_PROGRAM, RunnerUidBase);
    }
    // The command beside padsim's pad (with the padsim options given), or alone without them.
    std::vector<std::string> Command(const std::vector<std::string> &padsim,
                                     std::vector<std::string> command) {
        if (padsim.empty())
            return command;
        std::vector<std::string> full{QX_ACCESS_PADSIM, "--dir", (FDir / "pad").string()};
        full.insert(full.end(), padsim.begin(), padsim.end());
        full.push_back("--");
        full.insert(full.end(), command.begin(), command.end());
        return full;
    }
    pid_t Start(const std::vector<std::string> &command, const std::string &name,
                const TEnvChanges &extra = {}) {
        GiveToRunner();
        TEnvChanges env = Environment();
        for (const auto &[variable, value] : extra)
            env[variable] = value;
        return Spawn(command, env, FDir, RunnerUidBase, FDir / (name + ".out"), FDir / (name + ".err"));
    }
    TAccessRun Finish(pid_t child, const std::string &name) {
        TAccessRun run;
        run.ExitCode = WaitForExit(child);
        run.Out = ReadFile(FDir / (name + ".out"));
        run.Err = ReadFile(FDir / (name + ".err"));
        return run;
    }
    // Starts Command beside the pad of the padsim that wrote bus.env (the --env-file of BusOption):
    // a second program in the same test bed, which meets the first one's lock.
    pid_t StartBeside(const std::vector<std::string> &command, const std::string &name) {
        const TEnvChanges testbed = TestbedEnvironment(FDir / "bus.env");
        EXPECT_TRUE(testbed.contains("UMOCKDEV_DIR")) << "padsim wrote " << ReadFile(FDir / "bus.env");
        return Start(command, name, testbed);
    }
    std::vector<std::string> BusOption() const { return {"--env-file", (FDir / "bus.env").string()}; }
    TAccessRun Run(const std::vector<std::string> &padsim, const std::vector<std::string> &command) {
        return Finish(Start(Command(padsim, command), "run"), "run");
    }
    std::vector<std::string> Loader(const std::vector<std::string> &arguments) const {
        std::vector<std::string> command{(FDir / "QXpicLoader").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    static std::vector<std::string> Qxpad(const std::vector<std::string> &arguments) {
        std::vector<std::string> command{QX_ACCESS_QXPAD};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    // Waits until the padsim trace shows output reports: an upload is under way.
    bool UploadRunning() const {
        for (int i = 0; i < 1200; ++i) {
            if (ReadFile(FDir / "trace.txt").find("-> output ") != std::string::npos)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Starts the lock holder helper as the runner beside padsim's pad (Padsim: its options), which
    // writes bus.env; returns padsim's pid once the holder holds the lock.
    pid_t HoldLock(int &input, std::vector<std::string> padsim) {
        GiveToRunner();
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        const int err = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const std::vector<std::string> bus = BusOption();
        padsim.insert(padsim.end(), bus.begin(), bus.end());
        const pid_t holder = Spawn(Command(padsim, {QX_ACCESS_LOCK_HOLDER, "QXpicLoader"}), Environment(),
                                   FDir, RunnerUidBase, in[0], out[1], err);
        close(err);
        close(in[0]);
        close(out[1]);
        input = in[1];
        std::string answer;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            answer += c;
        close(out[0]);
        EXPECT_EQ(answer, "held");
        return holder;
    }
};

std::string ClaimLine(const std::string &node) {
    return "cannot claim " + node +
           " (Permission denied): the udev rule 70-qxpicloader.rules gives access to the pad's hidraw nodes";
}

// The reason comes from the open itself, also for root, whom file modes never stop: the finder's
// line names it in the log and on standard error, and the batch run ends with 1.
TEST_F(PadAccess, QXpicLoaderNamesTheOpensReason) {
    WriteNoisePicture(FDir / "promo.png", 64, 48, 3);
    const TAccessRun run = Run({"--fault", "no-access"}, Loader({"PromoScreen1=promo.png"}));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("TPadFinder:: onArrival " + ClaimLine("/dev/hidraw0") + "\n"), std::string::npos)
        << run.Err;
    EXPECT_NE(ReadFile(FDir / "run.log").find("[ERROR]:TPadFinder:: onArrival " + ClaimLine("/dev/hidraw1")),
              std::string::npos);
}

// qxpad no longer passes over a node it cannot open: it prints the finder's line and the fix before
// "no supported pad found", and still exits 1.
TEST_F(PadAccess, QxpadNamesTheOpensReasonAndTheFix) {
    const TAccessRun run = Run({"--fault", "no-access"}, Qxpad({"info"}));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(run.Err.starts_with("qxpad: " + ClaimLine("/dev/hidraw0") + "\n")) << run.Err;
    EXPECT_NE(run.Err.find("qxpad: " + ClaimLine("/dev/hidraw1") + "\n"), std::string::npos) << run.Err;
    // Where the machine has the rule installed (a package), it is applied where it lies, never copied.
    std::string install = "sudo cp 70-qxpicloader.rules /etc/udev/rules.d/";
    for (const char *dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                            "/usr/lib/udev/rules.d", "/lib/udev/rules.d"})
        if (install.starts_with("sudo") && fs::is_regular_file(fs::path(dir) / "70-qxpicloader.rules"))
            install = "the rule is installed as " + (fs::path(dir) / "70-qxpicloader.rules").string() + "\n";
    for (const std::string &fix :
         {install, std::string("unplug the pad and plug it back in"), std::string("GROUP=\"plugdev\"")})
        EXPECT_NE(run.Err.find(fix), std::string::npos) << fix << " in " << run.Err;
    EXPECT_TRUE(run.Err.ends_with("qxpad: no supported pad found\n")) << run.Err;
}

// qxpad started during an upload takes no part in it and names the upload's process; the upload
// finishes. Then the other way round: a batch run during a qxpad upload names qxpad.
TEST_F(PadAccess, QxpadAndQXpicLoaderNeverWorkOnThePadAtOnce) {
    WriteNoisePicture(FDir / "n.png", 640, 480, 11);
    const pid_t loader = Start(Command({"--usb-timing", "--trace", (FDir / "trace.txt").string(),
                                        "--env-file", (FDir / "bus.env").string()},
                                       Loader({"PromoScreen1=n.png"})),
                               "loader");
    ASSERT_TRUE(UploadRunning());
    TAccessRun qxpad = Finish(StartBeside(Qxpad({"rm", "PromoScreen1.img"}), "qxpad"), "qxpad");
    EXPECT_EQ(qxpad.ExitCode, 1);
    std::smatch pid;
    ASSERT_TRUE(std::regex_match(
        qxpad.Err, pid,
        std::regex("qxpad: QXpicLoader \\(pid ([0-9]+)\\) is using the pad; nothing was done.\n")))
        << qxpad.Err;
    EXPECT_NE(ReadFile("/proc/" + pid[1].str() + "/status").find("\nPPid:\t" + std::to_string(loader) + "\n"),
              std::string::npos)
        << "the pid is the running QXpicLoader's";
    const TAccessRun upload = Finish(loader, "loader");
    EXPECT_EQ(upload.ExitCode, 0) << upload.Err;
    EXPECT_TRUE(fs::exists(FDir / "pad" / "PromoScreen1.img"));

    // A large file through a timed link keeps qxpad busy for a while.
    std::ofstream(FDir / "big.img") << std::string(300000, 'x');
    fs::remove(FDir / "trace.txt");
    fs::remove(FDir / "bus.env");
    const pid_t put = Start(Command({"--usb-timing", "--trace", (FDir / "trace.txt").string(), "--env-file",
                                     (FDir / "bus.env").string()},
                                    Qxpad({"put", (FDir / "big.img").string(), "PromoScreen2.img"})),
                            "put");
    ASSERT_TRUE(UploadRunning());
    const TAccessRun second = Finish(StartBeside(Loader({"PromoScreen3=n.png"}), "second"), "second");
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_TRUE(std::regex_match(
        second.Err, std::regex("QXpicLoader: qxpad \\(pid [0-9]+\\) is using the pad; nothing was done.\n")))
        << second.Err;
    EXPECT_EQ(Finish(put, "put").ExitCode, 0);
    EXPECT_FALSE(fs::exists(FDir / "pad" / "PromoScreen3.img"));
}

std::string Hex4(std::int32_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
    return text;
}

struct TDoctorCase {
    const char *Name;
    std::vector<std::string> Padsim; // empty: a pad with two data interfaces
    bool HoldLock;
    int ExitCode;
    std::vector<std::string> Lines; // each must appear as a whole line
    std::string Verdict;            // the verdict line starts with it
};

TEST_F(PadAccess, DoctorAnswersInEachSituation) {
    const std::string vendors = "Vendor ids: VID_A=" + Hex4(VID_A) + ", VID_B=" + Hex4(VID_B) +
                                ", VID_C=" + Hex4(VID_C) + ", VID_D=" + Hex4(VID_D);
    const std::string lirra = Hex4(VID_A) + ":2002";
    const TDoctorCase cases[] = {
        {"usable pad",
         {"--type", "lirra"},
         false,
         0,
         {vendors, "/dev/hidraw0: " + lirra + ", interface 0 \"Velisto Pad Lirra\", type Velisto Pad Lirra",
          "/dev/hidraw2: " + lirra + ", interface 2 \"Interface 2\", type Velisto Pad Lirra", "Lock: free"},
         "Verdict: the pad can be used"},
        {"no pad of a known vendor",
         {"--vid", "1234", "--pid", "0601"},
         false,
         1,
         {vendors, "No hidraw node has one of these vendor ids.", "Lock: free"},
         "Verdict: no pad is attached: plug the pad in"},
        {"no access",
         {"--fault", "no-access"},
         false,
         1,
         {"/dev/hidraw0: " + lirra + ", interface 0 \"Velisto Pad Lirra\", type Velisto Pad Lirra"},
         "Verdict: this user may not open the pad"},
        {"product id outside the table",
         {"--vid", "VID_A", "--pid", "7777"},
         false,
         1,
         {"/dev/hidraw0: " + Hex4(VID_A) + ":7777, interface 0 \"Velisto Pad Lirra\", unknown product id"},
         "Verdict: the attached pad (" + Hex4(VID_A) +
             ":7777) has a product id this program does not support"},
        {"lock held", {}, true, 1, {}, "Verdict: QXpicLoader (pid "},
    };
    for (const TDoctorCase &c : cases) {
        SCOPED_TRACE(c.Name);
        int input = -1;
        const std::vector<std::string> padsim =
            c.Padsim.empty() ? std::vector<std::string>{"--endpoints", "2"} : c.Padsim;
        // The lock is held beside the same pad: the doctor joins the holder's test bed.
        const pid_t holder = c.HoldLock ? HoldLock(input, padsim) : 0;
        const TAccessRun run =
            holder ? Finish(StartBeside(Qxpad({"doctor"}), "run"), "run") : Run(padsim, Qxpad({"doctor"}));
        // The status of the process the doctor names, read while it still holds the lock.
        std::string named;
        if (holder) {
            std::smatch pid;
            if (std::regex_search(run.Out, pid, std::regex("\nLock: held: QXpicLoader \\(pid ([0-9]+)\\)")))
                named = ReadFile("/proc/" + pid[1].str() + "/status");
            close(input);
            WaitForExit(holder);
        }
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out << run.Err;
        EXPECT_EQ(run.Err, "");
        for (const std::string &line : c.Lines)
            EXPECT_NE(("\n" + run.Out).find("\n" + line + "\n"), std::string::npos) << line << " in\n"
                                                                                    << run.Out;
        const auto verdict = run.Out.rfind("\nVerdict: ");
        ASSERT_NE(verdict, std::string::npos) << run.Out;
        EXPECT_TRUE(run.Out.substr(verdict + 1).starts_with(c.Verdict)) << run.Out;
        EXPECT_TRUE(run.Out.ends_with("\n") &&
                    std::count(run.Out.begin() + static_cast<long>(verdict) + 1, run.Out.end(), '\n') == 1)
            << "the verdict is the last line";
        if (c.HoldLock) {
            // The pid named is the holder's: the program that padsim runs.
            std::smatch pid;
            ASSERT_TRUE(std::regex_search(
                run.Out, pid, std::regex("\nLock: held: QXpicLoader \\(pid ([0-9]+)\\) is using the pad\n")))
                << run.Out;
            EXPECT_NE(run.Out.find("Verdict: QXpicLoader (pid " + pid[1].str() + ") is using the pad"),
                      std::string::npos);
            EXPECT_NE(named.find("\nPPid:\t" + std::to_string(holder) + "\n"), std::string::npos)
                << "the pid is the holder's";
        }
        if (std::string(c.Name) == "no access") {
            EXPECT_NE(run.Out.find("    access: no: Permission denied"), std::string::npos) << run.Out;
        }
        if (c.ExitCode == 0) {
            EXPECT_EQ(run.Out.find("access: no"), std::string::npos) << run.Out;
        }
    }
}

} // namespace
