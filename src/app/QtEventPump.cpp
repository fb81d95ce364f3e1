/*
 * Maps the core's event pump onto Qt: events are processed by QCoreApplication, and a terminate
 * request quits its loop.
 */
#include "app/QtEventPump.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

void TQtEventPump::ProcessPendingEvents() { QCoreApplication::processEvents(); }

bool TQtEventPump::Terminating() const { return FTerminating || QCoreApplication::closingDown(); }

void TQtEventPump::RequestTerminate() {
    FTerminating = true;
    // A cursor exists only under a GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QCoreApplication::quit();
}
