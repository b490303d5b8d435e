// The main window without an adapter: initial state, the sound action, the
// settings dialog's paths and the shutdown order.
#include "Debug.h"
#include "EventCounter.h"
#include "ManualPacing.h"
#include "DeviceChooseDlg.h"
#include "Guard.h"
#include "VaComm.h"
#include "Help.h"
#include "MainImages.h"
#include "NumControlsSupport.h"
#include "NumEdit.h"
#include "NumSpin.h"
#include "MessageBox.h"
#include "Options.h"
#include "OstanApplication.h"
#include "MainFormLookup.h"
#include "Registry.h"
#include "TempStore.h"
#include "Startup.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLibraryInfo>
#include <QTranslator>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>
#include <set>

using namespace ostan;
using namespace ostan::test;

namespace {

// A private settings store for each test.
class StoreFixture : public ::testing::Test {
protected:
    // Each test gets its own temporary store. The serial-device list is forced empty, so the
    // host's ports never enter the port list.
    void SetUp() override
    {
        ASSERT_TRUE(Store.IsValid());
        SetSystemSerialDevicesForTest([] { return QStringList(); });
    }
    // An empty function restores the default device list.
    void TearDown() override { SetSystemSerialDevicesForTest({}); }

    void StoreSettings(int Port, int Speed, int Sound, int Auto, int Pins)
    {
        TRegistry r;
        // Passing true creates the settings key when it is absent.
        ASSERT_TRUE(r.OpenKey(TOptionsDlg::SettingsKey, true));
        r.WriteInteger("Port", Port);
        r.WriteInteger("PortSpeed", Speed);
        r.WriteInteger("Sound", Sound);
        r.WriteInteger("AutoSelectPlugin", Auto);
        r.WriteInteger("BLSPinCount", Pins);
    }
    // The windows the start-up creates after the main window, settings applied.
    static void Equip(TMainForm& F)
    {
        // The window starts disabled; enabling it last matches the end of start-up. The tests
        // below show that closing is refused until then.
        F.CreateWindows();
        F.ApplyOptions();
        F.setEnabled(true);
    }
    int Stored(const char* Name)
    {
        TRegistry r(RegAccess::Read);
        // Returns -1 when the key or the value is missing, so a test can tell "never written" from
        // a stored 0.
        if (!r.OpenKeyReadOnly(TOptionsDlg::SettingsKey) || !r.ValueExists(Name))
            return -1;
        return r.ReadInteger(Name);
    }

    test::TTempStore Store;
    // Records each message box shown, with its type and text, so tests can check them.
    MessageBoxRecorder Boxes;
};

// Runs Action once the next modal dialog is open.
void WhenModal(std::function<void(QDialog*)> Action)
{
    // The zero-delay timer fires inside the modal dialog's own event loop once exec has started,
    // so the active modal widget is that dialog. An ASSERT here only leaves the lambda.
    QTimer::singleShot(0, [Action] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Action(d);
    });
}

} // namespace

using MainFormTest = StoreFixture;

TEST_F(MainFormTest, InitialStateMatchesTheActionTable)
{
    TMainForm f;
    EXPECT_EQ(f.windowTitle(), "Ostan");
    EXPECT_EQ(f.size(), QSize(630, 420));
    EXPECT_EQ(f.minimumSize(), QSize(630, 420));
    EXPECT_FALSE(f.isEnabled());
    EXPECT_EQ(Label(f, "StatusPanel3")->text(), "Нет связи");
    // Every status indicator starts disabled until a link delivers data.
    for (const char* Name : {"Label6", "Label5", "Label9", "Label2", "labKZ", "Label7"})
        EXPECT_FALSE(IndicatorLabel(f, Name)->isEnabled()) << Name;

    struct Row { QAction* a; const char* caption; const char* shortcut; int image; int help; bool check; bool enabled; };
    // Each row states what an action must have right after construction. None of them is checked.
    const Row rows[] = {
        {Action(f, "FileSave1"), "&Сохранить", "Ctrl+S", 8, 30, false, false},
        {Action(f, "FileExit1"), "В&ыход", "", -1, 0, false, true},
        {Action(f, "EditCut1"), "&Вырезать", "Ctrl+X", 0, 17, false, false}, // no edit has the focus
        {Action(f, "AutoDetectDevice"), "&Поиск адаптера", "", 12, 15, true, true},
        {Action(f, "AdpReset"), "&Сброс адаптера", "", 18, 11, true, false},
        {Action(f, "KZReset"), "Сброс &КЗ", "", -1, 19, false, false},
        {Action(f, "DebugMode"), "Режим отладки", "", 20, 45, false, true},
        {Action(f, "SoundOnOff"), "&Звук", "Ctrl+P", 15, 12, true, true},
        {Action(f, "SelectPlugin"), "&Выбор прибора", "Ctrl+D", 21, 24, false, true},
        {Action(f, "AutoSelectPlugin"), "&Автовыбор прибора", "", -1, 26, true, true},
        {Action(f, "Options"), "&Настройка", "", -1, 0, false, true},
        {Action(f, "FirmwareVersion"), "Версия прошивки", "", -1, 0, false, false},
        {Action(f, "AboutBox1"), "&О программе", "", 11, 0, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.a->text(), QString::fromUtf8(r.caption));
        // An empty shortcut string gives an empty key sequence, meaning no shortcut.
        EXPECT_EQ(r.a->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut)));
        EXPECT_EQ(r.a->property("imageIndex").toInt(), r.image);
        EXPECT_EQ(r.a->property("helpContext").toInt(), r.help);
        EXPECT_EQ(r.a->isCheckable(), r.check);
        EXPECT_FALSE(r.a->isChecked());
        EXPECT_EQ(r.a->isEnabled(), r.enabled);
    }
    EXPECT_EQ(Action(f, "AdpReset")->toolTip(), "Аппаратный сброс адаптера");
    EXPECT_EQ(Action(f, "AdpReset")->statusTip(), "Повторная инициализация адаптера");
    EXPECT_NE(f.findChild<QToolButton*>("ToolButton11"), nullptr);
    EXPECT_NE(f.findChild<QToolButton*>("ToolButton8"), nullptr);
}

TEST_F(MainFormTest, EnterPressesTheDeviceChoiceButton)
{
    TMainForm f;
    f.setEnabled(true);
    int selected = 0;
    QObject::connect(Action(f, "SelectPlugin"), &QAction::triggered, [&] { ++selected; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return sent to the window with no button focused triggers the device-choice action.
    QApplication::sendEvent(&f, &enter);
    EXPECT_EQ(selected, 1);
}

TEST_F(MainFormTest, EnterOnAFocusedButtonPressesThatButton)
{
    TMainForm f;
    f.setEnabled(true);
    auto* restart = new QPushButton(QStringLiteral("Перезапуск"), Named<QFrame>(f, "PlugInPlaceholder"));
    f.show();
    f.activateWindow();
    // The window must be active so that the key clicks reach the focused button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    int selected = 0;
    int restarted = 0;
    QObject::connect(Action(f, "SelectPlugin"), &QAction::triggered, [&] { ++selected; });
    QObject::connect(restart, &QPushButton::clicked, [&] { ++restarted; });
    restart->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(restart, key);
    // A focused push button consumes both Return and Enter itself. Two clicks, and none reaches
    // SelectPlugin.
    EXPECT_EQ(restarted, 2);
    EXPECT_EQ(selected, 0);
}

TEST_F(MainFormTest, FramesReachTheScreenAtAHumanPace)
{
    // Manual pacing replaces the paint timer, so Advance alone decides when the screen is updated.
    test::TManualPacing Pacing;
    TMainForm f;
    f.setEnabled(true);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.LinkForTest().MarkLinkActive();
    // Two intervals let the first repaint finish before any events are counted.
    Pacing.Advance(2 * PaintIntervalMs);
    QLabel* dataError = IndicatorLabel(f, "Label2");
    // Counts paints, palette changes and enabled changes on the three widgets that show link
    // state.
    TEventCounter screen({Named<QProgressBar>(f, "ProgressBar2"), dataError, Label(f, "StatusPanel3")},
                         {QEvent::Paint, QEvent::PaletteChange, QEvent::EnabledChange});
    // A burst of data frames, every other one refused by the panel: no frame
    // paints or restyles anything by itself.
    auto Burst = [&](int Last) {
        for (int i = 1; i <= 101; ++i) {
            // The accept flag alternates. For frame 101 it is (101 + Last) % 2: 0 for Last 1 and 1
            // for Last 0, so the final frame decides the state that is shown.
            f.LinkForTest().SetIndicator(0, (i + Last) % 2, Label2, IndicatorColor::Yellow);
            f.LinkForTest().MarkLinkActive();
        }
    };
    Burst(1); // the last one refused
    EXPECT_EQ(screen.Count, 0);
    // After a quiet interval the screen catches up with the last state at
    // once, with a few paints and restyles.
    Pacing.Advance(1);
    EXPECT_GT(screen.Count, 0);
    // 101 frames produce at most 6 screen events in total.
    EXPECT_LE(screen.Count, 6);
    EXPECT_EQ(Named<QProgressBar>(f, "ProgressBar2")->value(), f.LinkState().Supervisor().ProgressPosition());
    EXPECT_TRUE(dataError->isEnabled());
    EXPECT_EQ(dataError->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(Label(f, "StatusPanel3")->text(), "COM0");
    // A burst right after waits for the interval's end, and no longer.
    Burst(0); // the last one accepted
    // The previous paint happened one tick earlier, so one tick short of the interval nothing has
    // changed yet. The next tick applies the burst.
    Pacing.Advance(PaintIntervalMs - 1);
    EXPECT_TRUE(dataError->isEnabled());
    Pacing.Advance(1);
    EXPECT_FALSE(dataError->isEnabled());
    EXPECT_EQ(Named<QProgressBar>(f, "ProgressBar2")->value(), f.LinkState().Supervisor().ProgressPosition());
}

// The clipboard actions work on the focused edit by its own rules and follow
// its state; Ctrl+X and Ctrl+V reach them where the edit leaves the keys.
TEST_F(MainFormTest, EditActionsFollowTheFocusedEdit)
{
    test::FixedSeparators separators;
    TMainForm f;
    f.setEnabled(true);
    // Each edit sits in the device-panel placeholder, where the main window's edit actions must
    // find it.
    auto* plain = new QLineEdit(QStringLiteral("1.25"), Named<QFrame>(f, "PlugInPlaceholder"));
    plain->setReadOnly(true);
    auto* number = new TNumEdit(Named<QFrame>(f, "PlugInPlaceholder"));
    number->SetDecimals(-1);
    number->SetValue(12);
    auto* spin = new TNumSpin(Named<QFrame>(f, "PlugInPlaceholder"));
    spin->SetValue(34);
    spin->SetEditorEnabled(false);
    auto* twin = new TNumEdit(Named<QFrame>(f, "PlugInPlaceholder")); // the control's own paste, for comparison
    twin->SetDecimals(-1);
    twin->SetValue(12);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Expected enablement of the three clipboard actions for each kind of edit.
    struct Case { QLineEdit* edit; const char* name; bool cut; bool copy; bool paste; };
    const Case cases[] = {
        {plain, "read-only field", false, true, false},
        {number, "numeric edit", true, true, true},
        {spin, "spin without editor", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is refilled every case, so a wrongly applied paste would change the text
        // and be caught.
        clipboard->setText(QStringLiteral("5x6"));
        c.edit->setFocus();
        c.edit->selectAll();
        // Events are processed so the actions update after the focus and selection change.
        QApplication::processEvents();
        EXPECT_EQ(Action(f, "EditCut1")->isEnabled(), c.cut);
        EXPECT_EQ(Action(f, "EditCopy1")->isEnabled(), c.copy);
        EXPECT_EQ(Action(f, "EditPaste1")->isEnabled(), c.paste);
        const QString before = c.edit->text();
        if (!c.paste) {
            // Cut and Paste leave a field that may not change as it is,
            // from the menu and from the keys alike.
            Action(f, "EditCut1")->trigger();
            Action(f, "EditPaste1")->trigger();
            QTest::keyClick(c.edit, Qt::Key_X, Qt::ControlModifier);
            QTest::keyClick(c.edit, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(c.edit->text(), before);
        }
        Action(f, "EditCopy1")->trigger();
        // Everything is selected, so Copy must put the whole, unchanged text on the clipboard.
        EXPECT_EQ(clipboard->text(), before);
    }

    // "5x6" pasted into the numeric edit passes its key rules, as its own
    // paste does: the letter is refused.
    clipboard->setText(QStringLiteral("5x6"));
    number->setFocus();
    number->selectAll();
    QApplication::processEvents();
    Action(f, "EditPaste1")->trigger();
    twin->selectAll();
    // The twin takes the same clipboard text through the control's own paste, so both paths must
    // filter alike.
    twin->PasteFromClipboard();
    EXPECT_EQ(number->text(), twin->text());
    EXPECT_FALSE(number->text().contains(u'x'));

    // Nothing selected: nothing to cut or copy.
    number->deselect();
    QApplication::processEvents();
    EXPECT_FALSE(Action(f, "EditCut1")->isEnabled());
    EXPECT_FALSE(Action(f, "EditCopy1")->isEnabled());
    clipboard->clear();
    QApplication::processEvents();
    EXPECT_FALSE(Action(f, "EditPaste1")->isEnabled());
}

namespace {

// A panel that hands its field the latest text only as the window is about to
// paint (as a device panel does).
class TLatePanel : public QWidget, public TPaintClient {
public:
    explicit TLatePanel(QWidget* Parent) : QWidget(Parent), Field(new QLineEdit(QStringLiteral("1.25"), this))
    {
        // Read-only like a value display, so only Copy applies to it.
        Field->setReadOnly(true);
    }
    QLineEdit* Field;
    QString Latest = QStringLiteral("1.30");
    int Asked = 0;

protected:
    // Counts calls, sets the newest text and reselects it all, so Copy takes the whole new value.
    void AboutToPaint() override
    {
        ++Asked;
        Field->setText(Latest);
        Field->selectAll();
    }
};

} // namespace

// Copy takes what the last packet brought, not what the field showed before.
TEST_F(MainFormTest, CopyTakesTheLatestTextOfAValueField)
{
    TMainForm f;
    f.setEnabled(true);
    auto* Panel = new TLatePanel(Named<QFrame>(f, "PlugInPlaceholder"));
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    Panel->Field->setFocus();
    Panel->Field->selectAll();
    QApplication::processEvents();
    ASSERT_TRUE(Action(f, "EditCopy1")->isEnabled());
    // Copy must run the pending AboutToPaint first. Asked is 1 and the clipboard gets "1.30", not
    // the older "1.25".
    Panel->AskToPaint(); // a packet came
    Action(f, "EditCopy1")->trigger();
    EXPECT_EQ(Panel->Asked, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1.30"));
    // Cleared so later tests do not start with this text on the clipboard.
    QGuiApplication::clipboard()->clear();
}

TEST_F(MainFormTest, SoundActionSwitchesItsImage)
{
    TMainForm f;
    f.setEnabled(true);
    // Each trigger toggles the check and swaps the image index between 15 and 16.
    Action(f, "SoundOnOff")->trigger();
    EXPECT_TRUE(Action(f, "SoundOnOff")->isChecked());
    EXPECT_EQ(Action(f, "SoundOnOff")->property("imageIndex").toInt(), 16);
    Action(f, "SoundOnOff")->trigger();
    EXPECT_EQ(Action(f, "SoundOnOff")->property("imageIndex").toInt(), 15);
}

TEST_F(MainFormTest, EmptyStoreShowsTheReadErrorAndLeavesDefaults)
{
    TOptionsDlg d;
    // "\r" separates the message's two lines. A single box appears, and every field keeps its zero
    // default.
    EXPECT_EQ(Boxes.Texts(), QStringList{"Ошибка чтения реестра.\rПроверьте настройки программы и перезапустите ее."});
    EXPECT_EQ(d.Port, 0);
    EXPECT_EQ(d.PortSpeed, 0);
    EXPECT_FALSE(d.Sound);
    EXPECT_EQ(d.BLSPinCount, 0);
}

TEST_F(MainFormTest, LoadSettingsReadsPortMapAndValues)
{
    StoreSettings(7, 12, 2, 1, 5);
    {
        TRegistry r;
        // Port names come from this key's values; the printer entry is left out and "com7" keeps
        // its case.
        ASSERT_TRUE(r.OpenKey("\\HARDWARE\\DEVICEMAP\\SERIALCOMM", true));
        r.WriteString("/dev/ttyS0", "COM1");
        r.WriteString("/dev/pts/9", "com7");
        r.WriteString("/dev/lp0", "LPT1");
    }
    TOptionsDlg d;
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_EQ(d.ComPorts, (QStringList{"COM1", "com7"}));
    EXPECT_EQ(d.Port, 7);
    EXPECT_EQ(d.PortSpeed, 12);
    EXPECT_TRUE(d.Sound); // 2 reads as on
    EXPECT_TRUE(d.AutoSelectPlugin);
    EXPECT_EQ(d.BLSPinCount, 5);
    d.SaveSettings();
    // Written back as 1, not the 2 that was read.
    EXPECT_EQ(Stored("Sound"), 1); // written back as 1
}

TEST_F(MainFormTest, AReadOnlyStoreStillGivesPortsAndSettings)
{
    StoreSettings(7, 12, 1, 0, 4);
    {
        TRegistry r;
        ASSERT_TRUE(r.OpenKey("\\HARDWARE\\DEVICEMAP\\SERIALCOMM", true));
        r.WriteString("/dev/pts/9", "COM7");
    }
    // The variable is set only around construction, because the dialog reads the store there.
    qputenv("OSTAN_REGISTRY_READONLY", "1");
    TOptionsDlg d;
    qunsetenv("OSTAN_REGISTRY_READONLY");
    // On failure, prints the texts of any boxes that were shown.
    EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Texts().join("|").toStdString();
    EXPECT_EQ(d.ComPorts, QStringList{"COM7"});
    EXPECT_EQ(d.Port, 7);
    EXPECT_EQ(d.BLSPinCount, 4);
}

TEST_F(MainFormTest, SettingsDialogOkWritesBeforeApplyCancelWritesNothing)
{
    StoreSettings(0, 13, 0, 0, 4);
    TMainForm f;
    Equip(f);
    // The stored pin count has reached the device dialog through ApplyOptions.
    ASSERT_EQ(test::DeviceDialog(f)->BLSPinCount, 4);

    // Cancel: choosing DAR-5 changes nothing stored or applied.
    WhenModal([](QDialog* d) {
        auto* o = static_cast<TOptionsDlg*>(d);
        EXPECT_TRUE(o->ImageBLS4->isVisible());
        o->BLSItem5->click();
        EXPECT_TRUE(o->ImageBLS5->isVisible());
        o->CancelBtn->click();
    });
    // WhenModal was queued first because trigger blocks in the dialog's exec until the dialog
    // closes.
    Action(f, "Options")->trigger();
    EXPECT_EQ(Stored("BLSPinCount"), 4);
    EXPECT_EQ(test::DeviceDialog(f)->BLSPinCount, 4);

    // OK: the five values are in the store when ApplyOptions runs.
    int storedAtApply = -1;
    WhenModal([&](QDialog* d) {
        auto* o = static_cast<TOptionsDlg*>(d);
        EXPECT_TRUE(o->BLSItem4->isChecked()); // reopened on the live value
        o->BLSItem5->click();
        o->SoundCheckBox->click();
        // finished is emitted as the dialog closes, before trigger returns. Reading the store then
        // shows what was written by the time the settings are applied.
        QObject::connect(o, &QDialog::finished, [&] { storedAtApply = Stored("BLSPinCount"); });
        o->OKBtn->click();
    });
    Action(f, "Options")->trigger();
    EXPECT_EQ(storedAtApply, 5);
    EXPECT_EQ(Stored("Sound"), 1);
    // A value not touched in the dialog is still written with its old 13.
    EXPECT_EQ(Stored("PortSpeed"), 13);
    EXPECT_EQ(test::DeviceDialog(f)->BLSPinCount, 5);
    EXPECT_TRUE(Action(f, "SoundOnOff")->isChecked());
}

TEST_F(MainFormTest, SettingsDialogOpensCentredOnTheScreenWhereverTheMainWindowIs)
{
    StoreSettings(0, 13, 0, 0, 4);
    TMainForm f;
    Equip(f);
    f.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Top-left and bottom-right corners of the available area: the dialog's centre must not depend
    // on where the main window is.
    for (const QPoint at : {screen.topLeft(), screen.bottomRight() - QPoint(f.width(), f.height())}) {
        f.move(at);
        QPoint centre;
        WhenModal([&](QDialog* d) {
            centre = d->geometry().center();
            d->reject();
        });
        Action(f, "Options")->trigger();
        // The 8-pixel Manhattan tolerance covers the window frame.
        EXPECT_LE((centre - screen.center()).manhattanLength(), 8) // within the frame's width
            << "main window at " << at.x() << "," << at.y() << ": dialog centre " << centre.x() << "," << centre.y();
    }
}

TEST_F(MainFormTest, NoCableTypeHidesBothPictures)
{
    TOptionsDlg d;
    d.BLSPinCount = 0;
    // A count of 0 leaves both radio buttons unchecked and both pictures hidden.
    d.FormShow();
    EXPECT_FALSE(d.BLSItem4->isChecked());
    EXPECT_FALSE(d.BLSItem5->isChecked());
    EXPECT_TRUE(d.ImageBLS4->isHidden());
    EXPECT_TRUE(d.ImageBLS5->isHidden());
    // Both cable pictures decode from their JPEG resources.
    EXPECT_EQ(d.ImageBLS4->pixmap().size(), QSize(129, 65));
    EXPECT_EQ(d.ImageBLS5->pixmap().size(), QSize(129, 65));
}

TEST_F(MainFormTest, ClosingWritesTheLiveSettings)
{
    StoreSettings(3, 12, 0, 1, 5);
    TMainForm f;
    Equip(f);
    // Sound goes from the stored 0 to on; closing must write the live 1.
    Action(f, "SoundOnOff")->trigger(); // on
    f.close();
    EXPECT_EQ(Stored("Port"), 3);
    EXPECT_EQ(Stored("PortSpeed"), 12);
    EXPECT_EQ(Stored("Sound"), 1);
    EXPECT_EQ(Stored("AutoSelectPlugin"), 1);
    EXPECT_EQ(Stored("BLSPinCount"), 5);
}

TEST_F(MainFormTest, ClosingIsRefusedWhileTheWindowIsDisabled)
{
    StoreSettings(3, 12, 0, 1, 5);
    TMainForm f; // disabled, as the start-up creates it
    f.CreateWindows();
    f.ApplyOptions();
    f.show();
    Action(f, "SoundOnOff")->trigger();
    // While disabled, close is refused and nothing is written. After enabling, closing writes
    // Sound as 1.
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Stored("Sound"), 0);
    f.setEnabled(true); // the start-up has finished
    EXPECT_TRUE(f.close());
    EXPECT_EQ(Stored("Sound"), 1);
}

TEST_F(MainFormTest, TerminationSignalEndsTheProgramFromAModalBox)
{
    StoreSettings(3, 12, 0, 1, 5);
    TMainForm f;
    Equip(f);
    f.show();
    // This window hides instead of closing, so ending the program cannot depend on closing every
    // top-level window.
    test::DebugWindow()->show(); // a window that only hides when closed
    Action(f, "SoundOnOff")->trigger(); // on: written when the program ends
    WatchEndRequests();
    // Swapping in an empty handler shows real modal boxes. The recorder is restored after the
    // loop.
    MessageBoxHandler recorder = SetMessageBoxHandler({}); // real modal boxes
    bool boxOpen = false;
    bool boxReturned = false;
    QTimer::singleShot(0, [&] {
        // An operation's box: the window is disabled meanwhile.
        f.setEnabled(false);
        ShowMessageBox(MsgType::Plain, QStringLiteral("Версия прошивки адаптера: 27"));
        boxReturned = true;
    });
    QTimer::singleShot(200, [&] {
        boxOpen = QApplication::activeModalWidget() != nullptr;
        // Raised 200 ms later, while the box's modal loop is running.
        std::raise(SIGTERM);
    });
    // A fallback that exits with 99 if the program runs on; a result of 0 shows the signal ended
    // it.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); }); // the program ran on
    const int rc = QApplication::exec();
    SetMessageBoxHandler(std::move(recorder));
    // Cleared so later tests do not see a pending end request.
    SetEndRequested(false);
    EXPECT_TRUE(boxOpen);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(boxReturned);
    EXPECT_EQ(Stored("Sound"), 1);
}

TEST(MainFormHelp, F1OpensTheFocusedItemsContext)
{
    std::vector<std::pair<unsigned, unsigned>> calls;
    // Records each help call as a (command, data) pair and reports success.
    auto old = SetHelpHandler([&](const QString&, unsigned c, unsigned d) { calls.push_back({c, d}); return true; });
    TMainForm f;
    f.setEnabled(true);
    f.show();
    // The placeholder is made focusable so it has the focus when F1 is sent.
    Named<QFrame>(f, "PlugInPlaceholder")->setFocusPolicy(Qt::StrongFocus);
    Named<QFrame>(f, "PlugInPlaceholder")->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(Named<QFrame>(f, "PlugInPlaceholder"), &press);
    Action(f, "Help")->trigger();
    SetHelpHandler(std::move(old));
    ASSERT_EQ(calls.size(), 2u);
    // F1 asks for the context belonging to the focused frame. The Help action opens the finder
    // with 0.
    EXPECT_EQ(calls[0], std::make_pair(HELP_CONTEXT, 10u));
    EXPECT_EQ(calls[1], std::make_pair(HELP_FINDER, 0u));
}

namespace {

QWidget* HelpWindow()
{
    // Searches top-level widgets by title. Returns null when no help window exists.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->windowTitle() == "Ostan - справка")
            return W;
    return nullptr;
}

// A help file long enough to scroll, with the settings dialog's section first.
struct TLongHelpFile {
    QTemporaryDir Dir;
    // Dir is declared first, so it exists when Path is built from it.
    QString Path = Dir.path() + "/Ostan.hlp";
    TLongHelpFile()
    {
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("<html><body><a name=\"contents\"></a><h1>Ostan</h1><a name=\"ctx110\"></a><h2>Настройка</h2>");
        // 300 paragraphs make the page long enough to scroll.
        for (int I = 0; I < 300; ++I)
            F.write("<p>Строка справки.</p>");
        F.write("</body></html>");
    }
};

} // namespace

TEST_F(MainFormTest, HelpFromTheSettingsDialogIsUsableWhileTheDialogStaysOpen)
{
    TLongHelpFile File;
    TMainForm f;
    Equip(f);
    SetApplicationHelpFile(File.Path);
    f.show();
    const std::pair<const char*, std::function<void(TOptionsDlg*)>> Ways[] = {
        {"F1", [](TOptionsDlg* o) { QTest::keyClick(o, Qt::Key_F1); }},
        {"Помощь", [](TOptionsDlg* o) { o->HelpBtn->click(); }},
    };
    for (const auto& [Way, Open] : Ways) {
        SCOPED_TRACE(Way);
        bool checked = false;
        // The init-capture is needed because structured bindings cannot be captured directly
        // before C++20.
        WhenModal([&, Open = Open](QDialog* d) {
            auto* o = static_cast<TOptionsDlg*>(d);
            Open(o);
            QWidget* Help = HelpWindow();
            ASSERT_NE(Help, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Help));
            auto* Browser = Help->findChild<QTextBrowser*>();
            ASSERT_NE(Browser, nullptr);
            // Keys through the window system, where a modal dialog blocks the windows not its own.
            const int Top = Browser->verticalScrollBar()->value();
            // PageDown must scroll the help window even though a modal dialog is open.
            QTest::keyClick(Help->windowHandle(), Qt::Key_PageDown);
            EXPECT_GT(Browser->verticalScrollBar()->value(), Top);
            QTest::keyClick(Help->windowHandle(), Qt::Key_Escape);
            EXPECT_FALSE(Help->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), d); // the dialog stays open
            checked = true;
            o->CancelBtn->click();
        });
        Action(f, "Options")->trigger();
        EXPECT_TRUE(checked);
    }
    SetApplicationHelpFile(QString());
}

TEST(MainFormHelp, TheSearchRowShowsWholeOrNotAtAll)
{
    TLongHelpFile File;
    // Finder, context, then finder again on the same window: the search row must reappear after
    // being hidden.
    const std::pair<unsigned, bool> Commands[] = {{HELP_FINDER, true}, {HELP_CONTEXT, false}, {HELP_FINDER, true}};
    for (const auto& [Command, Shown] : Commands) {
        SCOPED_TRACE(Command);
        ASSERT_TRUE(WinHelp(File.Path, Command, 110));
        QWidget* Help = HelpWindow();
        ASSERT_NE(Help, nullptr);
        auto* Field = Help->findChild<QLineEdit*>();
        ASSERT_NE(Field, nullptr);
        EXPECT_EQ(Field->isVisible(), Shown);
        for (QLabel* L : Help->findChildren<QLabel*>())
            EXPECT_EQ(L->isVisible(), Shown) << L->text().toStdString();
        for (QPushButton* B : Help->findChildren<QPushButton*>())
            EXPECT_EQ(B->isVisible(), Shown) << B->text().toStdString();
    }
    // Closes the help window these calls left open.
    HelpWindow()->close();
}

TEST(MainImages, EveryPictureIsDrawnAndNoFontsEmptyBox)
{
    const QFont Saved = QApplication::font();
    // Draws every picture with the given application font at 16 by 16 in ARGB32. Two very
    // different fonts must give identical images.
    const auto DrawnWith = [](const char* Family, int Pixels) {
        QFont F(QString::fromLatin1(Family));
        F.setPixelSize(Pixels);
        QApplication::setFont(F);
        std::vector<QImage> Images;
        for (const QIcon& I : DrawImageList1())
            Images.push_back(I.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
        return Images;
    };
    const std::vector<QImage> Sans = DrawnWith("DejaVu Sans Mono", 8);
    const std::vector<QImage> Serif = DrawnWith("DejaVu Serif", 20);
    QApplication::setFont(Saved);
    ASSERT_EQ(Sans.size(), 22u);
    // The images that the actions and the tool bar show.
    for (const int Index : {0, 1, 2, 7, 8, 11, 12, 15, 16, 18, 19, 20, 21}) {
        SCOPED_TRACE(Index);
        const QImage& Image = Sans[size_t(Index)];
        EXPECT_EQ(Image, Serif[size_t(Index)]); // no font shows through
        std::set<QRgb> Colours;
        std::set<std::pair<int, int>> Edges; // leftmost and rightmost opaque column of each row
        for (int Y = 0; Y < Image.height(); ++Y) {
            int Left = -1, Right = -1;
            for (int X = 0; X < Image.width(); ++X) {
                const QRgb P = Image.pixel(X, Y);
                // Pixels with alpha below 128 count as transparent.
                if (qAlpha(P) < 128)
                    continue;
                Colours.insert(P);
                Right = X;
                if (Left < 0)
                    Left = X;
            }
            if (Left >= 0)
                Edges.insert({Left, Right});
        }
        EXPECT_GT(Colours.size(), 1u);
        // A plain filled box would give the same left and right edge on every row.
        EXPECT_GT(Edges.size(), 1u); // rows of different extent: no box
    }
}

TEST_F(MainFormTest, AppExceptionShowsSerialErrorsByTheirTextAloneAndEnds)
{
    struct Case { std::function<void()> raise; MsgType type; const char* text; };
    const Case cases[] = {
        {[] { throw EVaCommError("Порт COM3 недоступен"); }, MsgType::Plain, "Порт COM3 недоступен"},
        {[] { throw std::runtime_error("boom"); }, MsgType::Error, "boom"},
    };
    for (const Case& c : cases) {
        Boxes.Clear();
        // Reset before each case, so each case must end the program on its own.
        SetApplicationTerminated(false);
        TMainForm f;
        Guarded(c.raise);
        ASSERT_EQ(Boxes.Boxes.size(), 1u);
        EXPECT_EQ(Boxes.Boxes[0].Type, c.type);
        EXPECT_EQ(Boxes.Boxes[0].Text, QString::fromUtf8(c.text));
        EXPECT_TRUE(ApplicationTerminated());
        // A dialog opened after that closes at once as cancelled.
        TOptionsDlg Options(&f);
        // Once the program is ending, exec returns Rejected at once instead of waiting for the
        // user.
        EXPECT_EQ(Options.exec(), int(QDialog::Rejected));
    }
    SetApplicationTerminated(false);
}

// Qt's own dialogs speak the program's language where Qt's Russian
// translation is installed (scripts/bootstrap.sh installs it).
TEST(QtTranslation, StandardButtonsAndFileDialogsAreRussian)
{
    // Skipped where the Russian qtbase translation is not installed.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "Qt's Russian translation is not installed";
    QTranslator* Translator = InstallQtTranslation(*QCoreApplication::instance());
    ASSERT_NE(Translator, nullptr);
    QDialogButtonBox Box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(Box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    QFileDialog Files;
    // Qt's own file dialog is used so that its labels can be read as widgets.
    Files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList Labels;
    for (const QLabel* L : Files.findChildren<QLabel*>())
        Labels << L->text();
    EXPECT_TRUE(Labels.contains(QStringLiteral("&Имя файла:"))) << Labels.join(QStringLiteral(" | ")).toStdString();
    // Removed and deleted so later tests run untranslated.
    QCoreApplication::removeTranslator(Translator);
    delete Translator;
}
