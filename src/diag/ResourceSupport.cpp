/*
 * Keeps a list of resource blocks, each a private copy owned by a unique_ptr and found by a linear
 * search on the exact identifier. InitResourceSupport creates the single registry;
 * FinalizeResourceSupport logs a line and frees it, after which every pointer from GetOverride is
 * invalid.
 */
#include "diag/ResourceSupport.h"

#include "diag/FileLogBase.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

std::unique_ptr<TResourceOverrides> ResourceOverrides;

void TResourceOverrides::OverrideResource(const std::string &ResID, const void *Data,
                                          std::uint32_t DataSize) {
    if (Data == nullptr && DataSize != 0)
        throw std::invalid_argument("OverrideResource: no data for a block of " + std::to_string(DataSize) +
                                    " bytes (" + ResID + ")");
    // The copy is made before the old block is released, so Data may point into that block.
    std::unique_ptr<std::byte[]> copy;
    // A zero-size block keeps a null Data, whatever pointer the caller passed.
    if (DataSize != 0) {
        copy = std::make_unique_for_overwrite<std::byte[]>(DataSize);
        std::memcpy(copy.get(), Data, DataSize);
    }
    auto it = std::find_if(FOverrides.begin(), FOverrides.end(),
                           [&](const TResourceOverrideRec &rec) { return rec.ResID == ResID; });
    // A new identifier is appended with an empty block and then filled as an existing one would
    // be, so no identifier is ever listed twice.
    if (it == FOverrides.end()) {
        FOverrides.push_back({ResID, nullptr, 0});
        it = std::prev(FOverrides.end());
    }
    // The old block is freed only here, by this assignment, after the copy has been taken.
    it->Data = std::move(copy);
    it->DataSize = DataSize;
}

const void *TResourceOverrides::GetOverride(const std::string &ResID, std::uint32_t &DataSize) const {
    for (const TResourceOverrideRec &rec : FOverrides)
        if (rec.ResID == ResID) {
            DataSize = rec.DataSize;
            // Data is null for an empty block, so a null result with DataSize set to 0 is a stored
            // empty block, not a missing one.
            return rec.Data.get();
        }
    return nullptr;
}

void InitResourceSupport() {
    ResourceOverrides = std::make_unique<TResourceOverrides>();
}

void FinalizeResourceSupport() {
    if (!ResourceOverrides)
        return;
    try {
        UserFileLog().AddLine("ResourceSupport;: unit finalization.", true);
    } catch (const std::exception &) {
        // The line is lost; the registry is released all the same.
    }
    ResourceOverrides.reset();
}
