// The read loop of a claimed device: a thread that waits on a descriptor of the device's node until
// an input report is ready and hands each report on. It works on any descriptor (the tests run it
// on a socket), and it stops at once when asked, also in the middle of a wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>

class THidReportReader {
public:
    // Runs on the reader's thread for each report; the next read waits until it has returned.
    using THandler = std::function<void(std::span<const std::uint8_t> report)>;

    // Takes over fd (it is closed with the reader, and made non-blocking) and starts reading at once. Without
    // idleRead the descriptor's readiness (poll) announces each report, as on a real hidraw node, and the
    // thread sleeps until then: no wake-up while nothing arrives, no delay when something does. With idleRead
    // the descriptor's readiness means nothing (an emulated node), so a non-blocking read is tried after each
    // idle period of that length. Reports longer than reportSize are cut.
    THidReportReader(int fd, std::size_t reportSize, std::optional<std::chrono::milliseconds> idleRead,
                     THandler handler);
    // Stops the reader.
    ~THidReportReader();
    THidReportReader(const THidReportReader &) = delete;
    THidReportReader &operator=(const THidReportReader &) = delete;

    // Ends a wait at once and joins the thread. Not from the handler; a handler that is waiting for
    // something must be released by its owner first.
    void Stop();
    // True once the loop has ended by itself: the descriptor failed or reached its end (the node
    // is gone).
    bool Failed() const { return FFailed; }
    // How often the thread has woken up from a wait so far.
    std::uint64_t WakeUps() const { return FWakeUps; }

private:
    void Run();

    const int FFd;
    const int FWakeFd;
    const std::size_t FReportSize;
    const std::optional<std::chrono::milliseconds> FIdleRead;
    const THandler FHandler;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFailed{false};
    std::atomic<std::uint64_t> FWakeUps{0};
    std::thread FThread;
};
