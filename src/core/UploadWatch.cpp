/*
 * Keeps the one installed upload watcher in a file-scope pointer, null until set.
 */
#include "core/UploadWatch.h"

namespace {
TUploadWatcher *CurrentWatcher = nullptr;
}

void SetUploadWatcher(TUploadWatcher *Watcher) {
    CurrentWatcher = Watcher;
}

TUploadWatcher *UploadWatcher() {
    return CurrentWatcher;
}
