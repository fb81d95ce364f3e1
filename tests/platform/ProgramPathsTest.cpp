/*
 * Tests that ResolvePath joins a relative path to a base and normalises it but leaves absolute
 * paths untouched, and that ResolveExePath resolves against the folder of the path given to
 * SetExecutablePath.
 */
#include "platform/ProgramPaths.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

TEST(ProgramPaths, ResolvePathJoinsAndCanonicalises) {
    EXPECT_EQ(ResolvePath("/opt/qx/", "pics/../a.png"), "/opt/qx/a.png");
    EXPECT_EQ(ResolvePath("/opt/qx/", "./a.png"), "/opt/qx/a.png");
    EXPECT_EQ(ResolvePath("/opt/qx/", "/abs/./b.png"), "/abs/./b.png") << "absolute paths stay as they are";
    SetExecutablePath("/opt/qx/bin/QXpicLoader");
    EXPECT_EQ(ResolveExePath("res/x.bmp"), "/opt/qx/bin/res/x.bmp");
    // Clears the executable path so later tests do not see this one.
    SetExecutablePath("");
}
