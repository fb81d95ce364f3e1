/*
 * Tests ParsePadCommandLine, which turns padsim's argument words into one result: the pad options,
 * the input file, the arrival settings, the no-access count, a help flag and the command words
 * after "--". Each test passes a word vector and either checks the parsed fields or expects
 * EPadUsage to be thrown. Together the tests fix the defaults and value ranges. They show that
 * repeated counted faults accumulate, and that --vid/--pid choose a pad type from the product
 * table unless --type is given.
 */
#include "padsim/PadCommandLine.h"
#include "padsim/PadAccessFault.h"

#include "discovery/PadVendorIds.h"

#include <gtest/gtest.h>

// Every option appears once, so one parse checks that each reaches its own field. The last command
// word "--dir x" shows that nothing after the "--" separator is read as an option.
TEST(PadCommandLine, EveryOptionReachesThePadOptions) {
    // The last firmware part, 4294967295, is the largest uint32 and is accepted. "0x08fF" shows
    // --pid takes mixed-case hex with a 0x prefix, and "VID_D" shows --vid takes a product-table
    // name.
    const auto line = ParsePadCommandLine({"--dir",
                                           "pad files",
                                           "--type",
                                           "zelto",
                                           "--serial",
                                           "AB 123",
                                           "--firmware",
                                           "6.1.2.4294967295",
                                           "--endpoints",
                                           "3",
                                           "--min-brightness",
                                           "25",
                                           "--usb-timing",
                                           "--reset-delay",
                                           "500",
                                           "--fault",
                                           "busy=4",
                                           "--fault",
                                           "bad-echo",
                                           "--fault",
                                           "write-fail=9",
                                           "--fault",
                                           "unplug-after=12",
                                           "--fault",
                                           "no-return",
                                           "--fault",
                                           "mode-stuck",
                                           "--fault",
                                           "ram-fail=2",
                                           "--fault",
                                           "ram-fail-from=7",
                                           "--fault",
                                           "chunk-length=65535",
                                           "--fault",
                                           "mode-status=9",
                                           "--fault",
                                           "list-empty-name=3",
                                           "--fault",
                                           "no-eof",
                                           "--fault",
                                           "bl-status=255",
                                           "--fault",
                                           "no-state-answer",
                                           "--fault",
                                           "endless-list",
                                           "--lenient",
                                           "--input",
                                           "records.fifo",
                                           "--vid",
                                           "VID_D",
                                           "--pid",
                                           "0x08fF",
                                           "--trace",
                                           "t.txt",
                                           "--",
                                           "sh",
                                           "-c",
                                           "--dir x"});
    const auto &o = line.Options;
    EXPECT_EQ(o.Directory, "pad files");
    EXPECT_EQ(o.Type, ptZeltoPad);
    EXPECT_EQ(o.Serial, "AB 123");
    EXPECT_EQ(o.Firmware, (std::array<std::uint32_t, 4>{6, 1, 2, 4294967295u}));
    EXPECT_EQ(o.Endpoints, 3);
    EXPECT_EQ(o.MinBrightness, 25);
    EXPECT_TRUE(o.UsbTiming);
    EXPECT_EQ(o.ResetDelayMs, 500);
    // Counted faults such as WriteFail are compared with a plain number here, while the next test
    // reads the same fields through their At lists.
    EXPECT_EQ(o.Faults.Busy, 4);
    EXPECT_TRUE(o.Faults.BadEcho);
    EXPECT_EQ(o.Faults.WriteFail, 9);
    EXPECT_EQ(o.Faults.UnplugAfter, 12);
    EXPECT_TRUE(o.Faults.NoReturn);
    EXPECT_TRUE(o.Faults.ModeStuck);
    EXPECT_EQ(o.Faults.RamFail, 2);
    EXPECT_EQ(o.Faults.RamFailFrom, 7);
    EXPECT_EQ(o.Faults.ChunkLength, 65535);
    EXPECT_EQ(o.Faults.ModeStatus, 9);
    EXPECT_EQ(o.Faults.ListEmptyName, 3);
    EXPECT_TRUE(o.Faults.NoEndOfFile);
    EXPECT_EQ(o.Faults.BootLoaderStatus, 255);
    EXPECT_TRUE(o.Faults.NoStateAnswer);
    EXPECT_TRUE(o.Faults.EndlessListing);
    EXPECT_TRUE(o.Lenient);
    EXPECT_EQ(line.InputFile, "records.fifo");
    EXPECT_EQ(o.VendorId, VID_D);
    EXPECT_EQ(o.ProductId, 0x08FF);
    EXPECT_EQ(o.TraceFile, "t.txt");
    EXPECT_EQ(line.Command, (std::vector<std::string>{"sh", "-c", "--dir x"}));
    EXPECT_FALSE(line.Help);
}

// Each counted fault given is kept; a later one of another kind replaces nothing.
TEST(PadCommandLine, EveryCountedFaultGivenIsKept) {
    // write-fail is given twice and keeps both counts in order, 5000 then 10000. corrupt-store,
    // given between the counted faults, leaves their lists as they are.
    const auto line = ParsePadCommandLine({"--fault", "write-fail=5000", "--fault", "write-fail=10000",
                                           "--fault", "corrupt-write=3", "--fault", "corrupt-store",
                                           "--fault", "ram-fail=4", "--fault", "ram-fail=8", "--", "true"});
    const TPadFaults &f = line.Options.Faults;
    EXPECT_EQ(f.WriteFail.At, (std::vector<int>{5000, 10000}));
    EXPECT_EQ(f.CorruptWrite.At, (std::vector<int>{3}));
    EXPECT_TRUE(f.CorruptStore);
    EXPECT_EQ(f.RamFail.At, (std::vector<int>{4, 8}));
}

// Only "--", "true" is given, so every field checked holds its default. VendorId and ProductId
// test false when no id was given.
TEST(PadCommandLine, DefaultsAndHelp) {
    const auto line = ParsePadCommandLine({"--", "true"});
    EXPECT_EQ(line.Options.Type, ptLirraPad);
    EXPECT_EQ(line.Options.Serial, "VP0000001");
    EXPECT_EQ(line.Options.Firmware, (std::array<std::uint32_t, 4>{5, 0, 0, 1500}));
    EXPECT_EQ(line.Options.Endpoints, 2);
    EXPECT_EQ(line.Options.MinBrightness, 10);
    EXPECT_EQ(line.Options.ResetDelayMs, 2000);
    EXPECT_TRUE(line.Options.Directory.empty());
    EXPECT_TRUE(line.Options.TraceFile.empty());
    EXPECT_FALSE(line.Options.UsbTiming);
    EXPECT_FALSE(line.Options.Lenient);
    EXPECT_FALSE(line.Options.VendorId);
    EXPECT_FALSE(line.Options.ProductId);
    EXPECT_EQ(line.Options.Faults.ModeStatus, 0);
    EXPECT_EQ(line.Options.Faults.ChunkLength, 0);
    // --help is accepted on its own with no command, whereas an empty line or a bare "--" is
    // refused below.
    EXPECT_TRUE(ParsePadCommandLine({"--help"}).Help);
}

TEST(PadCommandLine, RefusedLines) {
    // Each line breaks a rule. Some have a missing or empty value, or a "--" taken as a missing
    // value. Others have a firmware with three or five parts or a part above 4294967295, endpoints
    // of 0 or 16, brightness 101 or a negative delay. Some give a counted fault with no, zero or
    // negative count, or a flag fault with a value. Others have an unknown option, fault or type,
    // a chunk-length of 58 or 65536, a status of 0 or 256, an unknown vid name, or hex that is bad
    // or beyond 16 bits.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--"},
        {"--type", "lira", "--", "true"},
        {"--type"},
        {"--serial", "", "--", "true"},
        {"--serial", "bad\tserial", "--", "true"},
        {"--firmware", "5.0.0", "--", "true"},
        {"--firmware", "5.0.0.1.2", "--", "true"},
        {"--firmware", "5.0.0.4294967296", "--", "true"},
        {"--firmware", "5..0.1", "--", "true"},
        {"--endpoints", "0", "--", "true"},
        {"--endpoints", "16", "--", "true"},
        {"--endpoints", "2x", "--", "true"},
        {"--min-brightness", "101", "--", "true"},
        {"--reset-delay", "-1", "--", "true"},
        {"--fault", "busy", "--", "true"},
        {"--fault", "busy=-1", "--", "true"},
        {"--fault", "write-fail=0", "--", "true"},
        {"--fault", "bad-echo=1", "--", "true"},
        {"--fault", "slow", "--", "true"},
        {"--dir", "", "--", "true"},
        {"--trace", "", "--", "true"},
        {"-x", "--", "true"},
        {"--trace", "--", "true"},
        {"--input", "", "--", "true"},
        {"--input", "--", "true"},
        {"--dir", "--", "true"},
        {"--fault", "ram-fail=0", "--", "true"},
        {"--fault", "chunk-length=58", "--", "true"},
        {"--fault", "chunk-length=65536", "--", "true"},
        {"--fault", "mode-status=0", "--", "true"},
        {"--fault", "mode-status=256", "--", "true"},
        {"--fault", "bl-status=0", "--", "true"},
        {"--fault", "list-empty-name", "--", "true"},
        {"--fault", "no-eof=1", "--", "true"},
        {"--fault", "endless-list=", "--", "true"},
        {"--vid", "VID_E", "--", "true"},
        {"--vid", "10000", "--", "true"},
        {"--vid", "0x", "--", "true"},
        {"--vid", "-1", "--", "true"},
        {"--pid", "VID_A", "--", "true"},
        {"--pid", "12g4", "--", "true"},
        {"--fault", "no-access=0", "--", "true"},
        {"--fault", "no-access=", "--", "true"},
        {"--fault", "no-access=two", "--", "true"},
        {"--fault", "no-accessible", "--", "true"},
    };
    // The words are joined in brackets so that a failing case names itself, empty words included.
    for (const auto &args : refused) {
        std::string text;
        for (const auto &a : args)
            text += "[" + a + "]";
        EXPECT_THROW(ParsePadCommandLine(args), EPadUsage) << text;
    }
}

// Without a count, no-access becomes AllOpens. no-access=3 refuses three opens. The count is kept
// in NoAccessOpens beside the options, and another fault given with it still reaches Faults.
TEST(PadCommandLine, NoAccessCountsOpensOrRefusesEveryOne) {
    EXPECT_EQ(ParsePadCommandLine({"--", "true"}).NoAccessOpens, 0);
    EXPECT_EQ(ParsePadCommandLine({"--fault", "no-access", "--", "true"}).NoAccessOpens,
              TPadAccessFault::AllOpens);
    const auto line = ParsePadCommandLine({"--fault", "no-access=3", "--fault", "busy=2", "--", "true"});
    EXPECT_EQ(line.NoAccessOpens, 3);
    EXPECT_EQ(line.Options.Faults.Busy, 2);
}

// Zelto's ids come from the table row given; ids outside the table keep the type given or lirra.
TEST(PadCommandLine, IdsChooseTheTypeFromTheProductTableUnlessATypeIsGiven) {
    // Ids are read as hex with or without 0x. A pair that matches a table row gives that row's
    // type, as 0x1C02:0x0001 gives the boot loader. A later --type dovan overrides a matching row,
    // and a pid with no vid falls back to lirra.
    const struct {
        std::vector<std::string> Args;
        TPadType Type;
    } cases[] = {
        {{"--vid", "VID_C", "--pid", "0889"}, ptZeltoPad},
        {{"--vid", "0x1C02", "--pid", "0x0001"}, ptBootLoader},
        {{"--vid", "VID_D", "--pid", "09e1"}, ptHeskPad},
        {{"--vid", "VID_C", "--pid", "0889", "--type", "dovan"}, ptDovanPad},
        {{"--vid", "dead", "--pid", "beef"}, ptLirraPad},
        {{"--vid", "VID_C", "--pid", "0500"}, ptLirraPad}, // VID_C has no row for 0x0500
        {{"--pid", "0889"}, ptLirraPad},
    };
    for (const auto &c : cases) {
        auto args = c.Args;
        // "--", "true" is appended so no case is refused for lacking a command. args[1] and
        // args[3] are the vid and pid values in most cases.
        args.insert(args.end(), {"--", "true"});
        EXPECT_EQ(ParsePadCommandLine(args).Options.Type, c.Type) << args[1] << " " << args[3];
    }
}

// --arrival-gap takes whole milliseconds from 0 to 600000. --arrival-order takes interface,
// reverse or shuffle, in lower case. The two options may come in either order, and they default to
// 0 and aoInterface.
TEST(PadCommandLine, ArrivalGapAndOrder) {
    const struct {
        std::vector<std::string> Args;
        int Gap;
        TArrivalOrder Order;
    } cases[] = {
        {{}, 0, aoInterface},
        {{"--arrival-gap", "1500"}, 1500, aoInterface},
        {{"--arrival-order", "reverse"}, 0, aoReverse},
        {{"--arrival-gap", "0", "--arrival-order", "shuffle"}, 0, aoShuffle},
        {{"--arrival-order", "reverse", "--arrival-gap", "600000"}, 600000, aoReverse},
    };
    for (const auto &c : cases) {
        auto args = c.Args;
        args.insert(args.end(), {"--", "true"});
        const auto line = ParsePadCommandLine(args);
        EXPECT_EQ(line.Arrival.GapMs, c.Gap) << testing::PrintToString(c.Args);
        EXPECT_EQ(line.Arrival.Order, c.Order) << testing::PrintToString(c.Args);
        // Seed stays 0 for every case, shuffle included, which the message reads as a fresh
        // shuffle on each run.
        EXPECT_EQ(line.Arrival.Seed, 0u) << "a new shuffle at every run";
    }
    // 600001 is one above the largest gap accepted, "1.5" shows that fractions are refused,
    // "Reverse" shows the order name is case sensitive, and "--" or "" counts as no value.
    const std::vector<std::vector<std::string>> refused = {
        {"--arrival-gap", "-1"},   {"--arrival-gap", "600001"},    {"--arrival-gap", "1.5"},
        {"--arrival-gap", "--"},   {"--arrival-order", "forward"}, {"--arrival-order", "Reverse"},
        {"--arrival-order", "--"}, {"--arrival-order", ""},
    };
    for (auto args : refused) {
        args.insert(args.end(), {"--", "true"});
        EXPECT_THROW(ParsePadCommandLine(args), EPadUsage) << testing::PrintToString(args);
    }
}
