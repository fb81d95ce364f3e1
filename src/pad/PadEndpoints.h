// Which HID endpoints belong to one pad: the rule shared by the search that collects a pad's
// endpoints, the tools that collect them without a search, and the writer that spreads an upload over
// them, so that no chunk of one pad's file ever goes to another pad.
#pragma once

class THidDevice;

// Both endpoints are interfaces of one USB device: the same USB parent where both have one, else
// the same vendor and product id and the same non-empty serial number.
bool EndpointsOfSamePad(const THidDevice &First, const THidDevice &Other);
