// The udev rule: the product id globs match exactly their ranges (checked with fnmatch, as udev
// matches), and the rule has one line per row of the product table.
#include "packaging/UdevRule.h"

#include "discovery/HidPadExtender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fnmatch.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Cuts at each separator; getline yields no part after a trailing separator and none at all for an
// empty text.
std::vector<std::string> Split(const std::string &Text, char Separator) {
    std::vector<std::string> parts;
    std::stringstream stream(Text);
    for (std::string part; std::getline(stream, part, Separator);)
        parts.push_back(part);
    return parts;
}

// What udev does with a value "a|b|c": the text matches when one of the globs does.
bool GlobMatches(const std::string &Alternation, std::int32_t ProductId) {
    // The id is written as four lower-case hex digits, the form compared against; fnmatch returns
    // 0 on a match.
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(ProductId));
    for (const std::string &glob : Split(Alternation, '|'))
        if (fnmatch(glob.c_str(), text, 0) == 0)
            return true;
    return false;
}

// Tries all 65536 product ids and reports the first id where the glob and the range disagree, then
// stops.
void ExpectExactly(const std::string &Glob, std::int32_t Min, std::int32_t Max) {
    for (std::int32_t id = 0; id <= 0xFFFF; ++id)
        if (GlobMatches(Glob, id) != (Min <= id && id <= Max)) {
            ADD_FAILURE() << Glob << " for " << Min << ".." << Max << " is wrong at product id " << id;
            return;
        }
}

// These are the exact texts ProductIdGlob gives: a range is split by digit position, so
// 0x0901..0x09E0 needs the tail 090[1-9a-f], the middle 091x to 09dx, and the single id 09e0.
TEST(UdevRule, GlobsOfTypicalRangesReadAsExpected) {
    const struct {
        std::int32_t Min, Max;
        const char *Glob;
    } cases[] = {
        {0xFE12, 0xFE12, "fe12"},
        {0x2000, 0x2000, "2000"},
        {0x0001, 0x00FF, "000[1-9a-f]|00[1-9a-f][0-9a-f]"},
        {0x0801, 0x087F, "080[1-9a-f]|08[1-7][0-9a-f]"},
        {0x0881, 0x08FF, "088[1-9a-f]|08[9a-f][0-9a-f]"},
        {0x0901, 0x09E0, "090[1-9a-f]|09[1-9a-d][0-9a-f]|09e0"},
        {0x0500, 0x05FF, "05[0-9a-f][0-9a-f]"},
        {0x0000, 0xFFFF, "[0-9a-f][0-9a-f][0-9a-f][0-9a-f]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Glob);
        EXPECT_EQ(ProductIdGlob(c.Min, c.Max), c.Glob);
    }
}

// Ranges that cross digit carries, such as 0x0099..0x0A00 and 0x0FFF..0x1000, are checked by
// matching every id.
TEST(UdevRule, GlobsMatchExactlyTheirRange) {
    const std::pair<std::int32_t, std::int32_t> ranges[] = {
        {0, 0},           {0, 0xFFFF},      {0xFFFF, 0xFFFF}, {0x0001, 0x00FF}, {0x0009, 0x000A},
        {0x0099, 0x0A00}, {0x1234, 0xBCDE}, {0x0FFF, 0x1000}, {0x09E1, 0x09FF}, {0x7FFF, 0x8001},
    };
    for (const auto &[min, max] : ranges)
        ExpectExactly(ProductIdGlob(min, max), min, max);
}

// A negative lower bound, an upper bound below the lower one, or a bound past 0xFFFF throws
// std::invalid_argument.
TEST(UdevRule, ImpossibleRangesAreRefused) {
    EXPECT_THROW(ProductIdGlob(-1, 5), std::invalid_argument);
    EXPECT_THROW(ProductIdGlob(5, 4), std::invalid_argument);
    EXPECT_THROW(ProductIdGlob(0, 0x10000), std::invalid_argument);
}

// Blank and comment lines are dropped; each remaining line must be the hidraw rule for its row's
// vendor id, and the glob between head and tail must match exactly PMIN to PMAX.
TEST(UdevRule, OneLinePerRowOfTheProductTable) {
    std::vector<std::string> rules;
    for (const std::string &line : Split(UdevRuleText(), '\n'))
        if (!line.empty() && !line.starts_with("#"))
            rules.push_back(line);
    ASSERT_EQ(rules.size(), ProductInfoList.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TRProductInfoList &row = ProductInfoList[i];
        SCOPED_TRACE(rules[i]);
        char vendor[8];
        std::snprintf(vendor, sizeof vendor, "%04x", static_cast<unsigned>(row.VID));
        const std::string head =
            "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" + std::string(vendor) + "\", ATTRS{idProduct}==\"";
        const std::string tail = "\", TAG+=\"uaccess\"";
        ASSERT_TRUE(rules[i].starts_with(head));
        ASSERT_TRUE(rules[i].ends_with(tail));
        ExpectExactly(rules[i].substr(head.size(), rules[i].size() - head.size() - tail.size()), row.PMIN,
                      row.PMAX);
    }
}

} // namespace
