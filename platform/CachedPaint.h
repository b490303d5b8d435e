#pragma once
// A widget that shows one of a few looks over a background that does not
// change (a progress bar's positions over its status bar) is painted from
// what the window showed the first time it had that look: the widget and
// everything beneath it in its rectangle. It then paints as fast as it
// copies a rectangle, and what lies beneath it is not painted again.
//
// A look is painted as usual the first time, and kept once it reached the
// window's own image. Kept looks go when anything that could change them
// changes: the widget's or an ancestor's geometry, palette, style, font,
// state of being enabled or of its window being active.
#include "PlatformApi.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QProgressBar;
class QWidget;

namespace ostan {

class OSTAN_PLATFORM_API TCachedPaint : public QObject {
public:
    // Look tells which look the widget has now. The cache lives as long as
    // the widget.
    TCachedPaint(QWidget* Widget, std::function<int64_t()> Look);

    // The widget's look changed: it is painted, over what lies beneath only
    // when that look is kept.
    void LookChanged();
    // How many looks are kept.
    int Kept() const { return int(Images.size()); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TKey {
        int64_t Look;
        bool Enabled, Active;
        auto operator<=>(const TKey&) const = default;
    };
    TKey KeyNow() const;
    void Paint(QEvent* Event);
    // What the window's image holds in the widget's rectangle, when the
    // widget was just painted into it.
    void Keep(const TKey& Key);
    void Forget();
    void SetOpaque(bool Opaque);

    QPointer<QWidget> Widget;
    std::function<int64_t()> Look;
    std::vector<QPointer<QWidget>> Ancestors;
    std::map<TKey, QImage> Images;
};

// A progress bar painted from the looks of its positions.
OSTAN_PLATFORM_API TCachedPaint* CachePaintOf(QProgressBar* Bar);

} // namespace ostan
