// The widget application of a Qt Widgets test program, as a gtest environment.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

// The widget application lives from before the first test to after the last one and goes before
// the process's exit handlers run (Qt's input devices must not outlive it). Name is its argv[0].
class TWidgetApplication final : public ::testing::Environment {
public:
    explicit TWidgetApplication(std::string Name) : FName(std::move(Name)) {}
    void SetUp() override { FApp = std::make_unique<QApplication>(FArgc, FArgv); }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    std::string FName;
    char *FArgv[2] = {FName.data(), nullptr};
    std::unique_ptr<QApplication> FApp;
};
