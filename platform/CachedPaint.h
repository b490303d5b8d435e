#pragma once
// A widget that shows one of a few looks over a background that does not
// change is painted from what the window showed the first time it had that
// look: what lies beneath it and the widget itself, in its rectangle, as
// the widget's own painting left them (its children paint after it). A
// progress bar's positions over its status bar, a group box's frame and
// title under the value fields that change in it: they then paint as fast
// as a rectangle is copied.
//
// A look is painted as usual the first time, and kept once a paint of all
// that is seen of the widget left it in the window's own image. Kept looks go when
// anything that could change them changes: the widget's or an ancestor's
// geometry, palette, style, font, being shown, enabled or in the active
// window.
#include "PlatformApi.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QGroupBox;
class QProgressBar;
class QRegion;
class QWidget;

namespace ostan {

class OSTAN_PLATFORM_API TCachedPaint : public QObject {
public:
    // Look tells which look the widget has now. With Opaque, what lies
    // beneath a kept look is not painted at all; the widget's look must
    // then change only with Look, and its owner call LookChanged. The cache
    // lives as long as the widget.
    TCachedPaint(QWidget* Widget, std::function<int64_t()> Look, bool Opaque);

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
        bool Enabled, Active, Focus;
        auto operator<=>(const TKey&) const = default;
    };
    TKey KeyNow() const;
    void Paint(QEvent* Event);
    // What the window's image holds in the widget's rectangle, when the
    // widget was just painted whole into it.
    void Keep(const TKey& Key);
    void Forget();
    void SetOpaque(bool On);
    void Watch();

    QPointer<QWidget> Widget;
    std::function<int64_t()> Look;
    bool Opaque;
    std::vector<QPointer<QWidget>> Ancestors;
    std::map<TKey, QImage> Images;
};

// What the window's own image holds in W's rectangle while W paints into
// it (in its paint event): what the screen shows there once the paint is
// done. Null when W paints elsewhere (a rendering into a picture) or the
// window keeps no image of its own.
OSTAN_PLATFORM_API QImage WindowImageOf(QWidget* W);

// Image, made from what the window showed in W's rectangle, painted again
// in Region of W (a paint event's) as it stands, pixel for pixel.
OSTAN_PLATFORM_API void PaintKept(QWidget* W, const QRegion& Region, const QImage& Image);

// A progress bar painted from the looks of its positions, beneath included.
OSTAN_PLATFORM_API TCachedPaint* CachePaintOf(QProgressBar* Bar);
// A group box painted from its look (its title and frame); what lies beneath
// it is painted as usual.
OSTAN_PLATFORM_API TCachedPaint* CachePaintOf(QGroupBox* Box);

} // namespace ostan
