// Registry of replacement data for resources: a block of bytes stored under a resource identifier
// and handed back on request. One instance, ResourceOverrides, lives from InitResourceSupport to
// FinalizeResourceSupport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TResourceOverrideRec {
    std::string ResID;
    std::unique_ptr<std::byte[]> Data; // null for an empty block
    std::uint32_t DataSize = 0;
};

class TResourceOverrides {
public:
    TResourceOverrides() = default;
    TResourceOverrides(const TResourceOverrides &) = delete;
    TResourceOverrides &operator=(const TResourceOverrides &) = delete;
    virtual ~TResourceOverrides() = default;

    // Stores a copy of DataSize bytes at Data under ResID (compared exactly), replacing an earlier
    // block. Data may point into the block it replaces. Null Data with a non-zero size is refused
    // with std::invalid_argument.
    void OverrideResource(const std::string &ResID, const void *Data, std::uint32_t DataSize);
    // The registry's own block for ResID and its size, or null with DataSize unchanged. The block
    // stays valid until ResID is overridden again or the registry is destroyed.
    const void *GetOverride(const std::string &ResID, std::uint32_t &DataSize) const;
    std::size_t Count() const { return FOverrides.size(); }

private:
    std::vector<TResourceOverrideRec> FOverrides;
};

extern std::unique_ptr<TResourceOverrides> ResourceOverrides;

// Unit start-up: creates ResourceOverrides.
void InitResourceSupport();
// Unit end: logs "ResourceSupport;: unit finalization." through UserFileLog, then frees
// ResourceOverrides. Does nothing when the unit was not started.
void FinalizeResourceSupport();
