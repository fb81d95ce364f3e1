// One action at a time: a whole-pad action, a frame button's action, a pad search or a frame build
// holds a TActionLock while it runs; clicks that arrive meanwhile through the event pumping are
// ignored by asking ActionRunning() first. Locks nest (an upload started by the main window's button
// takes the lock again inside the frame). GUI thread only.
#pragma once

#include <functional>

class TActionLock {
public:
    TActionLock();
    ~TActionLock();
    TActionLock(const TActionLock &) = delete;
    TActionLock &operator=(const TActionLock &) = delete;
};

// True while at least one TActionLock exists.
bool ActionRunning();

// Called with true when the first lock is taken and with false when the last one goes, so that a
// window can show its buttons disabled while an action runs. An empty function removes the observer.
using TActionObserver = std::function<void(bool Running)>;
void SetActionObserver(TActionObserver Observer);
