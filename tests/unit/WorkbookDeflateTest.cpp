// Deflate streams read with their block starts marked, and new streams made
// of fresh text around blocks copied from them bit for bit: what comes out
// must inflate, with any inflater, to the text it stands for.
#include "WorkbookDeflate.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <zlib.h>

using namespace ostan::ooxml;

namespace {

// Rows of a sheet, varied enough to make many blocks of every kind.
std::string SheetText()
{
    std::mt19937 random(7);
    std::string text;
    for (int r = 1; text.size() < 1'200'000; ++r)
        text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>"
              + std::to_string(random() % 100000 / 100.0) + "</v></c></row>";
    return text;
}

// Text deflated raw; every Every bytes the stream is flushed (Flush) and
// its level set to the next of Levels.
std::string Deflate(const std::string& Text, std::vector<int> Levels, int Strategy, size_t Every, int Flush)
{
    z_stream z{};
    deflateInit2(&z, Levels[0], Z_DEFLATED, -MAX_WBITS, 8, Strategy);
    std::string out(Text.size() + Text.size() / 8 + 4096, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    for (size_t at = 0, k = 0; at < Text.size(); at += Every, ++k) {
        if (k > 0 && Levels.size() > 1)
            deflateParams(&z, Levels[k % Levels.size()], Strategy);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.data() + at));
        z.avail_in = uInt(std::min(Every, Text.size() - at));
        deflate(&z, at + Every < Text.size() ? Flush : Z_FINISH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Inflate(const std::string& Data)
{
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    std::string out(4 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    z.avail_in = uInt(Data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = inflate(&z, Z_FINISH);
    out.resize(r == Z_STREAM_END ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}

// Reads Data forward from byte From, in pieces of a few kilobytes.
TCompressedInput From(const std::string& Data, size_t At = 0)
{
    return [&Data, At](char* Into, size_t Room) mutable {
        const size_t n = std::min({Room, size_t(3001), Data.size() - At});
        std::memcpy(Into, Data.data() + At, n);
        At += n;
        return n;
    };
}

std::string Joined(const TDeflated& D)
{
    std::string all;
    for (const std::string& piece : D.Data)
        all += piece;
    return all;
}

uint32_t Crc(std::string_view Text)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Text.data()), uInt(Text.size())));
}

TEST(WorkbookDeflate, StreamsMadeOfCopiedBlocksInflateToTheirText)
{
    const std::string text = SheetText();
    struct {
        const char* Name;
        std::string Data;
    } streams[] = {
        {"level 1", Deflate(text, {1}, Z_DEFAULT_STRATEGY, text.size(), Z_NO_FLUSH)},
        {"level 9", Deflate(text, {9}, Z_DEFAULT_STRATEGY, text.size(), Z_NO_FLUSH)},
        {"fixed codes", Deflate(text, {6}, Z_FIXED, text.size(), Z_NO_FLUSH)},
        {"stored", Deflate(text, {0}, Z_DEFAULT_STRATEGY, text.size(), Z_NO_FLUSH)},
        // Empty stored blocks wherever the writer flushed.
        {"flushed", Deflate(text, {6}, Z_DEFAULT_STRATEGY, 3001, Z_SYNC_FLUSH)},
        // Stored blocks among compressed ones, at every bit of a byte.
        {"stored and compressed", Deflate(text, {6, 0, 1, 0, 9}, Z_DEFAULT_STRATEGY, 7777, Z_PARTIAL_FLUSH)},
    };
    std::set<qint64> shifts; // of the first blocks copied, in their byte
    for (const auto& s : streams) {
        std::vector<TBlockMark> marks;
        TInflater in(From(s.Data), [&marks](const TBlockMark& M) { marks.push_back(M); });
        std::string read;
        char piece[7000]; // pieces that end within blocks
        for (qint64 n; (n = in.Read(piece, sizeof piece)) > 0;)
            read.append(piece, size_t(n));
        ASSERT_TRUE(read == text) << s.Name;
        EXPECT_EQ(in.Crc(), Crc(text)) << s.Name;
        ASSERT_GE(marks.size(), 6u) << s.Name;
        EXPECT_EQ(marks.back().Out, qint64(text.size())) << s.Name;

        // A new head and tail around the blocks copied: the blocks refer
        // back only to text that is the same in the new stream. The first
        // block copied at each bit of its byte there is.
        const std::string head = "<changed head/>", tail = "<row r=\"0\"/>new tail";
        std::vector<std::pair<size_t, size_t>> copies;
        for (qint64 shift = 0; shift < 8; ++shift) {
            size_t first = 1;
            while (first + 2 < marks.size() && (marks[first].Out < 1000 + DeflateWindow || marks[first].Bit % 8 != shift))
                ++first;
            if (first + 2 >= marks.size())
                continue;
            shifts.insert(shift);
            copies.push_back({first, first + 1});
            copies.push_back({first, marks.size() - 2});
        }
        ASSERT_FALSE(copies.empty()) << s.Name;
        for (const auto& [from, to] : copies) {
            const qint64 a = marks[from].Out, b = marks[to].Out;
            TDeflater out(6);
            out.Add(head);
            out.Add(std::string_view(text).substr(1000, size_t(a - 1000)));
            ASSERT_TRUE(out.Copy(marks[from], marks[to], From(s.Data, size_t(marks[from].Bit / 8)),
                                 std::string_view(text).substr(size_t(b - DeflateWindow), size_t(DeflateWindow)), 4));
            out.Add(std::string_view(text).substr(size_t(b), 5000));
            out.Add(tail);
            const TDeflated made = out.Finish();
            const std::string expected = head + text.substr(1000, size_t(b - 1000 + 5000)) + tail;
            EXPECT_TRUE(Inflate(Joined(made)) == expected) << s.Name << ", blocks " << from << " to " << to;
            EXPECT_EQ(made.Crc, Crc(expected)) << s.Name;
            EXPECT_EQ(made.Size, qint64(expected.size())) << s.Name;
        }
    }
    EXPECT_EQ(shifts, (std::set<qint64>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(WorkbookDeflate, DataThatEndsTooSoonOrIsDamagedIsNotRead)
{
    const std::string data = Deflate(SheetText(), {6}, Z_DEFAULT_STRATEGY, 1 << 30, Z_NO_FLUSH);
    std::string damaged = data;
    damaged[damaged.size() / 2] = char(~damaged[damaged.size() / 2]);
    damaged[damaged.size() / 2 + 1] = char(~damaged[damaged.size() / 2 + 1]);
    damaged[damaged.size() / 2 + 2] = char(~damaged[damaged.size() / 2 + 2]);
    const struct {
        const char* Name;
        std::string Data;
    } cases[] = {{"cut short", data.substr(0, data.size() / 2)}, {"damaged", damaged}};
    for (const auto& c : cases) {
        TInflater in(From(c.Data));
        std::string read;
        char piece[65536];
        qint64 n;
        while ((n = in.Read(piece, sizeof piece)) > 0)
            read.append(piece, size_t(n));
        // Damage may also inflate to other text: its check then differs.
        EXPECT_TRUE(n < 0 || in.Crc() != Crc(SheetText())) << c.Name;
        if (n < 0) {
            EXPECT_TRUE(in.Error() == Z_BUF_ERROR || in.Error() == Z_DATA_ERROR) << c.Name;
        }
    }
    TInflater cut(From(cases[0].Data));
    char piece[65536];
    qint64 n;
    while ((n = cut.Read(piece, sizeof piece)) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(cut.Error(), Z_BUF_ERROR);
}

} // namespace
