/*
 * Drives TNumEdit through real key, focus, clipboard, input-method, drop, mouse and paint events
 * and checks its text, value, beeps and events against the expected rules. The fixture shows an
 * active window holding the control and a second line edit, so moving focus to Other runs the
 * control's exit checks. FixedSeparators fixes the decimal and thousands separators and
 * BeepRecorder collects message beeps for each test. Most tests act on Edit through QTest keys or
 * its setters, then read text(), Value(), the clipboard and Beeps. Two tests build their own
 * controls: one reads Value() under changing separators, the other checks that Enter and Escape
 * reach a dialog.
 */
#include "Beep.h"
#include "NumControlsSupport.h"
#include "NumEdit.h"
#include "NumSpin.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace ostan;
using ostan::test::FixedSeparators;

namespace {

// A shown, active window with the control and a second edit to leave to.
class NumEditTest : public ::testing::Test {
protected:
    // The window must be shown and active before setFocus, or the focus would not stick and no
    // focus-out exit check would ever run.
    void SetUp() override
    {
        Window = std::make_unique<QWidget>();
        Edit = new TNumEdit(Window.get());
        Other = new QLineEdit(Window.get());
        // Keeps the second edit clear of the control's default 100-pixel width, so the two do not
        // overlap.
        Other->move(0, 40);
        Window->resize(200, 100);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Edit->setFocus();
        ASSERT_TRUE(Edit->hasFocus());
        // Clears the clipboard so no clipboard expectation sees text left by an earlier test.
        QGuiApplication::clipboard()->clear();
    }
    // Each Latin-1 character arrives as its own key click, so the control filters every one
    // separately.
    void Type(const char* Keys) { QTest::keyClicks(Edit, QString::fromLatin1(Keys)); }
    void Select(int Start, int Length) { Edit->setSelection(Start, Length); }

    // Declared before Window, so members are destroyed in reverse order: the widgets go first,
    // while the separators and the beep recording are still in force.
    FixedSeparators Sep;
    BeepRecorder Beeps;
    std::unique_ptr<QWidget> Window;
    TNumEdit* Edit = nullptr;
    QLineEdit* Other = nullptr;
};

} // namespace

TEST_F(NumEditTest, ANewControlShowsZero)
{
    TNumEdit e;
    EXPECT_EQ(e.text(), "0");
    EXPECT_EQ(e.Value(), 0);
    EXPECT_EQ(e.Decimals(), -1);
    EXPECT_EQ(e.NumberFormat(), TNumberFormat::Standard);
    EXPECT_EQ(e.Alignment(), TAlignment::taRightJustify);
    EXPECT_TRUE(e.alignment() & Qt::AlignRight);
    EXPECT_EQ(e.width(), 100);
    e.SetVersion("1");
    EXPECT_EQ(e.Version(), "8.00.00.00");
}

TEST_F(NumEditTest, LeavingOutOfRangeClampsBeepsAndTakesTheFocusBack)
{
    int exits = 0;
    Edit->OnExit = [&](TNumEdit*) { ++exits; };
    Edit->SetDecimals(2);
    Edit->SetMaxValue(3.55L);
    Edit->SetMinValue(1);
    Edit->SetValue(0.5L); // written at run time: no check yet
    EXPECT_EQ(Edit->text(), "0.50");
    EXPECT_TRUE(Beeps.MessageBeeps.empty());

    // Leaving with 0.5 below MinValue 1 clamps the text to "1.00" (two decimals), records one beep
    // of kind 0, takes the focus back and withholds OnExit.
    Other->setFocus();
    EXPECT_EQ(Edit->text(), "1.00");
    EXPECT_EQ(Beeps.MessageBeeps, std::vector<unsigned>{0});
    EXPECT_TRUE(Edit->hasFocus());
    EXPECT_EQ(exits, 0);

    Edit->SetValue(7);
    // Tab is another way out: 7 above MaxValue 3.55 clamps to "3.55" and adds a second beep.
    QTest::keyClick(Edit, Qt::Key_Tab);
    EXPECT_EQ(Edit->text(), "3.55");
    EXPECT_TRUE(Edit->hasFocus());
    EXPECT_EQ(Beeps.MessageBeeps.size(), 2u);

    // inside the range the exit formats the text and fires OnExit
    Edit->setText("2.5");
    Other->setFocus();
    EXPECT_EQ(Edit->text(), "2.50");
    EXPECT_TRUE(Other->hasFocus());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(Beeps.MessageBeeps.size(), 2u);
}

// An assigned OnInvalidEntry replaces the clamp, the beep and the refocus: the text stays "0.5"
// (Decimals -1, so unpadded), focus reaches Other and OnExit is not called.
TEST_F(NumEditTest, AnAssignedOnInvalidEntryIsTheWholeReaction)
{
    int invalid = 0, exits = 0;
    Edit->OnInvalidEntry = [&](TNumEdit* Sender) { EXPECT_EQ(Sender, Edit); ++invalid; };
    Edit->OnExit = [&](TNumEdit*) { ++exits; };
    Edit->SetMaxValue(3.55L);
    Edit->SetMinValue(1);
    Edit->SetValue(0.5L);
    Other->setFocus();
    EXPECT_EQ(invalid, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(Edit->text(), "0.5");
    EXPECT_TRUE(Other->hasFocus());
    EXPECT_TRUE(Beeps.MessageBeeps.empty());
}

// With neither MinValue nor MaxValue set, no value is out of range.
TEST_F(NumEditTest, WithoutARangeAnyValueLeaves)
{
    Edit->SetValue(-1e9L);
    Other->setFocus();
    EXPECT_TRUE(Other->hasFocus());
    EXPECT_TRUE(Beeps.MessageBeeps.empty());
}

// OnChange fires only when the text changes; Decimals clamps to 14 above and -1 below; with
// MaxLength 6 a request for 5 decimals falls to 4, since "2.5000" is already six characters; a
// MinValue of 10 above MaxValue 5 is dropped and MinValue stays 0.
TEST_F(NumEditTest, PropertyWritesReformatAndClamp)
{
    int changes = 0;
    Edit->OnChange = [&](TNumEdit*) { ++changes; };
    Edit->SetValue(2.5L);
    EXPECT_EQ(changes, 1);
    Edit->SetValue(2.5L); // the same text: no change event
    EXPECT_EQ(changes, 1);
    Edit->SetDecimals(20);
    EXPECT_EQ(Edit->Decimals(), 14);
    Edit->SetDecimals(-5);
    EXPECT_EQ(Edit->Decimals(), -1);
    Edit->SetMaxLength(6);
    Edit->SetDecimals(5);
    EXPECT_EQ(Edit->Decimals(), 4);
    EXPECT_EQ(Edit->text(), "2.5000");
    Edit->SetNumberFormat(TNumberFormat::Scientific);
    EXPECT_EQ(Edit->text(), "2.5000E0");
    Edit->SetMaxValue(5);
    Edit->SetMinValue(10); // would cross: ignored
    EXPECT_EQ(Edit->MinValue(), 0);
}

TEST_F(NumEditTest, TypedKeysFollowTheRules)
{
    // The lowercase e is stored as E and the x is refused with one beep.
    Type("1.5e-3x");
    EXPECT_EQ(Edit->text(), "1.5E-3");
    EXPECT_EQ(Beeps.MessageBeeps.size(), 1u);
    QTest::keyClick(Edit, Qt::Key_Backspace);
    EXPECT_EQ(Edit->text(), "1.5E-");
    // "1.5E-" has an unfinished exponent, yet Value still reads 1.5 from it.
    EXPECT_EQ(Edit->Value(), 1.5L);
    QTest::keyClick(Edit, Qt::Key_Home);
    QTest::keyClick(Edit, Qt::Key_Right);
    // With the caret after the "1", the minus goes to the front and the caret shifts by one, so it
    // still follows the same digit: "-1.5E-" with the caret at 2.
    Type("-");
    EXPECT_EQ(Edit->text(), "-1.5E-");
    EXPECT_EQ(Edit->cursorPosition(), 2);

    // editing shortcuts of the line edit itself do not get through
    const QString before = Edit->text();
    // Ctrl+Z and Ctrl+K are the line edit's undo and delete-to-end shortcuts; the text must not
    // change.
    QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(Edit->text(), before);
}

// A panel reads the value with every packet: the reading of an unchanged
// text is kept, but never outlives a change of the text or of a separator.
TEST(NumEditValue, FollowsTheTextAndTheSeparatorsOfTheMoment)
{
    struct Step {
        const char* Text;
        QChar Decimal, Thousands;
        long double Value;
    };
    // Each step sets the separators, then the text, and reads Value twice, so a kept reading must
    // equal a fresh one. Example: "1,5" reads 15 with ',' as thousands and 1.5 with ',' as
    // decimal; returning to '.' gives 15 again, so the kept reading does not survive a separator
    // change.
    const Step Steps[] = {
        {"1,5", u'.', u',', 15}, {"1,5", u'.', u',', 15}, {"1,5", u',', u' ', 1.5L},
        {"1,5", u'.', u',', 15}, {"2,5", u'.', u',', 25}, {"2.5", u'.', u',', 2.5L},
        {"2.5", u'.', u' ', 2.5L}, {"", u'.', u' ', 0},
    };
    TNumEdit Edit;
    for (const Step& S : Steps) {
        SCOPED_TRACE(std::string(S.Text) + " " + char(S.Decimal.unicode()) + char(S.Thousands.unicode()));
        // The separators hold only for this iteration.
        FixedSeparators Sep(S.Decimal, S.Thousands);
        Edit.setText(QString::fromLatin1(S.Text));
        EXPECT_EQ(Edit.Value(), S.Value);
        EXPECT_EQ(Edit.Value(), S.Value);
    }
}

TEST_F(NumEditTest, ThousandsRegroupAsTheUserTypes)
{
    Edit->SetNumberFormat(TNumberFormat::Thousands);
    // Regrouping inserts a comma, and the caret lands at 5, after the last digit rather than at 4.
    Type("1234");
    EXPECT_EQ(Edit->text(), "1,234");
    EXPECT_EQ(Edit->cursorPosition(), 5);
    // "1,234E" and then "1,234E5" still parse, so the text is regrouped at every step; 1234E5 is
    // 123400000, written out in Thousands format.
    Type("E5"); // reads as a number at every step
    EXPECT_EQ(Edit->text(), "123,400,000");
}

// Key releases leave the selection and its anchor alone: Shift with the
// arrows, Home and End grows and shrinks it from the caret's side.
TEST_F(NumEditTest, ShiftSelectionsGrowFromTheCaretAndADigitReplacesThem)
{
    using K = Qt::Key;
    struct Case {
        TNumberFormat Format;
        int Decimals;
        TNumValue Value;
        std::vector<K> Keys; // each with Shift, after End
        const char* Selected;
        const char* Typed; // after the digit 9
    };
    // Example: value 1 with 2 decimals shows "1.00"; Shift+Left twice selects "00", and 9 gives
    // "1.90", padded back to two decimals. In Thousands, 9 over "567" of "1,234,567" leaves 12349,
    // regrouped as "12,349". In Scientific, 9 over "E3" keeps the E: "1.50E9".
    const Case cases[] = {
        {TNumberFormat::Standard, 2, 1, {K::Key_Left, K::Key_Left}, "00", "1.90"},
        {TNumberFormat::Standard, 2, 1, {K::Key_Home, K::Key_Right}, ".00", "1.90"},
        {TNumberFormat::Standard, -1, 123.45L, {K::Key_Left, K::Key_Left}, "45", "123.9"},
        {TNumberFormat::Standard, -1, 123.45L, {K::Key_Left, K::Key_Left, K::Key_Left, K::Key_Right}, "45", "123.9"},
        {TNumberFormat::Thousands, 0, 1234567, {K::Key_Left, K::Key_Left, K::Key_Left}, "567", "12,349"},
        {TNumberFormat::Thousands, 0, 1234567, {K::Key_Home, K::Key_Right, K::Key_Right}, "234,567", "19"},
        {TNumberFormat::Scientific, 2, 1500, {K::Key_Left, K::Key_Left}, "E3", "1.50E9"},
        {TNumberFormat::Engineering, 2, 1234.5L, {K::Key_Home, K::Key_Right, K::Key_Right}, "23E3", "1.90E0"},
        {TNumberFormat::Engineering, 2, 1234.5L, {K::Key_Home, K::Key_End, K::Key_Left}, "3", "1.23E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Selected);
        Edit->SetNumberFormat(c.Format);
        Edit->SetDecimals(c.Decimals);
        Edit->SetValue(c.Value);
        // Each case starts from End, so every Shift key moves the caret against an anchor at the
        // right end.
        QTest::keyClick(Edit, Qt::Key_End);
        for (K k : c.Keys)
            QTest::keyClick(Edit, k, Qt::ShiftModifier);
        EXPECT_EQ(Edit->selectedText(), QString::fromLatin1(c.Selected));
        // the caret stays where the keys moved it: at the selection's left end
        EXPECT_EQ(Edit->cursorPosition(), Edit->selectionStart());
        Type("9");
        EXPECT_EQ(Edit->text(), QString::fromLatin1(c.Typed));
    }
}

TEST_F(NumEditTest, ShiftDelCtrlVAndTheMenuPasteFollowTheRules)
{
    Edit->SetValue(12.5L);
    QGuiApplication::clipboard()->setText("keep");
    Select(1, 2); // "2."
    // Shift+Delete removes only the digit of the selected "2.", keeps the separator, and leaves
    // the clipboard as it was.
    QTest::keyClick(Edit, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Edit->text(), "1.5"); // deleted by the rules, the separator kept
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");

    QGuiApplication::clipboard()->setText("7x8");
    Edit->setCursorPosition(1);
    // Pasting "7x8" at caret 1 inserts the digits and drops the x with one beep, giving "178.5".
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit->text(), "178.5");
    EXPECT_EQ(Beeps.MessageBeeps.size(), 1u);

    QGuiApplication::clipboard()->setText("9.9");
    Edit->selectAll();
    // With a null parent the menu is owned here and deleted by the unique_ptr.
    std::unique_ptr<QMenu> menu(Edit->CreateContextMenu(nullptr));
    auto* paste = menu->findChild<QAction*>("Paste");
    ASSERT_TRUE(paste && paste->isEnabled());
    // The menu's Paste replaces the whole selection with "9.9" and, being all digits, adds no
    // beep.
    paste->trigger();
    EXPECT_EQ(Edit->text(), "9.9");
    EXPECT_EQ(Beeps.MessageBeeps.size(), 1u);
}

TEST_F(NumEditTest, CopyAndCutLeaveThousandsSeparatorsOut)
{
    Edit->SetNumberFormat(TNumberFormat::Thousands);
    Edit->SetValue(1234567);
    Select(0, 5); // "1,234"
    QTest::keyClick(Edit, Qt::Key_C, Qt::ControlModifier);
    // The copy holds the selected digits without the thousands separator.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1234");
    Edit->setCursorPosition(3);
    Edit->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0");
    Select(6, 3); // "567"
    // The cut "567" leaves a trailing separator, which is regrouped away when the key is released.
    QTest::keyClick(Edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "567");
    EXPECT_EQ(Edit->text(), "1,234"); // regrouped when the key is released
}

TEST_F(NumEditTest, AReadOnlyControlOnlyCopies)
{
    Edit->SetValue(12.5L);
    Edit->SetReadOnly(true);
    Edit->selectAll();
    // On a read-only control, Cut copies but does not remove the text.
    Edit->CutToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12.5");
    EXPECT_EQ(Edit->text(), "12.5");
    QGuiApplication::clipboard()->setText("3");
    // Paste, Backspace and typing all change nothing, and none of them beeps.
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Backspace);
    Type("4");
    EXPECT_EQ(Edit->text(), "12.5");
    EXPECT_TRUE(Beeps.MessageBeeps.empty());
    std::unique_ptr<QMenu> menu(Edit->CreateContextMenu(nullptr));
    EXPECT_FALSE(menu->findChild<QAction*>("Cut")->isEnabled());
    EXPECT_FALSE(menu->findChild<QAction*>("Paste")->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>("Copy")->isEnabled());
}

TEST_F(NumEditTest, InputMethodsDropsAndTheSelectionPasteCannotBypassTheRules)
{
    Edit->SetValue(1);
    QInputMethodEvent im;
    // A committed input-method string goes through the same key rules: with the caret at the end,
    // "2" is appended and "a" is refused with one beep.
    im.setCommitString("2a");
    QApplication::sendEvent(Edit, &im);
    EXPECT_EQ(Edit->text(), "12");
    EXPECT_EQ(Beeps.MessageBeeps.size(), 1u);

    EXPECT_FALSE(Edit->acceptDrops());
    QMimeData mime;
    mime.setText("abc");
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Edit, &drop);
    EXPECT_EQ(Edit->text(), "12");

    // The middle-click paste reads the selection clipboard where one exists, so both clipboards
    // hold "abc" before the click.
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText("abc", QClipboard::Selection);
    QGuiApplication::clipboard()->setText("abc");
    QTest::mouseClick(Edit, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(Edit->text(), "12");
}

TEST_F(NumEditTest, ADisabledControlPaintsDisabledColor)
{
    Edit->SetColor(QColor(0, 0, 255));
    Edit->SetDisabledColor(QColor(255, 0, 0));
    // Samples one pixel near the left edge at mid height, which the test expects to show the
    // active color.
    auto painted = [&] { return Edit->grab().toImage().pixelColor(6, Edit->height() / 2); };
    EXPECT_EQ(painted(), QColor(0, 0, 255));
    Edit->SetEnabled(false);
    EXPECT_EQ(painted(), QColor(255, 0, 0));
    // A color set while disabled is kept but shows only once the control is enabled again.
    Edit->SetColor(QColor(0, 255, 0)); // shows only after enabling
    EXPECT_EQ(painted(), QColor(255, 0, 0));
    Edit->SetEnabled(true);
    EXPECT_EQ(painted(), QColor(0, 255, 0));
    Window->setEnabled(false); // a disabled parent disables the control too
    EXPECT_EQ(painted(), QColor(255, 0, 0));
}

// Enter and Escape belong to the window: Enter presses the default button,
// Escape cancels; the control neither keeps nor beeps at them.
TEST(NumControlKeys, EnterAndEscapeReachTheDialog)
{
    // Each case gets a fresh dialog; since a TNumSpin is held as a TNumEdit*, the spin shares the
    // edit's key handling.
    FixedSeparators Sep;
    BeepRecorder Beeps;
    struct Case { const char* Control; bool ReadOnly; Qt::Key Key; Qt::KeyboardModifiers Mods; int Result; };
    const Case Cases[] = {
        {"edit", false, Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"edit", false, Qt::Key_Enter, Qt::KeypadModifier, QDialog::Accepted},
        {"edit", false, Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
        {"spin", false, Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"spin", false, Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
        {"spin", true, Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"spin", true, Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Control << (C.ReadOnly ? " read-only " : " ") << C.Key);
        QDialog Dialog;
        TNumEdit* Edit = std::string(C.Control) == "spin" ? new TNumSpin(&Dialog) : new TNumEdit(&Dialog);
        Edit->SetValue(12);
        Edit->SetReadOnly(C.ReadOnly);
        auto* Ok = new QPushButton(QStringLiteral("OK"), &Dialog);
        Ok->move(0, 40);
        Ok->setDefault(true);
        QObject::connect(Ok, &QPushButton::clicked, &Dialog, &QDialog::accept);
        // A result of -1 is neither Accepted nor Rejected, so a key that never reached the dialog
        // is told apart from Escape.
        Dialog.setResult(-1);
        Dialog.show();
        Dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
        Edit->setFocus();
        ASSERT_TRUE(Edit->hasFocus());
        // Enter from the keypad carries KeypadModifier, the way a real keypad key arrives.
        QTest::keyClick(Edit, C.Key, C.Mods);
        EXPECT_FALSE(Dialog.isVisible());
        EXPECT_EQ(Dialog.result(), C.Result);
        EXPECT_EQ(Edit->text(), "12");
        EXPECT_TRUE(Beeps.MessageBeeps.empty());
        Beeps.MessageBeeps.clear();
    }
}
