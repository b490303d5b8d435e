#pragma once
// A plain text layout whose document width moves in steps. A text view's
// horizontal scroll range follows the widest line, which in a proportional
// font changes by a pixel or two with almost every change of the text; each
// change of a range has the view lay out its scroll bars, which repaints both.
// In steps, the width stays put while the lines' widths wander within one.
#include <QPlainTextDocumentLayout>

namespace ostan {

class TSteppedTextLayout : public QPlainTextDocumentLayout {
public:
    static constexpr int WidthStep = 128; // pixels

    explicit TSteppedTextLayout(QTextDocument* Document) : QPlainTextDocumentLayout(Document) {}

    QSizeF documentSize() const override;
};

} // namespace ostan
