#include "CachedPaint.h"

#include "EventCounter.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>

using namespace ostan;

namespace {

// A bar on a label on a window, as the heartbeat sits in the status bar.
struct TBarWindow {
    QWidget Window;
    QLabel* Panel = new QLabel(&Window);
    QProgressBar* Bar = new QProgressBar(Panel);

    TBarWindow()
    {
        Window.resize(200, 60);
        Panel->setGeometry(20, 10, 120, 30);
        Bar->setGeometry(1, 2, 103, 17);
        Bar->setRange(0, 10);
        Bar->setValue(0);
        Bar->setTextVisible(false);
    }
    QImage Screen() const
    {
        return Window.screen()->grabWindow(Window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Shows Value and lets the window paint.
    void Show(int Value)
    {
        Bar->setValue(Value);
        for (int i = 0; i < 20; ++i)
            QTest::qWait(1);
    }
};

} // namespace

// The first time a position is shown it is painted as usual; from then on
// it is painted from what the window showed, with nothing beneath it painted
// again, and the screen shows exactly what it showed the first time.
TEST(CachedPaint, APositionShownAgainLooksAsTheFirstTimeWithNothingBeneathPainted)
{
    TBarWindow W;
    TCachedPaint* Cache = CachePaintOf(W.Bar);
    W.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W.Window));
    std::map<int, QImage> First;
    for (int V = 0; V <= 10; ++V) {
        W.Show(V);
        First[V] = W.Screen();
    }
    EXPECT_EQ(Cache->Kept(), 11);
    TEventCounter Beneath({W.Panel, &W.Window}, {QEvent::Paint});
    TEventCounter Bar({W.Bar}, {QEvent::Paint});
    // Back to the position the bar last painted itself at, too.
    for (int V : {5, 10, 5, 0, 10, 3, 9, 1}) {
        SCOPED_TRACE(V);
        W.Show(V);
        EXPECT_TRUE(W.Screen() == First[V]);
    }
    EXPECT_GE(Bar.Count, 8);
    EXPECT_EQ(Beneath.Count, 0);
    // A rendering of the window shows the same.
    EXPECT_TRUE(W.Window.grab().toImage().convertToFormat(QImage::Format_RGB32) == W.Screen());
}

// What could make a position look otherwise forgets every kept look, and
// what lies beneath the bar is painted with it again: the bar's size, a
// palette beneath it, the bar being disabled.
TEST(CachedPaint, KeptLooksGoWithWhatCouldChangeThem)
{
    TBarWindow W;
    TCachedPaint* Cache = CachePaintOf(W.Bar);
    W.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W.Window));
    const std::function<void()> Changes[] = {
        [&] { W.Bar->resize(90, 17); },
        [&] {
            QPalette P = W.Panel->palette();
            P.setColor(QPalette::Window, Qt::yellow);
            W.Panel->setPalette(P);
            W.Panel->setAutoFillBackground(true);
        },
        [&] { W.Bar->setEnabled(false); },
    };
    int Step = 0;
    for (const auto& Change : Changes) {
        SCOPED_TRACE(Step++);
        W.Show(4);
        W.Show(3);
        ASSERT_GE(Cache->Kept(), 2);
        W.Show(4);
        TEventCounter Beneath({W.Panel}, {QEvent::Paint});
        W.Show(3);
        EXPECT_EQ(Beneath.Count, 0);
        Change();
        EXPECT_EQ(Cache->Kept(), 0);
        W.Show(4);
        EXPECT_GT(Beneath.Count, 0);
    }
}
