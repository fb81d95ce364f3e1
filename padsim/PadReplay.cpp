/*
 * Plays back a text recording of a host's session with the pad: ReadPadRecording parses one pad
 * line and the report lines into a TPadRecording, and TPadReplay then stands in for that pad while
 * checking that the host sends the recorded reports. The constructor sorts the reports into
 * feature reports, which must come in recorded order, and output reports, each bound to the window
 * that ends at the next feature set, so outputs within one window may arrive in any order and on
 * any interface. The first difference is reported once through the Say callback; after that every
 * report is refused and ReportError answers EPIPE. A recorded reset command starts a thread that
 * runs the leave-bus and return-to-bus callbacks, the destructor stops and joins those threads,
 * and Finish checks that no recorded report is left over.
 */
#include "padsim/PadReplay.h"

#include "padsim/PadModel.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>

namespace {

// Both parsed and sent reports are limited to, and feature answers padded to, the pad's report
// size.
constexpr std::size_t MaxReportBytes = PadReportSize;
// After a reset command the pad answers, leaves the bus and comes back as the model does by default.
constexpr std::chrono::milliseconds ResetLeaveAfter{20};
// How long the replayed pad stays off the bus before OnReturnToBus runs.
constexpr std::chrono::milliseconds ResetAway{2000};

// Drops trailing zero bytes so that a padded report from the host and a shorter recorded one
// compare equal; for example 01 3a 00 00 becomes 01 3a, and an all-zero report becomes empty.
std::vector<std::uint8_t> Trimmed(std::span<const std::uint8_t> Bytes) {
    std::size_t end = Bytes.size();
    while (end > 0 && Bytes[end - 1] == 0)
        --end;
    return {Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Each byte gets a leading blank and two lowercase digits, so {0x3a, 0x07} gives " 3a 07", which
// appends directly after a word.
std::string Hex(const std::vector<std::uint8_t> &Bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : Bytes) {
        text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Builds the text used in difference messages, such as "if1 -> output 00 19"; a feature read
// carries no bytes here.
std::string Describe(TRecordedKind Kind, int Interface, const std::vector<std::uint8_t> &Bytes) {
    const std::string where = "if" + std::to_string(Interface);
    switch (Kind) {
    case TRecordedKind::rkFeatureSet:
        return where + " -> feature" + Hex(Bytes);
    case TRecordedKind::rkFeatureRead:
        return where + " <- feature read";
    case TRecordedKind::rkOutput:
        return where + " -> output" + Hex(Bytes);
    case TRecordedKind::rkInput:
        return where + " <- input" + Hex(Bytes);
    }
    return where;
}

std::string Describe(const TRecordedReport &Report) {
    return Describe(Report.Kind, Report.Interface, Report.Bytes);
}

// Reads one line of a recording; Fail raises the error for it.
class TLineReader {
public:
    // Line is kept only to prefix the messages raised by Fail.
    TLineReader(std::string Text, int Line) : FText(std::move(Text)), FLine(Line) {}

    [[noreturn]] void Fail(const std::string &What) const {
        throw EPadRecording("line " + std::to_string(FLine) + ": " + What);
    }
    // Skips blanks first, so a line of only blanks counts as at its end.
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    // A word runs up to the next blank; only blanks separate words, not tabs.
    std::string Word() {
        SkipBlanks();
        const std::size_t from = FPos;
        while (FPos < FText.size() && FText[FPos] != ' ')
            ++FPos;
        return FText.substr(from, FPos - from);
    }
    // A key up to its '='; the '=' is taken too.
    std::string Key() {
        SkipBlanks();
        const std::size_t from = FPos;
        while (FPos < FText.size() && FText[FPos] != ' ' && FText[FPos] != '=')
            ++FPos;
        // A key that reaches a blank or the end of the line without an '=' is an error.
        if (FPos >= FText.size() || FText[FPos] != '=')
            Fail("'" + FText.substr(from, FPos - from) + "' is not KEY=VALUE");
        ++FPos;
        return FText.substr(from, FPos - 1 - from);
    }
    // A text in double quotes with \", \\ and \xNN escapes.
    std::string Quoted() {
        // Blanks are not skipped here, so the quote must follow the '=' or ',' directly.
        if (FPos >= FText.size() || FText[FPos] != '"')
            Fail("a text in double quotes is expected at column " + std::to_string(FPos + 1));
        std::string text;
        for (++FPos; FPos < FText.size() && FText[FPos] != '"'; ++FPos) {
            if (FText[FPos] != '\\') {
                text += FText[FPos];
                continue;
            }
            // A backslash at the end of the line leaves the loop, and the unclosed-text check
            // below then fails.
            if (++FPos >= FText.size())
                break;
            // Exactly two hex digits must follow \x; fewer digits before the line's end or a
            // non-hex digit fail.
            if (FText[FPos] == 'x') {
                unsigned value = 0;
                const char *from = FText.data() + FPos + 1;
                const auto [end, ec] = std::from_chars(
                    from, from + std::min<std::size_t>(2, FText.size() - FPos - 1), value, 16);
                if (ec != std::errc{} || end != from + 2)
                    Fail("a bad \\x escape");
                text += static_cast<char>(value);
                FPos += 2;
            } else {
                text += FText[FPos];
            }
        }
        if (FPos >= FText.size())
            Fail("a text in double quotes is not closed");
        ++FPos;
        return text;
    }
    // Answers '\0' at the end of the line so callers can test without a bounds check.
    char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
    // Takes the character only when it is next, with no blank skipping; "A","B" lists therefore
    // allow no blanks around the comma.
    bool Take(char C) {
        if (FPos < FText.size() && FText[FPos] == C) {
            ++FPos;
            return true;
        }
        return false;
    }
    // Takes everything left on the line, without its trailing blanks, and leaves the reader at its
    // end.
    std::string Rest() {
        SkipBlanks();
        std::string rest = FText.substr(FPos);
        while (!rest.empty() && rest.back() == ' ')
            rest.pop_back();
        FPos = FText.size();
        return rest;
    }

private:
    void SkipBlanks() {
        while (FPos < FText.size() && FText[FPos] == ' ')
            ++FPos;
    }

    const std::string FText;
    const int FLine;
    std::size_t FPos = 0;
};

// Accepts one to four hex digits in either case, so every accepted value fits in 16 bits; "1c02"
// gives 0x1c02.
std::uint16_t HexId(TLineReader &Reader, const std::string &Key) {
    const std::string text = Reader.Word();
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || text.size() > 4 || ec != std::errc{} || end != text.data() + text.size())
        Reader.Fail(Key + " must be a hexadecimal id, not '" + text + "'");
    return static_cast<std::uint16_t>(value);
}

// "pad vid=1c02 pid=2002 serial="..." interfaces="A","B" firmware=5.0.0.1500": the pad as the host
// saw it. The product string is the first interface's name; interfaces that show it have no string
// of their own.
void ReadPadLine(TLineReader &Reader, TPadRecording &Recording) {
    bool vid = false, pid = false;
    std::vector<std::string> names;
    TPadUsbIdentity &id = Recording.Identity;
    while (!Reader.AtEnd()) {
        const std::string key = Reader.Key();
        if (key == "vid") {
            id.VendorId = HexId(Reader, key);
            vid = true;
        } else if (key == "pid") {
            id.ProductId = HexId(Reader, key);
            pid = true;
        } else if (key == "serial") {
            id.Serial = Reader.Quoted();
        } else if (key == "interfaces") {
            // Reads quoted names for as long as a comma follows the closing quote.
            do
                names.push_back(Reader.Quoted());
            while (Reader.Take(','));
        } else if (key == "firmware") {
            // The firmware value takes the rest of the line, so any key written after it becomes
            // part of it.
            Recording.Firmware = Reader.Rest();
        } else if (Reader.Peek() == '"') {
            Reader.Quoted(); // a later addition: not needed to play the pad
        } else {
            Reader.Word();
        }
    }
    // serial= and firmware= are optional, but vid=, pid= and at least one interface name are
    // required.
    if (!vid || !pid || names.empty())
        Reader.Fail("the pad line needs vid=, pid= and interfaces=");
    if (names.size() > 16)
        Reader.Fail("a pad has at most 16 interfaces");
    id.Product = names.front();
    // A name equal to the first one is stored empty, so for "A","B","A" the product is A and the
    // names are "", "B", "".
    for (const std::string &name : names)
        id.InterfaceNames.push_back(name == id.Product ? std::string() : name);
}

// "ifN -> feature [what it means] | 00 3a ...": the bytes follow the last '|'.
TRecordedReport ReadReportLine(TLineReader &Reader, const std::string &Where, const std::string &Text,
                               int Line) {
    TRecordedReport report;
    report.Line = Line;
    // The digits after "if" must make up the whole word and name interface 0 to 15.
    const auto [end, ec] = std::from_chars(Where.data() + 2, Where.data() + Where.size(), report.Interface);
    if (ec != std::errc{} || end != Where.data() + Where.size() || report.Interface < 0 ||
        report.Interface > 15)
        Reader.Fail("'" + Where + "' is not an interface (if0 to if15)");
    const std::string arrow = Reader.Word();
    const std::string kind = Reader.Word();
    if (arrow == "->" && kind == "feature")
        report.Kind = TRecordedKind::rkFeatureSet;
    else if (arrow == "<-" && kind == "feature")
        report.Kind = TRecordedKind::rkFeatureRead;
    else if (arrow == "->" && kind == "output")
        report.Kind = TRecordedKind::rkOutput;
    else if (arrow == "<-" && kind == "input")
        report.Kind = TRecordedKind::rkInput;
    else
        Reader.Fail("'" + arrow + " " + kind +
                    "' is not a report (-> feature, <- feature, -> output, <- input)");
    // The last bar is used, so a bar inside the bracketed meaning does not cut the bytes short.
    const std::size_t bar = Text.rfind('|');
    if (bar == std::string::npos)
        Reader.Fail("the report has no '|' before its bytes");
    // padsim notes an output report that the pad did not take.
    report.Taken = Text.substr(0, bar).find("not taken)") == std::string::npos;
    // The bytes are read with a second reader over the text after the bar, which still reports the
    // same line number.
    TLineReader bytes(Text.substr(bar + 1), Line);
    while (!bytes.AtEnd()) {
        const std::string digits = bytes.Word();
        unsigned value = 0;
        const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.size() != 2 || error != std::errc{} || last != digits.data() + 2)
            Reader.Fail("'" + digits + "' is not a byte in hex");
        report.Bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // The size is checked before trimming, so a recorded report longer than the report size fails
    // even if its tail is zeros.
    if (report.Bytes.size() > MaxReportBytes)
        Reader.Fail("a report has at most " + std::to_string(MaxReportBytes) + " bytes");
    report.Bytes = Trimmed(report.Bytes);
    return report;
}

} // namespace

// Reads line by line; errors carry the line number, and the whole recording must name exactly one
// pad before its first report.
TPadRecording ReadPadRecording(std::istream &In) {
    TPadRecording recording;
    bool named = false;
    std::string text;
    int line = 0;
    while (std::getline(In, text)) {
        ++line;
        // Strips the carriage return of CRLF line ends, since files are read in binary mode.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        TLineReader reader(text, line);
        // Only a '#' in the very first column makes a comment; a '#' after blanks is read as a
        // word.
        if (reader.AtEnd() || text.front() == '#')
            continue;
        // The time comes first; it is not compared.
        std::string what = reader.Word();
        // If the first word is neither "pad" nor an interface, it is taken as the time, and the
        // second word decides the kind of line.
        if (what != "pad" && !what.starts_with("if"))
            what = reader.Word();
        if (what == "pad") {
            // The pad line's keys are parsed from the rest of the line only, keeping this line's
            // number for messages.
            TLineReader rest(reader.Rest(), line);
            if (text.find(" vid=") == std::string::npos)
                continue; // an event of the pad (unplugged, leaves the bus): not played back
            if (named)
                reader.Fail("a second pad line; a recording names one pad");
            ReadPadLine(rest, recording);
            named = true;
        } else if (what.starts_with("if")) {
            if (!named)
                reader.Fail("a report before the line that names the pad");
            recording.Reports.push_back(ReadReportLine(reader, what, text, line));
        } else {
            reader.Fail("neither a pad line nor a report: '" + text.substr(0, 60) + "'");
        }
    }
    if (!named)
        throw EPadRecording("no line names the pad (\"... pad vid=... pid=... interfaces=...\")");
    // Lines counts every line read, including blank and comment lines; Lines + 1 is then used as
    // the place of "the end of the recording".
    recording.Lines = line;
    return recording;
}

TPadRecording ReadPadRecordingFile(const std::string &FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in)
        throw EPadRecording("cannot read " + FileName + ": " + std::strerror(errno));
    // Messages from parsing are raised again with the file name in front.
    try {
        return ReadPadRecording(in);
    } catch (const EPadRecording &error) {
        throw EPadRecording(FileName + ", " + error.what());
    }
}

// Window of an output is the index in FFeatures of the first feature set after it; outputs after
// the last feature set get FFeatures.size(). For set, output, output, read, set the two outputs
// get window 2, because a feature read does not end a window.
TPadReplay::TPadReplay(TPadRecording Recording, std::function<void(const std::string &)> Say)
    : FRecording(std::move(Recording)), FSay(std::move(Say)) {
    std::vector<std::size_t> pendingOutputs;
    for (const TRecordedReport &report : FRecording.Reports) {
        if (report.Kind == TRecordedKind::rkOutput) {
            pendingOutputs.push_back(FOutputs.size());
            FOutputs.push_back({&report, 0});
        } else if (report.Kind != TRecordedKind::rkInput) {
            if (report.Kind == TRecordedKind::rkFeatureSet) {
                for (const std::size_t i : pendingOutputs)
                    FOutputs[i].Window = FFeatures.size();
                pendingOutputs.clear();
            }
            FFeatures.push_back({&report, 0});
        }
    }
    for (const std::size_t i : pendingOutputs)
        FOutputs[i].Window = FFeatures.size();
}

// Setting FStopping under FBusMutex and waking the condition variable makes each Restart return
// from its wait at once, without calling the callbacks, so the joins do not wait out the delays.
TPadReplay::~TPadReplay() {
    {
        const std::lock_guard lock(FBusMutex);
        FStopping = true;
    }
    FBusWake.notify_all();
    for (std::thread &restart : FRestarts)
        restart.join();
}

// Runs on its own thread for each recorded reset: it waits ResetLeaveAfter, calls OnLeaveBus,
// waits ResetAway, then calls OnReturnToBus.
void TPadReplay::Restart() {
    std::unique_lock lock(FBusMutex);
    // wait_for with a predicate returns true only when FStopping is set, in which case no callback
    // runs.
    if (FBusWake.wait_for(lock, ResetLeaveAfter, [this] { return FStopping; }))
        return;
    // The callbacks run without FBusMutex held, so they may call back into the replay.
    lock.unlock();
    if (OnLeaveBus)
        OnLeaveBus();
    lock.lock();
    if (FBusWake.wait_for(lock, ResetAway, [this] { return FStopping; }))
        return;
    lock.unlock();
    if (OnReturnToBus)
        OnReturnToBus();
}

TPadUsbIdentity TPadReplay::Identity() const {
    return FRecording.Identity;
}

// Once a difference has been found, every transfer reports a broken pipe.
int TPadReplay::ReportError(TPadTransfer, int, std::span<const std::uint8_t>) const {
    return FFailed ? EPIPE : 0;
}

std::optional<std::vector<std::uint8_t>> TPadReplay::ReadInput(int) {
    return std::nullopt;
}

// The window of the next feature report the host is to send: outputs of it may come in any order
// and on any interface, as the host's writers share a block's chunks among themselves.
std::size_t TPadReplay::CurrentWindow() const {
    // Skips feature reads, since only a feature set ends a window; past the last feature set this
    // gives FFeatures.size(), the window of the trailing outputs.
    std::size_t k = FNextFeature;
    while (k < FFeatures.size() && FFeatures[k].Report->Kind != TRecordedKind::rkFeatureSet)
        ++k;
    return k;
}

// Picks the pending output from the earliest recorded line among those whose window ends at or
// before Window, so the message names the first report the host missed.
bool TPadReplay::OutputsPendingBefore(std::size_t Window, const TExpected *&First) const {
    First = nullptr;
    for (const TExpected &output : FOutputs)
        if (!output.Done && output.Window <= Window && (!First || output.Report->Line < First->Report->Line))
            First = &output;
    return First != nullptr;
}

// Latches the failure, so every later call returns at once and only this first difference is
// reported.
void TPadReplay::Differs(const std::string &Expected, int Line, const std::string &Sent) {
    FFailed = true;
    FSay("replay: line " + std::to_string(Line) + " expected " + Expected + ", host sent " + Sent);
}

void TPadReplay::SetFeature(int iface, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(FMutex);
    if (FFailed)
        return;
    // Trims the trailing zeros as the recorded bytes were trimmed, so both compare equal.
    const auto bytes = Trimmed(report);
    const std::string sent = Describe(TRecordedKind::rkFeatureSet, iface, bytes);
    const TExpected *pending = nullptr;
    // Outputs whose window ends at this feature set must all have arrived before the host may send
    // it.
    if (OutputsPendingBefore(FNextFeature, pending))
        return Differs(Describe(*pending->Report), pending->Report->Line, sent);
    if (FNextFeature >= FFeatures.size())
        return Differs("the end of the recording", FRecording.Lines + 1, sent);
    const TRecordedReport &expected = *FFeatures[FNextFeature].Report;
    if (expected.Kind != TRecordedKind::rkFeatureSet || expected.Interface != iface ||
        expected.Bytes != bytes)
        return Differs(Describe(expected), expected.Line, sent);
    FFeatures[FNextFeature++].Done = true;
    // A matched reset command, byte 1 being pcReset, makes the replayed pad leave and return to
    // the bus as the model would.
    if (bytes.size() > 1 && bytes[1] == pcReset) {
        const std::lock_guard bus(FBusMutex);
        FRestarts.emplace_back([this] { Restart(); });
    }
}

std::vector<std::uint8_t> TPadReplay::GetFeature(int iface) {
    const std::lock_guard lock(FMutex);
    if (FFailed)
        return {};
    const std::string sent = Describe(TRecordedKind::rkFeatureRead, iface, {});
    if (FNextFeature >= FFeatures.size()) {
        Differs("the end of the recording", FRecording.Lines + 1, sent);
        return {};
    }
    const TRecordedReport &expected = *FFeatures[FNextFeature].Report;
    // Only the interface is compared, since a feature read carries no bytes from the host.
    if (expected.Kind != TRecordedKind::rkFeatureRead || expected.Interface != iface) {
        Differs(Describe(expected), expected.Line, sent);
        return {};
    }
    FFeatures[FNextFeature++].Done = true;
    std::vector<std::uint8_t> answer = expected.Bytes;
    // The recorded answer was trimmed; padding restores the full report size with zeros.
    answer.resize(MaxReportBytes, 0);
    return answer;
}

// Answers whether the pad took the report, as recorded; on a difference it answers false.
bool TPadReplay::Output(int iface, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(FMutex);
    if (FFailed)
        return false;
    const auto bytes = Trimmed(report);
    const std::size_t window = CurrentWindow();
    // Of the window's reports still to come, the one most like the host's (the longest common
    // start, then the earliest) is the one it differs from: a chunk's data changed, not its place.
    const TExpected *closest = nullptr;
    std::size_t closeness = 0;
    // An exact match anywhere in the current window is accepted, so chunks of one block may come
    // in any order; each recorded output matches once, because Done excludes it afterwards.
    for (TExpected &output : FOutputs) {
        if (output.Done || output.Window != window)
            continue;
        const std::vector<std::uint8_t> &recorded = output.Report->Bytes;
        if (recorded == bytes) {
            output.Done = true;
            return output.Report->Taken;
        }
        // The length of the common start; for recorded 00 3d 01 02 and sent 00 3d 01 05 it is 3.
        const auto common = static_cast<std::size_t>(
            std::mismatch(recorded.begin(), recorded.end(), bytes.begin(), bytes.end()).first -
            recorded.begin());
        if (!closest || common > closeness ||
            (common == closeness && output.Report->Line < closest->Report->Line)) {
            closest = &output;
            closeness = common;
        }
    }
    const std::string sent = Describe(TRecordedKind::rkOutput, iface, bytes);
    // With no output left in this window, the host sent an output where the next feature report
    // was expected.
    if (closest)
        Differs(Describe(*closest->Report), closest->Report->Line, sent);
    else if (FNextFeature < FFeatures.size())
        Differs(Describe(*FFeatures[FNextFeature].Report), FFeatures[FNextFeature].Report->Line, sent);
    else
        Differs("the end of the recording", FRecording.Lines + 1, sent);
    return false;
}

bool TPadReplay::Finish() {
    const std::lock_guard lock(FMutex);
    if (FFailed)
        return false;
    const TExpected *first = nullptr;
    // Passing FFeatures.size() covers every window, including that of outputs after the last
    // feature set.
    OutputsPendingBefore(FFeatures.size(), first);
    // Of the next feature report and the earliest pending output, the one recorded first is named
    // as missing.
    if (FNextFeature < FFeatures.size() &&
        (!first || FFeatures[FNextFeature].Report->Line < first->Report->Line))
        first = &FFeatures[FNextFeature];
    if (first) {
        Differs(Describe(*first->Report), first->Report->Line, "nothing");
        return false;
    }
    return true;
}
