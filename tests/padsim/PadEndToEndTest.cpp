// The pad model behind the real HID path: hidapi on the hidraw nodes of the umockdev test bed, in
// this process; and the padsim program running a command beside its pad.
#include "PadTestFrames.h"
#include "discovery/HidPadExtender.h"
#include "padsim/PadModel.h"
#include "padsim/PadTestbed.h"

#include <gtest/gtest.h>
#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Polls done every 10 ms for up to 500 tries, about five seconds. A final check lets a condition
// met during the last sleep still count. The result is false only if done never held.
template <typename Predicate> bool WaitUntil(Predicate done) {
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// Fixture that puts one TPadModel on a TPadTestbed and drives it through hidapi in this process.
// hid_init runs before each test, and every handle kept in FOpen is closed before hid_exit.
class PadHidapi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(hid_init(), 0); }
    void TearDown() override {
        for (auto *d : FOpen)
            hid_close(d);
        hid_exit();
    }

    // Start must run before Open or Command. ResetDelayMs is overridden to 200 ms whatever the
    // caller passes, against the 2000 ms default. Calling Start again replaces pad and bed, so
    // loop tests first close their handles and reset the bed, then the pad.
    void Start(TPadOptions options = {}) {
        options.ResetDelayMs = 200;
        FPad = std::make_unique<TPadModel>(options);
        FBed = std::make_unique<TPadTestbed>();
        // The hooks are wrapped only after AddPad, because each lambda copies the handler present
        // at that moment. The lambda calls that handler first, so the bed's own unplugging and
        // plugging still happen and the counters only add to it.
        FBed->AddPad(*FPad);
        // Count the test bed's plugging as the pad asks for it; a short absence is easily missed by
        // looking now and then.
        FPad->OnLeaveBus = [this, leave = FPad->OnLeaveBus] {
            leave();
            ++FLeaves;
        };
        FPad->OnReturnToBus = [this, back = FPad->OnReturnToBus] {
            back();
            ++FReturns;
        };
    }

    // iface indexes the bed's DeviceNodes list, and at() throws for an index past its end. A
    // successful handle is kept in FOpen for TearDown, while a failed open returns null and is not
    // kept.
    hid_device *Open(int iface) {
        const auto nodes = FBed->DeviceNodes();
        hid_device *d = hid_open_path(nodes.at(static_cast<std::size_t>(iface)).c_str());
        if (d)
            FOpen.push_back(d);
        return d;
    }

    // Sends a 65-byte feature report whose first byte is the report id, then reads the next
    // 65-byte answer on the same handle. Both calls are expected to return the full 65.
    static TReportBytes Command(hid_device *d, TReportBytes command) {
        EXPECT_EQ(hid_send_feature_report(d, command.data(), command.size()), 65);
        TReportBytes answer(65, 0);
        EXPECT_EQ(hid_get_feature_report(d, answer.data(), answer.size()), 65);
        return answer;
    }

    std::vector<hid_device *> FOpen;
    // Atomic, since the bus hooks that increment these counters and the WaitUntil calls that read
    // them need not run on the same thread.
    std::atomic<int> FLeaves{0};
    std::atomic<int> FReturns{0};
    std::unique_ptr<TPadModel> FPad;
    std::unique_ptr<TPadTestbed> FBed; // declared after the pad: it goes first
};

} // namespace

// hidapi's enumeration filtered by the product table's ids finds every interface of the pad.
TEST_F(PadHidapi, EnumerationShowsTheProductTableIdsAndEveryInterface) {
    Start();
    // These ids are what a default pad presents. With the default two endpoints it shows three
    // interfaces, each carrying the same serial and strings.
    hid_device_info *list = hid_enumerate(VID_A, 0x2002);
    std::vector<int> interfaces;
    for (auto *info = list; info; info = info->next) {
        EXPECT_EQ(info->vendor_id, VID_A);
        EXPECT_EQ(info->product_id, 0x2002);
        interfaces.push_back(info->interface_number);
        EXPECT_STREQ(info->serial_number, L"VP0000001");
        EXPECT_STREQ(info->manufacturer_string, L"Velisto");
        EXPECT_STREQ(info->product_string, L"Velisto Pad Lirra");
    }
    hid_free_enumeration(list);
    // hidapi's listing order is not relied on, so the interface numbers are sorted before the
    // comparison.
    std::sort(interfaces.begin(), interfaces.end());
    EXPECT_EQ(interfaces, (std::vector<int>{0, 1, 2}));
}

// Any ids can be presented: rows of every vendor id of the product table, and ids outside it.
TEST_F(PadHidapi, EnumerationShowsTheIdsGivenWithVidAndPid) {
    const struct {
        std::uint16_t Vid;
        std::uint16_t Pid;
        TPadType Type;
    } cases[] = {
        {VID_C, 0x0889, ptZeltoPad},
        {VID_D, 0x09FF, ptHeskPad},
        {VID_B, 0x0001, ptBootLoader},
        {0xDEAD, 0xBEEF, ptLirraPad},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Vid << ":" << c.Pid);
        TPadOptions o;
        o.Type = c.Type;
        o.VendorId = c.Vid;
        o.ProductId = c.Pid;
        // Start builds a fresh pad with this case's ids. The previous round's handles, bed and pad
        // were dropped at the end of its loop body, so only this pad's nodes exist.
        Start(o);
        hid_device_info *list = hid_enumerate(c.Vid, c.Pid);
        int interfaces = 0;
        for (auto *info = list; info; info = info->next, ++interfaces)
            EXPECT_EQ(info->vendor_id, c.Vid);
        hid_free_enumeration(list);
        EXPECT_EQ(interfaces, 3);
        hid_device *d = Open(0);
        ASSERT_NE(d, nullptr);
        // The boot loader is sent a different command number than the other types. A 0 in byte 2
        // of the answer shows that interface 0 answers whatever ids the pad presents.
        EXPECT_EQ(Command(d, Frame(c.Type == ptBootLoader ? 100 : 17))[2], 0);
        for (auto *open : FOpen)
            hid_close(open);
        FOpen.clear();
        // The bed is reset before the pad, matching the members' destruction order.
        FBed.reset();
        FPad.reset();
    }
}

// Busy=2 makes the first two reads after each command answer with byte 2 set to 7. Command's own
// read is the first of them, and read() gives the second and then the real answer.
TEST_F(PadHidapi, CommandsAndAnswersThroughFeatureReports) {
    TPadOptions o;
    o.Faults.Busy = 2;
    Start(o);
    hid_device *d = Open(0);
    ASSERT_NE(d, nullptr);
    TReportBytes answer(65, 0);
    const auto read = [&] {
        EXPECT_EQ(hid_get_feature_report(d, answer.data(), answer.size()), 65);
        return answer;
    };
    // Two reads answer "in progress" (7), then the answer comes.
    EXPECT_EQ(Command(d, Frame(1, {{2, 7}})), Frame(1, {{2, 7}}));
    EXPECT_EQ(read(), Frame(1, {{2, 7}}));
    // A 0 in byte 2 marks the command done, and command 1 has set the mode from its byte 2.
    EXPECT_EQ(read(), Frame(1));
    EXPECT_EQ(FPad->Mode(), 7);
    // The busy count starts again for each command: command 123 also gets two in-progress reads.
    // Once the answer has come, further reads repeat it unchanged.
    EXPECT_EQ(Command(d, Frame(123)), Frame(123, {{2, 7}}));
    EXPECT_EQ(read(), Frame(123, {{2, 7}}));
    EXPECT_EQ(read(), Frame(123, {{3, 10}}));
    EXPECT_EQ(read(), Frame(123, {{3, 10}}));
}

// A shared atomic offset makes two threads send chunks of one block through interfaces 0 and 1, so
// the reports can arrive interleaved and out of order. Each chunk carries its offset within the
// block, so the pad places it regardless. The content is 5096 bytes, making blocks of 4096 and
// 1000.
TEST_F(PadHidapi, ParallelOutputReportsLandAtTheirOffsetsAndMakeAFile) {
    Start();
    hid_device *command = Open(0);
    hid_device *data[] = {command, Open(1)};
    ASSERT_NE(data[1], nullptr);
    // Command 58 carries the name a.img from byte 2 and 'w' at byte 22. The same frame with 'r'
    // starts the read back further down.
    ASSERT_EQ(Command(command, Frame(1, {{2, 7}}))[2], 0);
    ASSERT_EQ(Command(command, Frame(58, {{2, 'a'}, {3, '.'}, {4, 'i'}, {5, 'm'}, {6, 'g'}, {22, 'w'}}))[2],
              0);

    const TReportBytes content = Pattern(4096 + 1000, 42);
    for (std::size_t block = 0; block < content.size(); block += 4096) {
        const std::size_t size = std::min<std::size_t>(4096, content.size() - block);
        std::atomic<std::size_t> next{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> writers;
        for (hid_device *d : data)
            writers.emplace_back([&, d] {
                // fetch_add gives each thread a distinct 58-byte slice, and a thread stops once
                // the offset it claims reaches the block size. In the 1000-byte block, 17 chunks
                // of 58 end at 986, so the last chunk holds 14 bytes.
                for (std::size_t off; (off = next.fetch_add(58)) < size;) {
                    const auto n = std::min<std::size_t>(58, size - off);
                    const auto report = Chunk(off, std::span(content).subspan(block + off, n));
                    if (hid_write(d, report.data(), report.size()) != 65)
                        ++failures;
                }
            });
        for (auto &w : writers)
            w.join();
        ASSERT_EQ(failures, 0);
        // Command 61 gets the block size as two bytes, low first: 4096 gives 0x00, 0x10, and 1000
        // gives 0xE8, 0x03.
        ASSERT_EQ(Command(command, Frame(61, {{2, size & 0xFF}, {3, size >> 8}}))[2], 0);
    }
    ASSERT_EQ(Command(command, Frame(59))[2], 0);
    // 10000 is more than the file holds, so equality shows the file holds exactly the 5096 bytes
    // written.
    EXPECT_EQ(FPad->Files().Read("a.img", 0, 10000), content);

    // And back through the transfer RAM.
    ASSERT_EQ(Command(command, Frame(58, {{2, 'a'}, {3, '.'}, {4, 'i'}, {5, 'm'}, {6, 'g'}, {22, 'r'}}))[2],
              0);
    TReportBytes read;
    // Command 62 is repeated while its byte 2 answers 0. After each one, command 24 returns a
    // length in bytes 5 and 6 (low first) and that many bytes from byte 7. Further feature reads
    // continue the data until a length of 0.
    while (Command(command, Frame(62, {{3, 0x10}}))[2] == 0) {
        auto answer = Command(command, Frame(24));
        for (std::size_t n; (n = answer[5] | answer[6] << 8) > 0;) {
            read.insert(read.end(), answer.begin() + 7, answer.begin() + 7 + static_cast<std::ptrdiff_t>(n));
            ASSERT_EQ(hid_get_feature_report(command, answer.data(), answer.size()), 65);
        }
    }
    EXPECT_EQ(read, content);
}

// WriteFail=2 fails only the second write. UnplugAfter=3 lets the third write succeed and then
// takes the pad off the bus. The leave arrives through the hook, hence the wait, and any write
// after it fails.
TEST_F(PadHidapi, WriteFailAndUnplugAfterFailTheWrites) {
    TPadOptions o;
    o.Faults.WriteFail = 2;
    o.Faults.UnplugAfter = 3;
    Start(o);
    hid_device *d = Open(1);
    ASSERT_NE(d, nullptr);
    const auto report = Chunk(0, TReportBytes(58, 0xAB));
    EXPECT_EQ(hid_write(d, report.data(), report.size()), 65);
    EXPECT_EQ(hid_write(d, report.data(), report.size()), -1);
    EXPECT_EQ(hid_write(d, report.data(), report.size()), 65);
    ASSERT_TRUE(WaitUntil([&] { return FLeaves == 1; }));
    EXPECT_FALSE(FBed->IsPlugged());
    EXPECT_EQ(hid_write(d, report.data(), report.size()), -1);
}

// Command 252 is answered before the pad leaves. FReturns reaching 1 means it left once and came
// back after ResetDelayMs. Enumerating with ids 0, 0 lists every device, and the pad reappears
// with the same serial and product id; a fresh Open then answers.
TEST_F(PadHidapi, ResetLeavesTheBusAndComesBackWithTheSameSerial) {
    Start();
    hid_device *d = Open(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Command(d, Frame(252)), Frame(252));
    ASSERT_TRUE(WaitUntil([&] { return FReturns == 1; }));
    EXPECT_EQ(FLeaves, 1);
    EXPECT_TRUE(FBed->IsPlugged());
    hid_device_info *list = hid_enumerate(0, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->serial_number, L"VP0000001");
    EXPECT_EQ(list->product_id, 0x2002);
    hid_free_enumeration(list);
    hid_device *again = Open(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Command(again, Frame(39)), Frame(39, {{12, 1}}));
}

// A kernel gives a pad that comes back new hidraw numbers and new sysfs paths, also while the old
// nodes are still open; the old nodes fail and the new ones work.
TEST_F(PadHidapi, EveryPlugInGetsNewNodesAndSysfsPaths) {
    Start();
    // Resolves each node's /sys/class/hidraw link, so both node names and the device paths behind
    // them are collected for every plug-in.
    const auto sysfsPaths = [&] {
        std::vector<std::string> paths;
        for (const auto &node : FBed->DeviceNodes())
            paths.push_back(std::filesystem::read_symlink("/sys/class/hidraw/" +
                                                          std::filesystem::path(node).filename().string())
                                .string());
        return paths;
    };
    std::vector<std::vector<std::string>> nodes = {FBed->DeviceNodes()};
    std::vector<std::vector<std::string>> paths = {sysfsPaths()};
    hid_device *old = Open(0);
    ASSERT_NE(old, nullptr);
    FBed->Unplug();
    FBed->Plug();
    nodes.push_back(FBed->DeviceNodes());
    paths.push_back(sysfsPaths());
    // The handle opened before the unplug fails with -1, while a fresh Open on the new nodes
    // answers.
    EXPECT_EQ(hid_send_feature_report(old, Frame(17).data(), 65), -1);
    hid_device *now = Open(0);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(Command(now, Frame(39)), Frame(39, {{12, 1}}));
    // And after a reset, which the pad itself asks for.
    EXPECT_EQ(Command(now, Frame(252)), Frame(252));
    ASSERT_TRUE(WaitUntil([&] { return FReturns == 1; }));
    nodes.push_back(FBed->DeviceNodes());
    paths.push_back(sysfsPaths());
    std::set<std::string> allNodes, allPaths;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(nodes[i].size(), 3u);
        allNodes.insert(nodes[i].begin(), nodes[i].end());
        allPaths.insert(paths[i].begin(), paths[i].end());
    }
    // Three plug-ins of three nodes each give 9 distinct names and 9 distinct paths. Any node or
    // path reused across plug-ins would make a set smaller.
    EXPECT_EQ(allNodes.size(), 9u);
    EXPECT_EQ(allPaths.size(), 9u);
    // The handle from before the reset fails just as the one from before the manual unplug did.
    EXPECT_EQ(hid_send_feature_report(now, Frame(17).data(), 65), -1);
    hid_device *again = Open(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Command(again, Frame(39)), Frame(39, {{12, 1}}));
}

// In non-blocking mode a read with nothing queued returns 0. QueueInput on interface 1 then makes
// one 64-byte report readable, beginning with the queued bytes.
TEST_F(PadHidapi, InputReportsReachTheReader) {
    Start();
    hid_device *d = Open(1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(hid_set_nonblocking(d, 1), 0);
    std::uint8_t buffer[64];
    EXPECT_EQ(hid_read(d, buffer, sizeof buffer), 0);
    const auto report = PadSignatureReport(101, std::vector<std::uint8_t>{0x81});
    FPad->QueueInput(1, report);
    ASSERT_EQ(hid_read(d, buffer, sizeof buffer), 64);
    EXPECT_TRUE(std::equal(report.begin(), report.end(), buffer));
}

// A real pad takes commands only on its first interface, data only on its data interfaces, report
// id 0 and 65-byte reports; anything else fails the host's call. --lenient takes them all.
TEST_F(PadHidapi, TheStrictPadRefusesWhatARealPadRefuses) {
    // Each pass uses a fresh pad, strict first, then lenient. refused is hidapi's -1 when strict
    // and the full 65 when lenient. The 2- and 64-byte sends and reads show that short reports are
    // refused only when strict.
    for (const bool lenient : {false, true}) {
        SCOPED_TRACE(lenient ? "lenient" : "strict");
        TPadOptions o;
        o.Lenient = lenient;
        Start(o);
        hid_device *first = Open(0);
        hid_device *second = Open(1);
        hid_device *extra = Open(2); // "Interface 2"
        ASSERT_TRUE(first && second && extra);
        const int refused = lenient ? 65 : -1;
        const auto chunk = Chunk(0, Pattern(58, 3));
        auto withId = Frame(1, {{2, 5}});
        withId[0] = 2;
        TReportBytes answer(65, 0);

        EXPECT_EQ(hid_send_feature_report(second, Frame(1, {{2, 7}}).data(), 65), refused);
        EXPECT_EQ(hid_get_feature_report(second, answer.data(), 65), refused);
        EXPECT_EQ(hid_send_feature_report(extra, Frame(1, {{2, 7}}).data(), 65), refused);
        EXPECT_EQ(hid_send_feature_report(first, withId.data(), 65), refused);
        EXPECT_EQ(hid_send_feature_report(first, Frame(1, {{2, 6}}).data(), 2), lenient ? 2 : -1);
        EXPECT_EQ(hid_send_feature_report(first, Frame(1, {{2, 6}}).data(), 64), lenient ? 64 : -1);
        // The mode ends at 6 only when the lenient pad took the 64-byte send; the strict pad
        // leaves it at 1.
        EXPECT_EQ(FPad->Mode(), lenient ? 6 : 1);
        answer[0] = 1;
        EXPECT_EQ(hid_get_feature_report(first, answer.data(), 65), refused);
        answer[0] = 0;
        EXPECT_EQ(hid_get_feature_report(first, answer.data(), 2), lenient ? 2 : -1);
        EXPECT_EQ(hid_write(extra, chunk.data(), chunk.size()), refused);
        const auto shortChunk = Chunk(0, Pattern(57, 3));
        EXPECT_EQ(hid_write(second, shortChunk.data(), 64), lenient ? 64 : -1);
        auto chunkWithId = chunk;
        chunkWithId[0] = 1;
        EXPECT_EQ(hid_write(second, chunkWithId.data(), 65), refused);

        // What a real pad takes still works.
        EXPECT_EQ(Command(first, Frame(1, {{2, 7}})), Frame(1));
        EXPECT_EQ(FPad->Mode(), 7);
        EXPECT_EQ(hid_write(second, chunk.data(), chunk.size()), 65);
        // A chunk written to interface 0 is taken even by the strict pad, while interface 2
        // refused the same chunk above.
        EXPECT_EQ(hid_write(first, chunk.data(), chunk.size()), 65);
        for (auto *d : FOpen)
            hid_close(d);
        FOpen.clear();
        FBed.reset();
        FPad.reset();
    }
}

namespace {

// Status stays -1 when popen fails or the program did not exit normally.
struct TProgramRun {
    int Status = -1;
    std::string Output;
};

// Runs padsim with the given arguments through the shell, outside this process's test bed, and
// collects its standard output (with standard error when asked); environment holds NAME=VALUE words.
TProgramRun RunPadsim(const std::string &arguments, bool withErrors = false,
                      const std::string &environment = {}) {
    // The environment words follow env -u, so they are set only for padsim. The arguments pass
    // through the shell as written, so callers do their own quoting. Adding 2>&1 merges standard
    // error into the collected output.
    const std::string command = "env -u UMOCKDEV_DIR " + environment + " " + QX_PADSIM_PROGRAM + " " +
                                arguments + (withErrors ? " 2>&1" : "");
    TProgramRun run;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.Output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell exit status is decoded here: a process ended by a signal counts as -1, otherwise its
    // exit code is taken.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// The command's exit code 7 comes back as padsim's, and --dir creates the directory. Inside the
// command, /dev/hidraw* lists only the pad's nodes: three by default, two with --endpoints 1. A
// command killed by SIGTERM gives 128 + SIGTERM, and one not found gives 127.
TEST(PadsimProgram, CommandSeesThePadsNodesAndItsStatusIsPassedThrough) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("padsim-program-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto run = RunPadsim("--dir " + dir.string() + " -- sh -c 'ls /dev/hidraw*; exit 7'");
    EXPECT_EQ(run.Status, 7);
    EXPECT_EQ(run.Output, "/dev/hidraw0\n/dev/hidraw1\n/dev/hidraw2\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    std::filesystem::remove_all(dir);

    EXPECT_EQ(RunPadsim("--endpoints 1 -- sh -c 'ls /dev/hidraw*'").Output, "/dev/hidraw0\n/dev/hidraw1\n");
    EXPECT_EQ(RunPadsim("-- true").Status, 0);
    EXPECT_EQ(RunPadsim("-- sh -c 'kill -TERM $$'").Status, 128 + SIGTERM);
    EXPECT_EQ(RunPadsim("-- /nonexistent/command").Status, 127);
}

// Without umockdev's preload library the command would see no pad: padsim ends with 125 before it
// starts the command and names the package to install.
TEST(PadsimProgram, WithoutUmockdevsPreloadItEndsNamingThePackage) {
    // LD_PRELOAD points at a missing library, and standard error is collected so the message can
    // be checked.
    const auto run =
        RunPadsim("-- sh -c 'echo started'", true, "LD_PRELOAD=/nonexistent/libumockdev-preload.so.0");
    EXPECT_EQ(run.Status, 125);
    EXPECT_NE(run.Output.find("padsim: umockdev's preload library libumockdev-preload.so.0 cannot be loaded"),
              std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("install the umockdev package\n"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("started"), std::string::npos) << run.Output;
}

// SIGUSR1 unplugs and SIGUSR2 plugs back in. The script polls up to 100 times, 0.05 s apart, first
// for all three nodes to vanish and then for hidraw3 to hidraw5 to appear.
TEST(PadsimProgram, SignalsUnplugAndPlugThePad) {
    const auto run = RunPadsim(
        "-- sh -c 'kill -USR1 $PPID; for i in $(seq 100); do "
        "[ -e /dev/hidraw0 ] || [ -e /dev/hidraw1 ] || [ -e /dev/hidraw2 ] || break; sleep 0.05; done; "
        "ls /dev/hidraw* 2>/dev/null || echo gone; kill -USR2 $PPID; "
        "for i in $(seq 100); do [ -e /dev/hidraw3 ] && [ -e /dev/hidraw4 ] && [ -e /dev/hidraw5 ] && break; "
        "sleep 0.05; done; ls /dev/hidraw*'");
    EXPECT_EQ(run.Status, 0);
    // Plugged back in, the pad has new hidraw numbers.
    EXPECT_EQ(run.Output, "gone\n/dev/hidraw3\n/dev/hidraw4\n/dev/hidraw5\n");
}

// --help exits 0 and names each option, fault, type, signal and vid name listed. Each bad line
// exits 125 with output starting "padsim: ", which rfind at position 0 tests. Lines that lack a
// "--" command, such as "--dir" and "--type lirra", fail the same way.
TEST(PadsimProgram, HelpDocumentsEveryOptionAndBadUsageFails) {
    const auto help = RunPadsim("--help");
    EXPECT_EQ(help.Status, 0);
    for (const char *word : {"--dir",
                             "--type",
                             "--serial",
                             "--firmware",
                             "--endpoints",
                             "--min-brightness",
                             "--usb-timing",
                             "--reset-delay",
                             "--fault",
                             "--trace",
                             "busy=N",
                             "bad-echo",
                             "write-fail=N",
                             "unplug-after=N",
                             "no-return",
                             "mode-stuck",
                             "lirra",
                             "wenna",
                             "zelto",
                             "dovan",
                             "tamber1",
                             "tamber3",
                             "orbi",
                             "hesk",
                             "bootloader",
                             "SIGUSR1",
                             "SIGUSR2",
                             "--vid",
                             "--pid",
                             "VID_A",
                             "VID_D",
                             "--lenient",
                             "EPIPE",
                             "ram-fail=N",
                             "ram-fail-from=N",
                             "chunk-length=L",
                             "mode-status=S",
                             "list-empty-name=N",
                             "no-eof",
                             "bl-status=S",
                             "no-state-answer",
                             "endless-list",
                             "--input",
                             "FIFO",
                             "no-access[=N]"})
        EXPECT_NE(help.Output.find(word), std::string::npos) << word;

    for (const char *bad :
         {"--bogus -- true", "--type lira -- true", "--fault busy -- true", "--fault slow -- true",
          "--endpoints 0 -- true", "--firmware 5.0.0 -- true", "--dir", "--type lirra", "--trace -- true",
          "--fault chunk-length=12 -- true", "--vid VID_X -- true"}) {
        const auto run = RunPadsim(bad, true);
        EXPECT_EQ(run.Status, 125) << bad;
        EXPECT_EQ(run.Output.rfind("padsim: ", 0), 0u) << bad << ": " << run.Output;
    }
}

// The no-access fault refuses opens of the pad's nodes from every process of the command, root
// included, counted per node across processes; other files open as usual.
TEST(PadsimProgram, NoAccessRefusesTheFirstOpensOfEachNode) {
    // Opens hidraw0 three times, then hidraw1 and hidraw2 once each, each open in its own
    // subshell, then /dev/null, and prints ok or refused for each.
    const std::string tryOpen =
        "for n in 0 0 0 1 2; do (exec 3<>/dev/hidraw$n) 2>/dev/null && printf \"$n:ok \" || "
        "printf \"$n:refused \"; done; (exec 3</dev/null) && echo other:ok";
    // no-access=2 refuses node 0 twice and then lets it open, and refuses nodes 1 and 2 on their
    // first opens, so the count is kept per node. /dev/null opens as usual.
    auto run = RunPadsim("--fault no-access=2 -- sh -c '" + tryOpen + "'");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output, "0:refused 0:refused 0:ok 1:refused 2:refused other:ok\n");

    // Without a count every open is refused, yet ls still lists all three nodes.
    run = RunPadsim("--fault no-access -- sh -c '" + tryOpen + "; ls /dev/hidraw*'");
    EXPECT_EQ(run.Output, "0:refused 0:refused 0:refused 1:refused 2:refused "
                          "other:ok\n/dev/hidraw0\n/dev/hidraw1\n/dev/hidraw2\n");

    // The error is the kernel's for a user without access.
    run = RunPadsim("--fault no-access -- sh -c 'exec 3<>/dev/hidraw0' 2>&1", true);
    EXPECT_NE(run.Output.find("Permission denied"), std::string::npos) << run.Output;
    // The refused open happens in a subshell and the successful one in its parent, so a count of 1
    // is used up across processes.
    EXPECT_EQ(RunPadsim("--fault no-access=1 -- sh -c '(exec 3<>/dev/hidraw1); exec 3<>/dev/hidraw1'").Status,
              0);
}

namespace {

// Pads a hex start with '0' to 128 digits, one 64-byte report, and ends it with a newline. The
// expected outputs use this form for each report read.
std::string Hex64(const std::string &start) {
    return start + std::string(128 - start.size(), '0') + "\n";
}

std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Records given with --input reach a hidapi client through the real program, on the interface each
// names: from a regular file, and from a FIFO as writers write them, one after another.
TEST(PadsimProgram, InputRecordsReachAHidapiReader) {
    const auto dir = std::filesystem::temp_directory_path() / ("padsim-input-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string full;
    for (int i = 0; i < 64; ++i)
        full += (i % 2 ? " " : "") + std::string(1, "0123456789abcdef"[i % 16]) + "f";
    std::ofstream(dir / "records.txt")
        << "# a signature\n1: 03 01 02\n\n0:ffee\nxyz\n  1 :" << full << "\n1:00 11 22";
    const std::string reader = QX_PADSIM_READ_INPUT;
    auto run = RunPadsim("--input " + (dir / "records.txt").string() + " -- " + reader + " 1 2 2>" +
                         (dir / "errors.txt").string());
    EXPECT_EQ(run.Status, 0);
    std::string expectedFull;
    for (int i = 0; i < 64; ++i)
        expectedFull += std::string(1, "0123456789abcdef"[i % 16]) + "f";
    // The reader asked for two reports on interface 1 gets the padded 030102 and the full record.
    // The bad line is reported on standard error by its line number and first bad character.
    EXPECT_EQ(run.Output, Hex64("030102") + expectedFull + "\n");
    EXPECT_EQ(ReadText(dir / "errors.txt"),
              "padsim: --input " + (dir / "records.txt").string() + ", line 5: 'x' is no hex digit\n");
    // Asked for one report on interface 0, the reader gets only ffee, since records go to the
    // interface they name.
    run = RunPadsim("--input " + (dir / "records.txt").string() + " -- " + reader + " 0 1");
    EXPECT_EQ(run.Output, Hex64("ffee"));

    const auto fifo = dir / "records.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Through the FIFO, each printf writes records just before a reader asks for them. The second
    // write carries records for two interfaces, which the two readers take in turn.
    run = RunPadsim("--input " + fifo.string() + " -- sh -c 'printf \"1: 0a 0b\\n\" > " + fifo.string() +
                    "; " + reader + " 1 1; printf \"1: 0c\\n0: 0d\\n\" > " + fifo.string() + "; " + reader +
                    " 1 1 && " + reader + " 0 1'");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output, Hex64("0a0b") + Hex64("0c") + Hex64("0d"));

    // A directory or a missing path given to --input ends padsim with 125.
    EXPECT_EQ(RunPadsim("--input " + dir.string() + " -- true").Status, 125);
    EXPECT_EQ(RunPadsim("--input " + (dir / "missing").string() + " -- true").Status, 125);
    std::filesystem::remove_all(dir);
}
