// The Qt event loop of a test's thread: the core application that runs it, and waits that pump it
// in real time.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <string>

// Makes the test program's core application (named Name) once, unless an application exists.
inline void EnsureCoreApplication(const char *Name) {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static std::string name = Name;
        static char *argv[] = {name.data(), nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// Pumps Qt events in real time until the condition holds; false when it still does not after
// TimeoutMs.
inline bool WaitWithin(int TimeoutMs, const std::function<bool()> &Condition) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Condition())
            return true;
        if (timer.elapsed() > TimeoutMs)
            return false;
        QThread::msleep(2);
    }
}

// Pumps events for a while, for checks that something does not happen.
inline void PumpFor(int Ms) {
    WaitWithin(Ms, [] { return false; });
}
