// The whole road of the workbook export with the real KARN-7 library: the
// device chosen, the adapter's packets on the panel, File > Save with a name
// typed into the save dialog, the rows in the file; File > Open handing the
// workbook on and reporting a damaged one.
#include "AdapterEmulator.h"
#include "BackInterface.h"
#include "Debug.h"
#include "DeviceChooseDlg.h"
#include "MessageBox.h"
#include "NumberSeparators.h"
#include "OoxmlApplication.h"
#include "Options.h"
#include "MainFormLookup.h"
#include "PortScanning.h"
#include "ProgramStart.h"
#include "Registry.h"
#include "Ticks.h"
#include "WorkbookSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <zip.h>

using namespace ostan;
using namespace ostan::test;
using adapteremu::AdapterEmulator;
using ::testing::ElementsAre;

namespace {

// The unpacked content of a package's part ("" when it has none).
QByteArray PartOf(const QByteArray& Package, const char* Name)
{
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* s = zip_source_buffer_create(Package.constData(), zip_uint64_t(Package.size()), 0, &e);
    zip_t* z = s ? zip_open_from_source(s, ZIP_RDONLY, &e) : nullptr;
    QByteArray out;
    if (zip_file_t* f = z ? zip_fopen(z, Name, 0) : nullptr) {
        char buffer[4096];
        for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;)
            out.append(buffer, qsizetype(n));
        zip_fclose(f);
    }
    if (z)
        zip_discard(z);
    else
        zip_source_free(s);
    zip_error_fini(&e);
    return out;
}

// Answers the file dialog the next action opens: Name typed into its name
// field (none: the name the dialog kept), then Enter. Returns whether a
// dialog came.
bool AnswerFileDialog(QAction* Action, const QString& Folder, const QString& Name)
{
    bool Seen = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Seen = true;
        d->setDirectory(Folder);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        if (!Name.isEmpty()) {
            // Typing happens in the focused field of the active dialog.
            QApplication::setActiveWindow(d);
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, Name);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Action->trigger();
    return Seen;
}

// The engine's class registered and the adapter emulator started on the
// port the store names.
std::unique_ptr<AdapterEmulator> StartAdapter()
{
    EXPECT_FALSE(StartOstanBackServer({ProgramFileName()}));
    RegisterWorkbookClass(ProgramFileName());
    adapteremu::EmulatorConfig cfg;
    cfg.PortNum = 7;
    auto emu = std::make_unique<AdapterEmulator>(cfg);
    QString err;
    EXPECT_TRUE(emu->Start(&err)) << err.toStdString();
    StoreLinkSettings(7);
    return emu;
}

// The KARN-7 panel chosen in the device dialog.
void ChooseKarn7(TMainForm& F)
{
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TDeviceChooseDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        const auto items = d->DeviceListBox->findItems(QStringLiteral("Блок датчкика KARN-7"), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        d->DeviceListBox->setCurrentItem(items[0]);
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    Action(F, "SelectPlugin")->trigger();
}

// A methane reading sent by the adapter, once the panel shows it.
void SendReading(AdapterEmulator& Emulator, TMainForm& F, double Concentration)
{
    auto* value = Named<QFrame>(F, "PlugInPlaceholder")->findChild<QLineEdit*>(QStringLiteral("LConcentr"));
    ASSERT_NE(value, nullptr);
    adapteremu::Karn7Reading reading;
    reading.GasCode = adapteremu::Karn7Reading::Methane;
    reading.Concentration = Concentration;
    value->clear();
    Emulator.SendKarn7(reading);
    ASSERT_TRUE(PumpUntil([&] { return !value->text().isEmpty(); }, 20000));
}

TEST(WorkbookEndToEnd, SaveAppendsThePanelsValuesOpenHandsTheWorkbookOn)
{
    TTempStore store;
    TQuickStart quick;
    struct Restore {
        ~Restore() { SetWorkbookViewerForTest({}); }
    } restore;
    MessageBoxRecorder boxes;
    QTemporaryDir dir;

    {
        // Without the class neither file action can be used.
        TMainForm f(quick.Wait);
        EXPECT_FALSE(Action(f, "FileOpen1")->isEnabled());
        EXPECT_FALSE(Action(f, "FileSave1")->isEnabled());
    }

    const auto emu = StartAdapter();
    TMainForm f(quick.Wait);
    StartMainForm(f, QStringLiteral(PROGRAM_DIR));
    EXPECT_TRUE(Action(f, "FileOpen1")->isEnabled());
    EXPECT_FALSE(Action(f, "FileSave1")->isEnabled()); // no device yet

    ChooseKarn7(f);
    ASSERT_TRUE(f.ActivePlugin());
    EXPECT_TRUE(Action(f, "FileSave1")->isEnabled());

    // A bare name gets "xlsx"; the second save, to the name the dialog kept,
    // appends.
    SendReading(*emu, f, 1.25);
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileSave1"), dir.path(), QStringLiteral("road")));
    SendReading(*emu, f, 2.5);
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileSave1"), dir.path(), QString()));
    EXPECT_THAT(boxes.Texts(), ElementsAre("Файл сохранен успешно.", "Файл сохранен успешно."));
    const QString file = dir.filePath(QStringLiteral("road.xlsx"));
    const auto book = TOoxmlWorkbook::FromBytes(ReadAll(file));
    EXPECT_EQ(book->SheetName(), QStringLiteral("Блок датчкика KARN-7"));
    EXPECT_EQ(book->CellText(1, 3), QStringLiteral(" Текущая конц., % об.д. "));
    EXPECT_EQ(book->CellText(2, 2), QStringLiteral("Метан"));
    EXPECT_EQ(book->CellText(2, 3), QStringLiteral("1.25"));
    EXPECT_EQ(book->CellText(3, 3), QStringLiteral("2.50"));
    EXPECT_FALSE(book->CellText(3, 1).isEmpty());
    EXPECT_TRUE(book->CellText(4, 1).isEmpty());

    // A file a spreadsheet holds open: the error box, the file as it was.
    const QByteArray saved = ReadAll(file);
    // The box names the lock and who holds it, below its fixed text.
    WriteAll(dir.filePath(QStringLiteral(".~lock.road.xlsx#")), ",ivan,bench-pc,11.12.2026 03:40,file:///home/ivan;");
    boxes.Clear();
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileSave1"), dir.path(), QString()));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Type, MsgType::Error);
    EXPECT_EQ(boxes.Texts()[0].section(u'\r', 0, 0), QStringLiteral("Ошибка сохранения файла."));
    EXPECT_TRUE(boxes.Texts()[0].section(u'\r', 1).contains(
        QStringLiteral(".~lock.road.xlsx# (пользователь ivan, компьютер bench-pc, с 11.12.2026 03:40)")))
        << boxes.Texts()[0].toStdString();
    EXPECT_EQ(ReadAll(file), saved);
    QFile::remove(dir.filePath(QStringLiteral(".~lock.road.xlsx#")));

    // A new file named as the older binary format is refused, and nothing is
    // written.
    boxes.Clear();
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileSave1"), dir.path(), QStringLiteral("old.xls")));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("Ошибка сохранения файла.\r")));
    EXPECT_TRUE(boxes.Texts()[0].endsWith(QStringLiteral("Выберите имя с расширением .xlsx."))) << boxes.Texts()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("old.xls"))));

    // File > Open hands a good workbook on, reports a damaged one and goes
    // on; a new name opens the desktop program's new document and writes
    // nothing where the name points.
    QTemporaryDir cache;
    struct RestoreCache {
        bool Was = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        QByteArray Old = qgetenv("XDG_CACHE_HOME");
        ~RestoreCache() { Was ? qputenv("XDG_CACHE_HOME", Old) : qunsetenv("XDG_CACHE_HOME"); }
    } restoreCache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QStringList shown;
    bool canShow = true;
    SetWorkbookViewerForTest([&](const QString& Name) {
        shown << QFileInfo(Name).fileName();
        return canShow;
    });
    WriteAll(dir.filePath(QStringLiteral("damaged.xlsx")), saved.left(saved.size() / 2));
    boxes.Clear();
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileOpen1"), dir.path(), QStringLiteral("damaged.xlsx")));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Type, MsgType::Error);
    EXPECT_TRUE(boxes.Boxes[0].Text.contains(QStringLiteral("поврежден"))) << boxes.Boxes[0].Text.toStdString();
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileOpen1"), dir.path(), QStringLiteral("road.xlsx")));
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileOpen1"), dir.path(), QStringLiteral("none")));
    EXPECT_THAT(shown, ElementsAre("road.xlsx", "Новая книга.xltx")) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.xlsx"))));
    EXPECT_TRUE(f.WorkbookKept());
    // What the desktop program opened is a template: a new, unnamed document.
    const QString made = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                             .filePath(QStringLiteral("Новая книга.xltx"));
    EXPECT_TRUE(PartOf(ReadAll(made), "[Content_Types].xml").contains("spreadsheetml.template.main+xml"));
    // Without a program for it, a box says so.
    canShow = false;
    boxes.Clear();
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileOpen1"), dir.path(), QStringLiteral("none")));
    EXPECT_THAT(boxes.Texts(), ElementsAre("Не удалось открыть новую книгу: для книг Office Open XML (.xlsx) в системе "
                                           "не задана программа электронных таблиц."));

    f.UnloadPlugin();
    EXPECT_FALSE(Action(f, "FileSave1")->isEnabled());
    f.close();
    EXPECT_FALSE(f.WorkbookKept());
}

// A save gives the program's events their turn between its pieces: a
// second File > Save or a File > Open meanwhile returns at once, a close of
// the window waits until the save's result is shown, and the book gets its
// row once.
TEST(WorkbookEndToEnd, ASaveUnderWayHoldsOffASecondSaveAnOpenAndTheClose)
{
    TTempStore store;
    TQuickStart quick;
    MessageBoxRecorder boxes;
    QTemporaryDir dir;
    const auto emu = StartAdapter();
    TMainForm f(quick.Wait);
    StartMainForm(f, QStringLiteral(PROGRAM_DIR));
    ChooseKarn7(f);
    ASSERT_TRUE(f.ActivePlugin());
    SendReading(*emu, f, 1.25);

    // A book read in many pieces, a turn after each.
    const int rows = 20000;
    const QString file = dir.filePath(QStringLiteral("long.xlsx"));
    {
        SetSeparatorsForTest(u'.', u' ');
        auto w = TOoxmlWorkbook::NewWorkbook();
        for (int r = 1; r <= rows; ++r) {
            w->SetCellValue(r, 1, r == 1 ? QStringLiteral(" Дата, время ") : QStringLiteral("10.12.2026 13:07:16"));
            w->SetCellValue(r, 2, QStringLiteral("Метан %1").arg(r));
            w->SetCellValue(r, 3, QString::number(r));
        }
        WriteAll(file, w->ToBytes());
        ResetSeparatorsForTest();
    }
    SetWorkbookPacingAtEveryPieceForTest(true);
    struct Restore {
        ~Restore() { SetWorkbookPacingAtEveryPieceForTest(false); }
    } restore;

    // The engine the save makes, as the program makes it: the save is under
    // way from then on.
    bool made = false;
    SetWorkbookFactoryForTest([&] {
        made = true;
        return std::make_unique<TOoxmlApplication>();
    });
    struct RestoreFactory {
        ~RestoreFactory() { SetWorkbookFactoryForTest({}); }
    } restoreFactory;
    std::vector<bool> shownWithWindow;
    boxes.OnShow = [&](const MessageBoxRequest&) { shownWithWindow.push_back(f.isVisible()); };
    QStringList opened;            // dialogs that came up during the save
    int turns = 0;                 // the save's, while it runs
    bool returned = false, visibleAfterClose = false;
    QTimer shut;                   // shuts a dialog that should not have come
    shut.setSingleShot(true);
    QObject::connect(&shut, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened << d->objectName();
            d->reject();
        }
    });
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (!made || returned || ++turns > 1)
            return;
        shut.start(0);
        Action(f, "FileSave1")->trigger();
        Action(f, "FileOpen1")->trigger();
        shut.stop();
        f.close();
        visibleAfterClose = f.isVisible();
    });
    turn.start(0);
    ASSERT_TRUE(AnswerFileDialog(Action(f, "FileSave1"), dir.path(), QStringLiteral("long.xlsx")));
    returned = true;
    turn.stop();

    EXPECT_GT(turns, 1);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_THAT(boxes.Texts(), ElementsAre("Файл сохранен успешно."));
    EXPECT_THAT(shownWithWindow, ElementsAre(true));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("long.xlsx")});
    const auto book = TOoxmlWorkbook::FromBytes(ReadAll(file));
    EXPECT_EQ(book->CellText(rows, 3), QString::number(rows));
    EXPECT_EQ(book->CellText(rows + 1, 2), QStringLiteral("Метан"));
    EXPECT_EQ(book->CellText(rows + 1, 3), QStringLiteral("1.25"));
    EXPECT_TRUE(book->CellText(rows + 2, 1).isEmpty());
}

} // namespace
