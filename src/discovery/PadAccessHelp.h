// What a person is told when the pad's hidraw nodes cannot be opened: the failed claim with the
// open's own reason, and how to get access (the udev rule, replugging, a group rule for users
// without a seat, such as cron jobs and ssh sessions).
#pragma once

#include <optional>
#include <string>
#include <vector>

// The udev rule that gives the user access to the pads' hidraw nodes (packaging/).
inline constexpr char PadUdevRuleName[] = "70-qxpicloader.rules";

// "cannot claim NODE (REASON): the udev rule 70-qxpicloader.rules gives access to the pad's hidraw
// nodes".
std::string PadClaimFailureText(const std::string &Node, const std::string &Reason);
// What makes udev apply its rules to the pads already plugged in, without replugging them.
inline constexpr char PadUdevApplyCommand[] =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw --action=change";
// The steps that give access, one line each. InstalledRule is the rule file where it was found: a
// rule installed by the package is applied where it lies, never copied over (a copy in /etc would
// shadow the package's rule on every upgrade).
std::vector<std::string> PadAccessFixLines(const std::optional<std::string> &InstalledRule);
