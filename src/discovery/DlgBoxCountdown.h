// A message box that nobody may be there to answer: it answers itself after a while, and its
// informative text counts the seconds down, so that whoever looks at it sees what will happen.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QString>

class QTimer;

class TBoxCountdown final : public QObject {
public:
    // From now on, Box answers Answer by itself once TimeoutMs have passed (counted while it is
    // shown or not); until then its informative text reads "This box answers <button> by itself in
    // N s.". A child of the box: it goes with it.
    TBoxCountdown(QMessageBox &Box, QMessageBox::StandardButton Answer, int TimeoutMs);

    // Whole seconds left, rounded up; 0 once the time is over.
    int SecondsLeft() const;
    // The informative text for the seconds left.
    QString Text() const;
    // The box was answered by the countdown, not by a person.
    bool AnsweredItself() const { return FAnsweredItself; }

private:
    void Tick();

    QMessageBox &FBox;
    QMessageBox::StandardButton FAnswer;
    QString FButtonName;
    int FTimeoutMs;
    QElapsedTimer FClock;
    QTimer *FTimer;
    bool FAnsweredItself = false;
};
