/*
 * Checks the start-up logo window: it appears at once with a fixed size, no frame, the version
 * text and an armed 2500 ms close timer, and it stays up for a minimum time counted from its
 * creation. FakeClock replaces the program's tick source, so a test sets how long start-up took by
 * moving Now. Each reading adds 10 ms, so any wait inside close() moves the clock while it polls.
 * Tests call close() and then flush deferred deletes, because the form deletes itself later;
 * QPointer shows when that deletion has happened.
 */
#include "Logo.h"
#include "Startup.h"
#include "Ticks.h"
#include "Version.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ostan;

namespace {

// A clock that moves 10 ms at every reading; the test sets the start-up's
// length by moving it directly.
struct FakeClock {
    // Starting 4096 ticks below the wrap makes later readings pass 0xFFFFFFFF: created + 5000
    // wraps, so TicksSince must count across the wrap.
    uint32_t Now = 0xFFFFF000u; // close to the counter's wrap
    // Each call adds 10 and returns the new value. The lambda captures this, so the clock must
    // outlive every use of the source; the destructor guarantees that.
    FakeClock() { SetTickSourceForTest([this] { return Now += 10; }); }
    // An empty function puts the default tick source back.
    ~FakeClock() { SetTickSourceForTest({}); }
};

// Read from the default start-up waits, so these tests follow any change to the program's minimum.
const int ProgramMinShowMs = TStartupWaits().SplashMs;

// Runs only pending DeferredDelete events. Objects queued with deleteLater are destroyed, and no
// other posted event is handled.
void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(LogoForm, ShowsAtOnceWithTheVersion)
{
    // The QPointer turns null once the form is deleted, which shows that close() releases it.
    QPointer<TLogoForm> f = new TLogoForm(ProgramMinShowMs);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->size(), QSize(319, 68));
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f->Label1->text(), "OSTAN");
    EXPECT_EQ(f->LabelVersion->text(), "Версия 2.4");
    EXPECT_EQ(f->Label2->text(), "Инициализация ...");
    EXPECT_TRUE(f->CloseTimer->isActive());
    EXPECT_EQ(f->CloseTimer->interval(), 2500);
    // Calling the handler directly stands in for the timer firing: it marks the form as fired and
    // stops the timer.
    f->CloseTimerTimer();
    EXPECT_TRUE(f->TimerFired);
    EXPECT_FALSE(f->CloseTimer->isActive());
    f->close();
    DeleteDeferred();
    EXPECT_TRUE(f.isNull());
}

TEST(LogoForm, WithoutTwoVersionPartsKeepsTheDesignText)
{
    // The table has a single version part ("7"). It is reset right after construction because the
    // label is filled once, when the form is built.
    SetVersionInfoTableForTest(TVersionInfo{{{"041904E3", {{"FileVersion", "7"}, {"LegalCopyright", "x"}}}}});
    TLogoForm f(ProgramMinShowMs);
    SetVersionInfoTableForTest(std::nullopt);
    EXPECT_EQ(f.LabelVersion->text(), "Информация о версии не найдена");
    f.CloseTimerTimer();
}

// Running with 300 as well shows that the wait follows the constructor's argument, not a fixed
// constant.
TEST(LogoForm, FastStartUpWaitsForTheMinimumTimeWhilePumping)
{
    // The program's minimum, and a shortened one as a test takes it.
    for (const int MinShow : {ProgramMinShowMs, 300}) {
        SCOPED_TRACE(MinShow);
        FakeClock clock;
        QPointer<TLogoForm> f = new TLogoForm(MinShow);
        const uint32_t created = clock.Now;
        // A start-up of 100 ms is shorter than the minimum, so close() must wait the rest. For
        // 2500 that is about 2400 ms more of clock readings.
        clock.Now = created + 100; // start-up took 0.1 s

        bool pumped = false;
        bool visibleWhileWaiting = true;
        // A zero-delay timer fires only if close() processes events while it waits. Its lambda
        // records whether the form was still visible and not yet marked fired at that moment.
        QTimer::singleShot(0, [&] {
            pumped = true;
            visibleWhileWaiting = f && f->isVisible() && !f->TimerFired;
        });
        EXPECT_TRUE(f->close());
        EXPECT_TRUE(pumped);
        EXPECT_TRUE(visibleWhileWaiting);
        // The wait ends at or after MinShow. Because each reading adds 10 ms, it overshoots by
        // less than 100.
        EXPECT_GE(TicksSince(created, clock.Now), uint32_t(MinShow));
        EXPECT_LT(TicksSince(created, clock.Now), uint32_t(MinShow) + 100);
        ASSERT_FALSE(f.isNull()); // released once the queued messages are handled
        DeleteDeferred();
        EXPECT_TRUE(f.isNull());
    }
}

TEST(LogoForm, SlowStartUpClosesAtOnce)
{
    FakeClock clock;
    QPointer<TLogoForm> f = new TLogoForm(ProgramMinShowMs);
    const uint32_t created = clock.Now;
    // 5000 ms is past the 2500 ms minimum, so close() returns without waiting; only a few clock
    // readings may pass.
    clock.Now = created + 5000; // start-up took 5 s
    EXPECT_TRUE(f->close());
    EXPECT_LT(TicksSince(created + 5000, clock.Now), 100u);
    DeleteDeferred();
    EXPECT_TRUE(f.isNull());
}

TEST(LogoForm, ATimeoutBeforeTheMinimumTimeWaitsForTheRest)
{
    FakeClock clock;
    QPointer<TLogoForm> f = new TLogoForm(ProgramMinShowMs);
    // A precise timer avoids the early firing that a coarse timer allows.
    EXPECT_EQ(f->CloseTimer->timerType(), Qt::PreciseTimer);
    const uint32_t created = clock.Now;

    // A timer that fires 4 % early, as a coarse one may.
    clock.Now = created + 2400;
    // At 2400 ms the timeout is 100 ms early, so the handler re-arms the timer for the remainder
    // instead of marking it fired. The 70–100 range allows for the 10 ms the handler's own clock
    // readings add.
    f->CloseTimerTimeout();
    EXPECT_FALSE(f->TimerFired);
    ASSERT_TRUE(f->CloseTimer->isActive());
    EXPECT_GE(f->CloseTimer->interval(), 70);
    EXPECT_LE(f->CloseTimer->interval(), 100);

    clock.Now = created + 2500;
    f->CloseTimerTimeout();
    EXPECT_TRUE(f->TimerFired);
    EXPECT_FALSE(f->CloseTimer->isActive());
    // With the minimum already reached, close() is immediate.
    EXPECT_TRUE(f->close());
    EXPECT_LT(TicksSince(created + 2500, clock.Now), 100u);
    DeleteDeferred();
    EXPECT_TRUE(f.isNull());
}
