// Soak: 50 batch runs of QXpicLoader in a row, a new process each time, writing six pictures into
// one padsim pad directory; the log is kept across runs (ClearOnStartup=0). Every run must exit 0
// and leave six whole files. The peak memory, the log's size and the time of the runs are written
// to QX_SOAK_FIGURES when it is set.
#include "ProcessTestSupport.h"
#include "ProgramRunSupport.h"
#include "e2e/PadPictureSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t RunnerUidBase = 20'000'000;
// Number of back-to-back runs; the figures row reads entry 4 and the last entry of the per-run
// vectors, so it needs at least five runs.
constexpr int Runs = 50;

// One picture slot: its command-line key, the file name it ends up as in the pad directory, and
// the pixel size expected there.
struct TSlot {
    const char *Key;
    const char *PadFile;
    int Width;
    int Height;
};

constexpr TSlot Slots[] = {
    {"PromoScreen1", "PromoScreen1.img", 640, 480}, {"PromoScreen2", "PromoScreen2.img", 640, 480},
    {"PromoScreen3", "PromoScreen3.img", 640, 480}, {"PromoScreen4", "PromoScreen4.img", 640, 480},
    {"SignInfoBg", "SignInput.qxi", 640, 170},      {"SignInfoFg", "SignInfoBg.qxi", 640, 310}};

// Waits for the child; its exit code and the peak resident memory of it and its descendants (KiB).
int WaitWithPeak(pid_t Child, long &PeakKiB) {
    int status = 0;
    rusage usage{};
    // -1 means the wait failed, which the caller's check against 0 reports as a failed run.
    if (wait4(Child, &status, 0, &usage) != Child)
        return -1;
    PeakKiB = usage.ru_maxrss;
    // A signal death becomes 128 plus its number, e.g. SIGKILL (9) gives 137, so it can never pass
    // as a clean 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(BatchSoak, FiftyRunsInARowAgainstOnePadDirectory) {
    const uid_t uid = RunnerUid(RunnerUidBase);
    // The process id keeps concurrent test processes out of each other's directory.
    const fs::path dir = fs::path("/tmp") / ("qx-soak-batch-" + std::to_string(getpid()));
    // ClearOnStartup=0 keeps run.log across runs so its growth can be measured.
    MakeRunFolder(dir, QX_SOAK_PROGRAM, "ClearOnStartup=0\n");
    std::vector<std::string> command{QX_SOAK_PADSIM, "--dir", (dir / "pad").string(),         "--reset-delay",
                                     "500",          "--",    (dir / "QXpicLoader").string(), "-update"};
    std::vector<TPixelBuffer> expected;
    // Seeds 1 to 6 give each slot its own noise picture, so a picture landing in the wrong slot
    // fails the pixel check.
    unsigned seed = 1;
    for (const TSlot &slot : Slots) {
        const fs::path picture = dir / (std::string(slot.Key) + ".png");
        WriteNoisePicture(picture, 64, 48, seed++);
        command.push_back(std::string(slot.Key) + "=" + picture.string());
        // Expected pixels are worked out once, before any run, from the 64x48 source at the slot's
        // size.
        expected.push_back(ExpectedSlotPixels(picture, slot.Width, slot.Height));
    }
    const fs::path lock = RunnerLock(uid);
    // A lock left from an earlier run is removed first, and again after the loop.
    RemoveRunnerLock(lock);
    // The tree is handed to the runner user so the child can write the pad files and the log.
    ASSERT_TRUE(GiveTreeTo(dir, uid));

    long peakKiB = 0;
    std::vector<double> seconds;
    std::vector<std::uintmax_t> logSizes;
    for (int run = 1; run <= Runs; ++run) {
        SCOPED_TRACE(run);
        const auto started = std::chrono::steady_clock::now();
        long runPeak = 0;
        const pid_t child =
            Spawn(command, RunEnvironment(dir), dir, RunnerUidBase, dir / "out.txt", dir / "err.txt");
        // stderr goes into the failure message, since the loop stops at the first bad run.
        ASSERT_EQ(WaitWithPeak(child, runPeak), 0) << ReadFile(dir / "err.txt");
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        peakKiB = std::max(peakKiB, runPeak);
        logSizes.push_back(fs::file_size(dir / "run.log"));
        EXPECT_EQ(ReadFile(dir / "err.txt"), "");
        const auto files = Snapshot(dir / "pad");
        // Exactly six files after every run shows later runs replace the pad files rather than add
        // to them.
        ASSERT_EQ(files.size(), std::size(Slots));
        for (std::size_t i = 0; i < std::size(Slots); ++i)
            ASSERT_TRUE(SamePixels(DecodePadFile(files.at(Slots[i].PadFile)), expected[i]))
                << Slots[i].PadFile;
    }
    RemoveRunnerLock(lock);

    if (const char *figures = std::getenv("QX_SOAK_FIGURES"); figures != nullptr && *figures != '\0') {
        double total = 0;
        for (double s : seconds)
            total += s;
        std::ostringstream row;
        // Integer division turns KiB into MiB, e.g. a peak of 204800 KiB prints as 200 MiB.
        row << "| batch, " << Runs
            << " runs of six pictures | (new process each run) | (new process each run) | " << peakKiB / 1024
            << " MiB peak | " << logSizes[4] / 1024 << " KiB after run 5, " << logSizes.back() / 1024
            << " KiB after run " << Runs << " | " << static_cast<int>(total)
            << " s (run 5: " << static_cast<int>(seconds[4]) << " s, run " << Runs << ": "
            << static_cast<int>(seconds.back()) << " s) |\n";
        std::ofstream(figures, std::ios::app) << row.str();
    }
    // On failure the directory is kept for inspection.
    if (!HasFailure())
        fs::remove_all(dir);
}
