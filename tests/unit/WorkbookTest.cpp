// The workbook export on real files: the engine, TExcelWork and the row a
// save appends; the order of the application calls on a recording fake; the
// files it must refuse.
#include "Allocator.h"
#include "AtomicFile.h"
#include "ExcelWork.h"
#include "NumberSeparators.h"
#include "OoxmlApplication.h"
#include "OoxmlWorkbook.h"
#include "StoredParts.h"
#include "WorkbookPackage.h"
#include "WorkbookSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace ostan;
using namespace ostan::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

// Device name for the plug-in. Its "/" cannot stand in a sheet name, so the first test expects it
// as "_" in the new sheet's name.
const char* const Karn7 = "Блок датчкика KARN-7E/8";

// Three columns with fixed headers. Values fill them in order, one value per column.
ComPtr<TColumnsPlugin> Karn7Plugin(QList<QByteArray> Values)
{
    return MakeColumnsPlugin(Karn7, {"Дата, время", "Тип БД", "Текущая конц., %"}, std::move(Values));
}

// The package with parts replaced, or added when it has none of that name;
// the new parts compressed by Method.
QByteArray WithParts(const QByteArray& Package, const std::map<std::string, QByteArray>& Parts,
                     zip_int32_t Method = ZIP_CM_DEFAULT);

// The package with one part's content replaced.
QByteArray WithPart(const QByteArray& Package, const char* Name, const QByteArray& Content,
                    zip_int32_t Method = ZIP_CM_DEFAULT)
{
    // Passes a one-entry map, so the part is replaced in place, or added at the end if the package
    // has none of that name.
    return WithParts(Package, {{Name, Content}}, Method);
}

// Builds a new in-memory archive. It copies every entry of Package in its original order,
// substituting the content of any entry named in Parts, then adds the Parts the package lacked.
// Keeping the order matters because tests compare StoredParts pair by pair.
QByteArray WithParts(const QByteArray& Package, const std::map<std::string, QByteArray>& Parts, zip_int32_t Method)
{
    zip_error_t e;
    zip_error_init(&e);
    // The output buffer is kept with zip_source_keep. zip_close would otherwise free it together
    // with the archive, and its written bytes are read after the close.
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &e);
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &e);
    const auto parts = StoredParts(Package);
    // The input archive reads straight from Package's bytes. With freep 0 the library does not
    // free them, so Package must outlive zip_close below.
    zip_source_t* src = zip_source_buffer_create(Package.constData(), zip_uint64_t(Package.size()), 0, &e);
    zip_t* in = zip_open_from_source(src, ZIP_RDONLY, &e);
    std::set<std::string> added;
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
        const char* name = zip_get_name(in, zip_uint64_t(i), 0);
        const auto part = Parts.find(name);
        // Replacements come from the caller's QByteArrays and other entries from the input
        // archive. Both are only read when zip_close writes, so Parts and the input archive must
        // both stay alive until then.
        zip_source_t* s = part != Parts.end()
                            ? zip_source_buffer(z, part->second.constData(), zip_uint64_t(part->second.size()), 0)
                            : zip_source_zip(z, in, zip_uint64_t(i), 0, 0, -1);
        const zip_int64_t index = zip_file_add(z, name, s, 0);
        // Only replaced entries get Method. Copied entries keep the library's default handling.
        if (part != Parts.end())
            zip_set_file_compression(z, zip_uint64_t(index), Method, 0);
        // Records every original name, so the loop below adds only the Parts that were not already
        // in the package.
        added.insert(name);
    }
    // New parts are appended after all original entries, in std::map key order.
    for (const auto& [name, content] : Parts)
        if (!added.count(name))
            zip_set_file_compression(
                z, zip_uint64_t(zip_file_add(z, name.c_str(), zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0), 0)),
                Method, 0);
    // zip_close writes the whole archive into out. The input archive is discarded only afterwards,
    // because the zip_source_zip sources read from it during the close.
    zip_close(z);
    zip_discard(in);
    // Reads the finished archive back: its size comes from stat, then one read fills the array,
    // and the final free drops the reference kept above.
    zip_source_open(out);
    zip_stat_t st;
    zip_source_stat(out, &st);
    QByteArray bytes(qsizetype(st.size), '\0');
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

// Fixture for the export tests. Each test gets a fresh temporary folder and the separators '.' and
// ' '; TearDown restores the separators and turns off any injected write failure.
class Workbook : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapXmlTrees();
        // The first argument is the decimal separator. The KindOf cases below vary it to change
        // what counts as a number.
        SetSeparatorsForTest(u'.', u' ');
    }
    void TearDown() override
    {
        ResetSeparatorsForTest();
        // -1 turns off the write-failure injection, so a test that sets it cannot make the next
        // test's saves fail.
        SetWorkbookWriteFailureForTest(-1);
    }

    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    // One "&Сохранить" of the plug-in's row into FileName.
    void Save(IOstanPlugin& Plugin, const QString& FileName)
    {
        // Each call builds and destroys its own TExcelWork, so every save opens, writes and
        // releases the workbook on its own.
        TExcelWork Work(1);
        SaveDeviceRow(Work, Plugin, FileName);
    }

    std::unique_ptr<TOoxmlWorkbook> Load(const QString& FileName)
    {
        // Parses the file's bytes directly, so the check does not go through the application calls
        // under test.
        return TOoxmlWorkbook::FromBytes(ReadAll(FileName));
    }

    // Row Row, columns 1..Count, as their texts.
    static QStringList RowTexts(const TOoxmlWorkbook& W, int Row, int Count)
    {
        // Empty cells come back as "", so a trailing "" in an expectation shows where a row ends.
        QStringList out;
        for (int c = 1; c <= Count; ++c)
            out << W.CellText(Row, c);
        return out;
    }

    // Its Store file is what the registration test reads before and after registering again.
    TWorkbookStore Registered;
    QTemporaryDir Dir;
};

TEST_F(Workbook, NewWorkbookGetsSheetHeaderAndRowsAppendBelow)
{
    const QString file = Path(QStringLiteral("karn.xlsx"));
    Save(*Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1.25"}).Get(), file);
    Save(*Karn7Plugin({"10.12.2026 13:08:00", "CH4", "-0.5"}).Get(), file);

    const auto w = Load(file);
    // "/" would make every new workbook of this device fail.
    EXPECT_EQ(w->SheetName(), QStringLiteral("Блок датчкика KARN-7E_8"));
    // Each header is padded with one space on each side. Column 4 is empty because the plug-in has
    // three columns.
    EXPECT_THAT(RowTexts(*w, 1, 4), ElementsAre(" Дата, время ", " Тип БД ", " Текущая конц., % ", ""));
    // The date-time text is stored as a serial number. Its fraction is seconds past midnight over
    // a day: 13:07:16 is 47236 s, and 47236 / 86400 = 0.546712963.
    EXPECT_THAT(RowTexts(*w, 2, 4), ElementsAre("46366.546712963", "CH4", "1.25", ""));
    // 13:08:00 is 47280 s, and 47280 / 86400 = 0.5472222222. "-0.5" keeps its sign as a number.
    EXPECT_THAT(RowTexts(*w, 3, 4), ElementsAre("46366.5472222222", "CH4", "-0.5", ""));
    // Row 4 is empty, so exactly two rows were appended below the header.
    EXPECT_EQ(w->CellText(4, 1), QString());
}

TEST_F(Workbook, SheetNamesBecomeWhatASpreadsheetAccepts)
{
    EXPECT_EQ(SheetNameOf(QStringLiteral("a[b]c:d*e?f/g\\h")), QStringLiteral("a_b_c_d_e_f_g_h"));
    // A name of 40 characters is cut to 31.
    EXPECT_EQ(SheetNameOf(QString(40, u'Ж')), QString(31, u'Ж'));
    const auto w = TOoxmlWorkbook::NewWorkbook();
    // SetSheetName refuses a bad name instead of repairing it: an empty name, a "/", brackets, or
    // 34 characters.
    for (const char* bad : {"", "a/b", "x[1]", "0123456789012345678901234567890123"})
        EXPECT_THROW(w->SetSheetName(QString::fromUtf8(bad)), EWorkbookError) << bad;
}

TEST_F(Workbook, ARowGoesIntoTheFirstHoleOfColumnOne)
{
    const QString file = Path(QStringLiteral("hole.xlsx"));
    auto w = TOoxmlWorkbook::NewWorkbook();
    // Row 3 has only column 2 and row 4 has column 1. Row 3 is therefore the first row whose
    // column 1 is empty.
    for (const auto& [row, column, text] : std::vector<std::tuple<int, int, const char*>>{
             {1, 1, " Дата "}, {1, 2, " U "}, {2, 1, "a"}, {2, 2, "1"}, {3, 2, "2"}, {4, 1, "b"}})
        w->SetCellValue(row, column, QString::fromUtf8(text));
    WriteAll(file, w->ToBytes());

    // Value 3 empty: the row ends after column 3 however many follow.
    Save(*MakeColumnsPlugin("Other", {"x"}, {"v1", "v2", "v3", "", "v5"}).Get(), file);
    const auto after = Load(file);
    // The save lands in row 3 and overwrites its old "2" in column 2. Columns 4 and 5 stay empty.
    EXPECT_THAT(RowTexts(*after, 3, 5), ElementsAre("v1", "v2", "v3", "", ""));
    // Row 4 is untouched because it was not the first hole.
    EXPECT_THAT(RowTexts(*after, 4, 2), ElementsAre("b", ""));
    EXPECT_THAT(RowTexts(*after, 1, 3), ElementsAre(" Дата ", " U ", "")); // another device's header stays
}

TEST_F(Workbook, CellsHoldNumbersDatesAndTextAsASpreadsheetTakesTypedText)
{
    // Each case sets its own decimal separator before classifying. TearDown resets whatever the
    // last case left.
    struct Case { QChar separator; const char* text; TCellKind kind; };
    // Worked cases: "1,5" is a number only when ',' is the decimal separator. "1e999" overflows a
    // double, so it stays text. " 5" has a leading space, so it stays text. "31.02" names no real
    // day, so it stays text.
    const Case cases[] = {
        {u'.', "1.5", TCellKind::Number},          {u'.', "-0.25", TCellKind::Number},
        {u'.', "+3", TCellKind::Number},           {u'.', "2.5E-3", TCellKind::Number},
        {u'.', ".5", TCellKind::Number},           {u',', "1,5", TCellKind::Number},
        {u',', "1.5", TCellKind::Text},            {u'.', "1,5", TCellKind::Text},
        {u'.', "10.12.2026 13:07:16", TCellKind::DateTime},
        {u'.', "1.02.2026 9:15", TCellKind::DateTime},
        {u'.', "31.02.2026 9:15:00", TCellKind::Text}, // no such day
        {u'.', "CH4", TCellKind::Text},            {u'.', " 5", TCellKind::Text},
        {u'.', "1e999", TCellKind::Text},          {u'.', ".", TCellKind::Text},
        {u'.', "-", TCellKind::Text},
    };
    for (const Case& c : cases) {
        SetSeparatorsForTest(c.separator, u' ');
        EXPECT_EQ(TOoxmlWorkbook::KindOf(QString::fromUtf8(c.text)), c.kind) << c.text;
    }

    // With ',' as the decimal separator, "-1,5" is stored as a number and reads back as "-1.5".
    // The stored form uses '.' whatever the separator. The control character \x01 is dropped,
    // leaving "az".
    SetSeparatorsForTest(u',', u' ');
    auto w = TOoxmlWorkbook::NewWorkbook();
    w->SetCellValue(1, 1, QStringLiteral("-1,5"));
    w->SetCellValue(1, 2, QStringLiteral("10.12.2026 13:07:16"));
    w->SetCellValue(1, 3, QStringLiteral(" текст "));
    w->SetCellValue(1, 4, QStringLiteral("a\x01z")); // XML cannot carry it
    const auto back = TOoxmlWorkbook::FromBytes(w->ToBytes());
    EXPECT_THAT(RowTexts(*back, 1, 4), ElementsAre("-1.5", "46366.546712963", " текст ", "az"));
}

// Appends three rows to a workbook made by a spreadsheet program. The fixture's own sheet name and
// four-column header survive even though this plug-in's columns differ.
TEST_F(Workbook, AppendingKeepsEveryOtherPartOfASpreadsheetMadeWorkbook)
{
    const QString file = Path(QStringLiteral("lo.xlsx"));
    const QByteArray before = ReadAll(WorkbookFixture(QStringLiteral("LibreOfficeMade.xlsx")));
    WriteAll(file, before);
    Save(*Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1.25"}).Get(), file);
    Save(*Karn7Plugin({"10.12.2026 13:08:16", "CO", "2"}).Get(), file);
    // Snapshot after two saves, compared below with the styles after a third save.
    const QByteArray twice = ReadAll(file);
    Save(*Karn7Plugin({"10.12.2026 13:09:16", "CO", "3"}).Get(), file);

    const auto w = Load(file);
    EXPECT_EQ(w->SheetName(), QStringLiteral("Данные"));
    EXPECT_THAT(RowTexts(*w, 1, 4), ElementsAre(" Дата, время ", " U1 ", " U2 ", " Примечание "));
    // The first appended row lands in row 4, so the fixture's rows 2 and 3 were already filled.
    EXPECT_THAT(RowTexts(*w, 4, 4), ElementsAre("46366.546712963", "CH4", "1.25", ""));
    // The third save: 13:09:16 is 47356 s, and 47356 / 86400 = 0.5481018519.
    EXPECT_THAT(RowTexts(*w, 6, 3), ElementsAre("46366.5481018519", "CO", "3"));

    // Only the active sheet and the styles change; everything else keeps its
    // stored bytes and its place.
    const auto old = StoredParts(before), now = StoredParts(ReadAll(file));
    // Equal counts: a save neither adds nor drops a part.
    ASSERT_EQ(old.size(), now.size());
    for (size_t i = 0; i < old.size(); ++i) {
        EXPECT_EQ(now[i].first, old[i].first);
        if (old[i].first != "xl/worksheets/sheet1.xml" && old[i].first != "xl/styles.xml") {
            EXPECT_EQ(now[i].second, old[i].second) << old[i].first;
        }
    }
    // Repeated saves reuse their styles instead of adding new ones.
    const auto second = StoredParts(twice);
    // The styles part after the second save equals the one after the third, so the third save
    // added no style. Both find_if results are dereferenced, so the part must exist in both
    // packages.
    EXPECT_EQ(std::find_if(second.begin(), second.end(), [](auto& p) { return p.first == "xl/styles.xml"; })->second,
              std::find_if(now.begin(), now.end(), [](auto& p) { return p.first == "xl/styles.xml"; })->second);
}

TEST_F(Workbook, FilesItMustNotWriteAreRefusedAndLeftAsTheyWere)
{
    // Built in its own scope: only the bytes are kept.
    QByteArray good;
    {
        auto w = TOoxmlWorkbook::NewWorkbook();
        w->SetCellValue(1, 1, QStringLiteral(" Дата "));
        good = w->ToBytes();
    }
    // 512 bytes: the 8-byte signature the code gives, then zeros. The save must refuse it by
    // content, even though its name ends in .xlsx.
    const QByteArray legacy = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0');
    struct Case {
        const char* what;
        QByteArray content; // of the chosen file; empty: a folder
        std::function<void(const QString& File)> prepare;
    };
    // Lock files in both naming forms, a read-only file, a folder in the file's place, damaged
    // packages, and an injected write failure.
    const Case cases[] = {
        {"open in LibreOffice", good, [](const QString& f) { WriteAll(QFileInfo(f).dir().filePath(".~lock." + QFileInfo(f).fileName() + "#"), "x"); }},
        {"open in a spreadsheet program", good, [](const QString& f) { WriteAll(QFileInfo(f).dir().filePath("~$" + QFileInfo(f).fileName()), "x"); }},
        {"read-only", good, [](const QString& f) { QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup); }},
        {"a folder", {}, nullptr},
        {"legacy binary workbook", legacy, nullptr},
        {"truncated zip", good.left(good.size() / 2), nullptr},
        {"damaged XML", WithPart(good, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">"), nullptr},
        {"not a workbook", WithPart(good, "_rels/.rels", "<Relationships/>"), nullptr},
        {"rows out of order", WithPart(good, "xl/worksheets/sheet1.xml",
            "<worksheet><sheetData><row r=\"2\"/><row r=\"1\"/></sheetData></worksheet>"), nullptr},
        {"full disk", good, [](const QString&) { SetWorkbookWriteFailureForTest(100); }},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so a leftover from one case cannot show up in another case's
        // listing.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("book.xlsx"));
        // Empty content stands for the folder case: a directory is made at the file's path.
        if (c.content.isEmpty())
            QDir().mkpath(file);
        else
            WriteAll(file, c.content);
        if (c.prepare)
            c.prepare(file);
        // The listing is taken after prepare. Lock files therefore count as already present, and
        // the only thing checked is that nothing new appears.
        const QStringList entries = FolderEntries(dir.path());

        EXPECT_THROW(Save(*Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1"}).Get(), file), std::exception) << c.what;
        // Turned off at once, so the "full disk" injection cannot reach the next case's save.
        SetWorkbookWriteFailureForTest(-1);
        // The folder case has no bytes to compare.
        if (!c.content.isEmpty()) {
            EXPECT_EQ(ReadAll(file), c.content) << c.what;
        }
        EXPECT_EQ(FolderEntries(dir.path()), entries) << c.what; // no temporary file left
    }
}

TEST_F(Workbook, SheetsOfEveryShapeKeepTheirRowsWhenARowIsAppended)
{
    QByteArray good;
    {
        auto w = TOoxmlWorkbook::NewWorkbook();
        good = w->ToBytes();
    }
    // Default-namespace attribute, spliced into the sheets built below.
    const QByteArray ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    // Column 1 of many rows: numbers, and long texts among them.
    const QByteArray longText = QString(150, u'Ж').toUtf8();
    QByteArray many = "<worksheet" + ns + "><sheetData>";
    // Rows with r % 3 != 0 get "-r.5E-3". Every third row gets the long text followed by its
    // number. So row 65 is "-65.5E-3" and row 129 is the text plus "129".
    for (int r = 1; r <= 200; ++r)
        many += r % 3 ? "<row r=\"" + QByteArray::number(r) + "\"><c><v>-" + QByteArray::number(r) + ".5E-3</v></c></row>"
                      : "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>" + longText
                            + QByteArray::number(r) + "</t></is></c></row>";
    many += "</sheetData></worksheet>";
    const QByteArray long129 = longText + "129";
    struct Case {
        const char* what;
        QByteArray sheet;
        std::vector<std::tuple<int, int, const char*>> cells; // after the append
    };
    const Case cases[] = {
        {"prefixed names",
         R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
         R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>H</x:t></x:is></x:c></x:row>)"
         R"(<x:row r="2"><x:c r="A2"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
         {{1, 1, "H"}, {2, 1, "1"}, {3, 1, "46366.546712963"}, {3, 3, "1"}}},
        {"implicit positions",
         "<worksheet" + ns + R"(><sheetData><row><c t="inlineStr"><is><t>H</t></is></c></row>)"
         R"(<row><c><v>5</v></c><c><v>6</v></c></row></sheetData></worksheet>)",
         {{2, 2, "6"}, {3, 1, "46366.546712963"}, {4, 1, ""}}},
        {"comments, CDATA and space between rows",
         "<worksheet" + ns + R"(><sheetData> <!-- x --><row r="1"><c r="A1" t="inlineStr"><is><t><![CDATA[a<b]]></t></is></c></row>)"
         "\n" R"(<row r="2"><c r="A2" t="inlineStr"><is><r><t>x</t></r><r><t>y</t></r></is></c></row></sheetData></worksheet>)",
         {{1, 1, "a<b"}, {2, 1, "xy"}, {3, 2, "CH4"}}},
        {"rows after the first hole",
         "<worksheet" + ns + R"(><dimension ref="A1:B9"/><sheetData><row r="1"><c r="A1"><v>7</v></c></row>)"
         R"(<row r="3"><c r="B3"><v>8</v></c></row><row r="9"><c r="A9"><v>9</v></c></row></sheetData></worksheet>)",
         {{2, 1, "46366.546712963"}, {3, 2, "8"}, {9, 1, "9"}}},
        {"an empty sheet", "<worksheet" + ns + "><sheetData/></worksheet>", {{1, 1, "46366.546712963"}, {2, 1, ""}}},
        {"many rows", many,
         {{2, 1, "-2.5E-3"}, {65, 1, "-65.5E-3"}, {129, 1, long129.constData()}, {200, 1, "-200.5E-3"},
          {201, 1, "46366.546712963"}}},
    };
    // Every case overwrites the same file, so each starts from its own sheet.
    for (const Case& c : cases) {
        const QString file = Path(QStringLiteral("shape.xlsx"));
        WriteAll(file, WithPart(good, "xl/worksheets/sheet1.xml", c.sheet));
        Save(*Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1"}).Get(), file);
        const auto w = Load(file);
        for (const auto& [row, column, text] : c.cells)
            EXPECT_EQ(w->CellText(row, column), QString::fromUtf8(text)) << c.what << " (" << row << ", " << column << ")";
    }
}

// Sets limits on construction and restores the default TWorkbookLimits on destruction. A failing
// check cannot leave the limits in place for later tests.
struct TLimitsForTest {
    explicit TLimitsForTest(const TWorkbookLimits& L) { SetWorkbookLimitsForTest(L); }
    ~TLimitsForTest() { SetWorkbookLimitsForTest({}); }
};

// Text as a raw deflate stream, flushed at each of Cuts; Empty blocks of
// fixed codes (a multiple of 4) after the first cut.
std::string Deflated(const QByteArray& Text, const std::vector<qsizetype>& Cuts, int Empty = 0)
{
    // Negative window bits give a raw deflate stream with no zlib header, which is the form an
    // archive stores.
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    // Feeds Text[From, To) and drains the output in 64 KiB pieces. It stops only when deflate
    // leaves room in the buffer, which means everything pending for this flush has been written.
    const auto put = [&](qsizetype From, qsizetype To, int Flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.constData() + From));
        z.avail_in = uInt(To - From);
        char buffer[65536];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, Flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    };
    qsizetype from = 0;
    for (const qsizetype cut : Cuts) {
        // Z_SYNC_FLUSH ends the current block and pads to a byte boundary. That is what lets whole
        // empty blocks be appended as raw bytes right after it.
        put(from, cut, Z_SYNC_FLUSH);
        // Four empty blocks in five bytes, the stream left on a byte.
        for (; Empty > 0; Empty -= 4)
            out.append("\x02\x08\x20\x80\x00", 5);
        from = cut;
    }
    // Z_FINISH deflates the rest and ends the stream with a final block.
    put(from, Text.size(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Where every Every-th row of a sheet starts.
std::vector<qsizetype> RowStarts(const QByteArray& Sheet, int Every = 1)
{
    std::vector<qsizetype> out;
    // Each search starts one byte past the previous hit, so a "<row" at offset 0 would be missed.
    // Sheets here start with "<worksheet". With Every 100, the 1st, 101st, 201st … rows are
    // picked.
    for (qsizetype at = 0, k = 0; (at = Sheet.indexOf("<row", at + 1)) > 0; ++k)
        if (k % Every == 0)
            out.push_back(at);
    return out;
}

// The package with a part stored as the deflate stream Stream of Text.
QByteArray WithDeflatedPart(const QByteArray& Package, const std::string& Name, const std::string& Stream,
                            const QByteArray& Text)
{
    // The package engine takes the raw stream as the part's stored data. The CRC and size must be
    // those of the unpacked Text, and MarkChanged makes ToBytes write the part.
    ooxml::TPackage package(Package);
    package.Stream(Name, {}, [&](ooxml::TDeflated& Out) {
        Out.Data = {Stream};
        Out.Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Text.constData()), uInt(Text.size())));
        Out.Size = Text.size();
        return true;
    });
    package.MarkChanged(Name);
    return package.ToBytes();
}

// A long sheet is written back mostly as the compressed blocks it was read
// from, however its writer cut it into blocks. Whatever is changed among its
// rows, what is written must be what writing it whole gives (a sheet stored
// uncompressed is written whole); the blocks are copied when no row among
// them changed and the text around them is not too long to hold, and what is
// held meanwhile stays small, however many blocks there are.
TEST_F(Workbook, ALongSheetIsWrittenAlikeWhetherItsBlocksAreCopiedOrNot)
{
    const char* const part = "xl/worksheets/sheet1.xml";
    // 4000 rows of varied values, in many deflate blocks; Hole: a row
    // without A.
    std::vector<QByteArray> values(4001), notes(4001);
    uint32_t random = 1;
    for (size_t r = 0; r < values.size(); ++r) {
        // Fixed linear congruential steps from seed 1 make every run build the same sheet. Each
        // value has three decimals, at most 99999.999.
        random = random * 1103515245 + 12345;
        values[r] = QByteArray::number(random % 100000000 / 1000.0, 'f', 3);
        for (int k = 0; k < 24; ++k) {
            random = random * 1103515245 + 12345;
            // random >> 27 keeps the top 5 bits, 0..31, one index into the 32-character alphabet.
            notes[r] += "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[random >> 27];
        }
    }
    // Hole 0 leaves no hole, since data rows start at 2. Each row ends with a newline, so there is
    // text between rows as well.
    auto sheet = [&](int Hole) {
        QByteArray s = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                       R"(<dimension ref="A1:B4000"/><sheetData>)" "\n"
                       R"(<row r="1"><c r="A1" t="inlineStr"><is><t> Дата </t></is></c>)"
                       R"(<c r="B1" t="inlineStr"><is><t> Газ </t></is></c></row>)" "\n";
        for (int r = 2; r <= 4000; ++r) {
            const QByteArray n = QByteArray::number(r);
            s += "<row r=\"" + n + "\">";
            if (r != Hole)
                s += "<c r=\"A" + n + "\"><v>" + values[size_t(r)] + "</v></c>";
            s += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" + notes[size_t(r)] + "</t></is></c></row>\n";
        }
        return s + R"(</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";
    };
    // How the sheet is deflated: by the archive; flushed before every row,
    // as by a writer that flushes each; with 300,000 empty blocks amid the
    // rows.
    const QByteArray good = TOoxmlWorkbook::NewWorkbook()->ToBytes();
    // Three ways of compressing the same sheet: by the archive library; flushed before every row;
    // and cut once at row 2000, with 300,000 empty blocks there.
    const std::function<QByteArray(const QByteArray&)> shapes[] = {
        [&](const QByteArray& Sheet) { return WithPart(good, part, Sheet); },
        [&](const QByteArray& Sheet) { return WithDeflatedPart(good, part, Deflated(Sheet, RowStarts(Sheet)), Sheet); },
        [&](const QByteArray& Sheet) {
            return WithDeflatedPart(good, part, Deflated(Sheet, {Sheet.indexOf("<row r=\"2000\"")}, 300'000), Sheet);
        },
    };
    // What a save does: the row after the last, the table format.
    const auto append = [](TOoxmlWorkbook& W) {
        // Finds the first row whose column 1 is empty: 4001 with no hole, 3000 with hole 3000.
        int row = 1;
        while (!W.CellText(row, 1).isEmpty())
            ++row;
        W.SetCellValue(row, 1, QStringLiteral("10.12.2026 13:07:16"));
        W.SetCellValue(row, 2, QStringLiteral("Метан"));
        W.SetCellValue(row, 3, QStringLiteral("1.25"));
        // The format range runs from the header to the new row, so it covers the copied rows as
        // well.
        W.AutoFormat(1, 1, row, 3);
    };
    struct Case {
        const char* what;
        int hole;
        std::function<void(TOoxmlWorkbook&)> change;
        bool copied;
        // Defaults to the engine's own limit. The case with a hole far up lowers it to 64 KiB.
        qint64 held = TWorkbookLimits{}.SpliceBytes; // what may be held
    };
    const Case cases[] = {
        {"a row appended", 0, append, true},
        {"a hole far down filled", 3000, append, true},
        {"a hole far up filled, with more after it than may be held", 1000, append, false, 64 << 10},
        {"a row among them changed", 0, [&](TOoxmlWorkbook& W) { W.SetCellValue(2000, 2, QStringLiteral("другой")); append(W); }, false},
        {"a row far down read", 0, [&](TOoxmlWorkbook& W) { W.CellText(3500, 2); append(W); }, false},
        {"the first row only", 0, [](TOoxmlWorkbook& W) { W.SetCellValue(1, 3, QStringLiteral(" Итог ")); }, true},
    };
    for (size_t shape = 0; shape < std::size(shapes); ++shape)
        for (const Case& c : cases) {
            // Whole-writing cases are tried on the archive-compressed shape only.
            if (shape > 0 && !c.copied)
                continue; // written whole whatever the blocks
            const TLimitsForTest limited({.SpliceBytes = c.held});
            // whole is stored uncompressed, so the engine must write that sheet whole. Its
            // unpacked text is the reference the copied output must match.
            QByteArray copied = shapes[shape](sheet(c.hole)), whole = WithPart(good, part, sheet(c.hole), ZIP_CM_STORE);
            // Twice: the second time on what the first wrote.
            for (int pass = 1; pass <= 2; ++pass) {
                for (QByteArray* book : {&copied, &whole}) {
                    auto w = TOoxmlWorkbook::FromBytes(*book);
                    c.change(*w);
                    *book = w->ToBytes();
                    if (book != &copied)
                        continue;
                    // Splice statistics are read right after the copied book's write and belong to
                    // that write.
                    const TSheetSpliceForTest splice = SheetSpliceForTest();
                    EXPECT_EQ(splice.Copied > 0, c.copied) << c.what << ", shape " << shape << ", pass " << pass;
                    // Beyond what may be held: a piece of text read and the
                    // rows of a batch parsed at most.
                    EXPECT_LT(splice.Held, c.held + (192 << 10)) << c.what << ", shape " << shape;
                    EXPECT_LE(splice.Marks, 64u) << c.what << ", shape " << shape;
                }
                // Compares the unpacked sheet texts, not the compressed bytes.
                EXPECT_EQ(ooxml::TPackage(copied).Read(part), ooxml::TPackage(whole).Read(part))
                    << c.what << ", shape " << shape << ", pass " << pass;
            }
            const auto w = TOoxmlWorkbook::FromBytes(copied);
            // A value far below the changed rows survives the copy.
            EXPECT_EQ(w->CellText(3999, 1), QString::fromLatin1(values[3999])) << c.what;
        }
    // The rows that were appended.
    {
        // Hole 3000: the first append fills row 3000, and the second goes to 4001.
        const auto w = TOoxmlWorkbook::FromBytes(WithPart(good, part, sheet(3000)));
        append(*w);
        append(*w);
        EXPECT_THAT(RowTexts(*TOoxmlWorkbook::FromBytes(w->ToBytes()), 3000, 3),
                    ElementsAre("46366.546712963", "Метан", "1.25"));
    }
}

// A sheet of Rows rows of varied values in A and B, a row without A after
// them, then Tail rows of a long text in B that packs fifty times.
QByteArray SheetWithTail(int Rows, int Tail)
{
    QByteArray s = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 1; r <= Rows + 1 + Tail; ++r) {
        const QByteArray n = QByteArray::number(r);
        s += "<row r=\"" + n + "\">";
        if (r <= Rows)
            s += "<c r=\"A" + n + "\"><v>" + QByteArray::number(r * 7919 % 10007) + "</v></c><c r=\"B" + n + "\"><v>"
               + QByteArray::number(r * 104729 % 1000003) + "</v></c>";
        else if (r > Rows + 1)
            s += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" + QByteArray(500, 'x') + "</t></is></c>";
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

// However its sheet is compressed, a workbook read and written gives the
// program's events a turn every so many bytes: of the compressed data read
// (a stream of empty blocks inflates to nothing), of the text deflated again
// after the blocks copied (text that packs well takes little to store).
TEST_F(Workbook, ReadingAndWritingTakeTurnsEveryFewHundredKilobytes)
{
    const char* const part = "xl/worksheets/sheet1.xml";
    const QByteArray good = TOoxmlWorkbook::NewWorkbook()->ToBytes();
    int turns = 0;
    // Interval 0: every point where the engine offers a turn calls the counter.
    SetWorkbookPacer([&] { ++turns; }, std::chrono::milliseconds(0));
    {
        // 2 MB of empty blocks amid 70 kB of text.
        const QByteArray sheet = SheetWithTail(1000, 0);
        // 1,600,000 empty blocks at row 500 are 400,000 appends of 5 bytes, 2,000,000 bytes that
        // inflate to nothing.
        const std::string stream = Deflated(sheet, {sheet.indexOf("<row r=\"500\"")}, 1'600'000);
        const QByteArray book = WithDeflatedPart(good, part, stream, sheet);
        turns = 0;
        const auto w = TOoxmlWorkbook::FromBytes(book);
        // At least one turn per 128 KiB of compressed data read: 2,000,000 / 131072 gives at least
        // 15.
        EXPECT_GE(turns, qint64(stream.size()) / (128 << 10));
    }
    {
        // 2.7 MB of text after the hole, deflated again.
        const QByteArray sheet = SheetWithTail(1000, 5000);
        const auto w = TOoxmlWorkbook::FromBytes(WithDeflatedPart(good, part, Deflated(sheet, RowStarts(sheet, 100)), sheet));
        // Row 1001 is the empty row after 1000 filled rows. Filling it lets the blocks before it
        // be copied, and the tail is deflated again.
        w->SetCellValue(1001, 1, QStringLiteral("1"));
        turns = 0;
        w->ToBytes();
        // Confirms that the splice path was taken, so the turns counted below come from the
        // re-deflated tail.
        EXPECT_GT(SheetSpliceForTest().Copied, 0);
        EXPECT_GE(turns, sheet.size() / (128 << 10));
    }
    // An empty function removes the pacer, so later tests run without it.
    SetWorkbookPacer({});
}

// A pacer that raises stops a save with its error at any of its turns,
// whichever way the sheet is written.
TEST_F(Workbook, APacerThatRaisesStopsASaveWithItsError)
{
    const char* const part = "xl/worksheets/sheet1.xml";
    const QByteArray sheet = SheetWithTail(1000, 300);
    const QByteArray book = WithDeflatedPart(TOoxmlWorkbook::NewWorkbook()->ToBytes(), part,
                                             Deflated(sheet, RowStarts(sheet, 100)), sheet);
    // Filling the hole alone keeps the copy path. Also changing row 500 changes a row among the
    // copied blocks, so the sheet is written whole.
    for (const bool copied : {true, false}) {
        int turns = 0, stopAt = 0;
        bool writing = false;
        SetWorkbookPacer(
            [&] {
                // Throws only while writing and only at the stopAt-th turn. With stopAt 0 in the
                // first run, ++turns never equals it, so that run completes.
                if (writing && ++turns == stopAt)
                    throw std::runtime_error("stopped");
            },
            std::chrono::milliseconds(0));
        const auto save = [&] {
            const auto w = TOoxmlWorkbook::FromBytes(book);
            w->SetCellValue(1001, 1, QStringLiteral("1"));
            if (!copied)
                w->SetCellValue(500, 2, QStringLiteral("2"));
            // The count starts after FromBytes, so only the turns of ToBytes are numbered.
            turns = 0;
            writing = true;
            // Resets writing when ToBytes throws as well, so the next save's FromBytes cannot
            // count turns or throw.
            struct TDone {
                bool& Writing;
                ~TDone() { Writing = false; }
            } done{writing};
            w->ToBytes();
        };
        save();
        EXPECT_EQ(SheetSpliceForTest().Copied > 0, copied);
        // The first, uninterrupted run gives the number of turns a write takes, and each of them
        // is then made to throw.
        const int all = turns;
        ASSERT_GT(all, 2);
        // Each turn from the first to the last must let the pacer's own exception and message
        // reach the caller.
        for (stopAt = 1; stopAt <= all; ++stopAt)
            EXPECT_THAT(save, ThrowsMessage<std::runtime_error>(HasSubstr("stopped"))) << "turn " << stopAt;
    }
    SetWorkbookPacer({});
}

// 3000 filled rows make the save long enough to offer turns.
TEST_F(Workbook, ASaveServesEventsBetweenItsPiecesAndATurnInsideATurnIsSkipped)
{
    const QString file = Path(QStringLiteral("big.xlsx"));
    {
        auto w = TOoxmlWorkbook::NewWorkbook();
        w->SetCellValue(1, 1, QStringLiteral(" Дата, время "));
        for (int r = 2; r <= 3000; ++r)
            w->SetCellValue(r, 1, QStringLiteral("10.12.2026 13:07:16"));
        WriteAll(file, w->ToBytes());
    }
    int turns = 0, depth = 0, deepest = 0;
    SetWorkbookPacer(
        [&] {
            ++turns;
            // depth rises on entry and falls on exit. deepest above 1 would mean a turn ran inside
            // another turn.
            deepest = std::max(deepest, ++depth);
            // What an event may do meanwhile: read a workbook, this one too.
            TOoxmlApplication other;
            // Opening a workbook inside the pacer reads a workbook again, which offers turns of
            // its own. deepest equal to 1 shows that those nested turns are skipped.
            other.WorkbooksOpen(file);
            --depth;
        },
        std::chrono::milliseconds(0));
    Save(*Karn7Plugin({"10.12.2026 13:08:16", "CH4", "2"}).Get(), file);
    SetWorkbookPacer({});
    EXPECT_GT(turns, 0);
    EXPECT_EQ(deepest, 1);
    const auto w = Load(file);
    // Row 3001 follows the 3000 filled rows. 13:08:16 is 47296 s, and 47296 / 86400 =
    // 0.5474074074.
    EXPECT_THAT(RowTexts(*w, 3001, 3), ElementsAre("46366.5474074074", "CH4", "2"));
    EXPECT_EQ(w->CellText(3000, 1), QStringLiteral("46366.546712963"));
}

TEST_F(Workbook, ANewFileThatCannotBeWrittenLeavesNothing)
{
    const QString file = Path(QStringLiteral("new.xlsx"));
    SetWorkbookWriteFailureForTest(10);
    // One value is enough: the write fails before anything is kept.
    EXPECT_THROW(Save(*Karn7Plugin({"1"}).Get(), file), std::exception);
    // Neither the new file nor a temporary one is left.
    EXPECT_THAT(FolderEntries(Dir.path()), ElementsAre());
}

// ---- what reading a workbook may take

// A sheet of Count cells in one column, their values numbers.
QByteArray SheetOfCells(int Count, const char* Extra = "")
{
    QByteArray xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 1; r <= Count; ++r)
        xml += QStringLiteral(R"(<row r="%1"><c r="A%1"><v>%2</v></c></row>)").arg(r).arg(r * 7919 % 10007).toUtf8();
    return xml + "</sheetData>" + Extra + "</worksheet>";
}

QByteArray SharedStrings(const QList<QByteArray>& Strings)
{
    QByteArray xml = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    // Strings are inserted without escaping. The callers pass only digits or letters.
    for (const QByteArray& s : Strings)
        xml += "<si><t>" + s + "</t></si>";
    return xml + "</sst>";
}

// A workbook whose header cell A1 is shared string 0 of Strings.
QByteArray WithSharedStrings(const QByteArray& Package, const QByteArray& Strings)
{
    // Rewrites the workbook's relationships to add a shared-strings part, and points A1 (t="s",
    // value 0) at its first string.
    return WithParts(Package, {
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
         R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
         R"(</Relationships>)"},
        {"xl/worksheets/sheet1.xml",
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
         R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)"},
        {"xl/sharedStrings.xml", Strings},
    });
}

// The package with the unpacked size that its directory and local header
// give for Name set to Size, as a forged archive would say.
QByteArray WithDeclaredSize(QByteArray Package, const QByteArray& Name, quint32 Size)
{
    // Writes a 32-bit value little-endian, as archive headers store numbers.
    auto put = [&Package](qsizetype At, quint32 V) {
        for (int i = 0; i < 4; ++i)
            Package[At + i] = char(V >> (8 * i));
    };
    auto get16 = [&Package](qsizetype At) { return int(uchar(Package[At]) | uchar(Package[At + 1]) << 8); };
    // For every place the name occurs, checks whether it begins a local header's name (signature
    // 30 bytes before) or a central directory entry's name (signature 46 bytes before). In each
    // case it patches the unpacked-size field. Comparing the stored name length keeps a longer
    // name that contains Name from matching. The CRC is left as it was.
    for (qsizetype at = 0; (at = Package.indexOf(Name, at)) >= 0; at += Name.size()) {
        if (at >= 30 && Package.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4) && get16(at - 4) == Name.size())
            put(at - 30 + 22, Size);
        if (at >= 46 && Package.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4) && get16(at - 46 + 28) == Name.size())
            put(at - 46 + 24, Size);
    }
    return Package;
}

TEST_F(Workbook, WorkbooksBeyondWhatReadingMayTakeAreRefusedBeforeTheyAreUnpacked)
{
    QByteArray good;
    {
        auto w = TOoxmlWorkbook::NewWorkbook();
        w->SetCellValue(1, 1, QStringLiteral(" Дата "));
        good = w->ToBytes();
    }
    const auto limits = [](auto Change) {
        TWorkbookLimits l;
        Change(l);
        return l;
    };
    // 4 MiB of one letter, which compresses about a thousandfold.
    const QByteArray thousandfold(4 << 20, 'A');
    QByteArray emptyCells = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)";
    // 2^20 empty cells, 4 MiB of XML from a small compressed part.
    emptyCells += QByteArray("<c/>").repeated(1 << 20) + "</row></sheetData></worksheet>";
    QList<QByteArray> strings;
    // 1001 strings, one more than the limit of 1000 used below.
    for (int i = 0; i <= 1000; ++i)
        strings << QByteArray::number(i * 7919);
    struct Case {
        const char* what;
        TWorkbookLimits limits;
        QByteArray content;
        const char* reason; // nullptr: appended to
    };
    // Cells 1000 refuses 1001 and accepts exactly 1000. 700 cells give 700 × 3 = 2100 row, c and v
    // elements, above the limit of 2000.
    const Case cases[] = {
        {"shared strings that unpack a thousandfold", {}, WithSharedStrings(good, SharedStrings({thousandfold})),
         "часть xl/sharedStrings.xml распаковывается из"},
        {"a sheet that unpacks a thousandfold", {}, WithPart(good, "xl/worksheets/sheet1.xml", emptyCells),
         "часть xl/worksheets/sheet1.xml распаковывается из"},
        {"a part longer than its archive says", {},
         WithDeclaredSize(WithPart(good, "xl/worksheets/sheet1.xml", SheetOfCells(20000)), "xl/worksheets/sheet1.xml", 1000),
         "часть xl/worksheets/sheet1.xml длиннее, чем сказано в оглавлении архива"},
        {"a part shorter than its archive says", {},
         WithDeclaredSize(WithPart(good, "xl/worksheets/sheet1.xml", SheetOfCells(20000)), "xl/worksheets/sheet1.xml",
                          quint32(SheetOfCells(20000).size() + 1000)),
         "часть xl/worksheets/sheet1.xml короче, чем сказано в оглавлении архива"},
        {"more cells than a sheet may have", limits([](auto& l) { l.Cells = 1000; }),
         WithPart(good, "xl/worksheets/sheet1.xml", SheetOfCells(1001)), "на листе больше 1 000 ячеек"},
        {"as many cells as a sheet may have", limits([](auto& l) { l.Cells = 1000; }),
         WithPart(good, "xl/worksheets/sheet1.xml", SheetOfCells(1000)), nullptr},
        {"more shared strings than a workbook may have", limits([](auto& l) { l.Strings = 1000; }),
         WithSharedStrings(good, SharedStrings(strings)), "в ней больше 1 000 строк текста"},
        {"more elements than the parts may have", limits([](auto& l) { l.Elements = 2000; }),
         WithPart(good, "xl/worksheets/sheet1.xml", SheetOfCells(700)), "в части xl/worksheets/sheet1.xml больше"},
        {"parts larger together than they may be", limits([](auto& l) { l.UnpackedBytes = 64 << 10; }),
         WithPart(good, "xl/worksheets/sheet1.xml", SheetOfCells(3000)), "ее части занимают больше 1 МБ"},
        {"a file larger than it may be", limits([](auto& l) { l.PackageBytes = 4 << 10; }),
         WithPart(good, "xl/worksheets/sheet1.xml", SheetOfCells(3000)), "файл больше 1 МБ"},
    };
    for (const Case& c : cases) {
        // Limits apply for this case only and are restored when the iteration ends.
        const TLimitsForTest limited(c.limits);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("book.xlsx"));
        WriteAll(file, c.content);
        const QStringList entries = FolderEntries(dir.path());
        const auto plugin = Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1"});
        // nullptr reason: the save must succeed.
        if (!c.reason) {
            EXPECT_NO_THROW(Save(*plugin.Get(), file)) << c.what;
            continue;
        }
        // Only EWorkbookError is caught. Any other exception escapes and fails the test, so the
        // type is checked as well as the message.
        try {
            Save(*plugin.Get(), file);
            ADD_FAILURE() << c.what << ": appended to";
        } catch (const EWorkbookError& E) {
            EXPECT_TRUE(QString::fromUtf8(E.what()).contains(QString::fromUtf8(c.reason))) << c.what << ": " << E.what();
        }
        // A refused file keeps its bytes, and no temporary file is left beside it.
        EXPECT_EQ(ReadAll(file), c.content) << c.what;
        EXPECT_EQ(FolderEntries(dir.path()), entries) << c.what;
        // File > Open refuses it the same way.
        TOoxmlApplication viewer;
        EXPECT_THROW(viewer.WorkbooksOpen(file), EWorkbookError) << c.what;
    }
}

TEST_F(Workbook, ASaveRemovesWhatKilledSavesOfTheSameFileLeft)
{
    const QString file = Path(QStringLiteral("book.xlsx"));
    Save(*Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1"}).Get(), file);
    // The child exits at once and is reaped. Its pid is then not running, so its temporary file
    // counts as left by a killed save.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const QString killed = QStringLiteral("book.xlsx.tmp.%1").arg(dead);
    const QString ours = QStringLiteral("book.xlsx.tmp.%1").arg(::getpid());
    // The parent process is still running, so its save counts as under way.
    const QString running = QStringLiteral("book.xlsx.tmp.%1").arg(::getppid()); // a save still under way
    const QString notOurs = QStringLiteral("book.xlsx.tmp.copy");
    const QString otherBook = QStringLiteral("other.xlsx.tmp.%1").arg(dead);
    // Temporary names for this book: one with a dead pid, this process, a running process and a
    // non-numeric suffix; plus one for another book.
    for (const QString& name : {killed, ours, running, notOurs, otherBook})
        WriteAll(Path(name), "PK");

    Save(*Karn7Plugin({"10.12.2026 13:08:16", "CH4", "2"}).Get(), file);
    // The dead pid's file and this process's file are removed. The running save's file, the
    // non-numeric suffix and the other book's file stay.
    QStringList left = {QStringLiteral("book.xlsx"), running, notOurs, otherBook};
    left.sort();
    EXPECT_EQ(FolderEntries(Dir.path()), left);
    EXPECT_EQ(Load(file)->CellText(3, 3), QStringLiteral("2"));

    // A writer that locks its writes removes them all.
    RemoveTemporaryLeftovers(file, TLeftovers::AllWriters);
    // AllWriters also removes the running writer's file.
    left.removeOne(running);
    EXPECT_EQ(FolderEntries(Dir.path()), left);
}

TEST_F(Workbook, ALockFileLeftBehindIsNamedWithTheOwnerItRecords)
{
    // Binary lock bytes: a length byte 4, a four-letter login, spaces up to 54 bytes, then 4 and
    // 0, then the Cyrillic name as UTF-16 little-endian without its terminator.
    const QByteArray twoNames = [] {
        QByteArray b(1, '\x04');
        b += "ivan";
        b += QByteArray(54 - b.size(), ' ');
        b += QByteArray("\x04\x00", 2);
        for (const char16_t c : u"Иван")
            if (c)
                b += char(c & 0xFF), b += char(c >> 8);
        return b;
    }();
    struct Case {
        const char* lock;
        QByteArray content;
        const char* owner;
    };
    // A text lock with name and login; one with only a login; an empty one; a binary lock with two
    // names, where the second is shown; and one with a login only.
    const Case cases[] = {
        {".~lock.book.xlsx#", "Иван Петров,ivan,bench-pc,11.12.2026 03:40,file:///home/ivan/.config/office;",
         "пользователь Иван Петров (ivan), компьютер bench-pc, с 11.12.2026 03:40"},
        {".~lock.book.xlsx#", ",ivan,bench-pc,11.12.2026 03:40,file:///home/ivan/.config/office;",
         "пользователь ivan, компьютер bench-pc, с 11.12.2026 03:40"},
        {".~lock.book.xlsx#", "", "владелец в нем не записан"},
        {"~$book.xlsx", twoNames, "пользователь Иван, с 10.12.2026 09:30"},
        {"~$book.xlsx", QByteArray("\x04ivan", 5), "пользователь ivan, с 10.12.2026 09:30"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("book.xlsx"));
        Save(*Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1"}).Get(), file);
        const QByteArray before = ReadAll(file);
        const QString lock = dir.filePath(QString::fromUtf8(c.lock));
        WriteAll(lock, c.content);
        {
            // The file must be open for setFileTime. Binary locks record no time, and the expected
            // owner text takes its time from this modification time.
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime(QDate(2026, 12, 10), QTime(9, 30)), QFileDevice::FileModificationTime);
        }
        try {
            Save(*Karn7Plugin({"10.12.2026 13:08:16", "CH4", "2"}).Get(), file);
            ADD_FAILURE() << c.lock << ": saved";
        } catch (const EWorkbookError& E) {
            // The whole message is compared, so the file path, the lock name and the owner text
            // must all appear in it.
            EXPECT_EQ(QString::fromUtf8(E.what()),
                      QStringLiteral("Файл %1 открыт в другой программе: рядом с ним лежит файл блокировки %2 (%3). "
                                     "Закройте книгу в той программе; если она уже закрыта, удалите этот файл "
                                     "блокировки.")
                          .arg(file, QString::fromUtf8(c.lock), QString::fromUtf8(c.owner)));
        }
        // A locked file keeps its bytes.
        EXPECT_EQ(ReadAll(file), before) << c.lock;
    }
}

TEST_F(Workbook, EveryReasonAFailedSaveGivesReadsInRussian)
{
    QByteArray good;
    {
        auto w = TOoxmlWorkbook::NewWorkbook();
        w->SetCellValue(1, 1, QStringLiteral(" Дата "));
        good = w->ToBytes();
    }
    // Flipping twenty bytes is enough that the part either fails its check or no longer inflates.
    QByteArray badDeflate = good;
    // Inside the first part's deflated data: its check fails or it no longer inflates.
    for (qsizetype i = 40; i < 60; ++i)
        badDeflate[i] = char(~badDeflate[i]);
    // A long sheet, which the engine inflates itself and writes back mostly
    // as it was compressed, whose check the archive gives wrong (in both of
    // its headers).
    QByteArray rows = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    // Seed 1 makes the 3000 rows the same each run.
    uint32_t random = 1;
    for (int r = 1; r <= 3000; ++r) {
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>";
        for (int k = 0; k < 24; ++k)
            rows += "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[(random = random * 1103515245 + 12345) >> 27];
        rows += "</t></is></c></row>";
    }
    QByteArray badSheet = WithPart(good, "xl/worksheets/sheet1.xml", rows + "</sheetData></worksheet>");
    {
        // Reads the CRC the archive reports for the sheet.
        zip_error_t e;
        zip_error_init(&e);
        zip_t* z = zip_open_from_source(
            zip_source_buffer_create(badSheet.constData(), zip_uint64_t(badSheet.size()), 0, &e), ZIP_RDONLY, &e);
        zip_stat_t st;
        zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st);
        zip_discard(z);
        // Flipping the lowest bit gives a CRC that is wrong by exactly one bit.
        const uint32_t wrong = st.crc ^ 1;
        // replace changes every occurrence of the four bytes, so both the local header and the
        // central directory carry the wrong CRC.
        badSheet.replace(QByteArray(reinterpret_cast<const char*>(&st.crc), 4),
                         QByteArray(reinterpret_cast<const char*>(&wrong), 4));
    }
    struct Case {
        const char* what;
        const char* name;
        QByteArray content; // empty: no file
        const char* reason;
    };
    // Empty content creates no file. A new .xls name in either case is refused before anything is
    // written.
    const Case cases[] = {
        {"no zip archive", "book.xlsx", QByteArray(600, 'x'), "архив не читается: это не zip-архив"},
        {"damaged data", "book.xlsx", badDeflate, "поврежден"},
        {"a sheet whose check fails", "book.xlsx", badSheet, "контрольная сумма не сходится"},
        {"damaged XML", "book.xlsx", WithPart(good, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">"),
         "закрывающий тег не соответствует открывающему или документ обрывается"},
        {"legacy binary workbook", "old.xls", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'),
         "книга старого формата (.xls)"},
        {"a new name of the legacy format", "new.xls", {}, "Выберите имя с расширением .xlsx."},
        {"a new name of the legacy format in capitals", "NEW.XLS", {}, "Выберите имя с расширением .xlsx."},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QString::fromUtf8(c.name));
        if (!c.content.isEmpty())
            WriteAll(file, c.content);
        try {
            Save(*Karn7Plugin({"10.12.2026 13:07:16", "CH4", "1"}).Get(), file);
            ADD_FAILURE() << c.what << ": saved";
        } catch (const EWorkbookError& E) {
            QString text = QString::fromUtf8(E.what());
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << c.what << ": " << E.what();
            // Beside part names, Office Open XML and the extensions are the
            // only Latin words.
            text.remove(QRegularExpression(QStringLiteral("[\\w/]+\\.xml\\b")));
            // Any Latin word of three letters or more, other than the listed ones, counts as
            // English.
            static const QRegularExpression english(QStringLiteral("\\b(?!Office\\b|Open\\b|XML\\b|xlsx?\\b|zip\\b|book\\b|old\\b|new\\b|NEW\\b|XLS\\b)[A-Za-z]{3,}\\b"));
            EXPECT_FALSE(text.remove(dir.path()).contains(english)) << c.what << ": " << E.what();
        }
        EXPECT_EQ(ReadAll(file), c.content) << c.what;
    }
}

// ---- the order of the calls, on a recording application

class TRecordingApplication final : public IWorkbookApplication {
public:
    std::vector<std::string>& Calls;
    std::map<std::pair<int, int>, QString> Cells;
    bool FailSave = false, FailQuit = false, Visibility = false;

    explicit TRecordingApplication(std::vector<std::string>& C) : Calls(C) {}
    void Log(const QString& S) { Calls.push_back(S.toStdString()); }

    bool Visible() override { Log("Visible"); return Visibility; }
    // The bool is printed as 0 or 1, as the expected logs show.
    void SetVisible(bool V) override { Log(QStringLiteral("Visible := %1").arg(V)); }
    void Quit() override
    {
        Log("Quit");
        if (FailQuit)
            throw std::runtime_error("quit failed");
    }
    void WorkbooksOpen(const QString& F) override { Log("Workbooks.Open " + QFileInfo(F).fileName()); }
    void WorkbooksAdd(int T) override { Log(QStringLiteral("Workbooks.Add %1").arg(T)); }
    // Always 2, so the new workbook is activated as number 2.
    int WorkbooksCount() override { Log("Workbooks.Count"); return 2; }
    void WorkbookActivate(int I) override { Log(QStringLiteral("Workbooks(%1).Activate").arg(I)); }
    QString ActiveSheetName() override { return {}; }
    void SetActiveSheetName(const QString& N) override { Log("ActiveSheet.Name := " + N); }
    void SetCellValue(int R, int C, const QString& V) override
    {
        Log(QStringLiteral("Cells(%1,%2) := %3").arg(R).arg(C).arg(V));
        Cells[{R, C}] = V;
    }
    QString CellFormulaR1C1(int R, int C) override
    {
        Log(QStringLiteral("Cells(%1,%2).FormulaR1C1").arg(R).arg(C));
        // operator[] gives an empty QString for a cell never written, and the engine takes that as
        // the first empty cell.
        return Cells[{R, C}];
    }
    void RangeAutoFormat(int R1, int C1, int R2, int C2) override
    {
        Log(QStringLiteral("Range(%1,%2:%3,%4).AutoFormat").arg(R1).arg(C1).arg(R2).arg(C2));
    }
    void ActiveWorkbookSave() override
    {
        Log("Save");
        if (FailSave)
            throw std::runtime_error("save failed");
    }
    void ActiveWorkbookSaveAs(const QString& F) override { Log("SaveAs " + QFileInfo(F).fileName()); }
    void ActiveWorkbookClose() override { Log("Close"); }
};

class WorkbookCalls : public Workbook {
protected:
    void SetUp() override
    {
        Workbook::SetUp();
        // Last points at the newest application, so a test can set its failure flags after
        // TExcelWork has created it. Visibility true means it starts visible.
        SetWorkbookFactoryForTest([this] {
            auto a = std::make_unique<TRecordingApplication>(Calls);
            Last = a.get();
            a->Visibility = true;
            return a;
        });
    }
    void TearDown() override
    {
        // The factory is cleared before the base teardown, so later tests get the real
        // application.
        SetWorkbookFactoryForTest({});
        Workbook::TearDown();
    }
    std::vector<std::string> Calls;
    TRecordingApplication* Last = nullptr;
};

TEST_F(WorkbookCalls, ASaveToANewFileMakesTheCallsInTheirOrder)
{
    Save(*MakeColumnsPlugin("Dev", {"A", "B"}, {"1", "2"}).Get(), Path(QStringLiteral("n.xlsx")));
    // The log reads column 1 down to its first empty row (2), then row 1 across to its first empty
    // cell (3). It ends by restoring the visibility that Visible returned, 1, before Quit.
    EXPECT_THAT(Calls, ElementsAreArray(std::vector<std::string>{
                           "Visible", "Visible := 0", "Workbooks.Add -4167", "Workbooks.Count", "Workbooks(2).Activate",
                           "ActiveSheet.Name := Dev", "Cells(1,1) :=  A ", "Cells(1,2) :=  B ",
                           "Cells(1,1).FormulaR1C1", "Cells(2,1).FormulaR1C1", "Cells(1,1).FormulaR1C1",
                           "Cells(1,2).FormulaR1C1", "Cells(1,3).FormulaR1C1", "Cells(2,1) := 1", "Cells(2,2) := 2",
                           "Range(1,1:2,2).AutoFormat", "SaveAs n.xlsx", "Close", "Visible := 1", "Quit"}));
}

TEST_F(WorkbookCalls, AnExistingFileIsOpenedSavedAndClosedAlsoWhenTheSaveFails)
{
    const QString file = Path(QStringLiteral("e.xlsx"));
    WriteAll(file, "x");
    // Mode 7 logs no visibility change at open, and Work is still alive at the check, so Quit is
    // not yet logged.
    TExcelWork Work(7); // any other mode leaves the visibility
    EXPECT_TRUE(Work.OpenOrCreate(file));
    Last->FailSave = true;
    // The save's error reaches the caller, but Close is still logged after Save.
    EXPECT_THROW(Work.SaveAndClose(file), std::runtime_error);
    EXPECT_THAT(Calls, ElementsAre("Visible", "Workbooks.Open e.xlsx", "Workbooks.Count", "Workbooks(2).Activate",
                                   "Save", "Close"));
}

TEST_F(WorkbookCalls, AFailingQuitDoesNotEscapeTheRelease)
{
    {
        // Mode 0 sets visibility twice. Quit throws while Work is destroyed at the end of this
        // block, and the throw does not escape.
        TExcelWork Work(0);
        Last->FailQuit = true;
    }
    EXPECT_THAT(Calls, ElementsAre("Visible", "Visible := 1", "Visible := 1", "Quit"));
}

TEST_F(Workbook, TheClassIsRegisteredOnceAndFound)
{
    EXPECT_TRUE(IsExcelInstalled());
    const QByteArray store = ReadAll(Registered.Store.FilePath());
    // Registering again must leave the store's bytes unchanged.
    RegisterWorkbookClass(QStringLiteral("/opt/ostan/ostan")); // the next start
    EXPECT_EQ(ReadAll(Registered.Store.FilePath()), store);
    EXPECT_NE(CreateOleObject(WorkbookClassName), nullptr);
    EXPECT_THROW(CreateOleObject(QStringLiteral("Other.Application")), EOleSysError);

    // With an empty TTempStore in scope, the class is not found and creating the work fails.
    TTempStore empty;
    EXPECT_FALSE(IsExcelInstalled());
    EXPECT_THROW(TExcelWork(1), EOleSysError);
}

// The program runs for days and appends to one workbook: what a workbook
// holds while it is worked on must not stay in the heap and raise its high
// point with every row added.
class WorkbookMemory : public ::testing::Test {
protected:
    void SetUp() override { MapXmlTrees(); }
};

TEST_F(WorkbookMemory, AWorkbooksCellsAreHeldOutsideTheHeap)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    // mallinfo2 is glibc's, and AddressSanitizer replaces the allocator, so the counts would say
    // nothing.
    GTEST_SKIP() << "the C library's allocator is not the one in use";
#else
    const auto HeapInUse = [] {
        const struct mallinfo2 Info = ::mallinfo2();
        // Bytes in use from the heap arenas plus mmapped blocks.
        return Info.uordblks + Info.hblkhd;
    };
    const std::size_t Before = HeapInUse();
    auto Book = TOoxmlWorkbook::NewWorkbook();
    // 2000 × 10 = 20,000 cells. Under 512 KiB is at most about 26 bytes of heap per cell.
    for (int Row = 1; Row <= 2000; ++Row)
        for (int Column = 1; Column <= 10; ++Column)
            Book->SetCellValue(Row, Column, QStringLiteral("Метан"));
    // 20,000 cells; their tree alone would take megabytes.
    EXPECT_LT(HeapInUse() - Before, std::size_t(512 * 1024));
#endif
}

} // namespace
