#include "platform/hid/HidReportReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

THidReportReader::THidReportReader(int fd, std::size_t reportSize,
                                   std::optional<std::chrono::milliseconds> idleRead, THandler handler)
    : FFd(fd), FWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), FReportSize(reportSize), FIdleRead(idleRead),
      FHandler(std::move(handler)) {
    // Reads never block: a wait happens only in poll(), where a stop request can end it.
    if (FFd >= 0)
        fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) | O_NONBLOCK);
    FThread = std::thread([this] { Run(); });
}

THidReportReader::~THidReportReader() {
    Stop();
    if (FFd >= 0)
        close(FFd);
    if (FWakeFd >= 0)
        close(FWakeFd);
}

void THidReportReader::Stop() {
    FStop = true;
    if (FWakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(FWakeFd, &one, sizeof one);
    }
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void THidReportReader::Run() {
    if (FFd < 0 || FWakeFd < 0) {
        FFailed = true;
        return;
    }
    std::vector<std::uint8_t> buffer(FReportSize);
    // Without readiness only the stop request is waited for; the node is read after each period.
    pollfd waits[2] = {{FWakeFd, POLLIN, 0}, {FFd, POLLIN, 0}};
    const nfds_t count = FIdleRead ? 1 : 2;
    const int timeout = FIdleRead ? static_cast<int>(FIdleRead->count()) : -1;
    // A report may be waiting already.
    bool tryRead = true;
    while (!FStop) {
        if (!tryRead) {
            const int result = poll(waits, count, timeout);
            ++FWakeUps;
            if (result < 0 && errno != EINTR) {
                FFailed = true;
                return;
            }
            if (FStop || waits[0].revents != 0)
                return;
            tryRead = FIdleRead ? result == 0 : waits[1].revents != 0;
            if (!tryRead)
                continue;
        }
        const ssize_t size = read(FFd, buffer.data(), buffer.size());
        if (size > 0) {
            FHandler(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(size)));
            // More may be waiting: read again before waiting.
            continue;
        }
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            tryRead = false;
            continue;
        }
        // The end of the descriptor or a failure: the node is gone.
        FFailed = true;
        return;
    }
}
