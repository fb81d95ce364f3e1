// Small file-system fixtures for the diagnostics tests: a private temporary tree, whole-file reads
// and writes, and modification times set to a chosen local time.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class TTempTree {
public:
    TTempTree() {
        std::string pattern = (fs::temp_directory_path() / "qxdiag-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FRoot = fs::canonical(pattern);
    }
    ~TTempTree() {
        std::error_code ec;
        fs::remove_all(FRoot, ec);
    }
    TTempTree(const TTempTree &) = delete;
    TTempTree &operator=(const TTempTree &) = delete;

    // Path of Relative inside the tree, with its parent directories created.
    std::string Path(const std::string &Relative) const {
        const fs::path p = FRoot / Relative;
        fs::create_directories(p.parent_path());
        return p.string();
    }
    const fs::path &Root() const { return FRoot; }

private:
    fs::path FRoot;
};

inline void WriteTextFile(const std::string &FileName, const std::string &Content) {
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    out << Content;
    ASSERT_TRUE(out.good()) << FileName;
}

inline std::string ReadTextFile(const std::string &FileName) {
    std::ifstream in(FileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Local time of the given calendar date (fields may overflow, mktime normalises them).
inline std::time_t LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
    std::tm t{};
    t.tm_year = Year - 1900;
    t.tm_mon = Month - 1;
    t.tm_mday = Day;
    t.tm_hour = Hour;
    t.tm_min = Minute;
    t.tm_sec = Second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Today's local date shifted by DayOffset days, at the given wall-clock time.
inline std::time_t TodayAt(int DayOffset, int Hour, int Minute, int Second) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return LocalTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + DayOffset, Hour, Minute, Second);
}

inline void SetModificationTime(const std::string &FileName, std::time_t Time) {
    const timespec times[2] = {{Time, 0}, {Time, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, FileName.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << FileName;
}

inline std::string TodayStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &t);
    return text;
}

// Sends the process's standard output or error (Fd 1 or 2) into a file until Text() is called, which
// puts the stream back and returns what was written meanwhile. Nothing the test framework prints
// should happen in between, so assertions go after Text().
class TCapturedFd {
public:
    // Append: the file is opened for appending (two streams captured into one file both land).
    TCapturedFd(int Fd, const std::string &FileName, bool Append = false) : FFd(Fd), FFileName(FileName) {
        std::fflush(nullptr);
        FSaved = dup(Fd);
        const int file =
            open(FileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (Append ? O_APPEND : O_TRUNC), 0600);
        dup2(file, Fd);
        close(file);
    }
    ~TCapturedFd() { Restore(); }
    TCapturedFd(const TCapturedFd &) = delete;
    TCapturedFd &operator=(const TCapturedFd &) = delete;

    std::string Text() {
        Restore();
        return ReadTextFile(FFileName);
    }

private:
    void Restore() {
        if (FSaved < 0)
            return;
        std::fflush(nullptr);
        dup2(FSaved, FFd);
        close(FSaved);
        FSaved = -1;
    }
    int FFd;
    std::string FFileName;
    int FSaved = -1;
};
