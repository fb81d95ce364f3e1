/*
 * Turns text records into 64-byte input reports. ParsePadInputLine trims a line, skips blank and
 * comment lines, reads an optional interface number before a colon, and then hex digit pairs.
 * TPadInputFeed collects bytes that arrive in arbitrary pieces, cuts them at newlines and hands
 * each line either to the sink as a record or, with its line number, to the complaint callback.
 * Over-long lines are dropped while they are read, so memory stays bounded, and Finish flushes a
 * last line that has no newline.
 */
#include "padsim/PadInputFeed.h"

#include <charconv>
#include <stdexcept>

namespace {

constexpr std::size_t ReportSize = 64;
// Longer than any good record (64 bytes as "xx " plus an interface); a longer line is refused
// without being kept.
constexpr std::size_t LineMax = 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<TPadInputRecord> ParsePadInputLine(std::string_view Line, int Interfaces) {
    while (!Line.empty() && IsBlank(Line.front()))
        Line.remove_prefix(1);
    while (!Line.empty() && IsBlank(Line.back()))
        Line.remove_suffix(1);
    if (Line.empty() || Line.front() == '#')
        return std::nullopt;
    TPadInputRecord record;
    // Only the first colon counts; without one the interface stays 0.
    if (const auto colon = Line.find(':'); colon != std::string_view::npos) {
        std::string_view number = Line.substr(0, colon);
        while (!number.empty() && IsBlank(number.back()))
            number.remove_suffix(1);
        const auto [end, ec] =
            std::from_chars(number.data(), number.data() + number.size(), record.Interface);
        // from_chars stops at the first non-digit and takes no sign, so "1x:" and "+1:" fail; with
        // Interfaces 2, "2:00" is refused with the range "0 to 1".
        if (number.empty() || ec != std::errc{} || end != number.data() + number.size() ||
            record.Interface < 0 || record.Interface >= Interfaces)
            throw std::invalid_argument("the interface must be a number from 0 to " +
                                        std::to_string(Interfaces - 1));
        Line.remove_prefix(colon + 1);
    }
    // high holds the first digit of a pair, or -1 between bytes; a blank inside a pair is an
    // error, so "0 1" fails while "01 02" gives two bytes.
    int high = -1;
    for (const char c : Line) {
        if (IsBlank(c)) {
            if (high >= 0)
                throw std::invalid_argument("a byte needs two hex digits");
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0)
            throw std::invalid_argument(std::string("'") + c + "' is no hex digit");
        if (high < 0) {
            high = digit;
            continue;
        }
        // The limit is checked before the push, so the 65th byte is refused.
        if (record.Report.size() == ReportSize)
            throw std::invalid_argument("more than 64 bytes");
        record.Report.push_back(static_cast<std::uint8_t>(high << 4 | digit));
        high = -1;
    }
    if (high >= 0)
        throw std::invalid_argument("a byte needs two hex digits");
    if (record.Report.empty())
        throw std::invalid_argument("no bytes");
    // Short records are padded with zeros: "03 01" becomes 03 01 followed by 62 zero bytes.
    record.Report.resize(ReportSize, 0);
    return record;
}

TPadInputFeed::TPadInputFeed(int Interfaces, TSink Sink, TComplaint Complain)
    : FInterfaces(Interfaces), FSink(std::move(Sink)), FComplain(std::move(Complain)) {}

void TPadInputFeed::Feed(std::string_view Bytes) {
    while (!Bytes.empty()) {
        const auto end = Bytes.find('\n');
        const auto piece = Bytes.substr(0, end);
        // Once a line is over LineMax, its remaining pieces are discarded up to the newline
        // instead of being kept.
        if (!FOverlong) {
            FPending.append(piece);
            if (FPending.size() > LineMax) {
                FOverlong = true;
                FPending.clear();
            }
        }
        if (end == std::string_view::npos)
            return;
        Bytes.remove_prefix(end + 1);
        // For an over-long line FPending is empty and FOverlong is set, so Line reports it as too
        // long.
        Line(FPending);
        FPending.clear();
    }
}

void TPadInputFeed::Finish() {
    // After a trailing newline FPending is empty, so no extra empty line is counted; an over-long
    // last line is still reported.
    if (!FPending.empty() || FOverlong)
        Line(FPending);
    FPending.clear();
}

void TPadInputFeed::Line(std::string_view Text) {
    // Every line counts, blank and comment lines included, so the number matches the line number
    // in the text.
    ++FLineNumber;
    const bool overlong = FOverlong;
    // The flag is cleared before parsing, so the next line starts fresh.
    FOverlong = false;
    try {
        if (overlong)
            throw std::invalid_argument("the line is too long");
        if (const auto record = ParsePadInputLine(Text, FInterfaces))
            FSink(*record);
    } catch (const std::invalid_argument &e) {
        FComplain("line " + std::to_string(FLineNumber) + ": " + e.what());
    }
}
