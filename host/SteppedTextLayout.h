#pragma once
// A plain text layout whose document width moves in steps. A text view's
// horizontal scroll range follows the widest line, which in a proportional
// font changes by a pixel or two with almost every change of the text; each
// change of a range has the view lay out its scroll bars, which repaints both.
// In steps beyond the view's width, the width stays put while the lines'
// widths wander within one; lines that fit in the view keep their own width,
// so the view offers no scrolling for them.
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QWidget>

namespace ostan {

class TSteppedTextLayout : public QPlainTextDocumentLayout {
public:
    static constexpr int WidthStep = 128; // pixels

    // View: the widget the text is shown in (a text view's viewport).
    TSteppedTextLayout(QTextDocument* Document, const QWidget* View)
        : QPlainTextDocumentLayout(Document), View(View)
    {
    }

    QSizeF documentSize() const override;

private:
    QPointer<const QWidget> View; // goes before the document as their view ends
};

} // namespace ostan
