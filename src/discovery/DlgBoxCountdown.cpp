/*
 * Counts down on a 200 ms timer owned by the countdown object, which is itself a child of the box,
 * so both end with the box. Each tick refreshes the informative text and, once the time is over
 * while the box is shown, answers.
 */
#include "discovery/DlgBoxCountdown.h"

#include <QAbstractButton>
#include <QTimer>

namespace {

constexpr int TickMs = 200;

// Any button but the four named ones is called "Close" in the text.
QString ButtonName(QMessageBox::StandardButton Answer) {
    switch (Answer) {
    case QMessageBox::Ok:
        return QStringLiteral("OK");
    case QMessageBox::Cancel:
        return QStringLiteral("Cancel");
    case QMessageBox::Yes:
        return QStringLiteral("Yes");
    case QMessageBox::No:
        return QStringLiteral("No");
    default:
        return QStringLiteral("Close");
    }
}

} // namespace

TBoxCountdown::TBoxCountdown(QMessageBox &Box, QMessageBox::StandardButton Answer, int TimeoutMs)
    : QObject(&Box), FBox(Box), FAnswer(Answer), FButtonName(ButtonName(Answer)), FTimeoutMs(TimeoutMs),
      FTimer(new QTimer(this)) {
    FClock.start();
    FTimer->setInterval(TickMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
    FTimer->start();
    FBox.setInformativeText(Text());
}

int TBoxCountdown::SecondsLeft() const {
    const qint64 left = FTimeoutMs - FClock.elapsed();
    // Rounds up: 1500 ms left gives 2 and 1 ms gives 1, so 0 shows only once the time is over.
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

QString TBoxCountdown::Text() const {
    return QStringLiteral("This box answers %1 by itself in %2 s.").arg(FButtonName).arg(SecondsLeft());
}

void TBoxCountdown::Tick() {
    const QString text = Text();
    if (FBox.informativeText() != text)
        FBox.setInformativeText(text);
    // A box that is not shown yet keeps ticking and answers on the first tick after it appears.
    if (FClock.elapsed() < FTimeoutMs || !FBox.isVisible())
        return;
    FTimer->stop();
    FAnsweredItself = true;
    // A click on the button itself ends the box as the operator's click would.
    if (QAbstractButton *button = FBox.button(FAnswer))
        button->click();
    else
        FBox.done(FAnswer);
}
