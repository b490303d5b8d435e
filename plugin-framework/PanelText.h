#pragma once
// The texts of a panel's value fields.
#include <QString>

#include <bit>
#include <cstdint>

namespace ostan {

// Fixed point with Decimals decimals, 15 significant digits, the locale's
// decimal separator, no thousands separators.
QString FixedText(double Value, int Decimals);

// The text of a computed value: "---" when it has no finite result (a zero
// divisor above all), otherwise FixedText.
QString ComputedText(double Value, int Decimals);
inline QString QuotientText(double Dividend, double Divisor, int Decimals)
{
    return ComputedText(Dividend / Divisor, Decimals);
}

// A text of a panel's tables (a name that a packet selects) made a QString
// once: packets select their names by the thousand a second.
QString TableText(const char* Utf8);

// A value field's number and the text it reads as. Fields take a number
// with every packet, by the thousand a second, and show ten a second: the
// number is kept and made a text only when someone reads it.
struct TNumberText {
    enum class TForm : uint8_t {
        Fixed,    // FixedText
        Computed, // ComputedText
        Integer,  // a whole number, as QString::number writes it
    };
    double Value = 0;
    int Decimals = 0;
    TForm Form = TForm::Fixed;

    QString Text() const;
    // The same number to the bit in the same form, so the same text.
    bool operator==(const TNumberText& Other) const
    {
        return std::bit_cast<uint64_t>(Value) == std::bit_cast<uint64_t>(Other.Value) && Decimals == Other.Decimals &&
               Form == Other.Form;
    }
};

} // namespace ostan
