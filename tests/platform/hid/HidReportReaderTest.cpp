// The reader's loop over a descriptor that announces its reports the way a real hidraw node does
// (a socket pair: poll() reports data when it is there), and in the mode for emulated nodes, whose
// readiness means nothing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hid/HidReportReader.h"

namespace {

using namespace std::chrono_literals;

// A report-preserving socket pair: Node() is what the reader reads, Send() what the "device" sends.
class TSocketNode {
public:
    TSocketNode() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            FNode = fds[0];
            FPeer = fds[1];
        }
    }
    ~TSocketNode() {
        if (FPeer >= 0)
            close(FPeer);
        if (FNode >= 0)
            close(FNode);
    }
    // Hands the reader's end over (the reader closes it).
    int TakeNode() { return std::exchange(FNode, -1); }
    bool Send(const std::vector<std::uint8_t> &report) {
        return write(FPeer, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    }
    void ClosePeer() {
        close(FPeer);
        FPeer = -1;
    }

private:
    int FNode = -1;
    int FPeer = -1;
};

// Collects what the reader hands on.
class TReceived {
public:
    void Add(std::span<const std::uint8_t> report) {
        std::lock_guard lock(FMutex);
        FReports.emplace_back(report.begin(), report.end());
        FChanged.notify_all();
    }
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, timeout, [&] { return FReports.size() >= count; });
    }
    std::vector<std::vector<std::uint8_t>> Reports() {
        std::lock_guard lock(FMutex);
        return FReports;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::vector<std::uint8_t>> FReports;
};

std::vector<std::uint8_t> Report(std::uint8_t fill, std::size_t size = 64) {
    return std::vector<std::uint8_t>(size, fill);
}

TEST(HidReportReaderTest, ReadyNodeDeliversEachReportInOrderAndIdleNodeNeverWakesTheReader) {
    TSocketNode node;
    TReceived received;
    // A report sent before the reader starts is read too.
    ASSERT_TRUE(node.Send(Report(1)));
    THidReportReader reader(node.TakeNode(), 65, std::nullopt,
                            [&](std::span<const std::uint8_t> report) { received.Add(report); });
    ASSERT_TRUE(received.WaitForCount(1));

    // Idle: the reader sleeps in poll() until something arrives; no timer wakes it.
    const auto idleStart = reader.WakeUps();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(reader.WakeUps(), idleStart) << "an idle reader on a real node must not wake up";

    ASSERT_TRUE(node.Send(Report(2, 10)));
    ASSERT_TRUE(node.Send(Report(3)));
    ASSERT_TRUE(received.WaitForCount(3));
    EXPECT_EQ(received.Reports(),
              (std::vector<std::vector<std::uint8_t>>{Report(1), Report(2, 10), Report(3)}));
    EXPECT_FALSE(reader.Failed());
}

TEST(HidReportReaderTest, ReportOnReadyNodeArrivesWithoutWaitingForAnIdlePeriod) {
    // The wait has no timeout at all: only the node's readiness can bring the report in.
    TSocketNode node;
    TReceived received;
    THidReportReader reader(node.TakeNode(), 65, std::nullopt,
                            [&](std::span<const std::uint8_t> report) { received.Add(report); });
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(node.Send(Report(7)));
    ASSERT_TRUE(received.WaitForCount(1));
    EXPECT_EQ(received.Reports().front(), Report(7));
}

TEST(HidReportReaderTest, StopEndsAnEndlessWaitAtOnce) {
    TSocketNode node;
    auto reader = std::make_unique<THidReportReader>(node.TakeNode(), 65, std::nullopt,
                                                     [](std::span<const std::uint8_t>) {});
    std::this_thread::sleep_for(50ms);
    auto stopped = std::async(std::launch::async, [&] { reader->Stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "Stop must wake the waiting reader";
    EXPECT_FALSE(reader->Failed());
}

TEST(HidReportReaderTest, NodeThatGoesAwayEndsTheReader) {
    TSocketNode node;
    TReceived received;
    THidReportReader reader(node.TakeNode(), 65, std::nullopt,
                            [&](std::span<const std::uint8_t> report) { received.Add(report); });
    ASSERT_TRUE(node.Send(Report(1)));
    ASSERT_TRUE(received.WaitForCount(1));
    node.ClosePeer();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reader.Failed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(reader.Failed());
}

TEST(HidReportReaderTest, EmulatedNodeIsReadOncePerIdlePeriod) {
    TSocketNode node;
    TReceived received;
    constexpr auto Period = 50ms;
    THidReportReader reader(node.TakeNode(), 65, Period,
                            [&](std::span<const std::uint8_t> report) { received.Add(report); });
    // Readiness is not used, but the periodic read finds the reports, all of a burst at once.
    ASSERT_TRUE(node.Send(Report(1)));
    ASSERT_TRUE(node.Send(Report(2)));
    ASSERT_TRUE(received.WaitForCount(2));

    // Waits end by their timeout only, so load can make them fewer, never more.
    const auto start = std::chrono::steady_clock::now();
    const auto before = reader.WakeUps();
    std::this_thread::sleep_for(500ms);
    const auto wakeUps = reader.WakeUps() - before;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LE(wakeUps, static_cast<std::uint64_t>(elapsed / Period) + 1);
    EXPECT_GE(wakeUps, 1u) << "the emulated node is still looked at while idle";

    auto stopped = std::async(std::launch::async, [&] { reader.Stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
}

} // namespace
