// Who watches a whole-pad upload as it runs (the terminal's progress line): told of each pad file
// just before it is written and of the upload's report at its end. At most one watcher; none by
// default.
#pragma once

#include "core/PadTransaction.h"

#include <string>

class TUploadWatcher {
public:
    virtual ~TUploadWatcher() = default;
    // The slot FID is about to be written as the pad file Name; Slots holds every slot of the upload.
    virtual void FileStarting(const TPicSlots &Slots, int FID, const std::string &Name) = 0;
    // The upload is over (the reset and the brightness included); Slots holds its settings.
    virtual void UploadEnded(const TPicSlots &Slots, const TUploadReport &Report) = 0;
};

// Installs the watcher (null: none); the caller owns it and removes it before it goes.
void SetUploadWatcher(TUploadWatcher *Watcher);
TUploadWatcher *UploadWatcher();
