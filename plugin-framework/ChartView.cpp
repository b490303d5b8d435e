#include "ChartView.h"

#include "CachedPaint.h"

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
    // Every pixel is painted here, the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    // Metrics of another font, or of the same font at another resolution,
    // are not the same metrics.
    if (const QFontMetrics Fm = fontMetrics(); !Widths || Widths->Metrics() != Fm)
        Widths.emplace(Fm);
    return LayOutChart(Model, size(), *Widths);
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
        Backdrop = QImage();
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

TChartView::TBackdrop TChartView::BackdropOf(const TChartLayout& L, int Reach) const
{
    TBackdrop B{L.Plot, {}, isEnabled(), isActiveWindow()};
    for (const TChartText& T : L.Texts)
        if (Beside(T, L.Plot, Reach))
            B.Texts.push_back(T);
    return B;
}

bool TChartView::Beside(const TChartText& T, const QRect& Plot, int Reach)
{
    return !T.Box.adjusted(-Reach, -Reach, Reach, Reach).intersects(Plot);
}

void TChartView::Paint(const TChartLayout& L, const QRegion& Dirty)
{
    const QColor WindowText = palette().color(QPalette::WindowText);
    const QFont ViewFont = font();
    const int Reach = TextReach();
    auto DrawText = [&](QPainter& Painter, const TChartText& T) {
        Painter.setPen(T.Ink.isValid() ? T.Ink : WindowText);
        QFont F = ViewFont;
        if (!T.Family.isEmpty())
            F.setFamily(T.Family);
        Painter.setFont(F);
        if (T.Rotation == 0) {
            Painter.drawText(T.Box, int(T.Align), T.Text);
            return;
        }
        Painter.save();
        Painter.translate(QRectF(T.Box).center());
        Painter.rotate(T.Rotation);
        Painter.drawText(QRectF(-T.Box.height() / 2.0, -T.Box.width() / 2.0, T.Box.height(), T.Box.width()),
                         int(T.Align), T.Text);
        Painter.restore();
    };

    // The backdrop: what the lines are drawn over. What lies outside the
    // region is left out; the painter clips the rest.
    const TBackdrop Shows = BackdropOf(L, Reach);
    // A window moved to a screen of another scale keeps the widget's size.
    const bool Copied = !Backdrop.isNull() && BackdropShows == Shows && Backdrop.devicePixelRatio() == devicePixelRatioF()
        && Backdrop.size() == size() * devicePixelRatioF();
    if (Copied)
        PaintKept(this, Dirty, Backdrop);
    QPainter Painter(this);
    if (!Copied) {
        Painter.fillRect(rect(), palette().brush(backgroundRole()));
        if (L.Plot.isNull())
            return;
        Painter.setPen(WindowText);
        Painter.drawRect(L.Plot.adjusted(0, 0, -1, -1));
        // Beside the plot no line reaches a text: drawn before the lines or
        // after them, it looks the same.
        for (const TChartText& T : Shows.Texts)
            if (Dirty.intersects(T.Box.adjusted(-Reach, -Reach, Reach, Reach)))
                DrawText(Painter, T);
        // A backdrop that held since the last paint is kept as the window
        // shows it, once painted whole; one that changes with every paint
        // (an axis that follows its lines) is not worth keeping.
        if (Shows == LastShows) {
            // Whole, not only what is seen: a part a parent cuts off would
            // keep what the window shows there, and show it once uncovered.
            if ((QRegion(rect()) - Dirty).isEmpty()) {
                Painter.end();
                if (QImage Shown = WindowImageOf(this); !Shown.isNull()) {
                    Backdrop = std::move(Shown);
                    BackdropShows = Shows;
                }
                Painter.begin(this);
            } else if (!WholeAsked) {
                WholeAsked = true;
                update();
            }
        }
    }
    if (!(Shows == LastShows)) {
        LastShows = Shows;
        WholeAsked = false;
    }
    if (L.Plot.isNull())
        return;

    // The grid follows an axis that follows its lines, so it is drawn over
    // the backdrop, inside the frame, which the frame would cover anyway.
    Painter.save();
    Painter.setClipRect(L.Plot.adjusted(1, 1, -1, -1), Qt::IntersectClip);
    Painter.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 0, Qt::DotLine));
    for (int Y : L.GridY)
        if (Dirty.intersects(QRect(L.Plot.left(), Y, L.Plot.width(), 1)))
            Painter.drawLine(L.Plot.left(), Y, L.Plot.right(), Y);
    Painter.restore();
    for (const TChartLine& Line : L.Lines) {
        const QRect Course = Line.Points.boundingRect().toAlignedRect();
        if (!Dirty.intersects(Course.adjusted(-Line.Width, -Line.Width, Line.Width, Line.Width)))
            continue;
        Painter.setPen(QPen(Line.Color, Line.Width));
        Painter.drawPolyline(Line.Points);
    }
    for (const TChartText& T : L.Texts)
        if (!Beside(T, L.Plot, Reach) && Dirty.intersects(T.Box.adjusted(-Reach, -Reach, Reach, Reach)))
            DrawText(Painter, T);
}

} // namespace ostan
