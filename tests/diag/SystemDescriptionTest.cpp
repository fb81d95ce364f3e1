// The logger's system description: the running system's name and the file version embedded in an
// executable.
#include "diag/SystemDescription.h"

#include "DiagTestSupport.h"

#include <sys/utsname.h>

// The OS name is the uname sysname and release joined by one space.
TEST(SystemDescription, RunningSystemName) {
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(GetOSName(), std::string(system.sysname) + " " + system.release);
}

// Text, empty, truncated ELF and missing files all give "unknown" instead of failing.
TEST(SystemDescription, FileVersionFromEmbeddedRecord) {
    TTempTree tree;
    const std::string copy = tree.Path("QXpicLoader");
    fs::copy_file("/proc/self/exe", copy);
    EXPECT_EQ(GetFileVersionText(copy), QX_PROJECT_VERSION);

    // The binary is read whole so that cut-down prefixes of it can be written as broken
    // executables, the first 64 bytes being just the ELF64 header.
    const std::string exe = ReadTextFile(copy);
    const struct {
        const char *Name;
        std::string Content;
    } others[] = {
        {"text", "just text\n"},
        {"empty", ""},
        {"elf-header-only", exe.substr(0, 64)},
        {"elf-cut-in-half", exe.substr(0, exe.size() / 2)},
    };
    for (const auto &c : others) {
        WriteTextFile(tree.Path(c.Name), c.Content);
        EXPECT_EQ(GetFileVersionText(tree.Path(c.Name)), "unknown") << c.Name;
    }
    EXPECT_EQ(GetFileVersionText(tree.Path("missing")), "unknown");
}
