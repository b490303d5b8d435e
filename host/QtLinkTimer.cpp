#include "QtLinkTimer.h"

namespace ostan {

TQtLinkTimer::TQtLinkTimer(int IntervalMs) : FInterval(IntervalMs)
{
    Timer.setInterval(IntervalMs);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
        if (Shortened())
            Timer.setInterval(FInterval); // the next period from now is a full one
        if (OnTimer)
            OnTimer();
    });
}

void TQtLinkTimer::SetInterval(int Ms)
{
    FInterval = Ms;
    Timer.setInterval(Ms);
}

void TQtLinkTimer::SetEnabled(bool On)
{
    // Enabling a running timer leaves its period alone, as the toolkit's
    // timer component does; Restart() disables first.
    if (On && !Timer.isActive()) {
        Timer.start(FInterval);
    } else if (!On) {
        Timer.stop();
    }
}

void TQtLinkTimer::TickIn(int Ms)
{
    Timer.start(Ms);
}

} // namespace ostan
