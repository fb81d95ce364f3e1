// The three lists of pad vendor ids that exist from program start to program end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TVidsArray {
public:
    // Appends vid, also when it is in the list already.
    void Add(std::uint32_t vid) { FVIDS.push_back(vid); }
    bool IsValid(std::uint32_t vid) const;

    std::vector<std::uint32_t> FVIDS;
};

extern std::unique_ptr<TVidsArray> PadVendorIds1; // VID_A, VID_D
extern std::unique_ptr<TVidsArray> PadVendorIds2; // VID_B, VID_D
extern std::unique_ptr<TVidsArray> PadVendorIds3; // VID_C

// Unit start-up: creates and fills the three lists.
void InitDeviceTypes();
// Unit end: logs "DeviceTypes: unit finalization." through UserFileLog, then releases the lists.
// Does nothing when the unit was not started.
void FinalizeDeviceTypes();
