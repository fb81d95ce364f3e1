// qxudevrule FILE: writes the udev rule for the pads of the product table (run by the build).
#include "packaging/UdevRule.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qxudevrule FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << UdevRuleText();
    out.close();
    if (!out) {
        std::fprintf(stderr, "qxudevrule: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
