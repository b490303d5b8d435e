#pragma once
// The widget of a trend chart: owns its TChart and paints it as
// LayOutChart places it (axes, grid, every series in its colour, gaps at
// null points). The chart's width is the widget's. A packet changes many
// points; the widget is marked for painting once, right before the window
// paints (TPaintPacer), not at every change, and only where the layout
// changed since its last marking (ChangedRegion): a trend moves its lines
// and, now and then, an axis's labels and grid. What stays (the background,
// frame and the texts beside the plot) is copied from what the window
// showed when it last painted them whole.
#include "Chart.h"
#include "ChartLayout.h"
#include "PaintPacer.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace ostan {

class TChartView : public QWidget {
    Q_OBJECT
public:
    explicit TChartView(QWidget* Parent = nullptr);
    ~TChartView() override;

    TChart& Chart() { return Model; }
    const TChart& Chart() const { return Model; }
    // What a paint at the widget's size and font draws.
    TChartLayout Layout() const;

    QSize sizeHint() const override { return {400, 200}; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // Marks what changed since the last marking.
    void Mark();
    void Paint(const TChartLayout& L, const QRegion& Dirty);
    // The part of a layout the backdrop shows: the plot's frame, the texts
    // beside it.
    struct TBackdrop {
        QRect Plot;
        std::vector<TChartText> Texts;
        bool Enabled = false, Active = false;
        bool operator==(const TBackdrop&) const = default;
    };
    // Reach: TextReach(), measured once per paint.
    TBackdrop BackdropOf(const TChartLayout& L, int Reach) const;
    static bool Beside(const TChartText& T, const QRect& Plot, int Reach);
    // How far a glyph's ink may reach past its text's box.
    int TextReach() const { return fontMetrics().height() / 2; }

    TChart Model;
    // In the font the view has now; measured anew in another.
    mutable std::optional<TTextWidths> Widths;
    TPaintHook Marking{[this] { Mark(); }};
    // The layout of the last marking, the size it was made for, and whether
    // the chart is still as it was then.
    TChartLayout Marked;
    QSize MarkedSize;
    bool MarkedValid = false;
    bool Changed = false;
    // The backdrop as the window last showed it whole, and what it shows;
    // what the last paint's backdrop showed, and whether a paint of the
    // whole view was asked for to keep it.
    QImage Backdrop;
    TBackdrop BackdropShows;
    TBackdrop LastShows;
    bool WholeAsked = false;
};

} // namespace ostan
