#include "ChartView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace ostan {

TChartView::TChartView(QWidget* Parent) : QWidget(Parent)
{
    Model.WidthSource = [this] { return width(); };
    Model.OnChange = [this] {
        Changed = true;
        Marking.AskToPaint();
    };
    setAutoFillBackground(true);
    QPalette P = palette();
    P.setColor(QPalette::Window, Qt::white);
    setPalette(P);
}

TChartView::~TChartView()
{
    Model.WidthSource = nullptr;
    Model.OnChange = nullptr;
}

TChartLayout TChartView::Layout() const
{
    return LayOutChart(Model, size(), fontMetrics());
}

void TChartView::Mark()
{
    if (!isVisible()) {
        // Shown again, it is painted whole.
        MarkedValid = false;
        return;
    }
    TChartLayout Now = Layout();
    if (MarkedValid && MarkedSize == size())
        update(ChangedRegion(Marked, Now, size(), TextReach()));
    else
        update();
    Marked = std::move(Now);
    MarkedSize = size();
    MarkedValid = true;
    Changed = false;
}

void TChartView::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Texts that measure or look otherwise: the next marking paints all.
    switch (Event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        MarkedValid = false;
        break;
    default:
        break;
    }
}

void TChartView::paintEvent(QPaintEvent* Event)
{
    // A paint outside the pace (the window uncovered, a rendering) shows
    // the chart as it stands; the marking then paints the rest.
    if (MarkedValid && !Changed && MarkedSize == size())
        Paint(Marked, Event->region());
    else
        Paint(Layout(), Event->region());
}

void TChartView::Paint(const TChartLayout& L, const QRegion& Dirty)
{
    if (L.Plot.isNull())
        return;
    QPainter Painter(this);
    const QColor WindowText = palette().color(QPalette::WindowText);

    // What lies outside the region is left out; the painter clips the rest.
    Painter.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 0, Qt::DotLine));
    for (int Y : L.GridY)
        if (Dirty.intersects(QRect(L.Plot.left(), Y, L.Plot.width(), 1)))
            Painter.drawLine(L.Plot.left(), Y, L.Plot.right(), Y);
    Painter.setPen(WindowText);
    Painter.drawRect(L.Plot.adjusted(0, 0, -1, -1));

    for (const TChartLine& Line : L.Lines) {
        if (!Dirty.intersects(Line.Points.boundingRect().toAlignedRect().adjusted(-Line.Width, -Line.Width, Line.Width, Line.Width)))
            continue;
        Painter.setPen(QPen(Line.Color, Line.Width));
        Painter.drawPolyline(Line.Points);
    }
    const QFont ViewFont = font();
    const int Reach = TextReach();
    for (const TChartText& T : L.Texts) {
        if (!Dirty.intersects(T.Box.adjusted(-Reach, -Reach, Reach, Reach)))
            continue;
        Painter.setPen(T.Ink.isValid() ? T.Ink : WindowText);
        QFont F = ViewFont;
        if (!T.Family.isEmpty())
            F.setFamily(T.Family);
        Painter.setFont(F);
        if (T.Rotation == 0) {
            Painter.drawText(T.Box, int(T.Align), T.Text);
            continue;
        }
        Painter.save();
        Painter.translate(QRectF(T.Box).center());
        Painter.rotate(T.Rotation);
        Painter.drawText(QRectF(-T.Box.height() / 2.0, -T.Box.width() / 2.0, T.Box.height(), T.Box.width()),
                         int(T.Align), T.Text);
        Painter.restore();
    }
}

} // namespace ostan
