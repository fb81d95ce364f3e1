/*
 * Guards qxpad's use of the pad. TakePadLock hands back the shared single-instance lock, or null
 * after one line on standard error. PrintClaimFailure reports each node that cannot be claimed.
 */
#include "QxpadAccess.h"

#include "discovery/PadAccessHelp.h"
#include "platform/DeviceAccess.h"
#include "platform/hid/HidDevice.h"

#include <cstdio>

std::unique_ptr<TSingleInstanceLock> TakePadLock() {
    auto lock = std::make_unique<TSingleInstanceLock>(PadLockName, "qxpad");
    // The failed state is checked before Acquired, so an error in taking the lock is reported as
    // that error and not as another holder.
    if (lock->State() == lsFailed) {
        std::fprintf(stderr, "qxpad: the single-instance lock cannot be taken: %s; nothing was done.\n",
                     lock->Failure().c_str());
        return nullptr;
    }
    if (!lock->Acquired()) {
        std::fprintf(stderr, "qxpad: %s is using the pad; nothing was done.\n", lock->HolderText().c_str());
        return nullptr;
    }
    return lock;
}

void PrintClaimFailure(const THidDevice &Device) {
    // This is a function-local static, so the access steps print once per process, however many
    // nodes fail to be claimed.
    static bool fixShown = false;
    std::fprintf(stderr, "qxpad: %s\n",
                 PadClaimFailureText(Device.DevicePath(), Device.LastErrorText()).c_str());
    if (fixShown)
        return;
    fixShown = true;
    for (const std::string &line : PadAccessFixLines(FindUdevRule(PadUdevRuleName, UdevRuleDirectories())))
        std::fprintf(stderr, "qxpad:   %s\n", line.c_str());
}
