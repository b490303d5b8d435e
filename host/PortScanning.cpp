/*
 * Builds and runs the small frameless tool window shown during adapter operations: a sunken panel
 * with the status text and, beneath it, a details label that stays hidden until it has text. The
 * constructor centres the window on its owner (or on the screen), starts a single-shot close timer
 * and shows it. SetText, SetTextColor and SetDetails repaint at once, and SetDetails resizes the
 * window about its own centre. CloseWhenDone serves events until the timer has fired, then hides
 * the window and deletes it later, so the window shows at least CloseIntervalMs. The static hooks
 * let tests see each text and each details change.
 */
#include "PortScanning.h"

#include "Ticks.h"

#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace ostan {

std::function<void(const QString&, const QColor&)> TPortScanningForm::OnTextForTest;
std::function<void(const TPortScanningForm&)> TPortScanningForm::OnDetailsForTest;

TPortScanningForm::TPortScanningForm(QWidget* Owner, int CloseIntervalMs)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PortScanningForm"));
    setFixedSize(281, 66);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QLabel(QStringLiteral("Поиск устройства"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(5);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(13);
    Panel1->setFont(f);
    Panel1->setFixedHeight(66);
    l->addWidget(Panel1);
    Details = new QLabel(this);
    Details->setObjectName(QStringLiteral("Details"));
    Details->setWordWrap(true);
    Details->setTextFormat(Qt::PlainText);
    Details->setContentsMargins(6, 4, 6, 6);
    Details->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Details->setAutoFillBackground(true);
    Details->setAccessibleName(QStringLiteral("Не удалось открыть"));
    Details->hide();
    l->addWidget(Details);
    SetTextColor(palette().color(QPalette::WindowText));

    const QRect area = Owner ? Owner->frameGeometry() : screen()->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));

    CloseTimer.setSingleShot(true);
    CloseTimer.setInterval(CloseIntervalMs);
    connect(&CloseTimer, &QTimer::timeout, this, &TPortScanningForm::CloseTimerTimer);
    CloseTimer.start();
    show();
}

void TPortScanningForm::SetText(const QString& Text)
{
    Panel1->setText(Text);
    // repaint paints now rather than when the event loop next runs, so the text shows even while
    // the caller keeps working.
    Panel1->repaint();
    if (OnTextForTest)
        OnTextForTest(Text, TextColor());
}

void TPortScanningForm::SetTextColor(const QColor& Color)
{
    QPalette p = Panel1->palette();
    p.setColor(QPalette::WindowText, Color);
    Panel1->setPalette(p);
    Panel1->repaint();
}

QString TPortScanningForm::Text() const { return Panel1->text(); }
QColor TPortScanningForm::TextColor() const { return Panel1->palette().color(QPalette::WindowText); }

void TPortScanningForm::SetDetails(const QString& Text)
{
    Details->setText(Text);
    Details->setVisible(!Text.isEmpty());
    // An empty text shrinks the window back to 281 by 66; otherwise it is 440 wide, and its height
    // comes from the layout once activate has counted the label's new visibility.
    const int w = Text.isEmpty() ? 281 : 440;
    setFixedWidth(w);
    layout()->activate();
    const int h = Text.isEmpty() ? 66 : layout()->heightForWidth(w);
    const QPoint centre = geometry().center();
    setFixedSize(w, h);
    // Keeps the old centre: with a centre of (400, 300) and a new size of 440 by 120, the window
    // moves to (180, 240).
    move(centre - QPoint(w / 2, h / 2));
    Details->repaint();
    if (OnDetailsForTest)
        OnDetailsForTest(*this);
}

void TPortScanningForm::CloseTimerTimer() { CloseTimer.stop(); }

void TPortScanningForm::CloseWhenDone()
{
    // Returns only once the single-shot timer has fired, which CloseTimerTimer's stop confirms.
    PumpUntil([this] { return !CloseTimer.isActive(); }, 0xFFFFFFFFu);
    hide();
    // The window deletes itself once control returns to the event loop, so the caller must not use
    // it after this call.
    deleteLater();
}

} // namespace ostan
