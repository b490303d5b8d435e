/*
 * Splits one part's XML, read chunk by chunk from the reader, into the container's children and
 * everything else (the skeleton). Pump drops the handled prefix of Buffer, reads the next chunk
 * and walks the markup items. ItemEnd finds where each item ends, and Handle sorts it while
 * keeping Depth, Inner and After. Text between items goes to Between inside the container and to
 * Skeleton outside it. While a child is open, only its end tag is searched for, and the whole
 * child goes to Child at once. Erased keeps Begin, End and Offset in the part's own byte offsets
 * however much of Buffer has been dropped.
 */
#include "WorkbookStream.h"

#include "ErrorReasons.h"
#include "WorkbookXml.h"

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

namespace ostan::ooxml {

namespace {

constexpr size_t npos = std::string::npos;

// The four characters XML counts as white space.
bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

} // namespace

TChildStream::TChildStream(TPartReader& Reader, std::string_view Container) : Reader(Reader), Container(Container) {}

// Skips '<' and an optional '/', so end tags work too. The last ':' before the name ends marks
// where the local part starts: "<x:row r=\"1\">" and "</row>" both give "row".
std::string_view TChildStream::LocalName(std::string_view Tag)
{
    size_t i = 1;
    if (i < Tag.size() && Tag[i] == '/')
        ++i;
    size_t local = i;
    size_t e = i;
    for (; e < Tag.size() && !IsSpace(Tag[e]) && Tag[e] != '/' && Tag[e] != '>'; ++e)
        if (Tag[e] == ':')
            local = e + 1;
    return Tag.substr(local, e - local);
}

// Skips the element name, then walks name="value" pairs until one matches. A pair that is not well
// formed ends the search with false. For <c r='A1' t="s"> and Name "t", Value becomes "s".
bool TChildStream::Attribute(std::string_view Tag, std::string_view Name, std::string_view& Value)
{
    size_t i = 1;
    while (i < Tag.size() && !IsSpace(Tag[i]) && Tag[i] != '/' && Tag[i] != '>')
        ++i;
    for (;;) {
        while (i < Tag.size() && IsSpace(Tag[i]))
            ++i;
        if (i >= Tag.size() || Tag[i] == '/' || Tag[i] == '>')
            return false;
        const size_t name = i;
        while (i < Tag.size() && Tag[i] != '=' && !IsSpace(Tag[i]) && Tag[i] != '>')
            ++i;
        const std::string_view attribute = Tag.substr(name, i - name);
        while (i < Tag.size() && IsSpace(Tag[i]))
            ++i;
        if (i >= Tag.size() || Tag[i] != '=')
            return false;
        ++i;
        while (i < Tag.size() && IsSpace(Tag[i]))
            ++i;
        if (i >= Tag.size() || (Tag[i] != '"' && Tag[i] != '\''))
            return false;
        // The value ends at the next quote of its own kind, so the other kind may appear inside
        // it.
        const size_t close = Tag.find(Tag[i], i + 1);
        if (close == npos)
            return false;
        if (attribute == Name) {
            Value = Tag.substr(i + 1, close - i - 1);
            return true;
        }
        i = close + 1;
    }
}

// Returns the index one past the item. Comments end at "-->", CDATA at "]]>", other "<!" items at
// the first '>', and processing instructions at "?>". Tags skip quoted attribute values, so a '>'
// inside one does not end the tag. When the item runs past the buffer, npos makes Pump wait for
// more bytes.
size_t TChildStream::ItemEnd(size_t At) const
{
    const size_t n = Buffer.size();
    if (At + 1 >= n)
        return npos;
    const auto after = [&](size_t From, std::string_view End) {
        const size_t p = Buffer.find(End, From);
        return p == npos ? npos : p + End.size();
    };
    const char c = Buffer[At + 1];
    if (c == '!') {
        if (n - At >= 4 && Buffer.compare(At, 4, "<!--") == 0)
            return after(At + 4, "-->");
        // With fewer than 9 bytes a CDATA opening cannot be told apart from another "<!" item, so
        // it waits.
        if (n - At < 9)
            return npos;
        if (Buffer.compare(At, 9, "<![CDATA[") == 0)
            return after(At + 9, "]]>");
        return after(At + 2, ">");
    }
    if (c == '?')
        return after(At + 2, "?>");
    for (size_t i = At + 1;;) {
        i = Buffer.find_first_of("\"'>", i);
        if (i == npos)
            return npos;
        if (Buffer[i] == '>')
            return i + 1;
        i = Buffer.find(Buffer[i], i + 1);
        if (i == npos)
            return npos;
        ++i;
    }
}

void TChildStream::Handle(THandler& H, size_t From, size_t To)
{
    const std::string_view item(Buffer.data() + From, To - From);
    // Items are classed by their second byte, and an empty element by the '/' just before its
    // closing '>'.
    const bool other = item[1] == '!' || item[1] == '?';
    const bool end = item[1] == '/';
    const bool empty = !other && !end && item[item.size() - 2] == '/';
    const bool start = !other && !end && !empty;
    // Inside the container, children are collected whole. So an end tag met here can only be the
    // container's own, and it closes the container.
    if (Inner >= 0 && !After) {
        if (start) {
            ChildBegin = From;
            ChildTag = To - From;
            // The end tag must repeat the qualified name, prefix included, e.g. "</x:row".
            ChildEnd.assign("</").append(item.substr(1, item.find_first_of(" \t\r\n/>", 1) - 1));
            ++Depth;
        } else if (empty) {
            H.Child(item, item.size());
        } else if (end) {
            --Depth;
            After = true;
            // The offset in the part of the '<' of the container's end tag.
            End = Erased + qint64(From);
            H.Skeleton(item);
        } else {
            H.Between(item);
        }
        return;
    }
    H.Skeleton(item);
    // With no Container name the root element is the container; otherwise it is the first element
    // at depth 1 with that local name. Once Inner or After is set, no later element qualifies.
    const bool container = Inner < 0 && !After && (start || empty)
                        && (Container.empty() ? Depth == 0 : Depth == 1 && LocalName(item) == Container);
    if (container) {
        // Content starts just after the container's start tag. An empty container has empty
        // content, so End equals Begin.
        Begin = Erased + qint64(To);
        if (empty) {
            After = true;
            End = Begin;
        }
    }
    if (start) {
        ++Depth;
        // Setting Inner switches Handle into child mode for the items that follow.
        if (container)
            Inner = Depth;
    } else if (end) {
        --Depth;
    }
}

bool TChildStream::Pump(THandler& H)
{
    if (Ended)
        return false;
    // While a child is being collected, its bytes from its '<' must stay so it can be handed over
    // whole. Otherwise everything before Pos is dropped.
    const size_t keep = ChildBegin != npos ? ChildBegin : Pos;
    Buffer.erase(0, keep);
    Erased += qint64(keep);
    Pos -= keep;
    if (ChildBegin != npos)
        ChildBegin = 0;
    // Its result tells whether more of the part follows.
    const bool more = Reader.Next(Buffer);
    const auto text = [&](size_t From, size_t To) {
        // Text inside an open child is not passed on, because it is handed over as part of the
        // child.
        if (From == To || ChildBegin != npos)
            return;
        const std::string_view t(Buffer.data() + From, To - From);
        if (Inner >= 0 && !After)
            H.Between(t);
        else
            H.Skeleton(t);
    };
    for (;;) {
        if (ChildBegin != npos) {
            // A child's own markup is left to the parser that reads it: only
            // its end tag is looked for.
            const void* found = ::memmem(Buffer.data() + Pos, Buffer.size() - Pos, ChildEnd.data(), ChildEnd.size());
            const size_t close = found ? size_t(static_cast<const char*>(found) - Buffer.data()) : npos;
            const size_t gt = close == npos ? npos : Buffer.find('>', close + ChildEnd.size());
            if (gt == npos) {
                // With no match, the last ChildEnd.size() bytes stay in the search so that a match
                // split across chunks is still found. For a 1000-byte buffer and "</row", Pos
                // becomes 995 unless it is already further on. A match still waiting for its '>'
                // keeps Pos at the match.
                Pos = close == npos ? std::max(Pos, Buffer.size() - std::min(Buffer.size(), ChildEnd.size())) : close;
                break;
            }
            const std::string_view rest(Buffer.data() + close + ChildEnd.size(), gt - close - ChildEnd.size());
            // Only spaces may follow the name before '>'. Looking for "</row" in "</rowBreaks>"
            // leaves "Breaks", so the search goes on one byte later.
            if (!rest.empty() && rest.find_first_not_of(" \t\r\n") != npos) {
                Pos = close + 1; // a longer name that starts alike
                continue;
            }
            --Depth;
            // The child runs from its '<' through the '>' of its end tag.
            H.Child(std::string_view(Buffer.data() + ChildBegin, gt + 1 - ChildBegin), ChildTag);
            ChildBegin = npos;
            Pos = gt + 1;
            continue;
        }
        const size_t lt = Buffer.find('<', Pos);
        if (lt == npos) {
            text(Pos, Buffer.size());
            Pos = Buffer.size();
            break;
        }
        text(Pos, lt);
        Pos = lt;
        const size_t end = ItemEnd(lt);
        // Pos stays on the unfinished item's '<', so the next Pump resumes there once more bytes
        // arrive.
        if (end == npos)
            break;
        Handle(H, lt, end);
        Pos = end;
    }
    if (more)
        return true;
    Ended = true;
    // An unfinished item, an open child or an unclosed element at the end of the part means it was
    // cut short. It is reported with the reason text of an end-element mismatch.
    if (Pos < Buffer.size() || ChildBegin != npos || Depth > 0) {
        pugi::xml_parse_result cut;
        cut.status = pugi::status_end_element_mismatch;
        Damaged(QStringLiteral("часть %1 (%2)").arg(QString::fromStdString(Reader.Part()), XmlReason(cut)));
    }
    return false;
}

} // namespace ostan::ooxml
