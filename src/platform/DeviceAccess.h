// Whether this user may open a device node and why not: the open's own answer with the node's
// mode, owner and ACL; whether a udev rule file is installed; whether the session has a seat
// (udev's "uaccess" gives the user at a seat access, and only there).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TNodeAccess {
    bool CanOpen = false;  // the node opened for reading and writing
    std::string Error;     // the open's error text when it did not
    bool Examined = false; // the node's status could be read (the fields below)
    std::string Mode;      // "crw-rw----"
    std::string Owner;     // user name, or the number when it has none
    std::string Group;
    // The named users and groups of the node's access ACL with their rights ("user:alice:rw-");
    // empty when it has none.
    std::vector<std::string> Acl;
};

// Opens the node for reading and writing (and closes it at once) and looks at it.
TNodeAccess InspectNodeAccess(const std::string &Path);

// The directories udev reads rules from, in the order it prefers them.
std::vector<std::string> UdevRuleDirectories();
// The first Directories entry that holds the rule file Name; nullopt when none does.
std::optional<std::string> FindUdevRule(const std::string &Name, const std::vector<std::string> &Directories);

enum TSeatState { ssSeat, ssNoSeat, ssUnknown };
struct TSessionSeat {
    TSeatState State = ssUnknown; // ssUnknown: no logind to ask
    std::string Seat;             // "seat0" with ssSeat
};
TSessionSeat SessionSeat();
