/*
 * Turns numbers and table names into the texts of a panel's value fields, and spares most of the
 * formatting. FixedText hashes the value's bits with its decimals into one of 64 kept slots and
 * formats again only when that slot holds another value, decimal count or decimal separator.
 * ComputedText writes "---" for results that are not finite. TableText converts each table string
 * once per address. TNumberText::Text picks one of these by its form.
 */
#include "PanelText.h"

#include "NumFormat.h"
#include "NumberSeparators.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace ostan {

namespace {

// A panel formats its value fields for every packet, while most of them read
// as they did a packet ago: the last texts are kept, a slot per value.
struct TRemembered {
    // The value to the bit, so 0.0 and -0.0, or NaNs with different bits, take separate entries.
    uint64_t Bits = 0;
    int Decimals = -1;
    QChar Separator;
    QString Text;
};
// 64 slots: the top 6 bits of the hashed product pick one.
constexpr int RememberedBits = 6;
std::array<TRemembered, 1u << RememberedBits> Remembered;

QString FormatFixed(double Value, int Decimals)
{
    // Pictures for 0 to 15 decimals are built once; more decimals build their picture at each
    // call.
    static const std::array<QString, 16> Pictures = [] {
        std::array<QString, 16> P;
        P[0] = QStringLiteral("0");
        for (int i = 1; i < int(P.size()); ++i)
            P[size_t(i)] = QStringLiteral("0.") + QString(i, u'0');
        return P;
    }();
    // Zero or negative decimals all format as whole numbers.
    if (Decimals <= 0)
        return TNumFormatter::FormatFloat(Pictures[0], Value);
    if (Decimals < int(Pictures.size()))
        return TNumFormatter::FormatFloat(Pictures[size_t(Decimals)], Value);
    return TNumFormatter::FormatFloat(QStringLiteral("0.") + QString(Decimals, u'0'), Value);
}

} // namespace

QString FixedText(double Value, int Decimals)
{
    const uint64_t Bits = std::bit_cast<uint64_t>(Value);
    const QChar Separator = DecimalSeparator();
    // Two value and decimal pairs that share a slot push each other out, and each is then
    // formatted again on its next turn.
    const uint64_t Slot = ((Bits ^ uint64_t(Decimals)) * 0x9E3779B97F4A7C15u) >> (64 - RememberedBits);
    TRemembered& R = Remembered[size_t(Slot)];
    // A change of separator makes every kept text miss, so texts never keep an old locale's
    // separator.
    if (R.Bits != Bits || R.Decimals != Decimals || R.Separator != Separator) {
        R.Text = FormatFixed(Value, Decimals);
        R.Bits = Bits;
        R.Decimals = Decimals;
        R.Separator = Separator;
    }
    return R.Text;
}

QString ComputedText(double Value, int Decimals)
{
    return std::isfinite(Value) ? FixedText(Value, Decimals) : QStringLiteral("---");
}

QString TableText(const char* Utf8)
{
    // By address: a table's texts live as long as its library.
    static std::unordered_map<const char*, QString> Made;
    // Only a new address is converted. Equal texts at two addresses are converted and kept twice.
    const auto [It, New] = Made.try_emplace(Utf8);
    if (New)
        It->second = QString::fromUtf8(Utf8);
    return It->second;
}

QString TNumberText::Text() const
{
    switch (Form) {
    case TForm::Fixed:
        return FixedText(Value, Decimals);
    case TForm::Computed:
        return ComputedText(Value, Decimals);
    case TForm::Integer:
        break;
    }
    // The cast truncates toward zero: 2.9 reads "2" and -2.9 reads "-2".
    return QString::number(static_cast<qint64>(Value));
}

} // namespace ostan
