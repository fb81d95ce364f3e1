// Input reports given as text, for padsim --input: one record per line, "[INTERFACE:]HEX" with the
// report's bytes as hex digits (blanks allowed), at most 64 bytes, padded with zeros to 64. Empty
// lines and lines starting with # are skipped; a bad line is reported and skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TPadInputRecord {
    int Interface = 0;
    std::vector<std::uint8_t> Report; // 64 bytes
};

// The record of one line (without its line break); nothing for a line to skip. Throws
// std::invalid_argument with the reason for a bad line.
std::optional<TPadInputRecord> ParsePadInputLine(std::string_view Line, int Interfaces);

class TPadInputFeed {
public:
    using TSink = std::function<void(const TPadInputRecord &record)>;
    using TComplaint = std::function<void(const std::string &text)>;

    // Interfaces: how many the pad has (records name 0 to Interfaces - 1).
    TPadInputFeed(int Interfaces, TSink Sink, TComplaint Complain);

    // The next bytes of the text, split anywhere; every complete line is handled at once.
    void Feed(std::string_view Bytes);
    // The end of the text: a last line without a line break counts too.
    void Finish();

private:
    void Line(std::string_view Text);

    const int FInterfaces;
    TSink FSink;
    TComplaint FComplain;
    std::string FPending;
    bool FOverlong = false; // the current line is too long and is being skipped
    long FLineNumber = 0;
};
