/*
 * Checks TActionLock's nesting through ActionRunning and through an observer that SetUp installs
 * to record every change of the running state. Nested locks must report exactly one start and one
 * stop, and an exception must still release the lock. A throwing observer must neither end the
 * process nor leave the state set.
 */
#include "app/ActionLock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

class ActionLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetActionObserver([this](bool running) { FChanges.push_back(running); });
    }
    // Clears the observer, so no later code calls a lambda that captured this destroyed fixture.
    void TearDown() override { SetActionObserver({}); }

    std::vector<bool> FChanges;
};

TEST_F(ActionLockTest, NestedLocksHoldUntilTheOutermostGoes) {
    EXPECT_FALSE(ActionRunning());
    {
        TActionLock outer;
        EXPECT_TRUE(ActionRunning());
        {
            TActionLock inner;
            EXPECT_TRUE(ActionRunning());
        }
        EXPECT_TRUE(ActionRunning());
    }
    EXPECT_FALSE(ActionRunning());
    EXPECT_EQ(FChanges, (std::vector<bool>{true, false}));
}

TEST_F(ActionLockTest, ReleasedWhenAnExceptionLeavesTheAction) {
    EXPECT_THROW(
        {
            TActionLock lock;
            throw std::runtime_error("pad gone");
        },
        std::runtime_error);
    EXPECT_FALSE(ActionRunning());
    EXPECT_EQ(FChanges, (std::vector<bool>{true, false}));
}

TEST_F(ActionLockTest, AThrowingObserverDoesNotEndTheProcess) {
    SetActionObserver([](bool) { throw std::runtime_error("observer failed"); });
    {
        TActionLock lock;
        EXPECT_TRUE(ActionRunning());
    }
    EXPECT_FALSE(ActionRunning());
}

} // namespace
