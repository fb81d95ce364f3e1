// The text that --version prints in the shell tools and padsim: the program's version and, for the
// programs that look for pads, the USB vendor ids compiled in, since a build with the placeholder ids
// never finds a real pad.
#pragma once

#include <string>

// "PROGRAM 1.0.0.1\nUSB vendor ids: A 0x1c01, B 0x1c02, C 0x1c03, D 0x1c04\n"
std::string ToolVersionText(const std::string &Program);
// "PROGRAM 1.0.0.1\n", for a program that has no use for the vendor ids
std::string ProgramVersionText(const std::string &Program);
