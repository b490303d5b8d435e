/*
 * Keeps one number as a QLineEdit's text and sends every edit through TNumEditModel. A Qt key
 * event is split into a key-down, a character and a key-up step (KeyDown, KeyPress, KeyUp). Each
 * step takes a snapshot of the text and selection with EditState, lets the model rewrite that
 * snapshot, and writes it back with SetEditState. Clipboard, input-method and middle-click paths
 * reuse KeyPress or WMPaste, while drops, undo and the line edit's own editing keys are shut off.
 * Focus entry and exit drive OnEnter, reformatting and the range check through FEntered, and the
 * colour setters keep the Base palette in step with the enabled state.
 */
#include "NumEdit.h"

#include "Beep.h"
#include "ButtonFace.h"
#include "NumberSeparators.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <memory>

namespace ostan {

namespace {

// The virtual key of a key event; keys the rules do not name get codes
// that cannot collide with the ones they do.
int VirtualKeyOf(const QKeyEvent& e)
{
    switch (e.key()) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    default: break;
    }
    const int k = e.key();
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return k;
    return 0x10000000 | k;
}

// The character a key types, as the character message would carry it:
// Ctrl+letter gives the control codes (3 = Ctrl+C, 22 = Ctrl+V, 24 = Ctrl+X),
// Alt and Meta combinations and the deletion keys give none.
QChar CharacterOf(const QKeyEvent& e)
{
    const auto m = e.modifiers();
    const int k = e.key();
    if (m & (Qt::AltModifier | Qt::MetaModifier) || k == Qt::Key_Backspace || k == Qt::Key_Delete)
        return {};
    if (m & Qt::ControlModifier) {
        if (k >= Qt::Key_A && k <= Qt::Key_Z)
            return QChar(char16_t(k - Qt::Key_A + 1));
        return {};
    }
    const QString t = e.text();
    return t.isEmpty() ? QChar() : t[0];
}

// Enter and Escape are the window's (its default and cancel buttons): the
// control takes arrows and characters only.
bool IsDialogKey(const QKeyEvent& e)
{
    const auto m = e.modifiers() & ~Qt::KeypadModifier;
    const int k = e.key();
    return m == Qt::NoModifier && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape);
}

bool IsNavigationKey(int k)
{
    return k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Home || k == Qt::Key_End;
}

} // namespace

TNumEdit::TNumEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // Turned off so that QLineEdit's own text composition cannot insert text that bypasses the
    // rules; SetReadOnly has to repeat this.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    setDragEnabled(false);
    FColor = palette().color(QPalette::Base);
    FDisabledColor = ButtonFace(palette());
    resize(100, sizeHint().height());
    SetAlignment(TAlignment::taRightJustify);
    // The control starts by showing 0 in the default format, so GetValue has a number to read from
    // the first call.
    setText(FormatValue(0));
    // Every text change reaches OnChange, including those made by SetValue and SetEditState;
    // SetTextIfChanged keeps identical text from firing it.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    ApplyPaintedColor();
}

void TNumEdit::SetAlignment(TAlignment A)
{
    FAlignment = A;
    // Any value other than the two justifications, which leaves taCenter, is centred horizontally;
    // vertical centring is always added.
    Qt::Alignment h = A == TAlignment::taLeftJustify    ? Qt::AlignLeft
                      : A == TAlignment::taRightJustify ? Qt::AlignRight
                                                        : Qt::AlignHCenter;
    setAlignment(h | Qt::AlignVCenter);
}

QColor TNumEdit::ParentBrush() const
{
    // Precondition: a parent exists. SetColor, SetParentColor and changeEvent check parentWidget
    // before they call this.
    const QWidget* p = parentWidget();
    return p->palette().color(p->backgroundRole());
}

void TNumEdit::ApplyPaintedColor()
{
    QPalette p = palette();
    // One colour goes to all three colour groups, so Qt's own disabled shade never replaces it;
    // the current enabled state picks which colour that is.
    const QColor c = isEnabled() ? FColor : FDisabledColor;
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, c);
    // FPainting marks the PaletteChange raised by this setPalette as the control's own, so
    // changeEvent does not re-read the parent brush and loop.
    FPainting = true;
    setPalette(p);
    FPainting = false;
}

void TNumEdit::SetColor(const QColor& C)
{
    if (C == FColor)
        return;
    FColor = C;
    // Only the colour for the current state is painted now; a new enabled colour set while
    // disabled shows at the next EnabledChange.
    if (isEnabled())
        ApplyPaintedColor();
    // An explicit colour that differs from the parent's background ends parent-colour tracking;
    // setting the same colour keeps tracking on.
    if (parentWidget() && ParentBrush() != C)
        FParentColor = false;
}

void TNumEdit::SetDisabledColor(const QColor& C)
{
    if (C == FDisabledColor)
        return;
    FDisabledColor = C;
    if (!isEnabled())
        ApplyPaintedColor();
}

void TNumEdit::SetParentColor(bool B)
{
    if (B == FParentColor)
        return;
    FParentColor = B;
    // Turning tracking on copies the parent's background at once; turning it off keeps the current
    // FColor but still repaints.
    if (B && parentWidget())
        FColor = ParentBrush();
    ApplyPaintedColor();
}

void TNumEdit::SetEnabled(bool B)
{
    setEnabled(B);
    // setEnabled raises EnabledChange only when the state really changes; this call also repaints
    // when it does not.
    ApplyPaintedColor();
}

void TNumEdit::changeEvent(QEvent* E)
{
    QLineEdit::changeEvent(E);
    switch (E->type()) {
    case QEvent::EnabledChange:
        ApplyPaintedColor();
        break;
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
        // The parent brush is re-read only while tracking is on, never during the control's own
        // setPalette, and only when it differs from FColor, so repeated events cost nothing.
        if (!FPainting && FParentColor && parentWidget() && ParentBrush() != FColor) {
            FColor = ParentBrush();
            ApplyPaintedColor();
        }
        break;
    default:
        break;
    }
}

void TNumEdit::SetReadOnly(bool B)
{
    setReadOnly(B);
    setAttribute(Qt::WA_InputMethodEnabled, false); // setReadOnly turns it back on
}

void TNumEdit::SetDecimals(int D)
{
    if (D == FFormat.Decimals)
        return;
    // The value is read under the old format and then reformatted, so the number shown stays the
    // same. ClampDecimals bounds D by FMaxLength.
    const TNumValue v = GetValue();
    FFormat.Decimals = TNumFormatter::ClampDecimals(D, FMaxLength);
    SetTextIfChanged(FormatValue(v));
}

void TNumEdit::SetNumberFormat(TNumberFormat F)
{
    // As in SetDecimals, the value is read before the format changes, so only its presentation
    // changes.
    const TNumValue v = GetValue();
    FFormat.NumberFormat = F;
    SetTextIfChanged(FormatValue(v));
}

void TNumEdit::SetValue(TNumValue X) { SetTextIfChanged(FormatValue(X)); }

TNumValue TNumEdit::GetValue() const
{
    const QString Text = text();
    const QChar Decimal = DecimalSeparator();
    const QChar Thousands = ThousandSeparator();
    // The cache is keyed on the text and both separators, so a change to the system separators
    // alone forces a fresh parse of the same text.
    TReading& R = FReading;
    if (!R.Valid || R.Text != Text || R.Decimal != Decimal || R.Thousands != Thousands)
        R = {Text, Decimal, Thousands, TNumFormatter::GetValue(Text), true};
    return R.Value;
}

void TNumEdit::SetTextIfChanged(const QString& T)
{
    // Skipping identical text leaves the caret, the selection and OnChange untouched.
    if (T != text())
        setText(T);
}

TNumEditState TNumEdit::EditState() const
{
    TNumEditState s;
    s.Text = text();
    // With a selection, SelStart is its left end, so the direction of the selection is not kept.
    // Without one, SelLength keeps its default and SelStart is the caret.
    if (hasSelectedText()) {
        s.SelStart = selectionStart();
        s.SelLength = selectionLength();
    } else {
        s.SelStart = cursorPosition();
    }
    return s;
}

void TNumEdit::SetEditState(const TNumEditState& S)
{
    // A state the rules left alone keeps its anchor: writing the selection
    // back would put the caret at its right end, and Shift with an arrow
    // would then shrink what it should grow.
    if (S == EditState())
        return;
    // The text goes first because setText moves the caret to the end; the caret or selection is
    // then put back on the new text.
    SetTextIfChanged(S.Text);
    if (S.SelLength > 0)
        setSelection(S.SelStart, S.SelLength);
    else
        setCursorPosition(S.SelStart);
}

void TNumEdit::Beep(int Count)
{
    for (int i = 0; i < Count; ++i)
        MessageBeep(0);
}

bool TNumEdit::CanFocus() const { return isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus; }

void TNumEdit::InvalidEntry()
{
    // An assigned OnInvalidEntry replaces the whole default reaction, clamping included.
    if (OnInvalidEntry) {
        OnInvalidEntry(this);
        return;
    }
    // ClampTarget yields nothing when no value needs setting; the beep and the refocus happen
    // either way.
    if (const auto target = FRange.ClampTarget(GetValue()))
        SetValue(*target);
    MessageBeep(0);
    if (CanFocus())
        setFocus(Qt::OtherFocusReason);
}

void TNumEdit::DoEnter(bool LeftButtonDown)
{
    if (OnEnter)
        OnEnter(this);
    // Records an entry made by a left click, so the mouse press that follows selects all again
    // instead of leaving only a caret (see mousePressEvent).
    FSelectOnClick = LeftButtonDown;
    if (FAutoSelect)
        selectAll();
}

void TNumEdit::DoExit()
{
    // The text is first reformatted from its value, so the range check, OnExit and the user all
    // see the tidy form.
    SetTextIfChanged(FormatValue(GetValue()));
    if (FRange.OutOfRange(GetValue())) {
        InvalidEntry(); // no OnExit: the control normally keeps the focus
        return;
    }
    if (OnExit)
        OnExit(this);
}

void TNumEdit::focusInEvent(QFocusEvent* E)
{
    QLineEdit::focusInEvent(E);
    // Focus coming back from a popup or another window is no new entry.
    if (FEntered || E->reason() == Qt::PopupFocusReason)
        return;
    FEntered = true;
    // True only for mouse focus while the left button is still held at that moment.
    DoEnter(E->reason() == Qt::MouseFocusReason && (QGuiApplication::mouseButtons() & Qt::LeftButton));
}

void TNumEdit::focusOutEvent(QFocusEvent* E)
{
    QLineEdit::focusOutEvent(E);
    // A popup (our menu among them) or another window takes the focus only
    // for a while: the user has not left the control.
    if (!FEntered || E->reason() == Qt::PopupFocusReason || E->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Cleared before DoExit, so the refocus that InvalidEntry may ask for arrives as a new entry
    // and runs DoEnter.
    FEntered = false;
    DoExit();
}

void TNumEdit::KeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    // OnKeyDown may change Key, or set it to 0, before the rules see it.
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    // Any key cancels a pending select-on-click.
    FSelectOnClick = false;
    // Only Backspace and Delete edit at key-down. Key becomes 0 so keyPressEvent accepts the event
    // and types no character.
    if (!isReadOnly() && (Key == VK_BACK || Key == VK_DELETE)) {
        TNumEditState s = EditState();
        Model().KeyDown(s, Key);
        SetEditState(s);
        Key = 0;
    }
}

void TNumEdit::KeyPress(QChar& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
    if (Key.isNull())
        return;
    const char16_t c = Key.unicode();
    // Control codes from real keys are clipboard commands. A character coming from TypeText
    // (FTextInput set) goes to the rules as a character instead.
    if (!FTextInput && (c == 3 || c == 22 || c == 24)) {
        Key = QChar();
        if (c == 3)
            WMCopy();
        else if (c == 22)
            PasteFromClipboard();
        else
            WMCut();
        return;
    }
    // This follows the clipboard branch, so Ctrl+C still copies from a read-only control.
    if (isReadOnly())
        return; // the read-only edit leaves its text alone
    TNumEditState s = EditState();
    // The model edits the snapshot and returns how many beeps its refusals earned; the character
    // is consumed either way.
    const int beeps = Model().KeyPress(s, Key);
    Key = QChar();
    SetEditState(s);
    Beep(beeps);
}

void TNumEdit::KeyUp(int& Key, Qt::KeyboardModifiers Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
    // Unlike KeyDown and KeyPress, KeyUp reaches the model even on a read-only control.
    TNumEditState s = EditState();
    Model().KeyUp(s, Key);
    SetEditState(s);
}

void TNumEdit::DeleteChar(int Key)
{
    TNumEditState s = EditState();
    // The selection is dropped so the model deletes at the caret rather than removing the selected
    // run.
    s.SelLength = 0;
    Model().DeleteChar(s, Key);
    SetEditState(s);
}

void TNumEdit::DeleteSelection()
{
    TNumEditState s = EditState();
    Model().DeleteSelection(s);
    SetEditState(s);
}

// The model chooses what is copied from the current state; QLineEdit's own copy is never used.
void TNumEdit::WMCopy() { QGuiApplication::clipboard()->setText(TNumEditModel::CopyText(EditState())); }

void TNumEdit::WMCut()
{
    WMCopy();
    // On a read-only control a cut acts as a copy.
    if (!isReadOnly())
        DeleteSelection();
}

void TNumEdit::PasteFromClipboard() { WMPaste(QGuiApplication::clipboard()->text()); }

void TNumEdit::WMPaste(const QString& Clip)
{
    if (isReadOnly())
        return;
    TNumEditState s = EditState();
    // Each pasted character passes OnKeyPress first, as a typed one would. The model returns the
    // number of beeps for what it refused.
    const int beeps = Model().Paste(s, Clip, [this](QChar& c) {
        if (OnKeyPress)
            OnKeyPress(this, c);
    });
    SetEditState(s);
    Beep(beeps);
}

void TNumEdit::TypeText(const QString& Chars)
{
    FTextInput = true;
    for (QChar c : Chars)
        KeyPress(c);
    FTextInput = false;
}

void TNumEdit::keyPressEvent(QKeyEvent* E)
{
    // Ignored so the event travels on to the window's default or cancel button.
    if (IsDialogKey(*E)) {
        E->ignore();
        return;
    }
    int key = VirtualKeyOf(*E);
    KeyDown(key, E->modifiers());
    // A key that a handler or the rules consumed (Key set to 0) stops here: no character is typed
    // and no line-edit handling runs.
    if (key == 0) {
        E->accept();
        return;
    }
    // Exact modifier matches, so Ctrl+Shift+Insert takes neither of these branches.
    if (E->key() == Qt::Key_Insert && E->modifiers() == Qt::ControlModifier) {
        WMCopy();
        E->accept();
        return;
    }
    if (E->key() == Qt::Key_Insert && E->modifiers() == Qt::ShiftModifier) {
        PasteFromClipboard();
        E->accept();
        return;
    }
    QChar ch = CharacterOf(*E);
    if (!ch.isNull()) {
        KeyPress(ch);
        E->accept();
        return;
    }
    // Only caret movement reaches the line edit's own key handling: its
    // editing and undo shortcuts would bypass the rules.
    if (IsNavigationKey(E->key()))
        QLineEdit::keyPressEvent(E);
    else
        E->ignore();
}

void TNumEdit::keyReleaseEvent(QKeyEvent* E)
{
    // Releases are always accepted, so none reaches the parent.
    E->accept();
    if (E->isAutoRepeat())
        return; // a held key ends once, when it is released
    int key = VirtualKeyOf(*E);
    KeyUp(key, E->modifiers());
}

void TNumEdit::mousePressEvent(QMouseEvent* E)
{
    // The middle press is swallowed so QLineEdit's own selection paste cannot run; the release
    // does the paste through the rules.
    if (E->button() == Qt::MiddleButton) {
        E->accept();
        return;
    }
    QLineEdit::mousePressEvent(E);
    // E->buttons() also catches a press made while the left button is already held down.
    if ((E->button() == Qt::LeftButton || (E->buttons() & Qt::LeftButton)) && FSelectOnClick) {
        FSelectOnClick = false;
        if (FAutoSelect)
            selectAll();
    }
}

void TNumEdit::mouseReleaseEvent(QMouseEvent* E)
{
    if (E->button() != Qt::MiddleButton) {
        QLineEdit::mouseReleaseEvent(E);
        return;
    }
    // The selection paste of X11, through the paste rules.
    E->accept();
    QClipboard* cb = QGuiApplication::clipboard();
    // Only platforms with a selection clipboard paste here; elsewhere a middle click does nothing.
    if (!cb->supportsSelection())
        return;
    // The caret moves under the pointer first, so the paste goes in where the user clicked.
    setCursorPosition(cursorPositionAt(E->position().toPoint()));
    WMPaste(cb->text(QClipboard::Selection));
}

void TNumEdit::inputMethodEvent(QInputMethodEvent* E)
{
    E->accept();
    // Only the committed string is used, and each of its characters goes through KeyPress; preedit
    // text never shows.
    TypeText(E->commitString());
}

QMenu* TNumEdit::CreateContextMenu(QWidget* Parent)
{
    auto* menu = new QMenu(Parent);
    const bool selected = hasSelectedText();
    auto add = [&](const char* name, const QString& text, bool enabled, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        // The QPointer makes a triggered action do nothing if the control is gone by then.
        QPointer<TNumEdit> self(this);
        connect(a, &QAction::triggered, this, [self, handler] {
            if (self)
                (self.data()->*handler)();
        });
    };
    // Enabled states are fixed when the menu is built and are not updated while it is open.
    add("Cut", QStringLiteral("Вырезать\tCtrl+X"), selected && ClipboardEditable(), &TNumEdit::CutToClipboard);
    add("Copy", QStringLiteral("Копировать\tCtrl+C"), selected, &TNumEdit::CopyToClipboard);
    add("Paste", QStringLiteral("Вставить\tCtrl+V"),
        ClipboardEditable() && !QGuiApplication::clipboard()->text().isEmpty(), &TNumEdit::PasteFromClipboard);
    add("Delete", QStringLiteral("Удалить\tDel"), selected && !isReadOnly(), &TNumEdit::DeleteSelection);
    menu->addSeparator();
    add("SelectAll", QStringLiteral("Выделить все"), !text().isEmpty(), &QLineEdit::selectAll);
    return menu;
}

void TNumEdit::contextMenuEvent(QContextMenuEvent* E)
{
    // Built without a parent and owned here, so the menu is destroyed as soon as exec returns.
    std::unique_ptr<QMenu> menu(CreateContextMenu(nullptr));
    menu->exec(E->globalPos());
    E->accept();
}

// Drag and drop are refused at every stage, so no dropped text reaches the field.
void TNumEdit::dragEnterEvent(QDragEnterEvent* E) { E->ignore(); }
void TNumEdit::dragMoveEvent(QDragMoveEvent* E) { E->ignore(); }
void TNumEdit::dropEvent(QDropEvent* E) { E->ignore(); }

} // namespace ostan
