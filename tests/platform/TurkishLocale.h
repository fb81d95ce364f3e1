// A Turkish locale for the tests of letter-case rules: in it the C library's toupper('i') is a dotted
// capital and tolower('I') a dotless small i. A machine need not have it installed, so localedef
// builds it once per test program into a folder of that program's own, which LOCPATH then names.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// Sets LC_ALL to the Turkish locale while it lives; Active() is false when it cannot be built.
class TTurkishLocale {
public:
    TTurkishLocale() {
        const char *before = std::setlocale(LC_ALL, nullptr);
        FBefore = before != nullptr ? before : "C";
        static const bool built = [] {
            // A folder of this process's own, so that test programs running side by side (and
            // other users on the machine) never meet in it; it goes when the process ends.
            static const TFolder folder(std::filesystem::path(::testing::TempDir()) /
                                        ("qx-tr-locale-" + std::to_string(getpid())));
            std::error_code error;
            std::filesystem::remove_all(folder.Path, error);
            std::filesystem::create_directories(folder.Path, error);
            // localedef warns (exit 1) about the source's character names but writes the locale.
            const std::string command =
                "localedef -i tr_TR -f ISO-8859-9 " + (folder.Path / Name()).string() + " >/dev/null 2>&1";
            [[maybe_unused]] const int status = std::system(command.c_str());
            setenv("LOCPATH", folder.Path.c_str(), 1);
            return std::filesystem::exists(folder.Path / Name() / "LC_CTYPE");
        }();
        FActive = built && std::setlocale(LC_ALL, Name()) != nullptr;
    }
    ~TTurkishLocale() { std::setlocale(LC_ALL, FBefore.c_str()); }
    TTurkishLocale(const TTurkishLocale &) = delete;
    TTurkishLocale &operator=(const TTurkishLocale &) = delete;

    bool Active() const { return FActive; }
    static const char *Name() { return "tr_TR.ISO-8859-9"; }

private:
    struct TFolder {
        std::filesystem::path Path;
        ~TFolder() {
            std::error_code error;
            std::filesystem::remove_all(Path, error);
        }
    };

    std::string FBefore;
    bool FActive = false;
};
