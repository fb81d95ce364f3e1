/*
 * Tests OpenPrivateFile, which opens a file for appending or truncating and returns a FILE
 * pointer, or null with a reason in the error text. The fixture gives each test a fresh directory.
 * Write opens the file through the call under test and writes text, and Content reads the bytes
 * back to show what changed or stayed. A new file gets mode 0600 whatever the umask; links,
 * non-regular files and another user's file are refused without blocking and without touching
 * their bytes.
 */
#include "platform/PrivateFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PrivateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the XXXXXX in place.
        char tmpl[] = "/tmp/qx-private-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FDir = tmpl;
    }
    void TearDown() override { fs::remove_all(FDir); }

    // Writes Text through OpenPrivateFile; the error text, empty when it was written.
    std::string Write(const fs::path &Path, bool Truncate, const std::string &Text = "line\n") {
        std::string error;
        std::FILE *file = OpenPrivateFile(Path.string(), Truncate, error);
        if (file == nullptr)
            return error.empty() ? "(no reason given)" : error;
        std::fputs(Text.c_str(), file);
        std::fclose(file);
        return {};
    }

    static std::string Content(const fs::path &Path) {
        std::ifstream in(Path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path FDir;
};

TEST_F(PrivateFileTest, ANewFileIsTheUsersAloneWhateverTheUmask) {
    // With umask 0, a plain create would keep every mode bit it asked for, so mode 0600 shows the
    // open sets the permissions itself.
    const mode_t old = umask(0);
    const std::string error = Write(FDir / "new.log", false);
    umask(old);
    ASSERT_EQ(error, "");
    struct stat st {};
    ASSERT_EQ(stat((FDir / "new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(PrivateFileTest, AppendsOrStartsAfreshInTheUsersOwnFile) {
    ASSERT_EQ(Write(FDir / "own.log", false, "one\n"), "");
    ASSERT_EQ(Write(FDir / "own.log", false, "two\n"), "");
    EXPECT_EQ(Content(FDir / "own.log"), "one\ntwo\n");
    ASSERT_EQ(Write(FDir / "own.log", true, "three\n"), "");
    EXPECT_EQ(Content(FDir / "own.log"), "three\n");
}

TEST_F(PrivateFileTest, ALinkIsNeverFollowedAndItsTargetKeepsItsBytes) {
    std::ofstream(FDir / "victim") << "precious";
    fs::create_symlink(FDir / "victim", FDir / "link.log");
    // A dangling link is refused too, and its missing target must not be created.
    fs::create_symlink(FDir / "nowhere", FDir / "dangling.log");
    for (const bool truncate : {false, true}) {
        EXPECT_EQ(Write(FDir / "link.log", truncate), "it is a symbolic link");
        EXPECT_EQ(Write(FDir / "dangling.log", truncate), "it is a symbolic link");
    }
    EXPECT_EQ(Content(FDir / "victim"), "precious");
    EXPECT_FALSE(fs::exists(FDir / "nowhere"));
}

TEST_F(PrivateFileTest, NothingButARegularFileIsTakenAndNothingBlocks) {
    const fs::path fifo = FDir / "fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without a reader an ordinary open would wait for one for ever.
    EXPECT_EQ(Write(fifo, false), "it is not a regular file");
    // With a non-blocking reader open, a plain open for writing would succeed. The file must still
    // be refused, and the read then finds no byte.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Write(fifo, false), "it is not a regular file");
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing reached the FIFO";
    close(reader);
    // Character devices are refused too, for both append and truncate.
    EXPECT_EQ(Write("/dev/null", false), "it is not a regular file");
    EXPECT_EQ(Write("/dev/full", true), "it is not a regular file");
    fs::create_directory(FDir / "adir");
    // For a directory the reason is the system's own error text, not the code's message.
    EXPECT_EQ(Write(FDir / "adir", false), "Is a directory");
}

TEST_F(PrivateFileTest, AFileOfAnotherUserIsRefusedAndKeepsItsBytes) {
    // Making a file owned by another uid needs chown, which needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    std::ofstream(FDir / "theirs.log") << "theirs";
    ASSERT_EQ(chmod((FDir / "theirs.log").c_str(), 0666), 0);
    ASSERT_EQ(chown((FDir / "theirs.log").c_str(), 12345, 12345), 0);
    for (const bool truncate : {false, true})
        EXPECT_EQ(Write(FDir / "theirs.log", truncate), "it belongs to another user");
    EXPECT_EQ(Content(FDir / "theirs.log"), "theirs");
}

} // namespace
