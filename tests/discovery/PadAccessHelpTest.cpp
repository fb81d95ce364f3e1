// The steps qxpad prints when a pad's nodes cannot be opened: an installed rule is applied where it
// lies, a missing one is copied in first; either way udev is told to apply it without a replug.
#include "discovery/PadAccessHelp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

bool Holds(const std::vector<std::string> &Lines, const std::string &Text) {
    for (const std::string &line : Lines)
        if (line.find(Text) != std::string::npos)
            return true;
    return false;
}

TEST(PadAccessFixLines, AnInstalledRuleIsAppliedWhereItLies) {
    const auto lines = PadAccessFixLines(std::string("/usr/lib/udev/rules.d/70-qxpicloader.rules"));
    EXPECT_TRUE(Holds(lines, "the rule is installed as /usr/lib/udev/rules.d/70-qxpicloader.rules"));
    EXPECT_FALSE(Holds(lines, "sudo cp")) << "a copy in /etc would shadow the package's rule";
    EXPECT_TRUE(Holds(lines, PadUdevApplyCommand));
}

TEST(PadAccessFixLines, AMissingRuleIsCopiedInThenApplied) {
    const auto lines = PadAccessFixLines(std::nullopt);
    EXPECT_TRUE(Holds(lines, "install it: sudo cp 70-qxpicloader.rules /etc/udev/rules.d/"));
    EXPECT_TRUE(Holds(lines, PadUdevApplyCommand));
    EXPECT_TRUE(Holds(lines, "GROUP=\"plugdev\""));
}

} // namespace
