// docs/protocol.md against the code: its frame layout, command, result-code and display-family
// tables are compared with the product's constants (src/pad) and with padsim's own copy of the
// protocol, so that none of the three can change without the others; the names each table lists are
// compared with the names the headers declare; and every command's poll budget is measured through
// the real HID path against a pad that never finishes that command.
#include "DocTables.h"
#include "PadTestSupport.h"

#include "pad/DisplayFamily.h"
#include "pad/HidWritter.h"
#include "pad/Hidutilitys.h"
#include "pad/PadFrames.h"
#include "padsim/PadFrameLayout.h"
#include "padsim/PadModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using TNamedValues = std::map<std::string, long long>;

// Each constant becomes a map entry keyed by its own spelling, so the key is exactly the
// identifier a document cell must name: QX_NAMED(FrameReportSize) gives {"FrameReportSize",
// FrameReportSize}. Values are widened to long long so that enumerators and unsigned constants
// compare with the numbers parsed from the document.
#define QX_NAMED(Name)                                                                                       \
    { #Name, static_cast < long long>(Name) }

// The frame constants of src/pad/PadFrames.h by name. FrameLayoutIsTheProductsAndPadsims requires
// these keys to equal both the document's first column and the constants the header declares, so a
// constant added to the header must be added here and to the document.
const TNamedValues ProductFrames{
    QX_NAMED(FrameReportSize),     QX_NAMED(FrameLastByte),           QX_NAMED(FrameCommandCode),
    QX_NAMED(FrameAnswerEcho),     QX_NAMED(FrameAnswerStatus),       QX_NAMED(FrameArgument),
    QX_NAMED(FrameModeArgument),   QX_NAMED(FrameNameBytes),          QX_NAMED(FrameOpenMode),
    QX_NAMED(FrameTransferOffset), QX_NAMED(FrameTransferLength),     QX_NAMED(FrameTransferData),
    QX_NAMED(TransferChunkMax),    QX_NAMED(TransferRamSize),         QX_NAMED(AnswerVersionMajor),
    QX_NAMED(AnswerVersionMinor),  QX_NAMED(AnswerVersionPatch),      QX_NAMED(AnswerVersionRevision),
    QX_NAMED(AnswerVersionMaker),  QX_NAMED(AnswerMinimalBrightness), QX_NAMED(AnswerEntrySize),
    QX_NAMED(AnswerEntryIdent),    QX_NAMED(AnswerEntryName),         QX_NAMED(AnswerPadStateMode)};

// padsim's copy of the frame layout, held to the second column and to PadFrameLayout.h's declared
// constants the same way; a row may name a constant on one side only, with the dash on the other.
const TNamedValues PadsimFrames{QX_NAMED(PadReportSize),
                                QX_NAMED(PadInputReportSize),
                                QX_NAMED(PadTransferRamSize),
                                QX_NAMED(PadChunkMax),
                                QX_NAMED(PadFileNameMax),
                                QX_NAMED(PadAtCode),
                                QX_NAMED(PadAtEcho),
                                QX_NAMED(PadAtStatus),
                                QX_NAMED(PadAtArgument),
                                QX_NAMED(PadAtOpenMode),
                                QX_NAMED(PadAtOffset),
                                QX_NAMED(PadAtLength),
                                QX_NAMED(PadAtData),
                                QX_NAMED(PadAtVersionMajor),
                                QX_NAMED(PadAtVersionMinor),
                                QX_NAMED(PadAtVersionPatch),
                                QX_NAMED(PadAtVersionRevision),
                                QX_NAMED(PadAtVersionMaker),
                                QX_NAMED(PadAtMinBrightness),
                                QX_NAMED(PadAtEntrySize),
                                QX_NAMED(PadAtEntryIdent),
                                QX_NAMED(PadAtEntryName),
                                QX_NAMED(PadAtMode)};

// The product's command codes. The command test collects every HID_CMD_ constant from every header
// of src/pad, so a code may live in any header there but must still appear in this map.
const TNamedValues ProductCodes{QX_NAMED(HID_CMD_SET_PAD_MODE),
                                QX_NAMED(HID_CMD_BL_RESET),
                                QX_NAMED(HID_CMD_GET_VERSION),
                                QX_NAMED(HID_CMD_READ_TRANSFER_RAM),
                                QX_NAMED(HID_CMD_WRITE_TRANSFER_RAM),
                                QX_NAMED(HID_CMD_GET_PAD_STATE),
                                QX_NAMED(HID_CMD_UNLOCK),
                                QX_NAMED(HID_CMD_FILE_OPEN),
                                QX_NAMED(HID_CMD_FILE_CLOSE),
                                QX_NAMED(HID_CMD_FILE_DELETE),
                                QX_NAMED(HID_CMD_FILE_WRITE),
                                QX_NAMED(HID_CMD_FILE_READ),
                                QX_NAMED(HID_CMD_FILE_LIST),
                                QX_NAMED(HID_CMD_BL_GET_VERSION),
                                QX_NAMED(HID_CMD_SET_BRIGHTNESS),
                                QX_NAMED(HID_CMD_PERSIST_BRIGHTNESS),
                                QX_NAMED(HID_CMD_GET_MIN_BRIGHTNESS),
                                QX_NAMED(HID_CMD_RESET)};

// padsim's commands, compared with the enumerators of TPadCommand in padsim/PadModel.h and with
// the document's third column.
const TNamedValues PadsimCodes{QX_NAMED(pcSetPadMode),       QX_NAMED(pcBlReset),
                               QX_NAMED(pcGetVersion),       QX_NAMED(pcReadTransferRam),
                               QX_NAMED(pcWriteTransferRam), QX_NAMED(pcGetPadState),
                               QX_NAMED(pcUnlock),           QX_NAMED(pcFileOpen),
                               QX_NAMED(pcFileClose),        QX_NAMED(pcFileDelete),
                               QX_NAMED(pcFileWrite),        QX_NAMED(pcFileRead),
                               QX_NAMED(pcFileList),         QX_NAMED(pcBlGetVersion),
                               QX_NAMED(pcSetBrightness),    QX_NAMED(pcPersistBrightness),
                               QX_NAMED(pcGetMinBrightness), QX_NAMED(pcReset)};

// padsim's result codes, compared with the enumerators of TPadResult; each named row's code must
// equal the enumerator's value.
const TNamedValues PadsimResults{QX_NAMED(prOk),
                                 QX_NAMED(prReadOutsideRam),
                                 QX_NAMED(prFlashFailure),
                                 QX_NAMED(prInProgress),
                                 QX_NAMED(prFileAlreadyOpen),
                                 QX_NAMED(prFopenFailed),
                                 QX_NAMED(prFileNotOpen),
                                 QX_NAMED(prDeleteFailed),
                                 QX_NAMED(prFileReadFailed),
                                 QX_NAMED(prNoDirectoryEntry),
                                 QX_NAMED(prOutOfMemory),
                                 QX_NAMED(prNotInConfigurationMode),
                                 QX_NAMED(prActionNotAllowed),
                                 QX_NAMED(prInvalidValue),
                                 QX_NAMED(prCommandNotImplemented),
                                 QX_NAMED(prFuFlashUpdateNotAllowed)};

// Maps document cells to TPadType values; its size must equal PadTypeCount, so a new pad type must
// be added here as well as to the document.
const TNamedValues PadTypes{QX_NAMED(ptUnknown),  QX_NAMED(ptBootLoader), QX_NAMED(ptTamber1x),
                            QX_NAMED(ptTamber3x), QX_NAMED(ptLirraPad),   QX_NAMED(ptDovanPad),
                            QX_NAMED(ptWennaPad), QX_NAMED(ptZeltoPad),   QX_NAMED(ptOrbiPad),
                            QX_NAMED(ptHeskPad)};

// Family names, compared as numbers with what DisplayFamilyOf returns.
const TNamedValues DisplayFamilies{QX_NAMED(dfNone), QX_NAMED(df4x3), QX_NAMED(df16x9)};

#undef QX_NAMED

// The document's cell for a row that has no name on that side; Column skips it and ExpectValue
// accepts it without a lookup.
constexpr char None[] = "—";

// Paths are relative to the source root that the build passes in as QX_SOURCE_ROOT.
std::string SourceFile(const std::string &Path) {
    return ReadTextFile(std::string(QX_SOURCE_ROOT) + "/" + Path);
}

// The EXPECT records why the document could not be read; DocTable is still called on the empty
// text, so later checks fail as well.
TDocTable ProtocolTable(const std::string &Title) {
    const std::string text = ReadTextFile(QX_PROTOCOL_DOC);
    EXPECT_FALSE(text.empty()) << "cannot read " << QX_PROTOCOL_DOC;
    return DocTable(text, Title);
}

// Every first group of Pattern in Text.
std::set<std::string> Matches(const std::string &Text, const std::string &Pattern) {
    // A set, so that a name matched twice counts once and the comparison ignores order; the
    // pattern must have its name in group 1.
    std::set<std::string> names;
    const std::regex re(Pattern);
    for (auto it = std::sregex_iterator(Text.begin(), Text.end(), re); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The names of the namespace-scope constants a header declares.
std::set<std::string> DeclaredConstants(const std::string &Text) {
    // Only a constexpr at the start of the text or of a line counts, so indented constants in
    // classes or functions are left out; the type must be one token such as std::size_t, and
    // "constexpr std::size_t FrameReportSize =" yields FrameReportSize.
    return Matches(Text, R"((?:^|\n)constexpr\s+[\w:]+\s+(\w+)\s*=)");
}

// The enumerators of the enumeration Name, as the header spells them.
std::set<std::string> Enumerators(const std::string &Text, const std::string &Name) {
    // The text must contain "enum " directly followed by Name; when it does not, the empty set
    // makes the caller's comparison fail.
    const std::size_t start = Text.find("enum " + Name);
    if (start == std::string::npos)
        return {};
    // The body ends at the first "};" after the name; with none, end - start exceeds what remains
    // and substr takes the rest. Only enumerators written with "=" after "{" or "," match, so one
    // without an initializer is not found.
    const std::size_t end = Text.find("};", start);
    return Matches(Text.substr(start, end - start), R"((?:\{|,)\s*(\w+)\s*=)");
}

// The names of a map, in the same set form as Column and Matches return, so that the three compare
// with EXPECT_EQ.
std::set<std::string> Keys(const TNamedValues &Values) {
    std::set<std::string> keys;
    for (const auto &[name, value] : Values)
        keys.insert(name);
    return keys;
}

// The names of a column, without the "—" of rows that have none.
std::set<std::string> Column(const TDocTable &Table, std::size_t Index) {
    // at() throws on a row too short for Index, which gtest reports as a failure instead of
    // reading past the row.
    std::set<std::string> names;
    for (const TDocRow &row : Table.Rows)
        if (row.at(Index) != None)
            names.insert(row.at(Index));
    return names;
}

// stoll takes the leading number and reports how many characters it used. used must cover the
// whole cell: "0x10" parses as 0 with used 1 and fails. Text with no leading number makes stoll
// throw, which fails the test.
long long Number(const std::string &Cell) {
    std::size_t used = 0;
    const long long value = std::stoll(Cell, &used);
    EXPECT_EQ(used, Cell.size()) << "not a number: " << Cell;
    return value;
}

// The row's named constant has the row's value; a name the table does not know fails.
void ExpectValue(const TNamedValues &Values, const std::string &Name, long long Value, const char *Side) {
    // The dash means this side has no constant for the row, so there is nothing to compare.
    if (Name == None)
        return;
    const auto found = Values.find(Name);
    if (found == Values.end())
        ADD_FAILURE() << Side << " has no constant " << Name;
    else
        EXPECT_EQ(found->second, Value) << Side << " " << Name;
}

} // namespace

// Each side is checked three ways: every row's value, the column against the map's keys, and the
// map against the header's declarations. A change to any one of them fails until the others
// follow.
TEST(ProtocolDoc, FrameLayoutIsTheProductsAndPadsims) {
    const TDocTable table = ProtocolTable("Frame layout");
    // The column order is fixed here because the loop below reads the cells by position; a renamed
    // or moved column stops the test.
    ASSERT_EQ(table.Header, (TDocRow{"PadFrames.h", "padsim", "value", "what"}));
    for (const TDocRow &row : table.Rows) {
        SCOPED_TRACE(row.at(0) + " / " + row.at(1));
        // Checked before row[2] is read, so that a short row stops here instead of being indexed
        // out of range.
        ASSERT_EQ(row.size(), 4u);
        const long long value = Number(row[2]);
        ExpectValue(ProductFrames, row[0], value, "src/pad/PadFrames.h");
        ExpectValue(PadsimFrames, row[1], value, "padsim/PadFrameLayout.h");
    }
    // Set equality catches both a constant the document omits and a name it invents.
    EXPECT_EQ(Column(table, 0), Keys(ProductFrames));
    EXPECT_EQ(Column(table, 1), Keys(PadsimFrames));
    EXPECT_EQ(DeclaredConstants(SourceFile("src/pad/PadFrames.h")), Keys(ProductFrames))
        << "a constant of PadFrames.h is missing here and in the document";
    EXPECT_EQ(DeclaredConstants(SourceFile("padsim/PadFrameLayout.h")), Keys(PadsimFrames))
        << "a constant of padsim's layout is missing here and in the document";
}

TEST(ProtocolDoc, CommandCodesAreTheProductsAndPadsims) {
    const TDocTable table = ProtocolTable("Commands");
    ASSERT_EQ(table.Header,
              (TDocRow{"name", "code", "padsim", "sent by", "arguments", "answer", "poll budget"}));
    for (const TDocRow &row : table.Rows) {
        SCOPED_TRACE(row.at(0));
        ASSERT_EQ(row.size(), 7u);
        const long long code = Number(row[1]);
        ExpectValue(ProductCodes, row[0], code, "src/pad");
        ExpectValue(PadsimCodes, row[2], code, "padsim/PadModel.h");
    }
    EXPECT_EQ(Column(table, 0), Keys(ProductCodes));
    EXPECT_EQ(Column(table, 2), Keys(PadsimCodes));
    std::set<std::string> declared;
    // Every header of src/pad is searched; merge moves each file's names into one set, so a code
    // declared in two headers counts once.
    for (const auto &entry : std::filesystem::directory_iterator(std::string(QX_SOURCE_ROOT) + "/src/pad"))
        if (entry.path().extension() == ".h")
            declared.merge(Matches(ReadTextFile(entry.path()), R"(constexpr\s+[\w:]+\s+(HID_CMD_\w+)\s*=)"));
    EXPECT_EQ(declared, Keys(ProductCodes))
        << "a command code of src/pad is missing here and in the document";
    EXPECT_EQ(Enumerators(SourceFile("padsim/PadModel.h"), "TPadCommand"), Keys(PadsimCodes))
        << "a command of padsim is missing here and in the document";
}

TEST(ProtocolDoc, ResultCodesAreTheResultTablesAndPadsims) {
    const TDocTable table = ProtocolTable("Result codes");
    // A named row must match RetvalTable at its code; rows with the dash in that column are
    // checked only against padsim.
    ASSERT_EQ(table.Header, (TDocRow{"code", "RetvalTable", "padsim", "what the program does"}));
    std::set<long long> codes;
    for (const TDocRow &row : table.Rows) {
        SCOPED_TRACE(row.at(0));
        ASSERT_EQ(row.size(), 4u);
        const long long code = Number(row[0]);
        codes.insert(code);
        if (row[1] != None) {
            // Guards the index below; a code past the table's end stops the row.
            ASSERT_LT(code, static_cast<long long>(RetvalTable.size()));
            char message[64];
            // Message text is the code as two digits in brackets followed by the cell: code 3 with
            // cell "text" must equal "[03]text". A message longer than the buffer is cut short and
            // cannot match.
            std::snprintf(message, sizeof message, "[%02lld]%s", code, row[1].c_str());
            EXPECT_EQ(RetvalTable[static_cast<std::size_t>(code)].ErrorMsg, message);
        }
        ExpectValue(PadsimResults, row[2], code, "padsim/PadModel.h");
    }
    // The document must list the channel's own failure code, which is not a pad result.
    EXPECT_TRUE(codes.contains(PadChannelFailure)) << "the channel's own failure";
    // These three results must each have a row of their own.
    EXPECT_TRUE(codes.contains(prInProgress) && codes.contains(prFileReadFailed) &&
                codes.contains(prNoDirectoryEntry));
    EXPECT_EQ(Enumerators(SourceFile("padsim/PadModel.h"), "TPadResult"), Keys(PadsimResults));
}

TEST(ProtocolDoc, DisplayFamiliesAreDisplayFamilyOf) {
    const TDocTable table = ProtocolTable("Display families");
    ASSERT_EQ(table.Header, (TDocRow{"TPadType", "family"}));
    for (const TDocRow &row : table.Rows) {
        SCOPED_TRACE(row.at(0));
        ASSERT_EQ(row.size(), 2u);
        // Both lookups are asserted first so that the at() calls below cannot throw.
        ASSERT_TRUE(PadTypes.contains(row[0]));
        ASSERT_TRUE(DisplayFamilies.contains(row[1]));
        EXPECT_EQ(static_cast<long long>(DisplayFamilyOf(static_cast<TPadType>(PadTypes.at(row[0])))),
                  DisplayFamilies.at(row[1]));
    }
    EXPECT_EQ(Column(table, 0), Keys(PadTypes));
    // Together with the column check, every pad type must have a row.
    EXPECT_EQ(PadTypes.size(), static_cast<std::size_t>(PadTypeCount));
}

namespace {

// A pad that never finishes one command: it keeps that command from its model and answers every read
// after it with "in progress"; all else goes to the model. It counts the reads after each command.
class TBusyCommandPad final : public TModelPad {
public:
    // Code is the command this pad never finishes; every other command goes to the model.
    TBusyCommandPad(TPadOptions Options, std::uint8_t Code) : TModelPad(std::move(Options)), FCode(Code) {}

    void SetFeature(int iface, std::span<const std::uint8_t> report) override {
        // A report too short to hold the code counts as code 0. Every send is recorded, passed on
        // or not, so each later read is counted against the most recent send.
        const std::uint8_t code = report.size() > PadAtCode ? report[PadAtCode] : 0;
        {
            const std::lock_guard lock(FMutex);
            FSends.push_back({code, 0});
        }
        // The busy command never reaches the model, so the model's state does not change and the
        // pad never reports it done.
        if (code != FCode)
            FModel.SetFeature(iface, report);
    }
    std::vector<std::uint8_t> GetFeature(int iface) override {
        {
            const std::lock_guard lock(FMutex);
            // Reads before any send go to the model uncounted; reads after another command are
            // counted but answered by the model.
            if (!FSends.empty()) {
                ++FSends.back().Reads;
                if (FSends.back().Code == FCode) {
                    // A full-size answer that echoes the busy code with status "in progress" and
                    // zeros everywhere else.
                    std::vector<std::uint8_t> busy(PadReportSize, 0);
                    busy[PadAtEcho] = FCode;
                    busy[PadAtStatus] = prInProgress;
                    return busy;
                }
            }
        }
        return FModel.GetFeature(iface);
    }

    // The reads that followed each sending of the busy command.
    std::vector<int> ReadsAfterEachSend() const {
        // One entry for each send of the busy command, in order, so a command the program sends
        // again shows up as a further entry.
        const std::lock_guard lock(FMutex);
        std::vector<int> reads;
        for (const TSend &send : FSends)
            if (send.Code == FCode)
                reads.push_back(send.Reads);
        return reads;
    }

private:
    struct TSend {
        std::uint8_t Code;
        int Reads;
    };
    const std::uint8_t FCode;
    mutable std::mutex FMutex;
    std::vector<TSend> FSends;
};

// The fixture's plug-in and collection, under this suite's name.
class PollBudgetTest : public PadTestbedFixture {};

// BootLoader picks a pad in its boot loader instead of a Dovan pad.
struct TCommandRun {
    bool BootLoader;
    std::function<void()> Run;
};

// How the program sends each command; the pad is a Dovan pad (no mode needed for files) or a pad in
// its boot loader.
const std::map<std::string, TCommandRun> &CommandRuns() {
    // Built once; the keys must be the document's names, since the test looks up each row's first
    // cell here. HID_CMD_BL_RESET and HID_CMD_RESET make the same call, as do the two version
    // commands; only BootLoader, the pad type, differs between them.
    static const std::map<std::string, TCommandRun> runs{
        {"HID_CMD_SET_PAD_MODE", {false, [] { CmdPadChangeMode(1, 0, false); }}},
        {"HID_CMD_BL_RESET", {true, [] { cmdResetPad(); }}},
        {"HID_CMD_GET_VERSION",
         {false,
          [] {
              TFirmwareInfo info;
              cmdGetVersionInfo(info);
          }}},
        {"HID_CMD_READ_TRANSFER_RAM",
         {false,
          [] {
              TBytes data;
              CollectDataFromTransferRam(0, data);
          }}},
        {"HID_CMD_WRITE_TRANSFER_RAM",
         {false,
          [] {
              // A 100-byte upload named upload.img; the call must report all 100 bytes written,
              // whatever the busy pad answers.
              auto stream = std::make_unique<std::stringstream>(std::string(100, 'x'));
              EXPECT_EQ(HidCollectionWriteImgStream(std::move(stream), "upload.img"), 100);
          }}},
        {"HID_CMD_GET_PAD_STATE", {false, [] { CmdGetPadState(AnswerPadStateMode); }}},
        {"HID_CMD_UNLOCK", {false, [] { cmdUnlockPad("1234"); }}},
        {"HID_CMD_FILE_OPEN", {false, [] { CmdPadFileOpen("a.img", "r"); }}},
        {"HID_CMD_FILE_CLOSE", {false, [] { CmdPadFileClose(); }}},
        {"HID_CMD_FILE_DELETE", {false, [] { CmdPadFileDelete("a.img"); }}},
        {"HID_CMD_FILE_WRITE", {false, [] { CmdPadFileWrite(0); }}},
        {"HID_CMD_FILE_READ", {false, [] { CmdPadFileRead(static_cast<std::int32_t>(TransferRamSize)); }}},
        {"HID_CMD_FILE_LIST", {false, [] { CmdPadListFileDirectory(false); }}},
        {"HID_CMD_BL_GET_VERSION",
         {true,
          [] {
              TFirmwareInfo info;
              cmdGetVersionInfo(info);
          }}},
        {"HID_CMD_SET_BRIGHTNESS", {false, [] { cmdSetBrightness(50); }}},
        {"HID_CMD_PERSIST_BRIGHTNESS", {false, [] { cmdSetPersistBrightnes(1, 50); }}},
        {"HID_CMD_GET_MIN_BRIGHTNESS",
         {false,
          [] {
              std::uint8_t minimum = 0;
              cmdMinimalBrightness(minimum);
          }}},
        {"HID_CMD_RESET", {false, [] { cmdResetPad(); }}},
    };
    return runs;
}

} // namespace

// A budget of N is N answers read; 0 is a command only sent, whose caller reads its answers one at a
// time; "—" never travels as a command.
TEST_F(PollBudgetTest, EveryCommandPollsAsTheDocumentSays) {
    // Every command row needs an entry in CommandRuns and every entry needs a row, so neither can
    // grow alone.
    const TDocTable table = ProtocolTable("Commands");
    ASSERT_EQ(table.Rows.size(), CommandRuns().size());
    for (const TDocRow &row : table.Rows) {
        SCOPED_TRACE(row.at(0));
        ASSERT_EQ(row.size(), 7u);
        const auto run = CommandRuns().find(row[0]);
        ASSERT_NE(run, CommandRuns().end()) << "no way to send " << row[0];
        TPadOptions options;
        options.Type = run->second.BootLoader ? ptBootLoader : ptDovanPad;
        // A fresh busy pad per row; StartWith unplugs the previous row's pad before plugging this
        // one in.
        auto pad = std::make_unique<TBusyCommandPad>(options, static_cast<std::uint8_t>(Number(row[1])));
        // Taken before the move; it stays valid because the fixture's FPads keeps the pad alive.
        const TBusyCommandPad &busy = *pad;
        StartWith(std::move(pad));
        run->second.Run();
        const std::vector<int> reads = busy.ReadsAfterEachSend();
        const std::string &budget = row[6];
        // With the dash, the busy code must never be sent at all.
        if (budget == None) {
            EXPECT_TRUE(reads.empty()) << "sent as a command";
        } else if (Number(budget) == 0) {
            ASSERT_FALSE(reads.empty()) << "never sent";
            // A budget of 0 means the command is only sent, so no send of it is followed by more
            // than one read.
            EXPECT_LE(*std::max_element(reads.begin(), reads.end()), 1);
        } else {
            ASSERT_FALSE(reads.empty()) << "never sent";
            // The first send must be followed by exactly the budget's number of reads: with a
            // budget of 5, the program reads five "in progress" answers and then stops.
            EXPECT_EQ(reads.front(), Number(budget));
        }
    }
}
