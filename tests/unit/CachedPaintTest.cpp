#include "CachedPaint.h"

#include "EventCounter.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>

using namespace ostan;

namespace {

// A bar on a label on a window, as the heartbeat sits in the status bar:
// the label cuts off its foot.
struct TBarWindow {
    QWidget Window;
    QLabel* Panel = new QLabel(&Window);
    QProgressBar* Bar = new QProgressBar(Panel);

    TBarWindow()
    {
        Window.resize(200, 60);
        Panel->setGeometry(20, 10, 105, 18);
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

// A group box under fields that change is painted from its look, in each of
// their rectangles at once, and the screen shows what it shows painted as
// usual; a new title is painted as usual.
TEST(CachedPaint, AGroupBoxUnderAChangingFieldIsPaintedFromItsLook)
{
    struct TBox : QGroupBox {
        using QGroupBox::QGroupBox;
        int Painted = 0;
        void paintEvent(QPaintEvent* E) override
        {
            ++Painted;
            QGroupBox::paintEvent(E);
        }
    };
    QWidget Window;
    Window.resize(220, 100);
    auto* Box = new TBox(QStringLiteral("Текущая концентрация"), &Window);
    Box->setGeometry(8, 8, 200, 80);
    auto* Field = new QLineEdit(Box);
    Field->setGeometry(8, 20, 110, 21);
    Field->setReadOnly(true);
    auto* Other = new QLineEdit(Box);
    Other->setGeometry(90, 48, 100, 21);
    Other->setReadOnly(true);
    TCachedPaint* Cache = CachePaintOf(Box);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    auto Settle = [] {
        for (int i = 0; i < 20; ++i)
            QTest::qWait(1);
    };
    auto Screen = [&] { return Window.screen()->grabWindow(Window.winId()).toImage().convertToFormat(QImage::Format_RGB32); };
    const QString Titles[] = {QStringLiteral("Текущая концентрация"), QStringLiteral("Настроечная концентрация")};
    std::map<std::pair<int, int>, QImage> Cached;
    Settle();
    const int Painted = Box->Painted;
    for (int t = 0; t < 2; ++t) {
        Box->setTitle(Titles[t]);
        for (int i = 1; i <= 4; ++i) {
            Field->setText(QString::number(i * 1.5));
            Other->setText(QString::number(i * 2.5));
            Settle();
            Cached[{t, i}] = Screen();
        }
        // The title is painted, the fields' changes are not.
        EXPECT_EQ(Box->Painted, Painted + t);
    }
    delete Cache;
    for (const auto& [Step, Shot] : Cached) {
        SCOPED_TRACE(Step.first * 10 + Step.second);
        Box->setTitle(Titles[Step.first]);
        Field->setText(QString::number(Step.second * 1.5));
        Other->setText(QString::number(Step.second * 2.5));
        Settle();
        EXPECT_TRUE(Screen() == Shot);
    }
}
