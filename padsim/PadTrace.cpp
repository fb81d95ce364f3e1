/*
 * Turns pad reports into readable trace lines and writes them, each stamped with the time, to a
 * file. DescribePadReport picks a decoder by trace kind: commands and answers take the code from
 * byte 1 and then read fields at offsets that depend on that code. Byte, Word and DWord read
 * little-endian values and give zero past the end, so a short report yields zeros in place of
 * missing fields. Pad, Report and Event build their text and hand it to Line, which adds the stamp
 * and writes under a mutex.
 */
#include "padsim/PadTrace.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

// Codes without a name give nullptr, which CodeText turns into text such as "code 5".
const char *CommandName(std::uint8_t Code) {
    switch (Code) {
    case 1:
        return "SET_PAD_MODE";
    case 7:
        return "BL_RESET";
    case 17:
        return "GET_VERSION";
    case 24:
        return "READ_TRANSFER_RAM";
    case 25:
        return "WRITE_TRANSFER_RAM";
    case 39:
        return "GET_PAD_STATE";
    case 40:
        return "UNLOCK";
    case 58:
        return "FILE_OPEN";
    case 59:
        return "FILE_CLOSE";
    case 60:
        return "FILE_DELETE";
    case 61:
        return "FILE_WRITE";
    case 62:
        return "FILE_READ";
    case 63:
        return "FILE_LIST";
    case 100:
        return "BL_GET_VERSION";
    case 120:
        return "SET_BRIGHTNESS";
    case 122:
        return "PERSIST_BRIGHTNESS";
    case 123:
        return "GET_MIN_BRIGHTNESS";
    case 252:
        return "RESET";
    default:
        return nullptr;
    }
}

std::string CodeText(std::uint8_t Code) {
    const char *name = CommandName(Code);
    return name ? std::string(name) : "code " + std::to_string(Code);
}

// Every field read goes through this bounds check; for example, Word on a 4-byte report at offset
// 3 gives r[3] | 0 << 8.
unsigned Byte(std::span<const std::uint8_t> r, std::size_t i) {
    return i < r.size() ? r[i] : 0;
}
// Little-endian: the bytes 0x34, 0x12 at i give 0x1234.
unsigned Word(std::span<const std::uint8_t> r, std::size_t i) {
    return Byte(r, i) | Byte(r, i + 1) << 8;
}
std::uint32_t DWord(std::span<const std::uint8_t> r, std::size_t i) {
    return Word(r, i) | static_cast<std::uint32_t>(Word(r, i + 2)) << 16;
}

// A zero-ended name; bytes outside printable ASCII are shown as \xNN.
std::string Name(std::span<const std::uint8_t> r, std::size_t from, std::size_t max) {
    std::string text = "\"";
    // Stops at the report's end, after max bytes or at the first zero byte, whichever comes first;
    // quotes and backslashes are escaped as hex too, so the bytes 'a', '"', 0 give "a\x22".
    for (std::size_t i = from; i < r.size() && i < from + max && r[i] != 0; ++i) {
        if (r[i] >= 0x20 && r[i] < 0x7F && r[i] != '"' && r[i] != '\\') {
            text += static_cast<char>(r[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", r[i]);
            text += hex;
        }
    }
    return text + "\"";
}

// Codes with no case here get only their name, with no fields.
std::string DescribeCommand(std::span<const std::uint8_t> r) {
    const auto code = static_cast<std::uint8_t>(Byte(r, 1));
    std::string text = CodeText(code);
    switch (code) {
    case 1:
        text += " mode=" + std::to_string(Byte(r, 2)) + " argument=" + std::to_string(Byte(r, 3));
        break;
    case 24:
        text += " offset=" + std::to_string(Word(r, 3));
        break;
    case 40:
        text += " length=" + std::to_string(Word(r, 5));
        break;
    case 58:
        text += " name=" + Name(r, 2, 20) + " mode=";
        // The mode byte is shown as a character when printable (0x77 gives w); otherwise it is
        // shown as a number.
        text += Byte(r, 22) >= 0x20 && Byte(r, 22) < 0x7F ? std::string(1, static_cast<char>(Byte(r, 22)))
                                                          : std::to_string(Byte(r, 22));
        break;
    case 60:
        text += " name=" + Name(r, 2, 20);
        break;
    case 61:
    case 62:
        text += " count=" + std::to_string(DWord(r, 2));
        break;
    case 120:
        text += " value=" + std::to_string(Byte(r, 2));
        break;
    case 122:
        text += " flag=" + std::to_string(Byte(r, 2));
        break;
    default:
        break;
    }
    return text;
}

std::string DescribeAnswer(std::span<const std::uint8_t> r) {
    const auto code = static_cast<std::uint8_t>(Byte(r, 1));
    // The answer's fields are decoded only when the status is 0; any other status gives just the
    // code and the status.
    const unsigned status = Byte(r, 2);
    std::string text = "answer " + CodeText(code) + " status=" + std::to_string(status);
    if (status != 0)
        return text;
    switch (code) {
    case 17:
    case 100:
        // Four 32-bit parts at offsets 5, 9, 13 and 17 make the dotted version, followed by a name
        // of up to 21 bytes from offset 21.
        text += " version=" + std::to_string(DWord(r, 5)) + "." + std::to_string(DWord(r, 9)) + "." +
                std::to_string(DWord(r, 13)) + "." + std::to_string(DWord(r, 17)) +
                " manufacture=" + Name(r, 21, 21);
        break;
    case 24:
        text += " chunk length=" + std::to_string(Word(r, 5));
        break;
    case 39:
        text += " mode=" + std::to_string(Byte(r, 12));
        break;
    case 63:
        text += " size=" + std::to_string(DWord(r, 3)) + " ident=" + std::to_string(DWord(r, 7)) +
                " name=" + Name(r, 11, 21);
        break;
    case 123:
        text += " minimum=" + std::to_string(Byte(r, 3));
        break;
    default:
        break;
    }
    return text;
}

} // namespace

std::string DescribePadReport(TTraceKind Kind, std::span<const std::uint8_t> Report) {
    switch (Kind) {
    case TTraceKind::tkFeatureIn:
        return DescribeCommand(Report);
    case TTraceKind::tkFeatureOut:
        return DescribeAnswer(Report);
    case TTraceKind::tkOutput:
        // Output reports are decoded the same way for every code: the code at byte 1, then 16-bit
        // offset and length at bytes 3 and 5.
        return CodeText(static_cast<std::uint8_t>(Byte(Report, 1))) +
               " offset=" + std::to_string(Word(Report, 3)) + " length=" + std::to_string(Word(Report, 5));
    case TTraceKind::tkInput:
        // Input reports are read at offsets 18 and 20 as they come, with no report-id byte in
        // front.
        return "signature bitmap address=" + std::to_string(Word(Report, 18)) +
               " length=" + std::to_string(Byte(Report, 20));
    }
    // Reached only when Kind holds a value outside the four enumerators.
    return {};
}

std::string HexBytes(std::span<const std::uint8_t> Bytes) {
    std::size_t end = Bytes.size();
    // Trailing zero bytes are dropped, so {01 00 02 00 00} gives "01 00 02", and an empty or
    // all-zero report gives an empty string.
    while (end > 0 && Bytes[end - 1] == 0)
        --end;
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", Bytes[i]);
        if (i > 0)
            text += ' ';
        text += hex;
    }
    return text;
}

// trunc makes each trace start empty, replacing any earlier file of that name.
TPadTrace::TPadTrace(const std::string &FileName) : FOut(FileName, std::ios::out | std::ios::trunc) {
    if (!FOut)
        throw std::runtime_error("cannot write the trace file '" + FileName + "'");
}

void TPadTrace::Pad(const TPadUsbIdentity &Identity, const std::array<std::uint32_t, 4> &Firmware) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid=%04x pid=%04x", Identity.VendorId, Identity.ProductId);
    // Name is reused with max set to the length, so the whole string is escaped; it still stops at
    // an embedded zero byte.
    const auto quoted = [](const std::string &text) {
        return Name(std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()), 0,
                    text.size());
    };
    std::string text = std::string("pad ") + ids + " serial=" + quoted(Identity.Serial) + " interfaces=";
    for (std::size_t i = 0; i < Identity.InterfaceNames.size(); ++i) {
        // An interface without a string of its own shows the product string.
        const std::string &name = Identity.InterfaceNames[i];
        text += (i == 0 ? "" : ",") + quoted(name.empty() ? Identity.Product : name);
    }
    text += " firmware=" + std::to_string(Firmware[0]) + "." + std::to_string(Firmware[1]) + "." +
            std::to_string(Firmware[2]) + "." + std::to_string(Firmware[3]);
    Line(text);
}

void TPadTrace::Report(TTraceKind Kind, int Iface, std::span<const std::uint8_t> Report,
                       const std::string &Note) {
    // Indexed by the TTraceKind value, so this order must follow the enum's order; the padding
    // keeps the columns aligned.
    static const char *const directions[] = {"-> feature", "<- feature", "-> output ", "<- input  "};
    std::string text = "if" + std::to_string(Iface) + " " + directions[static_cast<int>(Kind)] + " " +
                       DescribePadReport(Kind, Report);
    // The note appears in parentheses only when it is non-empty; the hex bytes always follow " |
    // ".
    if (!Note.empty())
        text += " (" + Note + ")";
    Line(text + " | " + HexBytes(Report));
}

void TPadTrace::Event(const std::string &Text) {
    Line("pad " + Text);
}

void TPadTrace::Line(const std::string &Text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The epoch time in milliseconds modulo 1000 gives the fraction of the current second.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    // The stamp is built before the lock is taken; the lock guards only the write. The flush after
    // each line puts every line in the file at once.
    const std::lock_guard lock(FMutex);
    FOut << stamp << Text << '\n';
    FOut.flush();
}
