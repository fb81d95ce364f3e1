/*
 * Prints the report of qxpad doctor and its verdict. RunQxpadDoctor prints the known vendor ids,
 * then walks the hidraw nodes and prints each node of a known vendor with its ids, type and
 * access, while filling a TFindings. It then adds the udev rule, the session's seat and the lock's
 * state. Verdict reads those findings in a fixed order and names the first blocker. The exit
 * status is 0 only when a supported node can be opened and the lock was acquired.
 */
#include "QxpadDoctor.h"

#include "QxpadAccess.h"
#include "discovery/HidPadExtender.h"
#include "discovery/PadAccessHelp.h"
#include "discovery/PadVendorIds.h"
#include "pad/HidGlobals.h"
#include "platform/DeviceAccess.h"
#include "platform/SingleInstance.h"
#include "platform/hid/HidrawNodes.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int ExitUsable = 0;
constexpr int ExitNotUsable = 1;

// The vendor ids the report looks for, with the names printed beside them; KnownVendor filters the
// hidraw nodes by the same table.
const std::pair<const char *, std::int32_t> KnownVendors[] = {
    {"VID_A", VID_A}, {"VID_B", VID_B}, {"VID_C", VID_C}, {"VID_D", VID_D}};

std::string Hex4(unsigned value) {
    char text[8];
    // The value is masked to 16 bits and zero-padded to four hex digits: 0x1c gives "001c".
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

bool KnownVendor(std::uint16_t vendor) {
    for (const auto &[name, value] : KnownVendors)
        if (static_cast<std::uint16_t>(value) == vendor)
            return true;
    return false;
}

std::string Join(const std::vector<std::string> &items, const char *separator) {
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string AccessLine(const TNodeAccess &access) {
    // Gives "yes" or "no: ERROR", followed by " (mode M, owner U:G, ACL: ...)" only when the node
    // could be examined; an empty ACL list prints "none".
    std::string line = access.CanOpen ? "yes" : "no: " + access.Error;
    if (access.Examined)
        line += " (mode " + access.Mode + ", owner " + access.Owner + ":" + access.Group +
                ", ACL: " + (access.Acl.empty() ? std::string("none") : Join(access.Acl, " ")) + ")";
    return line;
}

// What was found, for the verdict.
struct TFindings {
    // Counts every node with a known vendor id, whether or not its product is supported.
    int Nodes = 0;
    std::string UnknownProduct; // "1c01:9999" of a node outside the product table
    bool Supported = false;     // a node of a supported pad that the program would claim
    bool Denied = false;        // such a node cannot be opened
    std::optional<std::string> Rule;
    TSeatState Seat = ssUnknown;
    const TSingleInstanceLock *Lock = nullptr;
};

std::string Verdict(const TFindings &f) {
    // The checks run from the most basic cause onward, so only the first one that fails is named.
    if (f.Nodes == 0)
        return "no pad is attached: plug the pad in (no hidraw node has a vendor id listed above)";
    if (!f.Supported)
        return "the attached pad (" + f.UnknownProduct +
               ") has a product id this program does not support: use a pad of the product table";
    if (f.Denied) {
        // uaccess serves only a session at a seat: a cron job or an ssh session needs a group.
        if (f.Seat == ssNoSeat)
            return "this user may not open the pad and the session has no seat, which the rule's uaccess "
                   "needs: "
                   "add a group rule (SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" +
                   Hex4(static_cast<unsigned>(VID_A)) +
                   "\", GROUP=\"plugdev\", MODE=\"0660\", one per vendor id), put the user in the group, "
                   "then "
                   "unplug the pad and plug it back in";
        // Without a seat the group rule is advised whether or not the rule is installed. With a
        // seat, a missing rule asks for installation, and an installed rule only asks for it to be
        // applied.
        if (!f.Rule)
            return std::string("this user may not open the pad: install the udev rule ") + PadUdevRuleName +
                   " (sudo cp " + PadUdevRuleName +
                   " /etc/udev/rules.d/), then apply it to the pads plugged in: " + PadUdevApplyCommand;
        return "this user may not open the pad: make udev apply the rule " + *f.Rule +
               " to the pads plugged in: " + PadUdevApplyCommand + " (or unplug the pad and plug it back in)";
    }
    // Lock must be set here; RunQxpadDoctor points it at its own lock before calling Verdict.
    if (f.Lock->State() == lsHeldElsewhere)
        return f.Lock->HolderText() + " is using the pad: wait until it ends";
    if (f.Lock->State() == lsFailed)
        return "the single-instance lock cannot be taken: " + f.Lock->Failure();
    return "the pad can be used";
}

} // namespace

int RunQxpadDoctor() {
    std::vector<std::string> vendors;
    for (const auto &[name, value] : KnownVendors)
        vendors.push_back(std::string(name) + "=" + Hex4(static_cast<unsigned>(value)));
    std::printf("Vendor ids: %s\n", Join(vendors, ", ").c_str());

    TFindings findings;
    for (const THidrawNode &node : ListHidrawNodes()) {
        if (!KnownVendor(node.VendorID))
            continue;
        ++findings.Nodes;
        const std::string ids = Hex4(node.VendorID) + ":" + Hex4(node.ProductID);
        const TPadType type = PadTypeFromIds(node.VendorID, node.ProductID);
        std::printf("%s: %s, interface %d \"%s\", %s%s\n", node.DevicePath.c_str(), ids.c_str(),
                    node.InterfaceNumber, node.ProductName.c_str(), type == ptUnknown ? "" : "type ",
                    type == ptUnknown ? "unknown product id" : PadTypeNames[type]);
        const TNodeAccess access = InspectNodeAccess(node.DevicePath);
        std::printf("    access: %s\n", AccessLine(access).c_str());
        // An unknown product is still counted and printed; only the ids of the last such node are
        // kept for the verdict.
        if (type == ptUnknown) {
            findings.UnknownProduct = ids;
            continue;
        }
        // A node with this product name is printed, but it neither marks the pad supported nor
        // counts towards denied access.
        if (node.ProductName == ExcludedInterfaceName)
            continue;
        findings.Supported = true;
        // One supported node that cannot be opened is enough to mark access as denied.
        findings.Denied = findings.Denied || !access.CanOpen;
    }
    if (findings.Nodes == 0)
        std::printf("No hidraw node has one of these vendor ids.\n");

    const std::vector<std::string> ruleDirs = UdevRuleDirectories();
    findings.Rule = FindUdevRule(PadUdevRuleName, ruleDirs);
    if (findings.Rule)
        std::printf("udev rule: %s\n", findings.Rule->c_str());
    else
        std::printf("udev rule: %s not installed (looked in %s)\n", PadUdevRuleName,
                    Join(ruleDirs, ", ").c_str());

    const TSessionSeat seat = SessionSeat();
    findings.Seat = seat.State;
    std::printf("Seat: %s\n", seat.State == ssSeat ? seat.Seat.c_str()
                              : seat.State == ssNoSeat
                                  ? "none (the rule's uaccess serves only a session at a seat)"
                                  : "unknown (no logind)");

    // The lock lives until this function returns; the verdict reads its state through
    // findings.Lock.
    const TSingleInstanceLock lock(PadLockName, "qxpad");
    findings.Lock = &lock;
    if (lock.State() == lsHeldElsewhere)
        std::printf("Lock: held: %s is using the pad\n", lock.HolderText().c_str());
    else if (lock.State() == lsFailed)
        std::printf("Lock: cannot be taken: %s\n", lock.Failure().c_str());
    else
        std::printf("Lock: free\n");

    // A lock that is neither held elsewhere nor failed must also be Acquired, so usable can be
    // false even when the verdict finds nothing wrong.
    const bool usable = findings.Supported && !findings.Denied && lock.Acquired();
    std::printf("Verdict: %s\n", Verdict(findings).c_str());
    return usable ? ExitUsable : ExitNotUsable;
}
