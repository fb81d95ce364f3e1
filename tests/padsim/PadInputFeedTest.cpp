/*
 * Tests the text form of pad input. ParsePadInputLine turns one line (an optional interface
 * prefix, then hex byte pairs) into a record whose report is padded with zeros to 64 bytes. It
 * returns nothing for blank or comment lines and throws std::invalid_argument for malformed ones.
 * TPadInputFeed takes text in pieces of any size, passes each complete good line to the first
 * callback and each bad one, with its line number, to the second. A last line without a newline
 * waits for Finish.
 */
#include "padsim/PadInputFeed.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Pads the expected leading bytes with zeros to the 64 bytes every parsed report has, so each case
// lists only the bytes it sets.
std::vector<std::uint8_t> Report(std::vector<std::uint8_t> start) {
    start.resize(64, 0);
    return start;
}

} // namespace

TEST(PadInputFeed, RecordsAndTheLinesThatAreSkipped) {
    const struct {
        const char *Line;
        int Interface;
        std::vector<std::uint8_t> Start;
    } good[] = {
        {"03 00 ff", 0, {0x03, 0x00, 0xFF}},
        {"2:0a0B", 2, {0x0A, 0x0B}},
        {"  1 :\tA1 b2  \r", 1, {0xA1, 0xB2}},
        {"0: 00", 0, {0x00}},
    };
    for (const auto &g : good) {
        SCOPED_TRACE(g.Line);
        // The second argument is the number of interfaces: prefixes 0 to 2 pass with 3, and a line
        // without a prefix goes to interface 0.
        const auto record = ParsePadInputLine(g.Line, 3);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->Interface, g.Interface);
        EXPECT_EQ(record->Report, Report(g.Start));
    }
    std::string full;
    for (int i = 0; i < 64; ++i)
        full += "5a";
    // 64 pairs fill the report exactly; one more pair is among the bad lines below.
    EXPECT_EQ(ParsePadInputLine(full, 1)->Report, std::vector<std::uint8_t>(64, 0x5A));
    for (const char *skipped : {"", "   \t", "# 1: 03", "  #"})
        EXPECT_FALSE(ParsePadInputLine(skipped, 3)) << skipped;

    // Each is refused: an interface at or past the count, a negative or non-numeric or empty
    // prefix, no bytes, a pair split by a space, a non-hex digit, an odd digit count, two
    // prefixes, a 0x prefix, 65 bytes.
    for (const std::string &bad : std::vector<std::string>{"3: 00", "-1: 00", "x: 00", ": 00", "1:", "0 3",
                                                           "0g", "03 0", "1:2: 00", "0x03", full + "00"})
        EXPECT_THROW(ParsePadInputLine(bad, 3), std::invalid_argument) << bad;
}

TEST(PadInputFeed, LinesSplitAnywhereAndBadOnesAreReportedWithTheirNumber) {
    std::vector<TPadInputRecord> records;
    std::vector<std::string> complaints;
    TPadInputFeed feed(
        2, [&](const TPadInputRecord &r) { records.push_back(r); },
        [&](const std::string &text) { complaints.push_back(text); });
    const std::string text = "1: 01 02\n# note\nbad\n" + std::string(5000, '0') + "\n0: 03\n0:04";
    // Pieces of 7 characters split lines and hex pairs across Feed calls.
    for (std::size_t i = 0; i < text.size(); i += 7)
        feed.Feed(std::string_view(text).substr(i, 7));
    // The third record is still held back because its line has no newline yet.
    ASSERT_EQ(records.size(), 2u);
    feed.Finish();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Interface, 1);
    EXPECT_EQ(records[0].Report, Report({1, 2}));
    EXPECT_EQ(records[1].Report, Report({3}));
    EXPECT_EQ(records[2].Report, Report({4}));
    EXPECT_EQ(complaints, (std::vector<std::string>{"line 3: a byte needs two hex digits",
                                                    "line 4: the line is too long"}));
    // A second Finish has nothing left to emit.
    feed.Finish();
    EXPECT_EQ(records.size(), 3u);
}
