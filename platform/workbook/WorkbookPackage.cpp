/*
 * Reads a workbook's zip package from memory under a shared budget, resolves relationship targets
 * to part names, and writes the package back as new bytes. TPackage opens the archive over its own
 * copy of the input. Each TPartReader streams one part in pieces, checks its size, CRC and the
 * budget, and counts start tags; its totals join the package's only when the part has been read to
 * its end. ToBytes builds a new archive in an in-memory sink. A changed part comes from a streamed
 * writer, a ready deflate stream or a held tree; every other part is copied still compressed, and
 * added parts follow. A writer's exception is parked in an exception_ptr while libzip runs and
 * rethrown once zip_close fails.
 */
#include "WorkbookPackage.h"

#include "ErrorReasons.h"
#include "WorkbookXml.h"

#include <QString>
#include <cstring>
#include <deque>
#include <exception>
#include <pugixml.hpp>
#include <zip.h>

namespace ostan::ooxml {

namespace {

// Start tags in [From, To) of a text that ends at End (a name may run past
// To): all of them, and those whose local name is Name.
struct TTagCount {
    // Elements counts every start tag seen. Named counts only those whose local name matched.
    long long Elements = 0, Named = 0;
};

// Scans for '<' only in [From, To), so each tag is counted by the call whose range holds its '<'.
// The name itself may be read on up to End. End tags, processing instructions and '<!' constructs
// are skipped, as is a '<' that is the last byte before End. An empty Name leaves Named untouched.
void CountTags(const char* From, const char* To, const char* End, std::string_view Name, TTagCount& Count)
{
    for (const char* p = From; p < To;) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(To - p)));
        if (!p)
            return;
        const char* n = ++p;
        if (n == End || *n == '/' || *n == '?' || *n == '!')
            continue;
        ++Count.Elements;
        const char* local = n;
        const char* e = n;
        // The name ends at End, '>', '/' or whitespace. Each ':' moves the local name's start past
        // it, so "<x:c r=" gives "c".
        for (; e < End && *e != '>' && *e != '/' && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n'; ++e)
            if (*e == ':')
                local = e + 1;
        if (!Name.empty() && std::string_view(local, size_t(e - local)) == Name)
            ++Count.Named;
    }
}

// A source the archive only reads: each kind says how it reads and what it
// says of itself; the rest is the same for all. Owned by the archive.
template <class T>
zip_int64_t ReadSource(void* State, void* Data, zip_uint64_t Length, zip_source_cmd_t Command)
{
    // State must have Read, Stat and an Error member. SUPPORTS offers no seek, so libzip reads the
    // source once, forward. OPEN and CLOSE keep no position, and FREE deletes the state.
    auto* s = static_cast<T*>(State);
    switch (Command) {
    case ZIP_SOURCE_OPEN: return 0;
    case ZIP_SOURCE_READ: return s->Read(static_cast<char*>(Data), size_t(Length));
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(Data);
        // The stat is cleared before the kind fills it. A kind that sets nothing leaves libzip to
        // learn the size and CRC as it reads.
        zip_stat_init(st);
        s->Stat(*st);
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->Error, Data, Length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->Error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    // Every other command is refused with ZIP_ER_OPNOTSUPP.
    default: zip_error_set(&s->Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// Takes ownership of State in every case. On failure it is freed here and nullptr is returned, so
// the caller never deletes it.
template <class T>
zip_source_t* ReadSourceOf(zip_t* Archive, T* State)
{
    zip_error_init(&State->Error);
    zip_source_t* s = zip_source_function(Archive, ReadSource<T>, State);
    if (!s) {
        zip_error_fini(&State->Error);
        delete State;
    }
    return s;
}

// A part made as libzip asks for its bytes. What the writer raises is kept
// for the caller: nothing may pass through libzip's C frames.
struct TWriterSource {
    TPartWriter Writer;
    // The caller's exception slot, which must outlive the archive's close.
    std::exception_ptr& Failure;
    // Bytes made but not yet handed out start at Offset. Ended turns true once the writer returns
    // false.
    std::string Pending;
    size_t Offset = 0;
    bool Ended = false;
    zip_error_t Error;

    zip_int64_t Read(char* Data, size_t Length)
    {
        try {
            // Refills until Length unread bytes are ready or the writer is done. The consumed
            // prefix is dropped first, so Pending holds about one request. For example, with
            // Length 100, Pending 300 and Offset 250, only 50 are left: 250 bytes are erased,
            // Offset becomes 0 and the writer appends more. A short result means the end, and 0 is
            // end of data.
            while (!Ended && Pending.size() - Offset < Length) {
                Pending.erase(0, Offset);
                Offset = 0;
                Ended = !Writer(Pending);
            }
        } catch (...) {
            // The -1 and ZIP_ER_INTERNAL make libzip's close fail. ToBytes then rethrows the
            // exception kept in Failure.
            Failure = std::current_exception();
            zip_error_set(&Error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        const size_t n = std::min(Length, Pending.size() - Offset);
        std::memcpy(Data, Pending.data() + Offset, n);
        Offset += n;
        return zip_int64_t(n);
    }
    // Reports nothing, so libzip compresses the bytes and computes size and CRC itself.
    void Stat(zip_stat_t&) const {}
};

// A part deflated beforehand: the archive stores its stream as it is.
struct TDeflatedSource {
    // Part holds the stream as a queue of pieces. Bytes is its total compressed length.
    TDeflated Part;
    qint64 Bytes = 0;
    std::exception_ptr& Failure; // as a writer's
    size_t Offset = 0;           // in the first piece
    zip_error_t Error;

    zip_int64_t Read(char* Data, size_t Length)
    {
        try {
            // Whatever Pace raises is kept in Failure, just as a writer's exception is.
            Pace();
        } catch (...) {
            Failure = std::current_exception();
            zip_error_set(&Error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        // Each piece is let go once stored.
        while (!Part.Data.empty() && Offset == Part.Data.front().size()) {
            Part.Data.pop_front();
            Offset = 0;
        }
        if (Part.Data.empty())
            return 0;
        const std::string& piece = Part.Data.front();
        // At most one piece is copied per call, so a short count can come before the end.
        const size_t n = std::min(Length, piece.size() - Offset);
        std::memcpy(Data, piece.data() + Offset, n);
        Offset += n;
        return zip_int64_t(n);
    }
    void Stat(zip_stat_t& St) const
    {
        // Announcing deflate with both sizes and the CRC lets libzip store the stream unchanged
        // instead of compressing it again.
        St.size = zip_uint64_t(Part.Size);
        St.comp_size = zip_uint64_t(Bytes);
        St.crc = Part.Crc;
        St.comp_method = ZIP_CM_DEFLATE;
        St.encryption_method = ZIP_EM_NONE;
        St.valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    }
};

// The archive being written, straight into the bytes handed back: no copy
// of the whole package is made at the end.
struct TBytesSink {
    // Bytes is the committed archive, and Writing is the one being built. WriteAt and ReadAt are
    // the positions in each.
    QByteArray Bytes, Writing;
    qint64 WriteAt = 0, ReadAt = 0;
    zip_error_t Error;
};

zip_int64_t BytesSink(void* State, void* Data, zip_uint64_t Length, zip_source_cmd_t Command)
{
    auto* s = static_cast<TBytesSink*>(State);
    switch (Command) {
    // Each open reads from the start of the committed bytes.
    case ZIP_SOURCE_OPEN: s->ReadAt = 0; return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = std::min<qint64>(qint64(Length), s->Bytes.size() - s->ReadAt);
        std::memcpy(Data, s->Bytes.constData() + s->ReadAt, size_t(n));
        s->ReadAt += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_SEEK: {
        // libzip's helper applies whence and offset and bounds the result by the current size. A
        // bad seek reports through s->Error.
        const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(s->ReadAt), zip_uint64_t(s->Bytes.size()),
                                                              Data, Length, &s->Error);
        if (at < 0)
            return -1;
        s->ReadAt = at;
        return 0;
    }
    case ZIP_SOURCE_TELL: return s->ReadAt;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(Data);
        zip_stat_init(st);
        st->size = zip_uint64_t(s->Bytes.size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_BEGIN_WRITE:
        s->Writing.clear();
        s->WriteAt = 0;
        return 0;
    case ZIP_SOURCE_WRITE: {
        const qint64 end = s->WriteAt + qint64(Length);
        if (end > s->Writing.size()) {
            // Grown by half at a time, as a buffer that fills is.
            if (end > s->Writing.capacity())
                s->Writing.reserve(std::max<qint64>(end, s->Writing.capacity() + s->Writing.capacity() / 2));
            // Writes past the end grow Writing. For example, with capacity 1000 and end 1200,
            // max(1200, 1500) is reserved: 1500.
            s->Writing.resize(end);
        }
        std::memcpy(s->Writing.data() + s->WriteAt, Data, size_t(Length));
        s->WriteAt = end;
        return zip_int64_t(Length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(s->WriteAt), zip_uint64_t(s->Writing.size()),
                                                              Data, Length, &s->Error);
        if (at < 0)
            return -1;
        s->WriteAt = at;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return s->WriteAt;
    case ZIP_SOURCE_COMMIT_WRITE:
        // Committing makes the written archive the sink's bytes. Writing is then reset explicitly
        // to empty.
        s->Bytes = std::move(s->Writing);
        s->Writing = QByteArray();
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE: s->Writing = QByteArray(); return 0;
    case ZIP_SOURCE_REMOVE: s->Bytes = QByteArray(); return 0;
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->Error, Data, Length);
    // The sink lives on ToBytes' stack, so nothing is deleted here.
    case ZIP_SOURCE_FREE: return 0; // the caller owns the state
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK,
                                              ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                              ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
    default: zip_error_set(&s->Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// Raises the damage error with the part's name and libzip's reason; it never returns.
[[noreturn]] void PartUnreadable(const std::string& Part, zip_error_t* Error)
{
    Damaged(QStringLiteral("часть %1 не читается (%2)").arg(QString::fromStdString(Part), ZipReason(Error)));
}

// A part's next bytes as the archive stores them, or as it unpacks them.
size_t ReadPart(zip_file_t* File, const std::string& Part, char* Into, size_t Room)
{
    // Used both for raw deflate streams, when the file was opened compressed, and for bytes libzip
    // inflates. A return of 0 means the part ended, and any error raises.
    const zip_int64_t n = zip_fread(File, Into, zip_uint64_t(Room));
    if (n < 0)
        PartUnreadable(Part, zip_file_get_error(File));
    return size_t(n);
}

} // namespace

zip_source_t* PartSource(zip_t* Archive, TPartWriter Writer, std::exception_ptr& Failure)
{
    // The archive owns the state from here on. If the source can't be made, nullptr is returned
    // and the writer is freed.
    return ReadSourceOf(Archive, new TWriterSource{std::move(Writer), Failure, {}, 0, false, {}});
}

TWorkbookLimits& Limits()
{
    // One budget shared by every caller, made on first use.
    static TWorkbookLimits limits;
    return limits;
}

std::string FolderOf(const std::string& Part)
{
    // For example, "xl/worksheets/sheet1.xml" gives "xl/worksheets/".
    const auto p = Part.rfind('/');
    return p == std::string::npos ? std::string() : Part.substr(0, p + 1);
}

std::string Resolve(const std::string& Folder, const std::string& Target)
{
    // A target starting with "/" is taken from the package root; any other is joined to Folder.
    // For example, "xl/" with "../docProps/app.xml" gives "docProps/app.xml".
    const std::string joined = !Target.empty() && Target[0] == '/' ? Target.substr(1) : Folder + Target;
    std::vector<std::string> parts;
    size_t start = 0;
    // The "<=" also visits the final segment after the last '/'. Empty and "." segments are
    // dropped, and a ".." at the root is ignored.
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string RelsOf(const std::string& Part)
{
    // For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "a.xml" gives
    // "_rels/a.xml.rels".
    return FolderOf(Part) + "_rels/" + Part.substr(FolderOf(Part).size()) + ".rels";
}

TPackage::TPackage(const QByteArray& Bytes)
{
    // The size is checked before the input is copied.
    CheckSize(Bytes.size());
    Original = Bytes;
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source reads Original's memory without owning it. Original must therefore stay
    // unchanged for as long as Zip is open.
    zip_source_t* source = zip_source_buffer_create(Original.constData(), zip_uint64_t(Original.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    // A failed open leaves the source with the caller, so it is freed here.
    Zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!Zip) {
        zip_source_free(source);
        const QString why = ZipReason(&error);
        zip_error_fini(&error);
        // The binary workbooks of older spreadsheet programs.
        if (Bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
            Raise(QStringLiteral("Файл — книга старого формата (.xls), а дописывать строки можно только в книгу "
                                 "Office Open XML (.xlsx). Сохраните ее как .xlsx в программе электронных таблиц "
                                 "или выберите другой файл."));
        Damaged(QStringLiteral("архив не читается: %1").arg(why));
    }
    zip_error_fini(&error);
}

TPackage::~TPackage()
{
    // Discards without writing; the archive was opened read-only.
    if (Zip)
        zip_discard(Zip);
}

void TPackage::CheckSize(qint64 Bytes)
{
    if (Bytes > Limits().PackageBytes)
        TooLarge(QStringLiteral("файл больше %1 МБ").arg(Megabytes(Limits().PackageBytes)));
}

QByteArray TPackage::Pack(const std::vector<std::pair<const char*, const char*>>& Parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The keep lets out survive zip_close, so the finished archive can be read back from it. Each
    // text must stay alive until zip_close, and the result is empty if reopening fails.
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    for (const auto& [name, text] : Parts)
        zip_file_add(z, name, zip_source_buffer(z, text, strlen(text), 0), ZIP_FL_ENC_UTF_8);
    zip_close(z);
    QByteArray bytes;
    zip_stat_t st;
    if (zip_source_open(out) == 0) {
        zip_source_stat(out, &st);
        bytes.resize(qsizetype(st.size));
        zip_source_read(out, bytes.data(), st.size);
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}

bool TPackage::Has(const std::string& Part) const
{
    // Names are matched case-insensitively and as stored, without decoding.
    return zip_name_locate(Zip, Part.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW) >= 0;
}

TPartReader::TPartReader(TPackage& Package, const std::string& Part, std::string_view Counted, bool Count,
                         bool Inflate, TBlockMarked Marked)
    : Package(Package), Name(Part), Counted(Counted), Count(Count)
{
    zip_t* z = Package.Zip;
    const zip_int64_t index = zip_name_locate(z, Part.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    if (index < 0)
        Damaged(QStringLiteral("нет части %1").arg(QString::fromStdString(Part)));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || !(st.valid & ZIP_STAT_COMP_SIZE))
        PartUnreadable(Part, zip_get_error(z));
    // Sizes are clamped to 2^60, so an absurd stored size stays positive as qint64 and sums with
    // other sizes can't overflow.
    Declared = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 60));
    Compressed = qint64(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(1) << 60));
    HasCrc = st.valid & ZIP_STAT_CRC;
    Crc = st.crc;
    // Checked on what the archive says before anything is unpacked, and
    // again on what really comes out.
    Check(Declared);
    // The reader inflates only when asked to and the part is deflated and unencrypted. Otherwise
    // libzip hands over the unpacked bytes.
    const bool own = Inflate && (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE
                  && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE;
    File = zip_fopen_index(z, zip_uint64_t(index), own ? ZIP_FL_COMPRESSED : 0);
    if (!File)
        PartUnreadable(Part, zip_get_error(z));
    if (own)
        Inflater = std::make_unique<TInflater>([this](char* Into, size_t Room) {
            Pace();
            return ReadPart(File, Name, Into, Room);
        }, std::move(Marked));
}

void TPartReader::Unreadable(int ZipError, int System) const
{
    // Builds a libzip error from the code and the system value, so the message uses the same
    // reason text as libzip's own errors.
    zip_error_t e;
    zip_error_init(&e);
    zip_error_set(&e, ZipError, System);
    const QString why = ZipReason(&e);
    zip_error_fini(&e);
    Damaged(QStringLiteral("часть %1 не читается (%2)").arg(QString::fromStdString(Name), why));
}

TPartReader::~TPartReader()
{
    if (File)
        zip_fclose(File);
}

void TPartReader::Check(qint64 Bytes) const
{
    // Uncounted reads skip the budget. Size is still checked against the declared size in Next.
    if (!Count)
        return;
    const TWorkbookLimits& limits = Limits();
    // The ratio is checked only above ExpansionFrom and in double, so a large Compressed times
    // Expansion can't overflow. For example, 10 KB compressed with Expansion 100 fails once more
    // than 1000 KB come out.
    if (Bytes > limits.ExpansionFrom && double(Bytes) > double(Compressed) * limits.Expansion)
        Raise(QStringLiteral("Файл не похож на книгу: часть %1 распаковывается из %2 КБ в %3 МБ, "
                             "больше чем в %4 раз; так устроены файлы, которые переполняют память.")
                  .arg(QString::fromStdString(Name))
                  .arg((Compressed + 1023) / 1024)
                  .arg(Megabytes(Bytes))
                  .arg(limits.Expansion));
    // Package.Unpacked holds only parts already read to their end, and Bytes is this part's share
    // so far.
    if (Package.Unpacked + Bytes > limits.UnpackedBytes)
        TooLarge(QStringLiteral("ее части занимают больше %1 МБ").arg(Megabytes(limits.UnpackedBytes)));
}

bool TPartReader::Next(std::string& Out)
{
    if (Done)
        return false;
    Pace();
    constexpr size_t Chunk = 65536, NameRoom = 256;
    char piece[Chunk];
    // Up to 64 KiB is read on the stack, from the own inflater or from libzip.
    const qint64 n = Inflater ? Inflater->Read(piece, Chunk) : zip_fread(File, piece, zip_uint64_t(Chunk));
    const QString part = QString::fromStdString(Name);
    if (n < 0) {
        // An inflater failure is reported as a zlib error, with the inflater's code as the system
        // value.
        if (Inflater)
            Unreadable(ZIP_ER_ZLIB, Inflater->Error());
        PartUnreadable(Name, zip_file_get_error(File));
    }
    Out.append(piece, size_t(n));
    if (Tapped)
        Tapped->append(piece, size_t(n));
    Size += n;
    // This check applies on both paths, whoever inflates.
    if (Size > Declared)
        Damaged(QStringLiteral("часть %1 длиннее, чем сказано в оглавлении архива").arg(part));
    Check(Size);
    Done = n == 0;
    // What the archive checks of the parts it inflates.
    if (Done && Inflater && Size < Declared)
        Damaged(QStringLiteral("часть %1 короче, чем сказано в оглавлении архива").arg(part));
    if (Done && Inflater && HasCrc && Inflater->Crc() != Crc)
        Unreadable(ZIP_ER_CRC);
    if (!Count)
        return !Done;
    const TWorkbookLimits& limits = Limits();
    // Tags are counted once a name that starts in them can be read whole:
    // those of the carried end of the last piece with the start of this one
    // beside them, then this piece's but its end.
    TTagCount tags;
    // Carry holds up to the last 256 bytes of the previous piece, and this piece's first 256 bytes
    // are appended to it. The first call counts tags starting in the carried bytes. The second
    // counts tags in this piece except its last 256 bytes, which become the new Carry. For
    // example, with n = 65536 the range is [0, 65280). With n = 100 no tag is counted now and all
    // 100 bytes are carried. At the end, n = 0 flushes Carry.
    const size_t head = std::min<size_t>(size_t(n), NameRoom);
    const size_t carried = Carry.size();
    Carry.append(piece, head);
    CountTags(Carry.data(), Carry.data() + carried, Carry.data() + Carry.size(), Counted, tags);
    if (size_t(n) > NameRoom)
        CountTags(piece, piece + n - NameRoom, piece + n, Counted, tags);
    Carry.assign(piece + (size_t(n) > NameRoom ? size_t(n) - NameRoom : 0), size_t(n) > NameRoom ? NameRoom : size_t(n));
    Elements += tags.Elements;
    Named += tags.Named;
    // Elements are limited across the whole package, and cells and strings within this part.
    if (Package.Elements + Elements > limits.Elements)
        TooLarge(QStringLiteral("в части %1 больше %2 элементов").arg(part, Thousands(limits.Elements - Package.Elements)));
    if (Counted == "c" && Named > limits.Cells)
        TooLarge(QStringLiteral("на листе больше %1 ячеек").arg(Thousands(limits.Cells)));
    if (Counted == "si" && Named > limits.Strings)
        TooLarge(QStringLiteral("в ней больше %1 строк текста").arg(Thousands(limits.Strings)));
    // Totals join the package only at the end, so a reader dropped early adds nothing.
    if (Done) {
        Package.Unpacked += Size;
        Package.Elements += Elements;
    }
    return !Done;
}

TCompressedInput TPackage::Stored(const std::string& Part, qint64 From)
{
    const zip_int64_t index = zip_name_locate(Zip, Part.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    // Opened compressed, so the stored deflate stream is read, not its unpacked bytes.
    zip_file_t* file = index < 0 ? nullptr : zip_fopen_index(Zip, zip_uint64_t(index), ZIP_FL_COMPRESSED);
    if (!file)
        PartUnreadable(Part, zip_get_error(Zip));
    // The file is closed once the last copy of the returned reader goes.
    const std::shared_ptr<zip_file_t> shared(file, zip_fclose);
    auto read = [shared, Part](char* Into, size_t Room) { return ReadPart(shared.get(), Part, Into, Room); };
    std::string skipped(65536, '\0');
    // From bytes of the stream are skipped in 64 KiB steps. The stream ending before From raises.
    for (qint64 left = From; left > 0;) {
        Pace();
        const size_t n = read(skipped.data(), size_t(std::min<qint64>(left, qint64(skipped.size()))));
        if (n == 0)
            Damaged(QStringLiteral("часть %1 короче, чем была").arg(QString::fromStdString(Part)));
        left -= qint64(n);
    }
    return read;
}

std::unique_ptr<TPartReader> TPackage::Open(const std::string& Part, std::string_view Counted, bool Count,
                                            bool Inflate, TBlockMarked Marked)
{
    // Constructed with new because the constructor is private and make_unique can't reach it.
    return std::unique_ptr<TPartReader>(new TPartReader(*this, Part, Counted, Count, Inflate, std::move(Marked)));
}

QByteArray TPackage::Read(const std::string& Part, std::string_view Counted)
{
    // Always counted. The loop body is empty because Next appends each piece to bytes.
    const std::unique_ptr<TPartReader> reader = Open(Part, Counted, true);
    std::string bytes;
    bytes.reserve(size_t(reader->Declared));
    while (reader->Next(bytes)) {
    }
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

void TPackage::Load(const std::string& Part, pugi::xml_document& Doc, std::string_view Root, std::string_view Counted)
{
    Parse(Doc, Read(Part, Counted), Part);
    // The root's local name must match Root, whatever its prefix.
    if (Local(Doc.document_element()) != Root)
        Damaged(QStringLiteral("часть %1 не та, что нужна").arg(QString::fromStdString(Part)));
}

std::string TPackage::Target(const pugi::xml_document& Rels, const std::string& Folder, std::string_view TypeEnd,
                             const char* Id)
{
    // External targets are skipped. With Id, the Id must match; otherwise the Type must end with
    // TypeEnd. The first match wins.
    for (const pugi::xml_node r : Children(Rels.document_element(), "Relationship")) {
        if (std::string_view(r.attribute("TargetMode").value()) == "External")
            continue;
        if (Id ? std::string_view(r.attribute("Id").value()) == Id : EndsWith(r.attribute("Type").value(), TypeEnd))
            return Resolve(Folder, r.attribute("Target").value());
    }
    return {};
}

// The document isn't owned and must outlive ToBytes. DocOf returns the first entry whose name
// matches.
void TPackage::Hold(const std::string& Part, pugi::xml_document& Doc) { Held.emplace_back(Part, &Doc); }

void TPackage::Stream(const std::string& Part, std::function<TPartWriter()> Make,
                      std::function<bool(TDeflated&)> Deflate)
{
    // Matched case-insensitively in ToBytes, where the first entry for a name is used.
    Streamed.push_back({Part, std::move(Make), std::move(Deflate)});
}

// Stored as given. IsChanged compares case-insensitively.
void TPackage::MarkChanged(const std::string& Part) { Changed.insert(Part); }

void TPackage::Add(const std::string& Part, pugi::xml_document& Doc)
{
    Hold(Part, Doc);
    // New parts are written after the original entries, in the set's sorted order.
    NewParts.insert(Part);
}

pugi::xml_document* TPackage::DocOf(const std::string& Part) const
{
    for (const auto& [part, doc] : Held)
        if (QString::fromStdString(part).compare(QString::fromStdString(Part), Qt::CaseInsensitive) == 0)
            return doc;
    return nullptr;
}

bool TPackage::IsChanged(const std::string& Part) const
{
    for (const std::string& c : Changed)
        if (QString::fromStdString(c).compare(QString::fromStdString(Part), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray TPackage::ToBytes() const
{
    zip_error_t error;
    zip_error_init(&error);
    // The sink lives on this stack. sinkError releases its error on every exit, thrown ones
    // included.
    TBytesSink sink;
    zip_error_init(&sink.Error);
    struct TSinkError {
        zip_error_t& E;
        ~TSinkError() { zip_error_fini(&E); }
    } sinkError{sink.Error};
    zip_source_t* out = zip_source_function_create(BytesSink, &sink, &error);
    if (!out)
        throw std::bad_alloc();
    // The keep lets out stay valid after zip_close, so it is freed here on every path.
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!z) {
        zip_source_free(out);
        Raise(QStringLiteral("Не удалось собрать книгу."));
    }
    auto fail = [&](const QString& Why) {
        zip_discard(z);
        zip_source_free(out);
        Raise(QStringLiteral("Не удалось собрать книгу: %1.").arg(Why));
    };
    // A deque keeps the byte arrays in place as more are added. libzip reads them only at
    // zip_close.
    std::deque<QByteArray> keep; // alive until the archive is closed
    auto added = [&](zip_source_t* S, const char* Name) {
        // A null source counts as failure. Each added part is deflated at WrittenPartLevel.
        const zip_int64_t index = S ? zip_file_add(z, Name, S, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            zip_source_free(S);
            fail(ZipReason(zip_get_error(z)));
        }
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, WrittenPartLevel);
    };
    auto addNew = [&](const char* Name, const QByteArray& Bytes) {
        keep.push_back(Bytes);
        added(zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0), Name);
    };
    std::exception_ptr failure; // of a part's writer
    auto streamed = [&](const char* Name) {
        for (const TStreamed& part : Streamed)
            if (QString::fromStdString(part.Part).compare(QString::fromUtf8(Name), Qt::CaseInsensitive) == 0) {
                TDeflated deflated;
                TPartWriter writer;
                try {
                    // Deflate is asked first. When it is absent or declines, Make supplies a
                    // writer. An exception from either releases the archive and source and passes
                    // on.
                    if (!part.Deflate || !part.Deflate(deflated))
                        writer = part.Make();
                } catch (...) {
                    zip_discard(z);
                    zip_source_free(out);
                    throw;
                }
                if (writer) {
                    added(PartSource(z, std::move(writer), failure), Name);
                    return true;
                }
                const qint64 bytes = deflated.Bytes();
                // A ready stream is added without setting a compression level, so libzip keeps it
                // as its stat says.
                zip_source_t* s = ReadSourceOf(z, new TDeflatedSource{std::move(deflated), bytes, failure, 0, {}});
                if (!s || zip_file_add(z, Name, s, ZIP_FL_ENC_GUESS) < 0) {
                    zip_source_free(s);
                    fail(ZipReason(zip_get_error(z)));
                }
                return true;
            }
        return false;
    };
    const zip_int64_t count = zip_get_num_entries(Zip, 0);
    // Original entries keep their order and raw names. A changed part with neither a streamed
    // entry nor a held tree falls through to the copy below.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(Zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name)
            fail(ZipReason(zip_get_error(Zip)));
        if (IsChanged(name)) {
            if (streamed(name))
                continue;
            if (pugi::xml_document* doc = DocOf(name)) {
                addNew(name, Serialise(*doc));
                continue;
            }
        }
        // Untouched: the stored bytes as they are, with their date.
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(Zip, zip_uint64_t(i), 0, &st);
        // Copied compressed, from the start and whole, so the part is not inflated and deflated
        // again.
        zip_source_t* s = zip_source_zip(z, Zip, zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
        const zip_int64_t index = s ? zip_file_add(z, name, s, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            zip_source_free(s);
            fail(ZipReason(zip_get_error(z)));
        }
        if (st.valid & ZIP_STAT_MTIME)
            zip_file_set_mtime(z, zip_uint64_t(index), st.mtime, 0);
    }
    for (const std::string& name : NewParts) {
        if (pugi::xml_document* doc = DocOf(name))
            addNew(name.c_str(), Serialise(*doc));
    }
    // Sources, writers included, run during zip_close. A parked writer exception is rethrown as it
    // was, and any other failure carries libzip's reason.
    if (zip_close(z) != 0) {
        if (failure) {
            zip_discard(z);
            zip_source_free(out);
            std::rethrow_exception(failure);
        }
        fail(ZipReason(zip_get_error(z)));
    }
    zip_source_free(out);
    // The committed bytes are moved out, not copied.
    return std::move(sink.Bytes);
}

} // namespace ostan::ooxml
