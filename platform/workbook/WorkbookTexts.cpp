/*
 * Keeps many texts in one byte string, to be read back by index, with a checkpoint every 64
 * records. Add appends one record. A text made only of Symbols characters is stored as nibbles,
 * two a byte, ended by 15; any other text is stored as 0xFF, a length in 7-bit groups, then the
 * raw bytes. At starts from the checkpoint at or before the index, or from the cursor of the last
 * read when the index lies fewer than 64 records past it, and skips records until it reaches the
 * wanted one.
 */
#include "WorkbookTexts.h"

#include <array>
#include <cstdint>

namespace ostan::ooxml {

namespace {
// The characters that pack, by their nibble; 15 ends a record.
constexpr const char* Symbols = "0123456789.-+Ee";
// Every byte outside Symbols maps to 15, so a single lookup both tests whether a character can be
// packed and gives its nibble.
const std::array<uint8_t, 256> Nibbles = [] {
    std::array<uint8_t, 256> n;
    n.fill(15);
    for (uint8_t i = 0; i < 15; ++i)
        n[uint8_t(Symbols[i])] = i;
    return n;
}();
} // namespace

void TPackedTexts::Add(std::string_view Text)
{
    // Checkpoints holds the byte offsets of records 0, 64, 128 and so on.
    if (Count % Every == 0)
        Checkpoints.push_back(uint32_t(Bytes.size()));
    ++Count;
    bool packable = true;
    for (const char c : Text)
        packable = packable && Nibbles[uint8_t(c)] != 15;
    if (!packable) {
        Bytes += char(0xFF);
        // The length goes in 7-bit groups, low first, with the high bit meaning more follow: 300
        // becomes 0xAC 0x02.
        for (size_t n = Text.size();; n >>= 7) {
            Bytes += char((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
            if (n <= 0x7F)
                break;
        }
        Bytes += Text;
        return;
    }
    int high = -1;
    const auto nibble = [&](int N) {
        if (high < 0) {
            high = N;
        } else {
            Bytes += char(high << 4 | N);
            high = -1;
        }
    };
    for (const char c : Text)
        nibble(Nibbles[uint8_t(c)]);
    // The ending 15 fills out an odd count: "1.5" gives nibbles 1, 10, 5 and 15, stored as 0x1A
    // 0x5F. An even count needs a whole byte, 0xFF.
    nibble(15);
    if (high >= 0)
        nibble(15);
}

QString TPackedTexts::At(size_t Index) const
{
    // Rows are asked for one after another: on from the last one read.
    const bool onward = Cursor <= Index && Index - Cursor < Every;
    // Cursor starts at size_t(-1), so the first read always starts at a checkpoint.
    size_t at = onward ? CursorAt : Checkpoints[Index / Every];
    const auto byte = [&](size_t P) { return static_cast<unsigned char>(Bytes[P]); };
    for (size_t i = onward ? Cursor : Index - Index % Every;; ++i) {
        if (byte(at) == 0xFF) {
            size_t n = 0, shift = 0;
            for (++at;; shift += 7) {
                const unsigned b = byte(at++);
                n |= size_t(b & 0x7F) << shift;
                if (!(b & 0x80))
                    break;
            }
            at += n;
            if (i == Index) {
                Cursor = i + 1;
                CursorAt = at;
                return QString::fromUtf8(Bytes.data() + at - n, qsizetype(n));
            }
            continue;
        }
        // The record ends with the byte that holds a nibble 15.
        if (i != Index) {
            // Skips a packed record: it stops after the byte in which either nibble is 15.
            for (unsigned b = byte(at++); (b >> 4) != 15 && (b & 15) != 15; b = byte(at++)) {
            }
            continue;
        }
        std::string text;
        for (;;) {
            const unsigned b = byte(at++);
            // A high nibble of 15 means the record had an even number of characters.
            if ((b >> 4) == 15)
                break;
            text += Symbols[b >> 4];
            if ((b & 15) == 15)
                break;
            text += Symbols[b & 15];
        }
        Cursor = i + 1;
        CursorAt = at;
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
}

} // namespace ostan::ooxml
