// Every workbook the engine writes opens in two independent readers (the
// Python workbook library and a headless spreadsheet program converting to
// CSV) and shows the cells it should; a spreadsheet-made workbook keeps its
// second sheet, chart and styles after our rows.
#include "ExcelWork.h"
#include "NumberSeparators.h"
#include "OoxmlWorkbook.h"
#include "WorkbookSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace ostan;
using namespace ostan::test;

namespace {

// The readers are looked up at these fixed paths; the test skips itself when either is absent.
const QString Python = QStringLiteral("/usr/bin/python3");
const QString Soffice = QStringLiteral("/usr/bin/soffice");

// Runs a tool to completion, waiting up to 180000 ms, and returns its standard output. A timeout
// or a non-zero exit fails the test, but the output is still returned.
QByteArray RunTool(const QString& Program, const QStringList& Args, QByteArray* Err = nullptr)
{
    QProcess p;
    p.start(Program, Args);
    EXPECT_TRUE(p.waitForFinished(180000)) << Program.toStdString();
    // The streamed message is evaluated only on failure, so on success Err still receives the
    // whole standard error.
    EXPECT_EQ(p.exitCode(), 0) << Program.toStdString() << ": " << p.readAllStandardError().toStdString();
    if (Err)
        *Err = p.readAllStandardError();
    return p.readAllStandardOutput();
}

// One CSV file as rows of fields.
std::vector<QStringList> ReadCsv(const QString& Path)
{
    // A small CSV reader for the spreadsheet program's output: commas split fields, newlines end
    // rows, carriage returns are dropped, and quotes may wrap a field.
    std::vector<QStringList> rows;
    const QString text = QString::fromUtf8(ReadAll(Path));
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes is one literal quote. For example, "a""b",c gives the
            // fields a"b and c.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            // The quote itself is not stored, so "x" and x read the same.
            quoted = true;
        } else if (c == u',') {
            row << std::exchange(field, QString());
        } else if (c == u'\n') {
            row << std::exchange(field, QString());
            rows.push_back(std::exchange(row, {}));
        } else if (c != u'\r') {
            field += c;
        }
    }
    // A last line without a newline still becomes a row; an empty file gives no rows.
    if (!field.isEmpty() || !row.isEmpty())
        rows.push_back(row << field);
    return rows;
}

// These are the shapes the dump script reports for typed cells: a number as {"number": v} and a
// date as {"date": iso}. Text cells come back as plain strings.
QJsonObject Number(double V) { return QJsonObject{{QStringLiteral("number"), V}}; }
QJsonObject Date(const char* Iso) { return QJsonObject{{QStringLiteral("date"), QString::fromUtf8(Iso)}}; }

TEST(WorkbookReaders, ShowTheCellsWeWroteAndKeepWhatTheWorkbookHad)
{
    // The test is skipped, not failed, when either tool or the openpyxl module is missing.
    if (!QFileInfo::exists(Python) || !QFileInfo::exists(Soffice)
        || QProcess::execute(Python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) != 0)
        GTEST_SKIP() << "python3-openpyxl or libreoffice-calc-nogui missing: run scripts/bootstrap.sh";

    // The saves below parse their values with these separators. They are reset before the readers
    // run.
    SetSeparatorsForTest(u'.', u' ');
    TWorkbookStore registered;
    QTemporaryDir dir;
    // Each call saves one row from the plugin's columns into File, using a fresh TExcelWork.
    auto save = [](IOstanPlugin& Plugin, const QString& File) {
        TExcelWork Work(1);
        SaveDeviceRow(Work, Plugin, File);
    };
    const QList<QByteArray> karnCaptions = {"Дата, время", "Тип БД", "Текущая конц., %"};
    const QString fresh = dir.filePath(QStringLiteral("new.xlsx"));
    save(*MakeColumnsPlugin("Блок датчкика KARN-7E/8", karnCaptions, {"10.12.2026 13:07:16", "CH4", "1.25"}).Get(), fresh);
    // A second save to the same file appends its row below the first.
    save(*MakeColumnsPlugin("Блок датчкика KARN-7E/8", karnCaptions, {"10.12.2026 13:08:00", "CO", "-0.5"}).Get(), fresh);
    const QString kinds = dir.filePath(QStringLiteral("kinds.xlsx"));
    // Each value tests one kind of cell: a date, an exponent number, a negative integer, text with
    // a quote, comma and angle brackets, and a zero-padded number that should come back as 7.
    save(*MakeColumnsPlugin("Kinds", {"t", "e", "n", "s", "z"}, {"1.02.2026 9:05", "2.5E-3", "-7", "О2 \"норма\", <ок>", "007"}).Get(),
         kinds);
    const QString original = WorkbookFixture(QStringLiteral("LibreOfficeMade.xlsx"));
    const QString made = dir.filePath(QStringLiteral("made.xlsx"));
    // The row goes into a copy, so the fixture can be compared with the result later.
    WriteAll(made, ReadAll(original));
    save(*MakeColumnsPlugin("Блок", karnCaptions, {"10.12.2026 13:07:16", "CH4", "1.25"}).Get(), made);
    // A long book, written back twice mostly as the compressed blocks it
    // was read from: rows of varied texts, in many blocks.
    const QString longBook = dir.filePath(QStringLiteral("long.xlsx"));
    {
        auto w = TOoxmlWorkbook::NewWorkbook();
        w->SetSheetName(QStringLiteral("Журнал"));
        for (int c = 1; c <= 3; ++c)
            w->SetCellValue(1, c, QStringLiteral(" Столбец %1 ").arg(c));
        uint32_t random = 1;
        // Data rows 2 to 3001 follow one header row. For r = 3001 the date is 6.01.2026 8:01:00,
        // since 3001 % 28 + 1 = 6 and 3001 % 60 = 1.
        for (int r = 2; r <= 3001; ++r) {
            QString note;
            for (int k = 0; k < 24; ++k)
                note += QLatin1Char("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[(random = random * 1103515245 + 12345) >> 27]);
            w->SetCellValue(r, 1, QStringLiteral("%1.01.2026 8:%2:00").arg(r % 28 + 1).arg(r % 60, 2, 10, QLatin1Char('0')));
            w->SetCellValue(r, 2, note);
            w->SetCellValue(r, 3, QString::number(r));
        }
        WriteAll(longBook, w->ToBytes());
    }
    save(*MakeColumnsPlugin("Журнал", karnCaptions, {"10.12.2026 13:07:16", "CH4", "1.25"}).Get(), longBook);
    save(*MakeColumnsPlugin("Журнал", karnCaptions, {"10.12.2026 13:08:00", "CO", "-0.5"}).Get(), longBook);
    ResetSeparatorsForTest();

    // The Python reader.
    QByteArray warnings;
    // The script gets all five paths and prints one JSON object keyed by path. Whatever it writes
    // to standard error lands in warnings.
    const QJsonObject books =
        QJsonDocument::fromJson(RunTool(Python, {QStringLiteral(OSTAN_SOURCE_DIR "/tests/integration/dump_workbooks.py"),
                                             fresh, kinds, made, original, longBook}, &warnings))
            .object();
    const QJsonObject freshBook = books[fresh].toObject();
    // The '/' in the device name, which a sheet name cannot hold, comes back as '_'.
    EXPECT_EQ(freshBook[QStringLiteral("active")].toString(), QStringLiteral("Блок датчкика KARN-7E_8"));
    EXPECT_EQ(freshBook[QStringLiteral("warnings")].toArray(), QJsonArray());
    const QJsonObject freshSheet = freshBook[QStringLiteral("sheets")][QStringLiteral("Блок датчкика KARN-7E_8")].toObject();
    // Captions are written with a space on each side. Date strings come back as dates, and numeric
    // strings as numbers.
    EXPECT_EQ(freshSheet[QStringLiteral("cells")].toObject(),
              (QJsonObject{{"A1", " Дата, время "}, {"B1", " Тип БД "}, {"C1", " Текущая конц., % "},
                           {"A2", Date("2026-12-10T13:07:16")}, {"B2", "CH4"}, {"C2", Number(1.25)},
                           {"A3", Date("2026-12-10T13:08:00")}, {"B3", "CO"}, {"C3", Number(-0.5)}}));
    EXPECT_EQ(freshSheet[QStringLiteral("bold")].toArray(), (QJsonArray{"A1", "B1", "C1"}));

    const QJsonObject kindsBook = books[kinds].toObject();
    EXPECT_EQ(kindsBook[QStringLiteral("warnings")].toArray(), QJsonArray());
    const QJsonObject kindCells = kindsBook[QStringLiteral("sheets")][QStringLiteral("Kinds")][QStringLiteral("cells")].toObject();
    EXPECT_EQ(kindCells[QStringLiteral("A2")].toObject(), Date("2026-02-01T09:05:00"));
    EXPECT_EQ(kindCells[QStringLiteral("B2")].toObject(), Number(0.0025));
    EXPECT_EQ(kindCells[QStringLiteral("C2")].toObject(), Number(-7));
    EXPECT_EQ(kindCells[QStringLiteral("D2")].toString(), QStringLiteral("О2 \"норма\", <ок>"));
    EXPECT_EQ(kindCells[QStringLiteral("E2")].toObject(), Number(7));

    // The spreadsheet-made workbook: as before, plus our row under its own
    // header, and its header still bold over all four columns.
    const QJsonObject before = books[original].toObject(), after = books[made].toObject();
    ASSERT_FALSE(before.contains(QStringLiteral("error"))) << before[QStringLiteral("error")].toString().toStdString();
    // The appended row must bring no reader warnings beyond those the original already had.
    EXPECT_EQ(after[QStringLiteral("warnings")], before[QStringLiteral("warnings")]);
    EXPECT_EQ(after[QStringLiteral("active")], before[QStringLiteral("active")]);
    // The chart sheet must be byte-for-byte the same as the reader saw it before, chart count
    // included.
    EXPECT_EQ(after[QStringLiteral("sheets")][QStringLiteral("График")], before[QStringLiteral("sheets")][QStringLiteral("График")]);
    EXPECT_EQ(after[QStringLiteral("sheets")][QStringLiteral("График")][QStringLiteral("charts")].toInt(), 1);
    // The expected data sheet is the original's, with row 4 added. The original's bold header
    // stays as it was.
    QJsonObject data = before[QStringLiteral("sheets")][QStringLiteral("Данные")].toObject();
    QJsonObject cells = data[QStringLiteral("cells")].toObject();
    cells.insert(QStringLiteral("A4"), Date("2026-12-10T13:07:16"));
    cells.insert(QStringLiteral("B4"), QStringLiteral("CH4"));
    cells.insert(QStringLiteral("C4"), Number(1.25));
    data.insert(QStringLiteral("cells"), cells);
    EXPECT_EQ(after[QStringLiteral("sheets")][QStringLiteral("Данные")].toObject(), data);

    const QJsonObject longSheet = books[longBook][QStringLiteral("sheets")][QStringLiteral("Журнал")].toObject();
    const QJsonObject longCells = longSheet[QStringLiteral("cells")].toObject();
    // There are 3003 rows: the header, 3000 generated rows and the two saved rows, each three
    // columns wide.
    EXPECT_EQ(longCells.size(), 3003 * 3);
    EXPECT_EQ(longCells[QStringLiteral("C3001")].toObject(), Number(3001));
    EXPECT_EQ(longCells[QStringLiteral("A3002")].toObject(), Date("2026-12-10T13:07:16"));
    EXPECT_EQ(longCells[QStringLiteral("B3003")].toString(), QStringLiteral("CO"));
    EXPECT_EQ(longSheet[QStringLiteral("bold")].toArray(), (QJsonArray{"A1", "B1", "C1"}));

    // The spreadsheet program, once for all files, every sheet to CSV with
    // the cells as shown.
    const QString out = dir.filePath(QStringLiteral("csv"));
    RunTool(Soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
                  QStringLiteral("--outdir"), out, fresh, kinds, made, longBook});
    using Rows = std::vector<QStringList>;
    EXPECT_EQ(ReadCsv(out + QStringLiteral("/new-Блок датчкика KARN-7E_8.csv")),
              (Rows{{" Дата, время ", " Тип БД ", " Текущая конц., % "},
                    {"10.12.2026 13:07:16", "CH4", "1.25"},
                    {"10.12.2026 13:08:00", "CO", "-0.5"}}));
    EXPECT_EQ(ReadCsv(out + QStringLiteral("/kinds-Kinds.csv")),
              (Rows{{" t ", " e ", " n ", " s ", " z "}, {"01.02.2026 9:05", "0.0025", "-7", "О2 \"норма\", <ок>", "7"}}));
    // The CSV holds cells as displayed. Dates are in dd.mm.yyyy h:mm:ss form, and the fourth
    // column of our row is empty.
    EXPECT_EQ(ReadCsv(out + QStringLiteral("/made-Данные.csv")),
              (Rows{{" Дата, время ", " U1 ", " U2 ", " Примечание "},
                    {"01.02.2026 9:15:00", "1.5", "2.25", "первая"},
                    {"01.02.2026 9:20:00", "1.75", "2.5", "вторая"},
                    {"10.12.2026 13:07:16", "CH4", "1.25", ""}}));
    // The chart sheet is only counted by rows here; its content was already compared through the
    // Python reader.
    EXPECT_EQ(ReadCsv(out + QStringLiteral("/made-График.csv")).size(), 6u);
    const std::vector<QStringList> longRows = ReadCsv(out + QStringLiteral("/long-Журнал.csv"));
    ASSERT_EQ(longRows.size(), 3003u);
    // Index 3000 is sheet row 3001. Its random note is compared with itself, so only the date and
    // the number are checked.
    EXPECT_EQ(longRows[3000], (QStringList{"06.01.2026 8:01:00", longRows[3000][1], "3001"}));
    EXPECT_EQ(longRows[3001], (QStringList{"10.12.2026 13:07:16", "CH4", "1.25"}));
    EXPECT_EQ(longRows[3002], (QStringList{"10.12.2026 13:08:00", "CO", "-0.5"}));
}

} // namespace
