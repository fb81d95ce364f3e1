// The Qt application's event loop behind the core's event pump.
#pragma once

#include "platform/EventPump.h"

#include <atomic>

class TQtEventPump final : public TEventPump {
public:
    void ProcessPendingEvents() override;
    bool Terminating() const override;
    void RequestTerminate() override;

private:
    std::atomic<bool> FTerminating{false};
};
