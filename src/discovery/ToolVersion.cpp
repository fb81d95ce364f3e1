/*
 * Builds the --version text: the program name with the project version and, for pad-searching
 * tools, the four compiled-in vendor ids as hexadecimal.
 */
#include "discovery/ToolVersion.h"

#include "discovery/PadVendorIds.h"

#include <cstdio>

namespace {

std::string Hex4(std::int32_t id) {
    char text[16];
    // Cast to unsigned so that %x gets the type it expects.
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(id));
    return text;
}

} // namespace

std::string ProgramVersionText(const std::string &Program) {
    return Program + " " + QX_PROJECT_VERSION + "\n";
}

std::string ToolVersionText(const std::string &Program) {
    return ProgramVersionText(Program) + "USB vendor ids: A " + Hex4(VID_A) + ", B " + Hex4(VID_B) + ", C " +
           Hex4(VID_C) + ", D " + Hex4(VID_D) + "\n";
}
