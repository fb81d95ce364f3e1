// The set-up shared by the tests that run the real programs beside padsim: the run's folder, the
// runner's single-instance lock, and the options a sanitizer build's children need.
#pragma once

#include "ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Makes Dir afresh for a run: pad/ for padsim, a private runtime/, a copy of Program as QXpicLoader
// and its ini logging everything to Dir/run.log (Extra: more [Common] lines before FileName).
inline void MakeRunFolder(const std::filesystem::path &Dir, const std::filesystem::path &Program,
                          const std::string &Extra = "") {
    namespace fs = std::filesystem;
    fs::remove_all(Dir);
    fs::create_directories(Dir / "pad");
    fs::create_directories(Dir / "runtime");
    fs::permissions(Dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(Program, Dir / "QXpicLoader");
    std::ofstream(Dir / "QXpicLoader.ini") << "[Common]\nEnabled=1\nLogLevel=0\n"
                                           << Extra << "FileName=" << (Dir / "run.log").string() << "\n";
}

// The per-user single-instance lock of a run as Uid.
inline std::filesystem::path RunnerLock(uid_t Uid) {
    return "/tmp/QXpicLoader-" + std::to_string(Uid);
}

// Removes the runner's lock, before a test and after it; only as root, where the runner's user ID
// (and so the lock) is this test run's alone.
inline void RemoveRunnerLock(const std::filesystem::path &Lock) {
    if (geteuid() == 0)
        std::filesystem::remove_all(Lock);
}

// Under a sanitizer build: padsim's access fault preloads a library of its own, and the leaks of
// libraries that are not ours are not reported.
inline void AddSanitizerOptions(TEnvChanges &Env) {
    Env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    Env["TSAN_OPTIONS"] = "suppressions=" QX_TSAN_SUPPRESSIONS;
    Env["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" QX_LSAN_SUPPRESSIONS;
}

// The environment that puts a second program beside the pad of a running padsim: what padsim wrote
// to its --env-file (one VARIABLE=VALUE a line). Programs in one test bed share its single-instance
// lock, so this is how a test makes two copies meet; empty when the file cannot be read.
inline TEnvChanges TestbedEnvironment(const std::filesystem::path &EnvFile) {
    TEnvChanges env;
    std::ifstream in(EnvFile);
    std::string line;
    while (std::getline(in, line))
        if (const auto equals = line.find('='); equals != std::string::npos && equals > 0)
            env[line.substr(0, equals)] = line.substr(equals + 1);
    return env;
}

// A fixture's run folder, runner and lock; Base is the gtest fixture class it extends.
template <class Base = ::testing::Test> class TProgramRunTest : public Base {
protected:
    // Makes /tmp/<Prefix>-<pid>-<Name> ('/' in Name as '-') a run folder for Program as the runner of
    // UidBase, whose lock is removed.
    void SetUpRun(const std::string &Prefix, std::string Name, const std::filesystem::path &Program,
                  uid_t UidBase) {
        std::replace(Name.begin(), Name.end(), '/', '-');
        FUid = RunnerUid(UidBase);
        FDir = std::filesystem::path("/tmp") / (Prefix + "-" + std::to_string(getpid()) + "-" + Name);
        MakeRunFolder(FDir, Program);
        FLock = RunnerLock(FUid);
        RemoveRunnerLock(FLock);
    }
    // The folder stays for a look after a failure.
    void TearDown() override {
        RemoveRunnerLock(FLock);
        if (!this->HasFailure())
            std::filesystem::remove_all(FDir);
    }
    // Everything in the test's folder goes to the runner.
    void GiveToRunner() const { ASSERT_TRUE(GiveTreeTo(FDir, FUid)); }
    TEnvChanges Environment() const {
        TEnvChanges env = RunEnvironment(FDir);
        AddSanitizerOptions(env);
        return env;
    }

    uid_t FUid = 0;
    std::filesystem::path FDir;
    std::filesystem::path FLock;
};
