// The udev rule that gives the user at the seat access to the pads' hidraw nodes, one line per row of
// the product table. udev compares attributes as text, so a row's product id range becomes a glob.
#pragma once

#include <cstdint>
#include <string>

// A glob alternation ("080[1-9a-f]|08[1-7][0-9a-f]") that matches exactly the four-digit lower-case
// hexadecimal texts of Min to Max, as sysfs writes idProduct. Needs 0 <= Min <= Max <= 0xFFFF.
std::string ProductIdGlob(std::int32_t Min, std::int32_t Max);

// The whole rule file: a comment, then one line per row of the product table, in its order.
std::string UdevRuleText();
