/*
 * Tests the resource-override registry and the unit that owns its global instance. Most tests
 * build a local TResourceOverrides and read blocks back through Stored, which checks that a block
 * is present and copies exactly the reported number of bytes. The final two tests run the global
 * unit's start-up and shutdown sequence: InitResourceSupport, then FinalizeResourceSupport, then
 * FinalizeFileLogBase. The last test does this with a logging ini in place and compares the whole
 * log file against the expected text.
 */
#include "diag/ResourceSupport.h"
#include "platform/Process.h"

#include "diag/FileLogBase.h"

#include "DiagTestSupport.h"

#include <cstring>
#include <pwd.h>
#include <regex>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The block stored under ResID, as long as the size that the registry reports.
std::string Stored(const TResourceOverrides &Registry, const std::string &ResID) {
    // The size starts non-zero, so a GetOverride that returned data without setting the size would
    // yield a string of the wrong length.
    std::uint32_t size = 0xDEAD;
    const void *data = Registry.GetOverride(ResID, size);
    EXPECT_NE(data, nullptr) << ResID;
    // On a null result the failed EXPECT_NE is what gets reported, and an empty string is returned
    // instead of building one from a null pointer.
    return data == nullptr ? std::string() : std::string(static_cast<const char *>(data), size);
}

} // namespace

// Overriding the same identifier again replaces the stored block, so Count stays at 1.
TEST(ResourceOverrides, StoresCopiesAndReplaces) {
    TResourceOverrides registry;
    std::string first = "first block";
    registry.OverrideResource("Logo", first.data(), static_cast<std::uint32_t>(first.size()));
    first.assign(first.size(), '#'); // the caller's buffer changes; the stored copy does not
    EXPECT_EQ(Stored(registry, "Logo"), "first block");

    registry.OverrideResource("Logo", "second", 6);
    EXPECT_EQ(registry.Count(), 1u);
    EXPECT_EQ(Stored(registry, "Logo"), "second");
}

// Identifiers that differ only in case are kept as separate entries.
TEST(ResourceOverrides, IdentifiersAreCaseSensitive) {
    TResourceOverrides registry;
    registry.OverrideResource("logo", "a", 1);
    registry.OverrideResource("LOGO", "bb", 2);
    EXPECT_EQ(registry.Count(), 2u);
    EXPECT_EQ(Stored(registry, "logo"), "a");
    EXPECT_EQ(Stored(registry, "LOGO"), "bb");
}

// A lookup that misses returns null and leaves the caller's size untouched, and "logo" misses
// "Logo" the same way an unrelated name does.
TEST(ResourceOverrides, UnknownIdentifierLeavesSizeAlone) {
    TResourceOverrides registry;
    registry.OverrideResource("Logo", "abc", 3);
    std::uint32_t size = 12345;
    EXPECT_EQ(registry.GetOverride("Other", size), nullptr);
    EXPECT_EQ(size, 12345u);
    EXPECT_EQ(registry.GetOverride("logo", size), nullptr);
    EXPECT_EQ(size, 12345u);
}

// A zero-length override still replaces the block, and reading it back gives null with size 0. A
// null pointer with size 0 is accepted as a new entry, which brings Count to 2.
TEST(ResourceOverrides, EmptyBlockIsNullWithSizeZero) {
    TResourceOverrides registry;
    registry.OverrideResource("Logo", "abc", 3);
    registry.OverrideResource("Logo", "ignored", 0);
    std::uint32_t size = 99;
    EXPECT_EQ(registry.GetOverride("Logo", size), nullptr);
    EXPECT_EQ(size, 0u);
    registry.OverrideResource("Empty", nullptr, 0);
    EXPECT_EQ(registry.Count(), 2u);
}

// The source points into the very block being replaced, so the registry must copy it before
// releasing the old block: 5 bytes from offset 2 of "0123456789" give "23456".
TEST(ResourceOverrides, OverrideFromItsOwnBlock) {
    TResourceOverrides registry;
    registry.OverrideResource("Logo", "0123456789", 10);
    std::uint32_t size = 0;
    const void *own = registry.GetOverride("Logo", size);
    registry.OverrideResource("Logo", static_cast<const char *>(own) + 2, 5);
    EXPECT_EQ(Stored(registry, "Logo"), "23456");
}

// A null pointer with a non-zero size throws, and the block stored earlier stays unchanged.
TEST(ResourceOverrides, NullDataWithSizeIsRefused) {
    TResourceOverrides registry;
    registry.OverrideResource("Logo", "abc", 3);
    EXPECT_THROW(registry.OverrideResource("Logo", nullptr, 4), std::invalid_argument);
    EXPECT_EQ(Stored(registry, "Logo"), "abc");
}

// InitResourceSupport creates the global registry, and FinalizeResourceSupport deletes it and sets
// the pointer back to null. Afterwards the temporary tree holds exactly one entry, so shutdown
// without an ini created nothing else.
TEST(ResourceOverrides, UnitLifetime) {
    InitResourceSupport();
    ASSERT_NE(ResourceOverrides, nullptr);
    ResourceOverrides->OverrideResource("Logo", "x", 1);
    TTempTree tree;
    SetExecutablePath(tree.Path("bin/QXpicLoader")); // no ini: the logger stays off
    FinalizeResourceSupport();
    EXPECT_EQ(ResourceOverrides, nullptr);
    FinalizeResourceSupport(); // a unit that is not started has nothing to finish
    FinalizeFileLogBase();
    SetExecutablePath("");
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(tree.Root()), {}), 1);
}

// The program's shutdown: the units end in reverse start-up order and the logger, created by the
// first of them, writes its header, its creation lines and each unit's line, in that order.
TEST(UnitShutdown, LinesInOrder) {
    TTempTree tree;
    const std::string module = tree.Path("bin/QXpicLoader");
    // A copy of the running test binary carries the embedded version record, so its listing line
    // shows QX_PROJECT_VERSION.
    fs::copy_file("/proc/self/exe", module);
    // Fixed modification times make the "modified" line and the file listing deterministic,
    // printed as day.month.year.
    SetModificationTime(module, LocalTime(2024, 3, 2, 4, 5, 6));
    // The listing shows this file relative to the module's directory as "../share/...". A plain
    // text file has no version record, so its version prints as "unknown".
    const std::string desktop = tree.Path("share/applications/com.velisto.QXpicLoader.desktop");
    WriteTextFile(desktop, "[Desktop Entry]\n");
    SetModificationTime(desktop, LocalTime(2025, 1, 2, 3, 4, 5));
    // The ini sits next to the module as <module>_log.ini, turns logging on and names logs/pad.log
    // as the log file.
    WriteTextFile(tree.Path("bin/QXpicLoader_log.ini"),
                  "[Common]\nEnabled=1\nFileName=" + tree.Path("logs/pad.log") + "\n");
    SetExecutablePath(module);

    InitResourceSupport();
    FinalizeResourceSupport();
    FinalizeFileLogBase();
    // Clearing the path keeps this module and its ini out of later tests.
    SetExecutablePath("");

    const passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // The logger prefixes the configured file name with the user name and the day's stamp, giving
    // logs/<user>-<stamp>-pad.log.
    const std::string logFile =
        tree.Path("logs/" + std::string(user->pw_name) + "-" + TodayStamp() + "-pad.log");
    // Timestamps such as "05-Mar-2025 10:11:12.345 (" are replaced by "<time> (" so the text can
    // be compared exactly.
    const std::string text = std::regex_replace(
        ReadTextFile(logFile), std::regex(R"(\d\d-[A-Za-z]{3}-\d{4} \d\d:\d\d:\d\d\.\d{3} \()"), "<time> (");

    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const std::string dashes(76, '-');
    // Each logged line carries the process id and the thread id in front of the message.
    const std::string prefix =
        "<time> (" + std::to_string(getpid()) + ", " + std::to_string(gettid()) + "): ";
    // Lines end in CRLF, and the header is framed by 76-dash rules. The listing pads short names
    // into a column, while the longer desktop path is only followed by one space.
    const std::string expected =
        "\r\n" + dashes + "\r\n" +                                      //
        "INIFile loaded from " + module + "_log.ini\r\n" +              //
        dashes + "\r\n" +                                               //
        "Tracing started for " + module + "\r\n" +                      //
        " \r\n" +                                                       //
        "System  : " + system.sysname + " " + system.release + "\r\n" + //
        "Version : " + QX_PROJECT_VERSION + "\r\n" +                    //
        "modified: 02.03.2024 04:05:06\r\n" +                           //
        " \r\n" +                                                       //
        (tree.Root() / "bin/").string() + "\r\n" +                      //
        " \r\n" +                                                       //
        "QXpicLoader                              02.03.2024 04:05:06   " + QX_PROJECT_VERSION + "\r\n" +
        "../share/applications/com.velisto.QXpicLoader.desktop 02.01.2025 03:04:05   unknown\r\n" + dashes +
        "\r\n" +                                                 //
        prefix + "TFileLogCore.Create: Exited.\r\n" +            //
        prefix + "TFileLogCore.Create:  object is created\r\n" + //
        prefix + "UserFileLog is created now!\r\n" +             //
        prefix + "ResourceSupport;: unit finalization.\r\n" +    //
        prefix + "FileLogBase.finalization: entering\r\n";
    EXPECT_EQ(text, expected);
}
