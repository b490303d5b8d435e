#include "LogLines.h"

#include <algorithm>

namespace ostan {

TLogLines::TLogLines()
    : LinesList{QStringLiteral("Данные:"), QString()}
{
}

void TLogLines::WriteByteText(uint8_t B, QChar* Text)
{
    static const char digits[] = "0123456789ABCDEF";
    Text[0] = QLatin1Char(digits[B >> 4]);
    Text[1] = QLatin1Char(digits[B & 0x0F]);
    Text[2] = QLatin1Char('.');
}

QString TLogLines::ByteText(uint8_t B)
{
    QChar text[ByteTextLength];
    WriteByteText(B, text);
    return QString(text, ByteTextLength);
}

void TLogLines::AddText(const QString& Text, bool SameLine)
{
    if (Recording)
        Append(Text.constData(), Text.size(), SameLine);
}

void TLogLines::AddBytes(std::span<const uint8_t> Bytes)
{
    if (!Recording)
        return;
    QChar text[ByteTextLength];
    size_t i = 0;
    while (i < Bytes.size()) {
        // The run's first byte, or the first past a full line, goes the
        // ordinary way: it may start a new line or empty the log.
        WriteByteText(Bytes[i++], text);
        Append(text, ByteTextLength, true);
        // What follows on the same line is written into it in one go rather
        // than appended three characters at a time.
        QString& line = LinesList.last();
        const qsizetype at = line.size();
        const auto n = std::min<qsizetype>((MaxLineLength - at) / ByteTextLength, Bytes.size() - i);
        if (n <= 0)
            continue;
        const qsizetype size = at + n * ByteTextLength;
        // resize alone would fit the line exactly, to grow again at the next
        // run: room for a frame's line at once, doubling beyond.
        if (size > line.capacity())
            line.reserve(std::min<qsizetype>(std::max({size, 2 * line.capacity(), LineCapacity}), MaxLineLength));
        line.resize(size);
        QChar* out = line.data() + at;
        for (qsizetype k = 0; k < n; ++k, out += ByteTextLength)
            WriteByteText(Bytes[i++], out);
    }
}

void TLogLines::Append(const QChar* Text, qsizetype Length, bool SameLine)
{
    if (LineEndPending) {
        StartNewLine();
        LineEndPending = false;
    } else if (SameLine && !LinesList.isEmpty() && !LinesList.last().isEmpty()
               && LinesList.last().size() + Length > MaxLineLength) {
        StartNewLine();
    }
    if (LinesList.isEmpty())
        LinesList.append(QString(Text, Length));
    else
        LinesList.last().append(Text, Length);
    if (!SameLine)
        LineEndPending = true;
}

void TLogLines::StartNewLine()
{
    if (LinesList.size() < MaxLines)
        LinesList.append(QString());
    else
        Clear();
}

void TLogLines::Clear()
{
    LinesList.clear();
    ++Gen;
}

bool TLogLines::SetMaxLinesText(const QString& Text)
{
    bool ok = false;
    const int v = Text.toInt(&ok, 10);
    if (!ok || v < 1)
        return false;
    MaxLines = v;
    return true;
}

} // namespace ostan
