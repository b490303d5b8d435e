#include "CachedPaint.h"

#include <QBackingStore>
#include <QEvent>
#include <QGroupBox>
#include <QHashFunctions>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QWidget>

namespace ostan {

namespace {

// More looks than a bar has positions are no longer a few.
constexpr size_t MaxKept = 64;

bool ChangesLooks(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ParentChange:
    case QEvent::ActivationChange:
    case QEvent::Show:
    case QEvent::Hide:
        return true;
    default:
        return false;
    }
}

} // namespace

TCachedPaint::TCachedPaint(QWidget* W, std::function<int64_t()> LookOf, bool IsOpaque)
    : QObject(W), Widget(W), Look(std::move(LookOf)), Opaque(IsOpaque)
{
    Watch();
}

void TCachedPaint::Watch()
{
    for (const QPointer<QWidget>& A : Ancestors)
        if (A)
            A->removeEventFilter(this);
    Ancestors.clear();
    for (QWidget* A = Widget; A; A = A->parentWidget()) {
        Ancestors.emplace_back(A);
        A->installEventFilter(this);
    }
}

TCachedPaint::TKey TCachedPaint::KeyNow() const
{
    return {Look(), Widget->isEnabled(), Widget->isActiveWindow(), Widget->hasFocus()};
}

void TCachedPaint::LookChanged()
{
    if (!Widget)
        return;
    SetOpaque(Images.count(KeyNow()) > 0);
    // The widget may judge by the look it last painted itself, which a kept
    // look does not tell it.
    Widget->update();
}

void TCachedPaint::SetOpaque(bool On)
{
    if (Opaque && Widget->testAttribute(Qt::WA_OpaquePaintEvent) != On)
        Widget->setAttribute(Qt::WA_OpaquePaintEvent, On);
}

void TCachedPaint::Forget()
{
    if (Images.empty())
        return;
    Images.clear();
    SetOpaque(false);
    // What lies beneath is painted again, with the widget.
    Widget->update();
}

bool TCachedPaint::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!Widget)
        return false;
    if (Watched == Widget && Event->type() == QEvent::Paint) {
        Paint(Event);
        return true;
    }
    if (ChangesLooks(Event->type()))
        Forget();
    if (Event->type() == QEvent::ParentChange)
        Watch(); // the new ancestors
    return false;
}

void TCachedPaint::Paint(QEvent* Event)
{
    const TKey Key = KeyNow();
    if (const auto It = Images.find(Key); It != Images.end()) {
        PaintKept(Widget, static_cast<QPaintEvent*>(Event)->region(), It->second);
        return;
    }
    // The widget's own handler, past the filters.
    static_cast<QObject*>(Widget.data())->event(Event);
    // What a parent cuts off is never painted, nor shown.
    if ((Widget->visibleRegion() - static_cast<QPaintEvent*>(Event)->region()).isEmpty())
        Keep(Key);
}

void TCachedPaint::Keep(const TKey& Key)
{
    // Only a paint into the window's own image shows what the screen does
    // (not a rendering into a picture), and only one that had what lies
    // beneath painted first.
    if (Widget->testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    QImage Look = WindowImageOf(Widget);
    if (Look.isNull())
        return;
    if (Images.size() >= MaxKept)
        Images.clear();
    Images.emplace(Key, std::move(Look));
    SetOpaque(true);
}

QImage WindowImageOf(QWidget* W)
{
    QBackingStore* Store = W->window()->backingStore();
    if (!Store)
        return {};
    // Where a painter of W paints now: into the window's image, or into a
    // picture W is rendered into.
    const QPaintDevice* Target = nullptr;
    {
        QPainter Probe(W);
        if (Probe.isActive() && Probe.paintEngine())
            Target = Probe.paintEngine()->paintDevice();
    }
    if (!Target || Target != Store->paintDevice() || Target->devType() != QInternal::Image)
        return {};
    const QImage& Window = *static_cast<const QImage*>(Target);
    const qreal Ratio = Window.devicePixelRatio();
    const QPoint At = W->mapTo(W->window(), QPoint(0, 0));
    const QRect Area(qRound(At.x() * Ratio), qRound(At.y() * Ratio), qRound(W->width() * Ratio),
                     qRound(W->height() * Ratio));
    if (Area.isEmpty() || !Window.rect().contains(Area))
        return {};
    QImage Part = Window.copy(Area);
    Part.setDevicePixelRatio(Ratio);
    return Part;
}

void PaintKept(QWidget* W, const QRegion& Region, const QImage& Image)
{
    // Clipped to one rectangle, the image's rows are copied as they are;
    // clipped to a region of many, they are blended span by span, and the
    // spans are handed to worker threads to share.
    QPainter Painter(W);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& R : Region) {
        Painter.setClipRect(R);
        Painter.drawImage(QPoint(0, 0), Image);
    }
}

TCachedPaint* CachePaintOf(QProgressBar* Bar)
{
    auto* Cache = new TCachedPaint(Bar, [Bar] { return int64_t(Bar->value()); }, true);
    QObject::connect(Bar, &QProgressBar::valueChanged, Cache, [Cache] { Cache->LookChanged(); });
    return Cache;
}

TCachedPaint* CachePaintOf(QGroupBox* Box)
{
    // What a group box may be told without an event: its title and its
    // frame's settings.
    return new TCachedPaint(
        Box,
        [Box] {
            return int64_t(qHashMulti(0, Box->title(), int(Box->alignment()), Box->isFlat(), Box->isCheckable(),
                                      Box->isChecked()));
        },
        false);
}

} // namespace ostan
