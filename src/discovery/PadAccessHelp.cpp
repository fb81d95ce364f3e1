/*
 * Builds the access help texts from the rule name and the apply command: a one-line failure
 * message and three fix lines, the first of which depends on whether an installed rule was found.
 */
#include "discovery/PadAccessHelp.h"

#include "discovery/PadVendorIds.h"

#include <cstdio>

std::string PadClaimFailureText(const std::string &Node, const std::string &Reason) {
    return "cannot claim " + Node + " (" + Reason + "): the udev rule " + PadUdevRuleName +
           " gives access to the pad's hidraw nodes";
}

std::vector<std::string> PadAccessFixLines(const std::optional<std::string> &InstalledRule) {
    char vid[8];
    // The vendor id is written as four lowercase, zero-padded hex digits, the form that udev's
    // idVendor attribute is matched against.
    std::snprintf(vid, sizeof vid, "%04x", static_cast<unsigned>(VID_A));
    return {
        InstalledRule ? "the rule is installed as " + *InstalledRule
                      : std::string("install it: sudo cp ") + PadUdevRuleName +
                            " /etc/udev/rules.d/ (a build has it in packaging/)",
        std::string("then apply it to the pads plugged in: ") + PadUdevApplyCommand +
            " (or unplug the pad and plug it back in: a rule applies when the device appears)",
        "the rule serves the user at the machine's seat; for cron jobs and ssh sessions add a group rule, "
        "e.g. SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" +
            std::string(vid) + "\", GROUP=\"plugdev\", MODE=\"0660\" for each vendor id of the rule",
    };
}
