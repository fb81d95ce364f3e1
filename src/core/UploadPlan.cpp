/*
 * Builds an upload's plan from a copy of the slot rules and the pad directory, and reads a slot's
 * encoded picture. PlanUpload marks each enabled frame slot paWrite under the name the rules give
 * it and lists as deletes the stale promo files the directory holds; the plan's methods then tell
 * whether it changes anything or restarts the pad.
 */
#include "core/UploadPlan.h"

#include "pad/Hidutilitys.h"
#include "platform/TextUnits.h"

#include <algorithm>
#include <iterator>
#include <sstream>

bool TUploadPlan::ResetDue() const {
    // Slots 4 and 5 are the sign screens; writing either one requires the pad's reset.
    return std::any_of(Slots.begin() + 4, Slots.end(),
                       [](const TPlannedSlot &s) { return s.Action == paWrite; });
}

void TUploadPlan::KeepUnchanged(const std::string &Name) {
    // Name comparison ignores ASCII case, so every delete of that name goes.
    std::erase_if(Deletes, [&Name](const TStaleFile &stale) { return SameTextAscii(stale.Name, Name); });
}

bool TUploadPlan::Changes() const {
    return !Deletes.empty() ||
           std::any_of(Slots.begin(), Slots.end(), [](const TPlannedSlot &s) { return s.Action == paWrite; });
}

TUploadPlan PlanUpload(const TPicSlots &Slots) {
    // A copy, so advancing the promo number leaves the caller's table untouched and numbering
    // starts from 1 each time.
    TPicSlots rules = Slots;
    rules.SetLastImageID(1);
    TUploadPlan plan;
    for (int fid = 0; fid < FrameSlotCount && static_cast<std::size_t>(fid) < rules.FFileInfo.size(); ++fid) {
        const bool enabled = rules.FFileInfo[static_cast<std::size_t>(fid)].Enabled;
        const std::string target = rules.GetNextImageName(fid);
        if (enabled)
            plan.Slots[static_cast<std::size_t>(fid)] = {paWrite, target, -1};
    }
    // Only the four promo rows can have stale files; a row whose file is not in the directory adds
    // nothing.
    for (int fid = 0; fid < 4 && static_cast<std::size_t>(fid) < rules.FFileInfo.size(); ++fid) {
        if (!rules.ImageCanBeDeleted(fid))
            continue;
        const int index = FindPadFile(rules.FFileInfo[static_cast<std::size_t>(fid)].FName, true);
        if (index < 0)
            continue;
        const TFileDescriptor &listed = PadDirectory[static_cast<std::size_t>(index)];
        plan.Deletes.push_back({listed.FName, fid, listed.Size});
    }
    return plan;
}

bool EncodedPicture(const TSlotEncoder &Encode, std::string &Data) {
    Data.clear();
    std::unique_ptr<std::istream> stream = Encode ? Encode() : nullptr;
    if (!stream)
        return false;
    // The encoder may leave its stream positioned at the end.
    stream->seekg(0, std::ios::beg);
    Data.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
    return !stream->bad();
}
