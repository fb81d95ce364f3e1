// A Turkish locale for the tests of letter-case rules: in it the C library's toupper('i') is a dotted
// capital and tolower('I') a dotless small i. A machine need not have it installed, so localedef
// builds it once into a folder of the tests' own, which LOCPATH then names.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

// Sets LC_ALL to the Turkish locale while it lives; Active() is false when it cannot be built.
class TTurkishLocale {
public:
    TTurkishLocale() {
        const char *before = std::setlocale(LC_ALL, nullptr);
        FBefore = before != nullptr ? before : "C";
        static const bool built = [] {
            const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "qx-tr-locale";
            if (!std::filesystem::exists(dir / Name())) {
                std::filesystem::create_directories(dir);
                // localedef warns (exit 1) about the source's character names but writes the locale.
                const std::string command =
                    "localedef -i tr_TR -f ISO-8859-9 " + (dir / Name()).string() + " >/dev/null 2>&1";
                [[maybe_unused]] const int status = std::system(command.c_str());
            }
            setenv("LOCPATH", dir.c_str(), 1);
            return std::filesystem::exists(dir / Name());
        }();
        FActive = built && std::setlocale(LC_ALL, Name()) != nullptr;
    }
    ~TTurkishLocale() { std::setlocale(LC_ALL, FBefore.c_str()); }
    TTurkishLocale(const TTurkishLocale &) = delete;
    TTurkishLocale &operator=(const TTurkishLocale &) = delete;

    bool Active() const { return FActive; }
    static const char *Name() { return "tr_TR.ISO-8859-9"; }

private:
    std::string FBefore;
    bool FActive = false;
};
