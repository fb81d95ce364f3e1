// What decides whether this user may open a node: the open itself, the node's mode, owner and ACL,
// and where the udev rule is installed.
#include "platform/DeviceAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own fresh directory from mkdtemp; TearDown removes it with everything inside.
class DeviceAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qx-access-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place in the string's buffer, so afterwards pattern
        // holds the created path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override { fs::remove_all(FDir); }
    fs::path FDir;
};

// The open's own error, and the node's mode, owner and group as ls shows them.
TEST_F(DeviceAccessTest, TheOpenSaysWhetherAndTheNodeIsDescribed) {
    // For a missing node the error is the open's own strerror text, and Examined stays false
    // because there is nothing to describe.
    const TNodeAccess missing = InspectNodeAccess((FDir / "hidraw9").string());
    EXPECT_FALSE(missing.CanOpen);
    EXPECT_EQ(missing.Error, "No such file or directory");
    EXPECT_FALSE(missing.Examined);

    const fs::path node = FDir / "node";
    std::ofstream(node) << "x";
    // chmod sets exactly 0640, so the mode string does not depend on the umask.
    ASSERT_EQ(chmod(node.c_str(), 0640), 0);
    const TNodeAccess file = InspectNodeAccess(node.string());
    EXPECT_TRUE(file.CanOpen);
    EXPECT_EQ(file.Error, "");
    EXPECT_TRUE(file.Examined);
    EXPECT_EQ(file.Mode, "-rw-r-----");
    const passwd *me = getpwuid(geteuid());
    // Owner is the user name, or the numeric uid when no passwd entry exists.
    EXPECT_EQ(file.Owner, me ? me->pw_name : std::to_string(geteuid()));
    EXPECT_TRUE(file.Acl.empty());

    const TNodeAccess dir = InspectNodeAccess(FDir.string());
    // The open is for writing, so a directory fails with "Is a directory" but is still described
    // by its mode.
    EXPECT_FALSE(dir.CanOpen) << "a directory cannot be opened for writing";
    EXPECT_EQ(dir.Error, "Is a directory");
    EXPECT_EQ(dir.Mode.front(), 'd');
}

// The named users and groups of an access ACL, as udev's uaccess leaves one for the seat's user.
TEST_F(DeviceAccessTest, NamedAclEntriesAreListed) {
    const fs::path node = FDir / "node";
    std::ofstream(node) << "x";
    // Builds one eight-byte entry, low byte first: a 16-bit tag, 16-bit permissions and a 32-bit
    // id.
    auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        return std::vector<unsigned char>{
            static_cast<unsigned char>(tag),      static_cast<unsigned char>(tag >> 8),
            static_cast<unsigned char>(perm),     static_cast<unsigned char>(perm >> 8),
            static_cast<unsigned char>(id),       static_cast<unsigned char>(id >> 8),
            static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    };
    // The attribute value begins with a four-byte version field holding 2, followed by the
    // entries.
    std::vector<unsigned char> acl{2, 0, 0, 0};
    for (const auto &e : {entry(0x01, 6, 0xFFFFFFFF), entry(0x02, 6, 4242), entry(0x04, 4, 0xFFFFFFFF),
                          entry(0x08, 2, 4343), entry(0x10, 6, 0xFFFFFFFF), entry(0x20, 0, 0xFFFFFFFF)})
        acl.insert(acl.end(), e.begin(), e.end());
    // File systems without ACL support refuse the attribute, so the test is skipped there rather
    // than failed.
    if (setxattr(node.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary directory's file system keeps no ACLs";
    const TNodeAccess access = InspectNodeAccess(node.string());
    // Only the two entries with real ids are listed, with permission 6 shown as rw- and 2 as -w-.
    // The four entries whose id is all ones are left out.
    EXPECT_EQ(access.Acl, (std::vector<std::string>{"user:4242:rw-", "group:4343:-w-"}));
}

// Directories are searched in the order given. A directory named like the rule does not count, so
// lib is passed over and usr matches. Once etc, earlier in the list, holds the file, etc wins.
TEST_F(DeviceAccessTest, TheRuleIsFoundInTheFirstDirectoryThatHoldsIt) {
    fs::create_directories(FDir / "etc");
    fs::create_directories(FDir / "lib");
    fs::create_directories(FDir / "lib" / "70-qxpicloader.rules");
    const std::vector<std::string> dirs{(FDir / "etc").string(), (FDir / "lib").string(),
                                        (FDir / "usr").string()};
    EXPECT_EQ(FindUdevRule("70-qxpicloader.rules", dirs), std::nullopt) << "a directory is no rule";
    fs::create_directories(FDir / "usr");
    std::ofstream(FDir / "usr" / "70-qxpicloader.rules") << "rule\n";
    EXPECT_EQ(FindUdevRule("70-qxpicloader.rules", dirs), (FDir / "usr" / "70-qxpicloader.rules").string());
    std::ofstream(FDir / "etc" / "70-qxpicloader.rules") << "rule\n";
    EXPECT_EQ(FindUdevRule("70-qxpicloader.rules", dirs), (FDir / "etc" / "70-qxpicloader.rules").string());
    // The default search list starts with /etc/udev/rules.d.
    EXPECT_EQ(UdevRuleDirectories().front(), "/etc/udev/rules.d");
}

} // namespace
