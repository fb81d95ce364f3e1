// qxpad's share of the pad: QXpicLoader's per-user single-instance lock, so that the two never work
// on the pad at once, and what qxpad says when it cannot open the pad's nodes.
#pragma once

#include "platform/SingleInstance.h"

#include <memory>

class THidDevice;

// The lock that QXpicLoader and qxpad share.
inline constexpr char PadLockName[] = "QXpicLoader";

// Takes the lock for the rest of the run. Null, after one line on standard error, when another copy
// holds it ("qxpad: QXpicLoader (pid 4242) is using the pad; nothing was done.") or when it cannot
// be taken at all.
std::unique_ptr<TSingleInstanceLock> TakePadLock();

// Prints the finder's line for a node that cannot be claimed ("qxpad: cannot claim NODE (REASON):
// the udev rule ..."), and the first time also the steps that give access.
void PrintClaimFailure(const THidDevice &Device);
