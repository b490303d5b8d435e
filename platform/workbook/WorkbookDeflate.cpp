#include "WorkbookDeflate.h"

#include <cstring>
#include <new>
#include <zlib.h>

namespace ostan::ooxml {

namespace {

constexpr size_t PieceBytes = 1 << 20;

// Compressed bytes read forward from a given byte on, addressed by bit.
class TBitReader {
public:
    TBitReader(const TCompressedInput& Input, qint64 FirstByte) : Input(Input), Base(FirstByte) {}
    // The bits from bit Bit on, at least 32 of them, the first lowest. Bits
    // before the last one asked for are not asked for again.
    uint64_t Load(qint64 Bit)
    {
        size_t at = size_t(Bit / 8 - Base);
        if (at >= PieceBytes) {
            Buffer.erase(0, at);
            Base += qint64(at);
            at = 0;
        }
        while (at + 8 > Buffer.size()) {
            const size_t have = Buffer.size();
            Buffer.resize(have + 65536);
            const size_t n = Ended ? 0 : Input(Buffer.data() + have, 65536);
            Ended = n == 0;
            // Past the end: zeros, never used as blocks.
            Buffer.resize(have + (n ? n : 8));
        }
        uint64_t v;
        std::memcpy(&v, Buffer.data() + at, sizeof v);
        return v >> (Bit % 8);
    }

private:
    const TCompressedInput& Input;
    std::string Buffer;
    qint64 Base; // the byte Buffer begins with
    bool Ended = false;
};

// Bits appended to a deflate stream after a flush left it on a byte.
class TBitWriter {
public:
    explicit TBitWriter(TDeflated& Out) : Out(Out) {}
    void Put(uint64_t Value, int Count) // Count <= 32
    {
        Acc |= (Value & ((uint64_t(1) << Count) - 1)) << N;
        N += Count;
        while (N >= 32) {
            const auto word = uint32_t(Acc);
            Out.Tail().append(reinterpret_cast<const char*>(&word), 4);
            Acc >>= 32;
            N -= 32;
        }
    }
    void Copy(TBitReader& In, qint64 From, qint64 To)
    {
        for (; To - From >= 32; From += 32)
            Put(In.Load(From), 32);
        if (To > From)
            Put(In.Load(From), int(To - From));
    }
    // To the next byte, as a stored block's length must start.
    void Align() { N = (N + 7) & ~7; }
    // Whole bytes written; the bits of a byte begun are handed back.
    void Flush(int& Bits, int& Value)
    {
        for (; N >= 8; N -= 8, Acc >>= 8)
            Out.Tail() += char(Acc & 0xFF);
        Bits = N;
        Value = int(Acc);
    }

private:
    TDeflated& Out;
    uint64_t Acc = 0;
    int N = 0;
};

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

TInflater::TInflater(TCompressedInput Input) : Input(std::move(Input)), Piece(65536, '\0'), Z(new z_stream{})
{
    if (inflateInit2(Z, -MAX_WBITS) != Z_OK) {
        delete Z;
        throw std::bad_alloc();
    }
    BlockMarks.push_back({});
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
    TBlockMark& last = BlockMarks.back();
    if (bit == last.Bit)
        return;
    last.Crc = BlockCrc;
    Total = uint32_t(crc32_combine(Total, BlockCrc, z_off_t(qint64(Z->total_out) - last.Out)));
    BlockMarks.push_back({qint64(Z->total_out), bit, 0});
    BlockCrc = 0;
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
        // Stops where a block ends, so that each start is seen.
        const int r = inflate(Z, Z_BLOCK);
        BlockCrc = uint32_t(crc32(BlockCrc, from, uInt(Z->next_out - from)));
        if (r == Z_STREAM_END) {
            Ended = true;
            Mark(true);
        } else if (r != Z_OK) {
            Failure = r == Z_NEED_DICT ? Z_DATA_ERROR : r;
            return -1;
        } else if (Z->data_type & 128) {
            Mark(false);
        }
    }
    return qint64(reinterpret_cast<char*>(Z->next_out) - Out);
}

TDeflater::TDeflater(int Level) : Level(Level) { Start(); }

TDeflater::~TDeflater()
{
    if (Z) {
        deflateEnd(Z);
        delete Z;
    }
}

void TDeflater::Start()
{
    Z = new z_stream{};
    if (deflateInit2(Z, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete Z;
        Z = nullptr;
        throw std::bad_alloc();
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
        if (Flush == Z_FINISH ? r == Z_STREAM_END : Z->avail_in == 0 && Z->avail_out > 0)
            return;
    }
}

void TDeflater::Add(std::string_view Text)
{
    Out.Crc = uint32_t(crc32(Out.Crc, reinterpret_cast<const Bytef*>(Text.data()), uInt(Text.size())));
    Out.Size += qint64(Text.size());
    Z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.data()));
    Z->avail_in = uInt(Text.size());
    Drain(Z_NO_FLUSH);
}

void TDeflater::Copy(const std::vector<TBlockMark>& Marks, size_t First, size_t Last, const TCompressedInput& Input,
                     std::string_view Window)
{
    // The stream so far ends on a byte with an empty stored block, not the
    // last one: the copied blocks follow it bit for bit.
    Drain(Z_SYNC_FLUSH);
    deflateEnd(Z);
    delete Z;
    Z = nullptr;
    TBitReader in(Input, Marks[First].Bit / 8);
    TBitWriter bits(Out);
    for (size_t k = First; k < Last; ++k) {
        const qint64 from = Marks[k].Bit, to = Marks[k + 1].Bit;
        if ((in.Load(from) >> 1 & 3) == 0) {
            // A stored block: its length and bytes start on a byte, which
            // here may fall elsewhere than in the source.
            bits.Put(in.Load(from), 3);
            bits.Align();
            bits.Copy(in, (from + 3 + 7) / 8 * 8, to);
        } else {
            bits.Copy(in, from, to);
        }
        Out.Crc = uint32_t(crc32_combine(Out.Crc, Marks[k].Crc, z_off_t(Marks[k + 1].Out - Marks[k].Out)));
        Out.Size += Marks[k + 1].Out - Marks[k].Out;
    }
    int left = 0, value = 0;
    bits.Flush(left, value);
    Start();
    if (!Window.empty())
        deflateSetDictionary(Z, reinterpret_cast<const Bytef*>(Window.data()), uInt(Window.size()));
    if (left > 0)
        deflatePrime(Z, left, value);
}

TDeflated TDeflater::Finish()
{
    Z->avail_in = 0;
    Drain(Z_FINISH);
    return std::move(Out);
}

} // namespace ostan::ooxml
