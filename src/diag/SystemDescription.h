// What the shared file logger says about the system it runs on and the installed suite: the system's
// name, the file versions and modification times of the module and the component files, as the
// start-up header and the description block show them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Files of the suite whose version lines the start-up header lists, relative to the install directory.
extern const std::vector<std::string> ComponentFiles;

// The running system: kernel name and release.
std::string GetOSName();
// "a.b.c.d" from the version record embedded in an executable of ours, "unknown" otherwise.
std::string GetFileVersionText(const std::string &FileName);
// "dd.mm.yyyy hh:nn:ss" in local time.
std::string FormatFileTime(std::time_t Time);
// The file's modification time as FormatFileTime gives it; empty when the file cannot be read.
std::string ModificationTimeText(const std::string &FileName);

// The version line of FileName, named relative to InstallDir (which ends with "/"): the name padded
// to 40 characters, a blank, its modification time, three blanks, its file version and "\r\n";
// empty when it is not a regular file.
std::string ComponentVersionLine(const std::string &InstallDir, const std::string &FileName);
// The start-up header's lines (without line ends) for the ini file IniFileName and the module Module
// installed in InstallDir: the ini file, the system, the module's version and time, the install
// directory and the version lines of the component files that exist, between lines of dashes.
std::vector<std::string> StartupHeaderLines(const std::string &IniFileName, const std::string &Module,
                                            const std::string &InstallDir);
// The description block: the system, the module's version and time, the install directory and the
// version lines of the component files that exist, each line ending in "\r\n", between lines of
// dashes.
std::string SystemDescriptionBlock(const std::string &Module, const std::string &InstallDir);
