#include "app/ActionLock.h"

#include "diag/HidLogFile.h"

#include <exception>
#include <utility>

namespace {

int ActionDepth = 0;

TActionObserver &Observer() {
    static TActionObserver observer;
    return observer;
}

void Notify(bool running) {
    // A copy: the observer may replace itself while it runs.
    const TActionObserver observer = Observer();
    if (!observer)
        return;
    // The lock's destructor calls this: nothing may leave it.
    try {
        observer(running);
    } catch (const std::exception &e) {
        LogMessage(1, std::string("TActionLock:: Exception message = ") + e.what());
    } catch (...) {
        LogMessage(1, "TActionLock:: Exception message = unknown exception");
    }
}

} // namespace

TActionLock::TActionLock() {
    if (ActionDepth++ == 0)
        Notify(true);
}

TActionLock::~TActionLock() {
    if (--ActionDepth == 0)
        Notify(false);
}

bool ActionRunning() {
    return ActionDepth > 0;
}

void SetActionObserver(TActionObserver NewObserver) {
    Observer() = std::move(NewObserver);
}
