#include "SteppedTextLayout.h"

#include <cmath>

namespace ostan {

QSizeF TSteppedTextLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    if (!View)
        return size;
    // Lines that fit in the view need no horizontal range at all.
    const qreal view = View->width();
    if (size.width() > view)
        size.setWidth(view + std::ceil((size.width() - view) / WidthStep) * WidthStep);
    return size;
}

} // namespace ostan
