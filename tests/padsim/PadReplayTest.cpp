// Reading recordings and playing their pad back, without a test bed: the host's calls are made
// directly on the replayed pad.
#include "padsim/PadReplay.h"
#include "PadTestFrames.h"
#include "padsim/PadModel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>

namespace {

// Parses a recording from text, as the file reader does from a stream.
TPadRecording Read(const std::string &text) {
    std::istringstream in(text);
    return ReadPadRecording(in);
}

// One session written twice: as padsim's trace writes it (with what each report means, notes and
// pad events) and as the program's recorder does (bytes only, CR LF from an editor, firmware filled
// in place).
const char *const PadsimTrace =
    "10:00:00.000 pad vid=1c01 pid=2002 serial=\"VP\\x220001\" interfaces=\"Velisto Pad Lirra\","
    "\"Velisto Pad Lirra\",\"Interface 2\" firmware=5.0.0.1500\n"
    "10:00:00.010 if0 -> feature SET_PAD_MODE mode=7 argument=0 | 00 01 07\n"
    "10:00:00.011 if0 <- feature answer SET_PAD_MODE status=0 | 00 01\n"
    "10:00:00.012 pad unplugged\n"
    "10:00:00.013 if1 -> output  WRITE_TRANSFER_RAM offset=0 length=1 (not taken) | 00 19 00 00 00 01 00 2a\n"
    "10:00:00.014 if0 <- input   signature bitmap address=0 length=0 | 03\n"
    "10:00:00.015 if0 -> feature FILE_OPEN name=\"a|b\" mode=w | 00 3a 61 7c 62\n";
const char *const ProgramRecording =
    "10:00:00.000 pad vid=1c01 pid=2002 serial=\"VP\\\"0001\" interfaces=\"Velisto Pad Lirra\","
    "\"Velisto Pad Lirra\",\"Interface 2\" firmware=5.0.0.1500                        \r\n"
    "10:00:00.010 if0 -> feature | 00 01 07\r\n"
    "10:00:00.011 if0 <- feature | 00 01 00 00\r\n"
    "\r\n"
    "# a comment\n"
    "10:00:00.013 if1 -> output  | 00 19 00 00 00 01 00 2a\n"
    "10:00:00.014 if0 <- input   | 03\n"
    "10:00:00.015 if0 -> feature | 00 3a 61 7c 62\n";

TEST(PadRecording, PadsimTracesAndProgramRecordingsReadAlike) {
    for (const auto &[text, lastLine] : {std::pair{PadsimTrace, 7}, std::pair{ProgramRecording, 8}}) {
        SCOPED_TRACE(text);
        const TPadRecording r = Read(text);
        EXPECT_EQ(r.Identity.VendorId, 0x1c01);
        EXPECT_EQ(r.Identity.ProductId, 0x2002);
        // The \x22 escape in the trace and the \" escape in the recording both read to the same
        // serial.
        EXPECT_EQ(r.Identity.Serial, "VP\"0001");
        EXPECT_EQ(r.Identity.Product, "Velisto Pad Lirra");
        // The two interface names equal to the product name are read as empty, as the expectation
        // shows, while a distinct name is kept.
        EXPECT_EQ(r.Identity.InterfaceNames, (std::vector<std::string>{"", "", "Interface 2"}));
        EXPECT_EQ(r.Firmware, "5.0.0.1500");
        ASSERT_EQ(r.Reports.size(), 5u);
        // Expected kind and interface of each of the five reports; the "pad unplugged" line and
        // the comment give no report.
        const std::vector<std::pair<TRecordedKind, int>> shape{{TRecordedKind::rkFeatureSet, 0},
                                                               {TRecordedKind::rkFeatureRead, 0},
                                                               {TRecordedKind::rkOutput, 1},
                                                               {TRecordedKind::rkInput, 0},
                                                               {TRecordedKind::rkFeatureSet, 0}};
        for (std::size_t i = 0; i < shape.size(); ++i) {
            EXPECT_EQ(r.Reports[i].Kind, shape[i].first) << i;
            EXPECT_EQ(r.Reports[i].Interface, shape[i].second) << i;
        }
        // Read back as 00 01 from both the trace's "00 01" and the recording's "00 01 00 00".
        EXPECT_EQ(r.Reports[1].Bytes, (TReportBytes{0, 1})) << "trailing zeros are not part of a report";
        // The trace's note holds a quoted name with a '|' in it; the bytes read are still the ones
        // after the note, not the name's tail.
        EXPECT_EQ(r.Reports[4].Bytes, (TReportBytes{0, 0x3a, 0x61, 0x7c, 0x62})) << "a '|' in a name";
        EXPECT_EQ(r.Reports[4].Line, lastLine);
    }
    // Only the trace marks the output report "(not taken)"; without that mark a report counts as
    // taken.
    EXPECT_FALSE(Read(PadsimTrace).Reports[2].Taken);
    EXPECT_TRUE(Read(ProgramRecording).Reports[2].Taken);
}

TEST(PadRecording, WhatCannotBePlayedIsRefusedWithItsLine) {
    // A valid pad line, placed before or after the faulty line of each case.
    const std::string pad = "1 pad vid=1c01 pid=2002 serial=\"S\" interfaces=\"A\" firmware=unknown\n";
    std::string tooLong;
    // 66 bytes, one above the 65-byte limit in the expected message.
    for (int i = 0; i < 66; ++i)
        tooLong += " 01";
    const struct {
        std::string Text;
        std::string Error;
    } cases[] = {
        {"", "no line names the pad"},
        {"1 if0 -> feature | 00 01\n" + pad, "line 1: a report before the line that names the pad"},
        {pad + pad, "line 2: a second pad line"},
        {"1 pad vid=1c01 interfaces=\"A\"\n", "line 1: the pad line needs vid=, pid= and interfaces="},
        {"1 pad vid=1c0g pid=1 interfaces=\"A\"\n", "line 1: vid must be a hexadecimal id, not '1c0g'"},
        {"1 pad vid=1 pid=1 interfaces=\"A\",\"B\n", "line 1: a text in double quotes is not closed"},
        {"1 pad vid=1 pid=1 interfaces=\"\\x4\"\n", "line 1: a bad \\x escape"},
        {"1 pad vid=1 pid=1 interfaces=A\n", "line 1: a text in double quotes is expected"},
        {"1 pad vid=1 pid=1 interfaces=\"A\" stray\n", "line 1: 'stray' is not KEY=VALUE"},
        {pad + "2 if0 -> feature 00 01\n", "line 2: the report has no '|'"},
        {pad + "2 if0 => feature | 00\n", "line 2: '=> feature' is not a report"},
        {pad + "2 if0 <- output | 00\n", "line 2: '<- output' is not a report"},
        {pad + "2 if16 -> feature | 00\n", "line 2: 'if16' is not an interface"},
        {pad + "2 ifx -> feature | 00\n", "line 2: 'ifx' is not an interface"},
        {pad + "2 if0 -> feature | 00 1\n", "line 2: '1' is not a byte in hex"},
        {pad + "2 if0 -> feature | 00 zz\n", "line 2: 'zz' is not a byte in hex"},
        {pad + "2 if0 -> feature |" + tooLong + "\n", "line 2: a report has at most 65 bytes"},
        {pad + "garbage here\n", "line 2: neither a pad line nor a report"},
    };
    // Each text must be refused with an EPadRecording whose message contains the expected part; a
    // read that succeeds is a failure on its own.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            Read(c.Text);
            ADD_FAILURE() << "read without error";
        } catch (const EPadRecording &error) {
            EXPECT_NE(std::string(error.what()).find(c.Error), std::string::npos) << error.what();
        }
    }
}

TEST(PadRecording, AFileThatCannotBeReadIsNamed) {
    try {
        // The error names the path and adds the system's text for the failed open.
        ReadPadRecordingFile("/nonexistent/session.hid");
        ADD_FAILURE() << "read without error";
    } catch (const EPadRecording &error) {
        EXPECT_STREQ(error.what(), "cannot read /nonexistent/session.hid: No such file or directory");
    }
}

// The replayed pad with its messages collected.
struct TReplay {
    explicit TReplay(const std::string &text)
        : Pad(Read(text), [this](const std::string &line) { Said.push_back(line); }) {}
    TPadReplay Pad;
    std::vector<std::string> Said;
};

// A session with two commands: the second one after a block of three chunks that the host's two
// writers share.
std::string Session() {
    return "1 pad vid=1c01 pid=2002 serial=\"S\" interfaces=\"A\",\"A\",\"Interface 2\" firmware=unknown\n"
           "2 if0 -> feature | 00 3a 61\n"
           "3 if0 <- feature | 00 3a 07\n"
           "4 if0 <- feature | 00 3a\n"
           "5 if1 -> output | 00 19 00 00 00 01 00 0a\n"
           "6 if0 -> output | 00 19 00 01 00 01 00 0b\n"
           "7 if1 -> output | 00 19 00 02 00 01 00 0c\n"
           "8 if0 <- input | 03 01\n"
           "9 if0 -> feature | 00 3d 03\n"
           "10 if0 <- feature | 00 3d\n";
}

TEST(PadReplay, PresentsTheRecordedPadAndAnswersAsRecorded) {
    TReplay r(Session());
    const TPadUsbIdentity id = r.Pad.Identity();
    EXPECT_EQ(id.VendorId, 0x1c01);
    EXPECT_EQ(id.ProductId, 0x2002);
    EXPECT_EQ(id.Serial, "S");
    EXPECT_EQ(id.InterfaceNames.size(), 3u);

    r.Pad.SetFeature(0, Frame(58, {{2, 0x61}}));
    EXPECT_EQ(r.Pad.GetFeature(0), Frame(58, {{2, 7}}));
    EXPECT_EQ(r.Pad.GetFeature(0), Frame(58));
    // The block's chunks in another order and on other interfaces than recorded.
    EXPECT_TRUE(r.Pad.Output(0, Chunk(2, TReportBytes{0x0c})));
    EXPECT_TRUE(r.Pad.Output(0, Chunk(0, TReportBytes{0x0a})));
    EXPECT_TRUE(r.Pad.Output(1, Chunk(1, TReportBytes{0x0b})));
    EXPECT_FALSE(r.Pad.ReadInput(0)) << "input reports are not played";
    r.Pad.SetFeature(0, Frame(61, {{2, 3}}));
    EXPECT_EQ(r.Pad.GetFeature(0), Frame(61));
    // Finish succeeds only when every recorded report was matched and nothing was said.
    EXPECT_TRUE(r.Pad.Finish());
    EXPECT_TRUE(r.Said.empty());
    // A pad that has not failed reports no error, 0, for a transfer.
    EXPECT_EQ(r.Pad.ReportError(TPadTransfer::trSetFeature, 0, Frame(1)), 0);
}

TEST(PadReplay, AnOutputReportThePadDidNotTakeFailsAgain) {
    TReplay r("1 pad vid=1 pid=2 interfaces=\"A\"\n"
              "2 if1 -> output  WRITE_TRANSFER_RAM (write-fail fault, not taken) | 00 19\n");
    // A report recorded as not taken is refused again, yet still matches, so Finish succeeds and
    // nothing is said.
    EXPECT_FALSE(r.Pad.Output(1, Frame(25)));
    EXPECT_TRUE(r.Pad.Finish());
    EXPECT_TRUE(r.Said.empty());
}

// Each host that strays from the session: the first recorded report that differs, and what the host
// did instead.
TEST(PadReplay, TheFirstDifferenceIsNamedWithItsLineAndEverythingAfterItFails) {
    using THost = std::function<void(TPadReplay &)>;
    const auto opened = [](TPadReplay &p) {
        p.SetFeature(0, Frame(58, {{2, 0x61}}));
        p.GetFeature(0);
        p.GetFeature(0);
    };
    const auto block = [](TPadReplay &p) {
        p.Output(1, Chunk(0, TReportBytes{0x0a}));
        p.Output(1, Chunk(1, TReportBytes{0x0b}));
        p.Output(1, Chunk(2, TReportBytes{0x0c}));
    };
    const struct {
        const char *Case;
        THost Host;
        std::string Said;
    } cases[] = {
        {"another file name",
         [](TPadReplay &p) {
             p.SetFeature(0, Frame(58, {{2, 0x62}}));
         },
         "replay: line 2 expected if0 -> feature 00 3a 61, host sent if0 -> feature 00 3a 62"},
        {"a command on another interface",
         [](TPadReplay &p) {
             p.SetFeature(1, Frame(58, {{2, 0x61}}));
         },
         "replay: line 2 expected if0 -> feature 00 3a 61, host sent if1 -> feature 00 3a 61"},
        {"a read before the command", [](TPadReplay &p) { p.GetFeature(0); },
         "replay: line 2 expected if0 -> feature 00 3a 61, host sent if0 <- feature read"},
        {"a command instead of the second read",
         [](TPadReplay &p) {
             p.SetFeature(0, Frame(58, {{2, 0x61}}));
             p.GetFeature(0);
             p.SetFeature(0, Frame(58, {{2, 0x61}}));
         },
         "replay: line 4 expected if0 <- feature read, host sent if0 -> feature 00 3a 61"},
        {"a chunk with other data",
         [&](TPadReplay &p) {
             opened(p);
             p.Output(1, Chunk(0, TReportBytes{0x0a}));
             p.Output(1, Chunk(1, TReportBytes{0x0e}));
         },
         "replay: line 6 expected if0 -> output 00 19 00 01 00 01 00 0b, host sent if1 -> output 00 19 00 01 "
         "00 01 00 0e"},
        {"a later chunk with other data, sent first",
         [&](TPadReplay &p) {
             opened(p);
             p.Output(0, Chunk(2, TReportBytes{0x0d}));
         },
         "replay: line 7 expected if1 -> output 00 19 00 02 00 01 00 0c, host sent if0 -> output 00 19 00 02 "
         "00 01 00 0d"},
        {"the next command before the last chunk",
         [&](TPadReplay &p) {
             opened(p);
             p.Output(1, Chunk(0, TReportBytes{0x0a}));
             p.Output(1, Chunk(2, TReportBytes{0x0c}));
             p.SetFeature(0, Frame(61, {{2, 3}}));
         },
         "replay: line 6 expected if0 -> output 00 19 00 01 00 01 00 0b, host sent if0 -> feature 00 3d 03"},
        {"a chunk too many",
         [&](TPadReplay &p) {
             opened(p);
             block(p);
             p.Output(1, Chunk(0, TReportBytes{0x0a}));
         },
         "replay: line 9 expected if0 -> feature 00 3d 03, host sent if1 -> output 00 19 00 00 00 01 00 0a"},
        {"a chunk before its command", [](TPadReplay &p) { p.Output(1, Chunk(0, TReportBytes{0x0a})); },
         "replay: line 2 expected if0 -> feature 00 3a 61, host sent if1 -> output 00 19 00 00 00 01 00 0a"},
        {"more than the recording",
         [&](TPadReplay &p) {
             opened(p);
             block(p);
             p.SetFeature(0, Frame(61, {{2, 3}}));
             p.GetFeature(0);
             p.GetFeature(0);
         },
         "replay: line 11 expected the end of the recording, host sent if0 <- feature read"},
    };
    // A fresh replay per case, so one case's failure cannot leak into the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TReplay r(Session());
        c.Host(r.Pad);
        // Exactly one message: later mismatches after the first are not reported.
        ASSERT_EQ(r.Said, std::vector<std::string>{c.Said});
        EXPECT_TRUE(r.Pad.Failed());
        // The pad answers nothing more, and the session is not reported twice.
        EXPECT_EQ(r.Pad.ReportError(TPadTransfer::trGetFeature, 0, Frame(0)), EPIPE);
        EXPECT_EQ(r.Pad.ReportError(TPadTransfer::trOutput, 1, Frame(25)), EPIPE);
        EXPECT_TRUE(r.Pad.GetFeature(0).empty());
        // Finish after a failure returns false without adding a second message.
        EXPECT_FALSE(r.Pad.Finish());
        EXPECT_EQ(r.Said.size(), 1u);
    }
}

TEST(PadReplay, AHostThatStopsEarlyMissesTheNextRecordedReport) {
    TReplay early(Session());
    early.Pad.SetFeature(0, Frame(58, {{2, 0x61}}));
    early.Pad.GetFeature(0);
    early.Pad.GetFeature(0);
    early.Pad.Output(1, Chunk(1, TReportBytes{0x0b}));
    EXPECT_FALSE(early.Pad.Finish());
    EXPECT_EQ(early.Said,
              std::vector<std::string>{
                  "replay: line 5 expected if1 -> output 00 19 00 00 00 01 00 0a, host sent nothing"});

    TReplay silent(Session());
    EXPECT_FALSE(silent.Pad.Finish());
    EXPECT_EQ(silent.Said,
              std::vector<std::string>{"replay: line 2 expected if0 -> feature 00 3a 61, host sent nothing"});
}

} // namespace

namespace {

TEST(PadReplay, ARecordedResetTakesThePadOffTheBusAndBack) {
    TReplay r("1 pad vid=1 pid=2 interfaces=\"A\"\n"
              "2 if0 -> feature | 00 27\n"
              "3 if0 -> feature | 00 fc\n");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> bus;
    // The bus callbacks may run on another thread, so events are stored under the mutex and waited
    // for through the condition variable.
    const auto note = [&](const char *what) {
        const std::lock_guard lock(mutex);
        bus.push_back(what);
        changed.notify_all();
    };
    r.Pad.OnLeaveBus = [&] { note("leaves"); };
    r.Pad.OnReturnToBus = [&] { note("returns"); };
    // The first recorded command must not move the pad off the bus; 200 ms without an event is
    // taken as proof.
    r.Pad.SetFeature(0, Frame(39));
    std::unique_lock lock(mutex);
    EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return !bus.empty(); }))
        << "only a reset takes the pad off the bus";
    // The lock is released before the next command so that a callback taking the mutex cannot
    // block on this thread.
    lock.unlock();
    r.Pad.SetFeature(0, Frame(252));
    lock.lock();
    // The second command must make the pad leave the bus and then come back, in that order; up to
    // 10 s is allowed for both events.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return bus.size() == 2; }));
    EXPECT_EQ(bus, (std::vector<std::string>{"leaves", "returns"}));
    EXPECT_TRUE(r.Said.empty());
}

} // namespace
