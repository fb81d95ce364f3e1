/*
 * Keeps the installed event pump behind an atomic pointer; when none is installed, a file-local
 * pump processes nothing but still remembers a terminate request.
 */
#include "platform/EventPump.h"

#include <atomic>

namespace {

class TIdlePump final : public TEventPump {
public:
    void ProcessPendingEvents() override {}
    bool Terminating() const override { return FTerminating; }
    void RequestTerminate() override { FTerminating = true; }

private:
    std::atomic<bool> FTerminating{false};
};

TIdlePump IdlePump;
std::atomic<TEventPump *> CurrentPump{nullptr};

} // namespace

TEventPump &EventPump() {
    TEventPump *pump = CurrentPump.load();
    return pump != nullptr ? *pump : IdlePump;
}

void SetEventPump(TEventPump *pump) { CurrentPump.store(pump); }
