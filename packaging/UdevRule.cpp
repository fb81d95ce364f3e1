/*
 * Builds the udev rule file from the product table: each row becomes one hidraw line that matches
 * the row's vendor id as four hex digits and its product id range as a glob alternation.
 * ProductIdGlob checks the range, then Cover splits it recursively by leading hex digit into globs
 * built from DigitClass classes, and the globs are joined with '|'.
 */
#include "packaging/UdevRule.h"

#include "discovery/HidPadExtender.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr int IdDigits = 4;

// A character class for the hexadecimal digits From to To; the digit itself when there is only one.
std::string DigitClass(int From, int To) {
    if (From == To)
        return std::string(1, HexDigits[From]);
    std::string text = "[";
    const auto segment = [&text](int first, int last) {
        if (first > last)
            return;
        text += HexDigits[first];
        if (last > first)
            text += std::string("-") + HexDigits[last];
    };
    // The class is split at 9 because the digits and the letters are not adjacent in ASCII:
    // DigitClass(9, 10) gives "[9a]" and DigitClass(1, 15) gives "[1-9a-f]".
    segment(From, std::min(To, 9));
    segment(std::max(From, 10), To);
    return text + "]";
}

// Adds the globs for the Digits-digit numbers Low to High behind Prefix, from the low end up: a partial
// first leading digit, the full leading digits between, a partial last one.
void Cover(int Low, int High, int Digits, const std::string &Prefix, std::vector<std::string> &Globs) {
    if (Digits == 0) {
        Globs.push_back(Prefix);
        return;
    }
    int place = 1;
    for (int i = 1; i < Digits; ++i)
        place *= 16;
    // For 0x0801 to 0x087f the leads agree twice, giving the prefix "08" and the range 0x01 to
    // 0x7f. There the low part 1 to f yields "080[1-9a-f]", the full leads 1 to 7 yield
    // "08[1-7][0-9a-f]", and 0x7f leaves no high part.
    const int lowLead = Low / place, highLead = High / place;
    if (lowLead == highLead) {
        Cover(Low % place, High % place, Digits - 1, Prefix + HexDigits[lowLead], Globs);
        return;
    }
    int firstFull = lowLead, lastFull = highLead;
    if (Low % place != 0) {
        Cover(Low % place, place - 1, Digits - 1, Prefix + HexDigits[lowLead], Globs);
        ++firstFull;
    }
    // A high end whose remaining digits are all f ends a block, so its lead counts as full; any
    // other high lead gets its own recursion.
    const bool highPartial = High % place != place - 1;
    if (highPartial)
        --lastFull;
    if (firstFull <= lastFull) {
        std::string glob = Prefix + DigitClass(firstFull, lastFull);
        for (int i = 1; i < Digits; ++i)
            glob += DigitClass(0, 15);
        Globs.push_back(glob);
    }
    if (highPartial)
        Cover(0, High % place, Digits - 1, Prefix + HexDigits[highLead], Globs);
}

std::string Hex4(std::int32_t Value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(Value));
    return text;
}

} // namespace

std::string ProductIdGlob(std::int32_t Min, std::int32_t Max) {
    // A row outside these bounds makes UdevRuleText throw instead of writing a line.
    if (Min < 0 || Max > 0xFFFF || Min > Max)
        throw std::invalid_argument("product id range " + std::to_string(Min) + " to " + std::to_string(Max));
    std::vector<std::string> globs;
    Cover(Min, Max, IdDigits, "", globs);
    std::string text;
    for (const std::string &glob : globs)
        text += (text.empty() ? "" : "|") + glob;
    return text;
}

std::string UdevRuleText() {
    std::string text =
        "# Gives the user at the seat access to the hidraw nodes of Velisto signature pads: one line\n"
        "# per row of QXpicLoader's product table (vendor id, product id range).\n";
    for (const TRProductInfoList &row : ProductInfoList)
        text += "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" + Hex4(row.VID) + "\", ATTRS{idProduct}==\"" +
                ProductIdGlob(row.PMIN, row.PMAX) + "\", TAG+=\"uaccess\"\n";
    return text;
}
