#include "WorkbookDeflate.h"

#include "WorkbookXml.h"

#include <cstring>
#include <new>
#include <zlib.h>

namespace ostan::ooxml {

namespace {

constexpr size_t PieceBytes = 1 << 20;
// What is deflated or copied between two turns of the pacer.
constexpr size_t PacedBytes = 65536;

// A failure of zlib that is no fault of the data: memory, or a misuse.
[[noreturn]] void DeflateFailed(int Code)
{
    if (Code == Z_MEM_ERROR)
        throw std::bad_alloc();
    Raise(QStringLiteral("Не удалось собрать книгу: ошибка сжатия (zlib %1).").arg(Code));
}

// Bits appended to a deflate stream after a flush left it on a byte.
class TBitWriter {
public:
    explicit TBitWriter(TDeflated& Out) : Out(Out) {}
    void Put(unsigned Value, int Count) // Count <= 16
    {
        Acc |= (Value & ((1u << Count) - 1)) << N;
        for (N += Count; N >= 8; N -= 8, Acc >>= 8)
            Out.Tail() += char(Acc & 0xFF);
    }
    // The bits of a byte begun, handed back: how many.
    int Left(int& Value) const
    {
        Value = int(Acc);
        return N;
    }

private:
    TDeflated& Out;
    unsigned Acc = 0;
    int N = 0;
};

// Empty blocks, none the last, that take Shift bits modulo 8: blocks of
// fixed codes take 10 bits; a block of codes of its own, the shortest whose
// codes are all complete, 95.
void PutEmptyBlocks(TBitWriter& Bits, int Shift)
{
    int fixed = Shift / 2;
    if (Shift % 2) {
        fixed = (Shift + 1) % 8 / 2;
        Bits.Put(0b100, 3); // not the last, own codes
        Bits.Put(0, 5);     // 257 literal and length codes
        Bits.Put(1, 5);     // 2 distance codes
        Bits.Put(19 - 4, 4); // the lengths of all 19 code length codes...
        // ...in their order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15:
        // 1 bit for 18 (code 1) and for 1 (code 0).
        for (int k = 0; k < 19; ++k)
            Bits.Put(k == 2 || k == 17 ? 1 : 0, 3);
        Bits.Put(0, 1);                 // literal 0: 1 bit (code 0)
        Bits.Put(1, 1), Bits.Put(127, 7); // 138 zeros
        Bits.Put(1, 1), Bits.Put(106, 7); // 117 zeros
        Bits.Put(0, 1);                 // the end of a block: 1 bit (code 1)
        Bits.Put(0, 1), Bits.Put(0, 1); // distances 0 and 1: 1 bit each
        Bits.Put(1, 1);                 // the end of the block
    }
    for (; fixed > 0; --fixed)
        Bits.Put(0b010, 10); // not the last, fixed codes; the end of the block (7 zero bits)
}

} // namespace

qint64 TDeflated::Bytes() const
{
    qint64 n = 0;
    for (const std::string& piece : Data)
        n += qint64(piece.size());
    return n;
}

std::string& TDeflated::Tail()
{
    if (Data.empty() || Data.back().size() >= PieceBytes) {
        Data.emplace_back();
        Data.back().reserve(PieceBytes + 65536);
    }
    return Data.back();
}

TInflater::TInflater(TCompressedInput Input, TBlockMarked Marked)
    : Input(std::move(Input)), Marked(std::move(Marked)), Piece(65536, '\0'), Z(new z_stream{})
{
    if (inflateInit2(Z, -MAX_WBITS) != Z_OK) {
        delete Z;
        throw std::bad_alloc();
    }
}

TInflater::~TInflater()
{
    inflateEnd(Z);
    delete Z;
}

void TInflater::Mark(bool End)
{
    // After the last block only its end counts.
    if (!End && (Z->data_type & 64))
        return;
    const qint64 bit = End ? qint64(Z->total_in) * 8 : qint64(Z->total_in) * 8 - (Z->data_type & 7);
    if (bit == LastBit)
        return;
    LastBit = bit;
    Marked({qint64(Z->total_out), bit, Total});
}

qint64 TInflater::Read(char* Out, size_t Room)
{
    if (Failure)
        return -1;
    Z->next_out = reinterpret_cast<Bytef*>(Out);
    Z->avail_out = uInt(Room);
    while (!Ended && Z->avail_out > 0) {
        if (Z->avail_in == 0) {
            Z->next_in = reinterpret_cast<Bytef*>(Piece.data());
            Z->avail_in = uInt(Input(Piece.data(), Piece.size()));
        }
        const Bytef* from = Z->next_out;
        // Marked: stops where a block ends, so that each start is seen.
        const int r = inflate(Z, Marked ? Z_BLOCK : Z_NO_FLUSH);
        Total = uint32_t(crc32(Total, from, uInt(Z->next_out - from)));
        if (r == Z_STREAM_END) {
            Ended = true;
            if (Marked)
                Mark(true);
        } else if (r != Z_OK) {
            Failure = r == Z_NEED_DICT ? Z_DATA_ERROR : r;
            return -1;
        } else if (Marked && (Z->data_type & 128)) {
            Mark(false);
        }
    }
    return qint64(reinterpret_cast<char*>(Z->next_out) - Out);
}

TDeflater::TDeflater(int Level) { Start(Level); }

TDeflater::~TDeflater() { End(); }

void TDeflater::Start(int Level)
{
    Z = new z_stream{};
    const int r = deflateInit2(Z, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (r != Z_OK) {
        delete Z;
        Z = nullptr;
        DeflateFailed(r);
    }
}

void TDeflater::End()
{
    if (Z) {
        deflateEnd(Z);
        delete Z;
        Z = nullptr;
    }
}

void TDeflater::Drain(int Flush)
{
    constexpr size_t Room = 65536;
    for (;;) {
        std::string& piece = Out.Tail();
        const size_t at = piece.size();
        piece.resize(at + Room);
        Z->next_out = reinterpret_cast<Bytef*>(piece.data() + at);
        Z->avail_out = uInt(Room);
        const int r = deflate(Z, Flush);
        piece.resize(at + Room - Z->avail_out);
        // No progress with room to write in: nothing was left to flush.
        if (r == Z_BUF_ERROR && Flush != Z_FINISH)
            return;
        if (r != Z_OK && r != Z_STREAM_END)
            DeflateFailed(r);
        if (Flush == Z_FINISH ? r == Z_STREAM_END : Z->avail_in == 0 && Z->avail_out > 0)
            return;
    }
}

void TDeflater::Add(std::string_view Text)
{
    Out.Crc = uint32_t(crc32(Out.Crc, reinterpret_cast<const Bytef*>(Text.data()), uInt(Text.size())));
    Out.Size += qint64(Text.size());
    while (!Text.empty()) {
        const std::string_view piece = Text.substr(0, PacedBytes);
        Text.remove_prefix(piece.size());
        Z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        Z->avail_in = uInt(piece.size());
        Drain(Z_NO_FLUSH);
        Pace();
    }
}

bool TDeflater::Copy(const TBlockMark& First, const TBlockMark& Last, const TCompressedInput& Input,
                     std::string_view Window, int Level)
{
    if (Last.Bit <= First.Bit)
        return false;
    // The stream so far ends on a byte with an empty stored block, not the
    // last one. Empty blocks put it on the bit of its byte where First lies:
    // the copied bytes, stored blocks among them, then follow it as they are.
    Drain(Z_SYNC_FLUSH);
    End();
    TBitWriter bits(Out);
    const int shift = int(First.Bit % 8);
    PutEmptyBlocks(bits, shift);
    const qint64 begin = First.Bit / 8, end = Last.Bit / 8, tail = Last.Bit % 8;
    std::string buffer(PacedBytes, '\0');
    for (qint64 at = begin; at < end || (at == end && tail > 0);) {
        const size_t want = size_t(std::min<qint64>(qint64(buffer.size()), end + (tail > 0) - at));
        const size_t n = Input(buffer.data(), want);
        if (n == 0)
            return false;
        std::string_view bytes(buffer.data(), n);
        if (at == begin) {
            // First's block begins at bit shift of its byte.
            const int count = int(std::min<qint64>(8, Last.Bit - begin * 8)) - shift;
            bits.Put(unsigned(uint8_t(bytes[0])) >> shift, count);
            bytes.remove_prefix(1);
            ++at;
        }
        const size_t whole = size_t(std::max<qint64>(0, std::min<qint64>(qint64(bytes.size()), end - at)));
        Out.Tail().append(bytes.data(), whole);
        at += qint64(whole);
        if (whole < bytes.size() && at == end) {
            bits.Put(uint8_t(bytes[whole]), int(tail));
            ++at;
        }
        Pace();
    }
    const uint32_t copied = uint32_t(crc32_combine(First.Crc, 0, z_off_t(Last.Out - First.Out))) ^ Last.Crc;
    Out.Crc = uint32_t(crc32_combine(Out.Crc, copied, z_off_t(Last.Out - First.Out)));
    Out.Size += Last.Out - First.Out;
    Start(Level);
    int value = 0;
    const int left = bits.Left(value);
    int r = Window.empty() ? Z_OK
                           : deflateSetDictionary(Z, reinterpret_cast<const Bytef*>(Window.data()), uInt(Window.size()));
    if (r == Z_OK && left > 0)
        r = deflatePrime(Z, left, value);
    if (r != Z_OK)
        DeflateFailed(r);
    return true;
}

TDeflated TDeflater::Finish()
{
    Z->avail_in = 0;
    Drain(Z_FINISH);
    return std::move(Out);
}

} // namespace ostan::ooxml
