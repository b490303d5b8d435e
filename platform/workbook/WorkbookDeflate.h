#pragma once
// A part's deflate stream, inflated here rather than by the archive so that
// the places where its blocks begin are seen; and a part's new deflate
// stream made of fresh text and of blocks copied from the old one as they
// are. A sheet that gets one row keeps its millions of unchanged bytes as
// they were compressed: only what changed and the blocks around it are
// deflated again.
#include <QtGlobal>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

struct z_stream_s;

namespace ostan::ooxml {

// Where a deflate block begins: at byte Out of the inflated text and at bit
// Bit of the compressed data. Crc: the check of the text before Out.
struct TBlockMark {
    qint64 Out = 0;
    qint64 Bit = 0;
    uint32_t Crc = 0;
};

// A deflate stream with its checks, ready to be stored as a part. It is
// kept in pieces, so that the pieces stored can be let go one by one.
struct TDeflated {
    std::deque<std::string> Data;
    uint32_t Crc = 0;
    qint64 Size = 0; // inflated
    qint64 Bytes() const;
    // The piece being written: a new one once the last holds 1 MB.
    std::string& Tail();
};

// Compressed bytes read forward: up to Room of them into Into, how many;
// 0 at the end.
using TCompressedInput = std::function<size_t(char* Into, size_t Room)>;
// Told of each block's start as the inflater reaches it; once the end is
// read, of the end of the stream.
using TBlockMarked = std::function<void(const TBlockMark&)>;

// A raw deflate stream inflated forward.
class TInflater {
public:
    explicit TInflater(TCompressedInput Input, TBlockMarked Marked = {});
    ~TInflater();
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // Up to Room inflated bytes into Out: how many; 0 at the end, -1 for
    // data that does not inflate (Error() has zlib's code: Z_BUF_ERROR for
    // data that ends too soon).
    qint64 Read(char* Out, size_t Room);
    int Error() const { return Failure; }
    // The check of all inflated so far.
    uint32_t Crc() const { return Total; }

private:
    void Mark(bool End);

    TCompressedInput Input;
    TBlockMarked Marked;
    std::string Piece;
    z_stream_s* Z;
    qint64 LastBit = 0;
    uint32_t Total = 0;
    int Failure = 0;
    bool Ended = false;
};

// A deflate stream written forward.
class TDeflater {
public:
    explicit TDeflater(int Level);
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    void Add(std::string_view Text);
    // The blocks from mark First to mark Last of another stream, copied as
    // they are; Input reads that stream from the byte
    // where First lies. Window: the 32 kB of text before Last (all there is
    // when shorter), which the blocks after the copy may refer back to; they
    // are deflated at Level. The text before the copy must end with the
    // 32 kB before First. False when First is not before Last (nothing is
    // written), or when Input ends too soon.
    bool Copy(const TBlockMark& First, const TBlockMark& Last, const TCompressedInput& Input,
              std::string_view Window, int Level);
    TDeflated Finish();

private:
    void Start(int Level);
    void End();
    void Drain(int Flush);

    z_stream_s* Z = nullptr;
    TDeflated Out;
};

// What a deflate block may refer back to.
constexpr qint64 DeflateWindow = 32768;

} // namespace ostan::ooxml
