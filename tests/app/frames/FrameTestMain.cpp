// The frame tests need a widget application; it lives on main's stack, so that it goes before the
// process's exit handlers tear down what Qt still uses.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    return RUN_ALL_TESTS();
}
