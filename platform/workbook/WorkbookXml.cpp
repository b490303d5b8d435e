/*
 * Shared helpers for reading and writing workbook parts with pugixml. They raise EWorkbookError
 * for damaged or oversized books, and they call an installed pacing function during long work.
 * They find elements by local name whatever their prefix, gather cell text, and serialise parts to
 * UTF-8. They also parse parts and integers, and set count attributes. The pacing settings live in
 * function-local statics that SetWorkbookPacer and the test switch write and Pace reads.
 */
#include "WorkbookXml.h"

#include "ErrorReasons.h"
#include "OoxmlWorkbook.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <cstdlib>

namespace ostan::ooxml {

namespace {

// Collects the bytes pugixml writes on save into a QByteArray.
class ByteWriter : public pugi::xml_writer {
public:
    QByteArray Bytes;
    void write(const void* Data, size_t Size) override { Bytes.append(static_cast<const char*>(Data), qsizetype(Size)); }
};

} // namespace

[[noreturn]] void Raise(const QString& Message) { throw EWorkbookError(Message); }

namespace {
// Function-local statics exist from their first use, whichever file makes it.
std::function<void()>& Pacer()
{
    static std::function<void()> pacer;
    return pacer;
}
std::chrono::milliseconds& Interval()
{
    static std::chrono::milliseconds every(40);
    return every;
}
bool& EveryPiece()
{
    static bool every = false;
    return every;
}
} // namespace

void Pace()
{
    // A turn every few hundredths of a second keeps the serial port read
    // at the full line rate; a turn inside a turn is not taken.
    static auto last = std::chrono::steady_clock::now();
    static bool inTurn = false;
    // The first call runs the pacer at once only if the program has run for at least the interval;
    // after that it runs at most once per interval, 40 ms by default, unless every piece is paced.
    if (!Pacer() || inTurn)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < Interval() && !EveryPiece())
        return;
    inTurn = true;
    // On an exception the flag is cleared before the rethrow so later calls can pace again.
    // Because last is not updated, the next call runs the pacer straight away.
    try {
        Pacer()();
    } catch (...) {
        inTurn = false;
        throw;
    }
    inTurn = false;
    last = std::chrono::steady_clock::now();
}

[[noreturn]] void Damaged(const QString& Detail)
{
    Raise(QStringLiteral("Файл не является книгой Office Open XML или поврежден: %1.").arg(Detail));
}

[[noreturn]] void TooLarge(const QString& Detail)
{
    Raise(QStringLiteral("Книга слишком велика для дописывания строк: %1.").arg(Detail));
}

// Rounds up to whole mebibytes: 1 byte gives "1" and 1048577 bytes give "2".
QString Megabytes(qint64 Bytes) { return QString::number((Bytes + (1 << 20) - 1) >> 20); }

QString Thousands(long long N)
{
    QString s = QString::number(N);
    // Puts a space before each group of three digits from the right: 1234567 gives "1 234 567".
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, u' ');
    return s;
}

std::string_view Local(const pugi::xml_node& N)
{
    const std::string_view n = N.name();
    const auto p = n.find(':');
    return p == std::string_view::npos ? n : n.substr(p + 1);
}

// Gives a new element the prefix of its parent, e.g. "row" under "x:sheetData" becomes "x:row", so
// new elements match the part's namespace prefix.
std::string NameLike(const pugi::xml_node& Parent, std::string_view LocalName)
{
    const std::string_view n = Parent.name();
    const auto p = n.find(':');
    return (p == std::string_view::npos ? std::string() : std::string(n.substr(0, p + 1))) + std::string(LocalName);
}

pugi::xml_node Child(const pugi::xml_node& N, std::string_view LocalName)
{
    for (pugi::xml_node c = N.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Local(c) == LocalName)
            return c;
    return {};
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& N, std::string_view LocalName)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = N.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Local(c) == LocalName)
            out.push_back(c);
    return out;
}

bool EndsWith(std::string_view S, std::string_view End)
{
    return S.size() >= End.size() && S.substr(S.size() - End.size()) == End;
}

QString Text(const char* S) { return QString::fromUtf8(S); }

// Joins the text of "t" children and, recursively, of "r" runs; any other element is skipped.
QString AllText(const pugi::xml_node& N)
{
    QString out;
    for (pugi::xml_node c = N.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            if (Local(c) == "t")
                out += Text(c.child_value());
            else if (Local(c) == "r")
                out += AllText(c);
        }
    }
    return out;
}

QByteArray Serialise(pugi::xml_document& Doc)
{
    // We write UTF-8 whatever the part was read in.
    for (pugi::xml_node n = Doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration && n.attribute("encoding"))
            n.attribute("encoding").set_value("UTF-8");
    ByteWriter w;
    // Raw format adds no indentation or line breaks to the saved part.
    Doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.Bytes;
}

void Parse(pugi::xml_document& Doc, const QByteArray& Bytes, const std::string& Part)
{
    const pugi::xml_parse_result r =
        Doc.load_buffer(Bytes.constData(), size_t(Bytes.size()),
                        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!r)
        Damaged(QStringLiteral("часть %1 (%2)").arg(QString::fromStdString(Part), XmlReason(r)));
}

// Up to 10 plain digits are summed in a long long, which cannot overflow, and checked against the
// range. "0123" gives 123 this way. Anything else goes to strtol, which also takes a sign or
// leading space: "-5" and an 11-digit number go there. Trailing characters fail either way. Out is
// written only on success.
bool ParseInt(const char* S, int Min, int Max, int& Out)
{
    // Plain digits, as nearly every number of a part is, read here.
    long long digits = 0;
    const char* p = S;
    for (; *p >= '0' && *p <= '9' && p - S < 10; ++p)
        digits = digits * 10 + (*p - '0');
    if (p != S && !*p) {
        if (digits < Min || digits > Max)
            return false;
        Out = int(digits);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(S, &end, 10);
    if (errno || end == S || *end || v < Min || v > Max)
        return false;
    Out = int(v);
    return true;
}

// A missing attribute, or one that is not an integer from 0 to 2^30, gives Default.
int IntAttr(const pugi::xml_node& N, const char* Name, int Default)
{
    int v = Default;
    if (const pugi::xml_attribute a = N.attribute(Name))
        if (!ParseInt(a.value(), 0, 1 << 30, v))
            v = Default;
    return v;
}

// Sets count to the number of element children, adding the attribute if it is missing.
void SetCount(pugi::xml_node List)
{
    int n = 0;
    for (pugi::xml_node c = List.first_child(); c; c = c.next_sibling())
        n += c.type() == pugi::node_element;
    if (!List.attribute("count"))
        List.append_attribute("count");
    List.attribute("count").set_value(n);
}

} // namespace ostan::ooxml

namespace ostan {
// Installs the function Pace calls and its interval; an empty function turns pacing off.
void SetWorkbookPacer(std::function<void()> Pacer, std::chrono::milliseconds Every)
{
    ooxml::Pacer() = std::move(Pacer);
    ooxml::Interval() = Every;
}

void SetWorkbookPacingAtEveryPieceForTest(bool EveryPiece) { ooxml::EveryPiece() = EveryPiece; }
} // namespace ostan
