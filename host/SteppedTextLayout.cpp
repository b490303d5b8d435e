#include "SteppedTextLayout.h"

#include <cmath>

namespace ostan {

QSizeF TSteppedTextLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    size.setWidth(std::ceil(size.width() / WidthStep) * WidthStep);
    return size;
}

} // namespace ostan
