#include "padsim/PadCommandLine.h"

#include <gtest/gtest.h>

TEST(PadCommandLine, EveryOptionReachesThePadOptions) {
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
    EXPECT_EQ(o.Faults.Busy, 4);
    EXPECT_TRUE(o.Faults.BadEcho);
    EXPECT_EQ(o.Faults.WriteFail, 9);
    EXPECT_EQ(o.Faults.UnplugAfter, 12);
    EXPECT_TRUE(o.Faults.NoReturn);
    EXPECT_TRUE(o.Faults.ModeStuck);
    EXPECT_EQ(o.TraceFile, "t.txt");
    EXPECT_EQ(line.Command, (std::vector<std::string>{"sh", "-c", "--dir x"}));
    EXPECT_FALSE(line.Help);
}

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
    EXPECT_TRUE(ParsePadCommandLine({"--help"}).Help);
}

TEST(PadCommandLine, RefusedLines) {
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
    };
    for (const auto &args : refused) {
        std::string text;
        for (const auto &a : args)
            text += "[" + a + "]";
        EXPECT_THROW(ParsePadCommandLine(args), EPadUsage) << text;
    }
}
