// The GUI thread's event loop as the core sees it: the waiting and polling loops of the pad layer and
// the progress helpers process pending events through it, so that core code runs without a window.
#pragma once

class TEventPump {
public:
    virtual ~TEventPump() = default;
    // Processes the events that are pending now, once; never waits for new ones.
    virtual void ProcessPendingEvents() = 0;
    // True once the application has been asked to terminate.
    virtual bool Terminating() const = 0;
    // Asks the application to terminate and shows the busy cursor.
    virtual void RequestTerminate() = 0;
};

// The pump in use. Without an installed pump: one that processes nothing and never terminates.
TEventPump &EventPump();
// Installs `pump` (not owned; nullptr restores the default). The owner keeps it alive while installed.
void SetEventPump(TEventPump *pump);
