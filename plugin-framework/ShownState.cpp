#include "ShownState.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

namespace ostan {

namespace {

bool WindowShows(const QLabel* Label, const QColor& Paint)
{
    return Label->autoFillBackground() && Label->palette().color(QPalette::Window) == Paint;
}

// The flag as the label already shows it.
bool FlagShows(const QLabel* Label, bool On, const QColor& Paint, const QString& Description)
{
    return Label->isEnabled() == On && WindowShows(Label, Paint) && Label->accessibleDescription() == Description;
}

} // namespace

const TShownState::TChange* TShownState::WaitingChange(const QWidget* W, TKind Kind) const
{
    if (Order.empty())
        return nullptr;
    const auto It = Changes.find({W, Kind});
    return It != Changes.end() && It->second.Waiting ? &It->second : nullptr;
}

TShownState::TChange& TShownState::Slot(QWidget* W, TKind Kind)
{
    const auto [It, Made] = Changes.try_emplace({W, Kind});
    if (Made) {
        It->second.Widget = W;
        It->second.Kind = Kind;
    }
    return It->second;
}

void TShownState::Wait(TChange& C)
{
    if (!C.Waiting) {
        C.Waiting = true;
        Order.push_back(&C);
    }
    AskToPaint();
}

template <class TWidget>
void TShownState::SetTextOf(TWidget* W, TKind Kind, const QString& Text)
{
    if (!W)
        return;
    if (!Paced())
        return PutText(W, Text);
    TChange& C = Slot(W, Kind);
    if ((C.Waiting ? C.TextNow() : W->text()) == Text)
        return;
    C.Text = Text;
    C.IsNumber = false;
    Wait(C);
}

void TShownState::SetText(QLineEdit* Edit, const QString& Text)
{
    SetTextOf(Edit, TKind::EditText, Text);
}

void TShownState::SetText(QLabel* Label, const QString& Text)
{
    SetTextOf(Label, TKind::LabelText, Text);
}

void TShownState::SetNumber(QLineEdit* Edit, const TNumberText& Number)
{
    if (!Edit)
        return;
    if (!Paced())
        return PutText(Edit, Number.Text());
    // Compared as a number with a waiting one; the text is made and compared
    // with the field's only when the field takes it.
    TChange& C = Slot(Edit, TKind::EditText);
    if (C.Waiting && C.IsNumber && C.Number == Number)
        return;
    C.Number = Number;
    C.IsNumber = true;
    C.Text.clear();
    Wait(C);
}

void TShownState::SetFlag(QLabel* Label, bool On, const QColor& Paint, const QString& Description)
{
    if (!Label)
        return;
    if (const TChange* W = WaitingChange(Label, TKind::Flag)) {
        if (W->On == On && W->Paint == Paint && W->Text == Description)
            return;
    } else if (FlagShows(Label, On, Paint, Description)) {
        return;
    }
    if (!Paced())
        return PutFlag(Label, On, Paint, Description);
    TChange& C = Wait(Label, TKind::Flag);
    C.On = On;
    C.Paint = Paint;
    C.Text = Description;
}

void TShownState::SetBase(QLineEdit* Edit, const QColor& Paint)
{
    if (!Edit)
        return;
    // The background the field shows or is to show is kept: a widget's
    // palette costs more to read than the rest of a packet.
    TChange& C = Slot(Edit, TKind::Base);
    if (!C.Paint.isValid())
        C.Paint = Edit->palette().color(QPalette::Base);
    if (C.Paint == Paint)
        return;
    C.Paint = Paint;
    if (!Paced())
        return PutBase(Edit, Paint);
    Wait(C);
}

void TShownState::SetValue(QProgressBar* Bar, int Value)
{
    if (!Bar || this->Value(Bar) == Value)
        return;
    if (!Paced())
        return PutValue(Bar, Value);
    Wait(Bar, TKind::BarValue).Value = Value;
}

QString TShownState::Text(const QLineEdit* Edit) const
{
    const TChange* W = WaitingChange(Edit, TKind::EditText);
    return W ? W->TextNow() : Edit->text();
}

QString TShownState::Text(const QLabel* Label) const
{
    const TChange* W = WaitingChange(Label, TKind::LabelText);
    return W ? W->Text : Label->text();
}

int TShownState::Value(const QProgressBar* Bar) const
{
    const TChange* W = WaitingChange(Bar, TKind::BarValue);
    return W ? W->Value : Bar->value();
}

void TShownState::Apply()
{
    CancelPaint();
    // A widget's signal may bring a reader here again: the list is taken
    // first.
    std::vector<TChange*> Taken;
    Taken.swap(Order);
    for (TChange* C : Taken)
        C->Waiting = false;
    for (const TChange* C : Taken) {
        switch (C->Kind) {
        case TKind::EditText:
            PutText(static_cast<QLineEdit*>(C->Widget), C->TextNow());
            break;
        case TKind::LabelText:
            PutText(static_cast<QLabel*>(C->Widget), C->Text);
            break;
        case TKind::Flag:
            PutFlag(static_cast<QLabel*>(C->Widget), C->On, C->Paint, C->Text);
            break;
        case TKind::Base:
            PutBase(static_cast<QLineEdit*>(C->Widget), C->Paint);
            break;
        case TKind::BarValue:
            PutValue(static_cast<QProgressBar*>(C->Widget), C->Value);
            break;
        }
    }
}

void PutText(QLineEdit* Edit, const QString& Text)
{
    if (Edit->text() == Text)
        return;
    Edit->setText(Text);
    // The leading digits of a number, not a tail of zeros.
    Edit->setCursorPosition(0);
}

void PutText(QLabel* Label, const QString& Text)
{
    if (Label->text() != Text)
        Label->setText(Text);
}

void PutFlag(QLabel* Label, bool On, const QColor& Paint, const QString& Description)
{
    if (Label->isEnabled() != On)
        Label->setEnabled(On);
    if (Label->accessibleDescription() != Description)
        Label->setAccessibleDescription(Description);
    if (WindowShows(Label, Paint))
        return;
    QPalette P = Label->palette();
    P.setColor(QPalette::Window, Paint);
    Label->setAutoFillBackground(true);
    Label->setPalette(P);
}

void PutBase(QLineEdit* Edit, const QColor& Paint)
{
    if (Edit->palette().color(QPalette::Base) == Paint)
        return;
    QPalette P = Edit->palette();
    P.setColor(QPalette::Base, Paint);
    Edit->setPalette(P);
}

void PutValue(QProgressBar* Bar, int Value)
{
    if (Bar->value() == Value)
        return;
    if (!Bar->updatesEnabled()) {
        Bar->setValue(Value);
        return;
    }
    // A bar repaints itself, and what lies beneath it, at once on a new
    // value: a second paint of the window within the interval. This one is
    // painted with the rest of the window.
    Bar->setUpdatesEnabled(false);
    Bar->setValue(Value);
    Bar->setUpdatesEnabled(true);
}

} // namespace ostan
