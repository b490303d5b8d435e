/*
 * The main window: it builds its actions from a table, then the menus, tool bar, adapter indicator
 * panel, a placeholder that holds the plug-in's panel, and the status bar. Received bytes and port
 * hang-ups from VaComm1 go to Link, whose view LinkViewChanged and ShowLinkView copy onto the
 * indicators, the heartbeat bar and the actions. Adapter and the plug-in host call back into the
 * window for progress and result windows, the panel's place and size, the chosen module and the
 * search ports. The rest handles options, closing, unhandled exceptions, Enter, F1 help and status
 * tips.
 */
#include "OstanMain.h"

#include "About.h"
#include "Beep.h"
#include "ButtonFace.h"
#include "CachedPaint.h"
#include "PaintPacer.h"
#include "Debug.h"
#include "DeviceChooseDlg.h"
#include "EditActions.h"
#include "ExcelWork.h"
#include "Guard.h"
#include "Help.h"
#include "MainImages.h"
#include "MessageBox.h"
#include "Options.h"
#include "ProgramFiles.h"
#include "Startup.h"
#include "VaComm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace ostan {

namespace {

// Fixed indicator colours. ColorOf maps IndicatorColor onto them, except ButtonFace, which comes
// from a palette.
const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);

} // namespace

// One row of ActionDefs. Field points at the TMainForm member that receives the created QAction.
// Image indexes ImageList1, with -1 for no icon. HelpContext 0 means no help context. Check makes
// the action checkable.
struct TMainForm::TActionDef {
    QAction* TMainForm::*Field;
    const char* Name;
    const char* Caption;
    const char* Category;
    const char* Shortcut;
    int Image;
    int HelpContext;
    bool Check;
    const char* Hint; // "short|long"
};

// Empty Shortcut means no key and empty Hint leaves both tips unset. The menus and tool bar pick
// actions by member, so this order only sets the order of addAction on the window.
const TMainForm::TActionDef TMainForm::ActionDefs[] = {
    {&TMainForm::FileOpen1, "FileOpen1", "&Открыть", "Файл", "Ctrl+O", 7, 20, false,
     "Открыть|Открытие файла"},
    {&TMainForm::FileSave1, "FileSave1", "&Сохранить", "Файл", "Ctrl+S", 8, 30, false,
     "Сохранить|Сохранение данных прибора в файле"},
    {&TMainForm::FileExit1, "FileExit1", "В&ыход", "Файл", "", -1, 0, false,
     "Выход|Выход из программы"},
    {&TMainForm::EditCut1, "EditCut1", "&Вырезать", "Правка", "Ctrl+X", 0, 17, false,
     "Вырезать|Удаление выделенного фрагмента в буфер обмена"},
    {&TMainForm::EditCopy1, "EditCopy1", "&Копировать", "Правка", "Ctrl+C", 1, 17, false,
     "Копировать|Копирование выделенного фрагмента в буфер обмена"},
    {&TMainForm::EditPaste1, "EditPaste1", "Вст&авить", "Правка", "Ctrl+V", 2, 17, false,
     "Вставить|Вставка фрагмента из буфера обмена в текущую позицию"},
    {&TMainForm::AutoDetectDevice, "AutoDetectDevice", "&Поиск адаптера", "Управление", "",
     12, 15, true, "Автоопределение|Сканирование портов для поиска подключенного адаптера"},
    {&TMainForm::AdpReset, "AdpReset", "&Сброс адаптера", "Управление", "", 18, 11, true,
     "Аппаратный сброс адаптера|Повторная инициализация адаптера"},
    {&TMainForm::KZReset, "KZReset", "Сброс &КЗ", "Управление", "", -1, 19, false,
     "Сброс КЗ ПИП'а|Попытка включения ПИП'а после снятия состояния КЗ"},
    {&TMainForm::DebugMode, "DebugMode", "Режим отладки", "Управление", "", 20, 45, false,
     "Отладка|В режиме отладки отображаются данные адаптера"},
    {&TMainForm::SoundOnOff, "SoundOnOff", "&Звук", "Управление", "Ctrl+P", 15, 12, true,
     "Звук вкл./выкл.|Включение либо отключение звукового подтверждения принятых данных"},
    {&TMainForm::SelectPlugin, "SelectPlugin", "&Выбор прибора", "Управление", "Ctrl+D",
     21, 24, false, "Выбор прибора|Выбор подключенного к адаптеру прибора"},
    {&TMainForm::AutoSelectPlugin, "AutoSelectPlugin", "&Автовыбор прибора", "Управление",
     "", -1, 26, true,
     "Автовыбор прибора вкл./выкл.|Режим автоматического определения типа подключенного прибора."},
    {&TMainForm::Options, "Options", "&Настройка", "Управление", "", -1, 0, false,
     "Настройка программы|Настройка параметров программы"},
    {&TMainForm::Help, "Help", "Помощь", "Справка", "", 19, 0, false, ""},
    {&TMainForm::FirmwareVersion, "FirmwareVersion", "Версия прошивки", "Справка", "", -1,
     0, false, ""},
    {&TMainForm::AboutBox1, "AboutBox1", "&О программе", "Справка", "", 11, 0, false,
     "О программе|Информация о версии программы"},
};

namespace {

// IndicatorDefs[i] names and captions IndicatorLabels[i], so the rows follow the Indicator enum's
// order, one per indicator.
struct IndicatorDef { const char* Name; const char* Caption; };
const IndicatorDef IndicatorDefs[IndicatorCount] = {
    {"Label6", "  DEV  "}, {"Label5", "  ПИП  "},          {"Label9", "  Прием  "},
    {"Label2", " Ошибка данных "}, {"labKZ", "  КЗ ПИП'а  "}, {"Label7", " Переполн. буф."},
};

// The ButtonFace case breaks out to the palette colour below. A value outside the enum ends there
// too.
QColor ColorOf(IndicatorColor C, const QPalette& P)
{
    switch (C) {
    case IndicatorColor::Lime: return Lime;
    case IndicatorColor::Yellow: return Yellow;
    case IndicatorColor::Red: return Red;
    case IndicatorColor::ButtonFace: break;
    }
    return ButtonFace(P);
}

// Runs a handler on every resize of the watched widget, another on every
// widget added to it.
class TPlaceWatcher : public QObject {
public:
    // Parented to Watched, so the watcher is deleted with the widget it watches.
    TPlaceWatcher(QWidget* Watched, std::function<void()> OnResize, std::function<void(QWidget*)> OnChildAdded)
        : QObject(Watched), Resized(std::move(OnResize)), Added(std::move(OnChildAdded))
    {
        Watched->installEventFilter(this);
    }

protected:
    // Always returns false: the widget still gets every resize and child event.
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::Resize)
            Resized();
        else if (E->type() == QEvent::ChildAdded) {
            // ChildAdded comes for any QObject child. Only widgets reach Added, so a plug-in panel
            // created inside PlugInPlaceholder becomes NewestPanel.
            QObject* Child = static_cast<QChildEvent*>(E)->child();
            if (Child->isWidgetType())
                Added(static_cast<QWidget*>(Child));
        }
        return false;
    }

private:
    std::function<void()> Resized;
    std::function<void(QWidget*)> Added;
};

} // namespace

// Link and Adapter take references to VaComm1 and DeviceActiveTimer. Members are built in their
// declaration order in the class, not in this list's order, so those two must be declared first.
// Waits.SupervisionMs becomes the supervision timer's interval.
TMainForm::TMainForm(const TAdapterWaits& Waits, QWidget* Parent)
    : QMainWindow(Parent), VaComm1(new TVaComm(this)), DeviceActiveTimer(Waits.SupervisionMs),
      Link(*VaComm1, DeviceActiveTimer, *this), Adapter(*this, *VaComm1, Link, DeviceActiveTimer, Waits),
      ResultMs(Waits.ResultMs)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ostan"));
    resize(DesignSize);
    setMinimumSize(DesignSize);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(13);
    setFont(f);
    SetHelpContext(this, 10);
    setEnabled(false); // the start-up sequence enables it

    VaComm1->setObjectName(QStringLiteral("VaComm1"));
    VaComm1->SetBaudrate(br115200);
    connect(VaComm1, &TVaComm::OnRxChar, this, &TMainForm::VaComm1RxChar);
    // A hang-up takes the link down at once and stops its timer. As with every handler here, it
    // runs inside Guarded.
    connect(VaComm1, &TVaComm::OnHangUp, this, [this] { Guarded([this] { Link.PortHungUp(); }); });

    TPaintPacer::Instance().Pace(this);

    // Images must exist before CreateActions takes icons from ImageList1. The actions must exist
    // before the menus, tool bar and adapter status, which use the action members.
    Images = DrawImageList1();
    CreateActions();
    CreateMenusAndToolBar();
    CreateAdapterStatus();
    PlugInPlaceholder = new QFrame(this);
    PlugInPlaceholder->setObjectName(QStringLiteral("PlugInPlaceholder"));
    PlugInPlaceholder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetHelpContext(PlugInPlaceholder, 10);
    // Each placeholder resize runs PlugInPlaceholderResize. The last widget added to the
    // placeholder is kept in NewestPanel for FitToPanel.
    new TPlaceWatcher(
        PlugInPlaceholder, [this] { Guarded([this] { PlugInPlaceholderResize(); }); },
        [this](QWidget* Panel) { NewestPanel = Panel; });
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(AdapterStatus);
    row->addWidget(PlugInPlaceholder, 1);
    setCentralWidget(central);
    CreateStatusBar();

    // Centres the window on its screen's available area. Nothing moves when no screen is known
    // yet.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // The filter sees events for every object in the application, so F1 and ShortcutOverride reach
    // eventFilter from any window or menu.
    qApp->installEventFilter(this); // key preview: F1 anywhere

    // FormCreate
    SetAppExceptionHandler([this](std::exception_ptr e) { AppException(e); });
    SetApplicationHelpFile(ProgramHelpFile());
    OpenDialog1 = CreateWorkbookDialog(this, false);
    SaveDialog1 = CreateWorkbookDialog(this, true);
    // Opening needs workbook support. Saving stays off until PluginChanged reports an active
    // plug-in and the support is there.
    ExcelAvailable = IsExcelInstalled();
    FileOpen1->setEnabled(ExcelAvailable);
    FileSave1->setEnabled(false);
    // The link state is computed before the first ShowLinkView. LinkViewShown is still false then,
    // so every indicator gets set.
    Link.UpdateLinkState();
    ShowLinkView();
}

TMainForm::~TMainForm()
{
    // The progress window goes first. The pending packet is released before the plug-in unloads,
    // because the plug-in's panel lives in the placeholder. The application filter and the
    // exception handler both refer to this window, so they are removed before it is destroyed.
    ProgressWindow.reset();
    // The plug-in's panel lives inside PlugInPlaceholder: the plug-in goes first.
    Link.ReleaseRxPacket();
    PluginHost.Unload();
    qApp->removeEventFilter(this);
    SetAppExceptionHandler({});
    DebugForm.reset();
}

void TMainForm::CreateWindows(const QString& ProgramFolder)
{
    // Each window is created in its own Guarded call, so one failure leaves the others to be made.
    // DebugForm, DeviceChooseDialog and OptionsDlg are checked for null wherever they are used.
    Guarded([&] { DebugForm = std::make_unique<TDebugForm>(); });
    Guarded([&] { DeviceChooseDialog = new TDeviceChooseDialog(this, ProgramFolder); });
    Guarded([&] { OptionsDlg = new TOptionsDlg(this); });
}

bool TMainForm::CableTypeMissing() const
{
    // True only when an options dialog exists and its pin count is neither 4 nor 5. Without the
    // dialog, no cable type counts as missing.
    return OptionsDlg && OptionsDlg->BLSPinCount != 4 && OptionsDlg->BLSPinCount != 5;
}

QIcon TMainForm::ImageList1(int Index) const
{
    // An index out of range, such as the table's -1, gives an empty icon.
    return Index >= 0 && Index < int(Images.size()) ? Images[size_t(Index)] : QIcon();
}

void TMainForm::CreateActions()
{
    for (const auto& d : ActionDefs) {
        auto* a = new QAction(QString::fromUtf8(d.Caption), this);
        a->setObjectName(QString::fromUtf8(d.Name));
        a->setProperty("category", QString::fromUtf8(d.Category));
        // An empty Shortcut string has '\0' as its first character and sets no key.
        if (*d.Shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(d.Shortcut)));
        if (d.Image >= 0)
            a->setIcon(ImageList1(d.Image));
        // Stored even when it is -1. SoundOnOffExecute keeps this property in step with the icon
        // it sets.
        a->setProperty("imageIndex", d.Image);
        if (d.HelpContext)
            SetHelpContext(a, d.HelpContext);
        a->setCheckable(d.Check);
        const QString hint = QString::fromUtf8(d.Hint);
        if (!hint.isEmpty()) {
            // "Звук вкл./выкл.|Включение…" gives the tool tip "Звук вкл./выкл." and the status tip
            // after the first '|'. A hint with no '|' gets an empty status tip.
            a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
            a->setStatusTip(hint.section(QLatin1Char('|'), 1));
        }
        // Sets the member that the table names. Only after the loop do bind, the menus and the
        // tool bar find the members filled.
        this->*d.Field = a;
        addAction(a);
    }
    // h is a member-function pointer captured by value. Each triggered handler runs inside
    // Guarded.
    auto bind = [this](QAction* a, void (TMainForm::*h)()) {
        connect(a, &QAction::triggered, this, [this, h] { Guarded([&] { (this->*h)(); }); });
    };
    bind(AutoDetectDevice, &TMainForm::AutoDetectDeviceExecute);
    bind(AdpReset, &TMainForm::AdpResetExecute);
    bind(KZReset, &TMainForm::KZResetExecute);
    bind(FirmwareVersion, &TMainForm::FirmwareVersionExecute);
    bind(SoundOnOff, &TMainForm::SoundOnOffExecute);
    bind(Options, &TMainForm::OptionsExecute);
    bind(Help, &TMainForm::HelpExecute);
    bind(FileExit1, &TMainForm::FileExit1Execute);
    bind(DebugMode, &TMainForm::DebugModeExecute);
    bind(AboutBox1, &TMainForm::AboutBox1Execute);
    bind(SelectPlugin, &TMainForm::SelectPluginExecute);
    bind(FileOpen1, &TMainForm::FileOpen1Execute);
    bind(FileSave1, &TMainForm::FileSave1Execute);

    // The edit actions get their handlers and states from TEditActions. AutoSelectPlugin has no
    // handler here: only its checked state is read, by AutoSelectOn and StoreOptions.
    EditActions = new TEditActions(EditCut1, EditCopy1, EditPaste1, this);
}

void TMainForm::CreateMenusAndToolBar()
{
    // A nullptr among Items stands for a separator.
    struct MenuDef { const char* Title; const char* Hint; std::vector<QAction*> Items; };
    const MenuDef menus[] = {
        {"&Файл", "Команды управления файлами", {FileOpen1, FileSave1, nullptr, FileExit1}},
        {"&Правка", "Команды правки", {EditCut1, EditCopy1, EditPaste1}},
        {"&Управление", "Управление программой",
         {AutoDetectDevice, AdpReset, KZReset, DebugMode, SoundOnOff, SelectPlugin, nullptr, Options}},
        {"&Справка", "Помощь", {Help, FirmwareVersion, AboutBox1}},
    };
    for (const auto& m : menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.Title));
        menu->menuAction()->setStatusTip(QString::fromUtf8(m.Hint));
        menu->setToolTipsVisible(false);
        for (QAction* a : m.Items) {
            if (a)
                menu->addAction(a);
            else
                menu->addSeparator();
        }
        // The filter lets F1 on an open menu give the highlighted action's help. aboutToShow
        // refreshes the edit actions' states before the menu appears.
        menu->installEventFilter(this);
        connect(menu, &QMenu::aboutToShow, EditActions, &TEditActions::Update);
    }

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    // The same convention: nullptr adds a separator.
    for (QAction* a : {FileOpen1, FileSave1, (QAction*)nullptr, AutoDetectDevice, AdpReset, (QAction*)nullptr,
                       DebugMode, (QAction*)nullptr, SoundOnOff, SelectPlugin}) {
        if (a)
            ToolBar1->addAction(a);
        else
            ToolBar1->addSeparator();
    }
    // widgetForAction gives the button the tool bar made for the action. qobject_cast leaves the
    // name unset if that widget is not a tool button.
    if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(AutoDetectDevice)))
        b->setObjectName(QStringLiteral("ToolButton8"));
    if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(AdpReset)))
        b->setObjectName(QStringLiteral("ToolButton11"));
}

void TMainForm::CreateStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar"));
    sb->setSizeGripEnabled(false);
    const int widths[3] = {400, 105, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(sb);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        StatusPanels[i]->setFixedWidth(widths[i]);
        // The middle panel has no frame because the progress bar covers it.
        if (i != 1)
            StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sb->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    StatusPanels[2]->setMinimumWidth(50);
    StatusPanels[2]->setMaximumWidth(QWIDGETSIZE_MAX);
    StatusPanels[2]->setText(QStringLiteral("Нет связи"));
    // The bar is a child of panel 2, inset one pixel. Its range 0..10 matches
    // TLinkSupervisor::ProgressMax, which ProgressPosition never exceeds.
    ProgressBar2 = new QProgressBar(StatusPanels[1]);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setRange(0, 10);
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setGeometry(1, 2, widths[1] - 2, 17);
    // The heartbeat moves with every frame, through its eleven positions.
    CachePaintOf(ProgressBar2);
}

void TMainForm::CreateAdapterStatus()
{
    AdapterStatus = new QFrame(this);
    AdapterStatus->setObjectName(QStringLiteral("AdapterStatus"));
    // 97 is also DevChooseBut's fixed width, so the button fills the panel's width.
    AdapterStatus->setFixedWidth(97);
    auto* v = new QVBoxLayout(AdapterStatus);
    v->setContentsMargins(0, 4, 0, 0); // the whole width for the captions
    v->setSpacing(3);
    for (int i = 0; i < IndicatorCount; ++i) {
        auto* l = new QLabel(QString::fromUtf8(IndicatorDefs[i].Caption), AdapterStatus);
        l->setObjectName(QString::fromUtf8(IndicatorDefs[i].Name));
        l->setAutoFillBackground(true);
        l->setAlignment(Qt::AlignCenter);
        // The indicators start disabled. ShowLinkView sets their state from the link.
        l->setEnabled(false);
        IndicatorLabels[i] = l;
    }
    // Puts two indicators side by side in one row.
    auto pair = [&](Indicator a, Indicator b) {
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(IndicatorLabels[a]);
        h->addWidget(IndicatorLabels[b]);
        v->addLayout(h);
    };
    v->addWidget(new QLabel(QStringLiteral("Поиск прибора:"), AdapterStatus));
    pair(Label6, Label5);
    v->addWidget(new QLabel(QStringLiteral("Данные:"), AdapterStatus));
    // Too wide to share a row with its neighbour.
    v->addWidget(IndicatorLabels[Label9]);
    v->addWidget(IndicatorLabels[Label2]);
    v->addWidget(IndicatorLabels[labKZ]);
    butKZReset = new QPushButton(KZReset->text(), AdapterStatus);
    butKZReset->setObjectName(QStringLiteral("butKZReset"));
    SetHelpContext(butKZReset, 19);
    // The button triggers the action and follows its enabled state, so LinkViewChanged's
    // setEnabled on KZReset reaches the button as well.
    connect(butKZReset, &QPushButton::clicked, KZReset, &QAction::trigger);
    connect(KZReset, &QAction::enabledChanged, butKZReset, &QWidget::setEnabled);
    v->addWidget(butKZReset);
    v->addWidget(IndicatorLabels[Label7]);
    v->addStretch(1);
    DevChooseBut = new QToolButton(AdapterStatus);
    DevChooseBut->setObjectName(QStringLiteral("DevChooseBut"));
    // The default action gives the button SelectPlugin's text, icon, enabled state and trigger.
    DevChooseBut->setDefaultAction(SelectPlugin);
    DevChooseBut->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    DevChooseBut->setIconSize(QSize(32, 32));
    DevChooseBut->setFixedSize(97, 73);
    SetHelpContext(DevChooseBut, 24);
    v->addWidget(DevChooseBut);
}

// ---- what the link shows ----

void TMainForm::LinkViewChanged()
{
    // The link state text and the actions change with the link's state, not
    // with its frames: they follow at once when they change.
    if (StatusPanels[2]->text() != Link.View().StatusPanelText)
        StatusPanels[2]->setText(Link.View().StatusPanelText);
    // The actions allowed for the current link state come straight from the link's view.
    AdpReset->setEnabled(Link.View().AdpResetEnabled);
    KZReset->setEnabled(Link.View().KZResetEnabled);
    FirmwareVersion->setEnabled(Link.View().FirmwareVersionEnabled);
    LinkView.AskToPaint();
}

void TMainForm::ShowLinkView()
{
    // Only indicators whose state differs from the last shown one are touched. The first call sets
    // all of them.
    for (int i = 0; i < IndicatorCount; ++i) {
        const IndicatorState& s = Link.View().Indicators[size_t(i)];
        if (LinkViewShown && ShownIndicators[size_t(i)] == s)
            continue;
        ShownIndicators[size_t(i)] = s;
        QLabel* l = IndicatorLabels[i];
        l->setEnabled(s.Enabled);
        QPalette p = l->palette();
        // ColorOf takes the window's palette, not the label's, so ButtonFace is never taken from a
        // label that was already recoloured.
        p.setColor(QPalette::Window, ColorOf(s.Color, palette()));
        l->setPalette(p);
    }
    LinkViewShown = true;
    if (ProgressBar2->value() != Link.Supervisor().ProgressPosition()) {
        // A progress bar repaints itself at once on a new value; this one
        // is painted with the rest of the window.
        ProgressBar2->setUpdatesEnabled(false);
        ProgressBar2->setValue(Link.Supervisor().ProgressPosition());
        ProgressBar2->setUpdatesEnabled(true);
    }
}

// The signal's int argument is ignored. Link reads what arrived.
void TMainForm::VaComm1RxChar(int) { Guarded([this] { Link.VaComm1RxChar(); }); }

bool TMainForm::PluginActive() const { return PluginHost.Active() != nullptr; }
bool TMainForm::ReceivePacket(const TDynamicByteArray& Packet) { return PluginHost.ReceivePacket(Packet); }
void TMainForm::UnloadPlugin() { PluginHost.Unload(); }
void TMainForm::AutoSelectByDeviceId() { PluginHost.AutoSelectByDeviceId(Link.Receiver().RxFrame(2)); }
bool TMainForm::SoundOn() const { return SoundOnOff->isChecked(); }
bool TMainForm::AutoSelectOn() const { return AutoSelectPlugin->isChecked(); }
// Without a debug form there is no log, and AddLogText and AddLogBytes drop what they get.
bool TMainForm::LogExists() const { return DebugForm != nullptr; }
void TMainForm::AddLogText(const QString& Text, bool SameLine)
{
    if (DebugForm)
        DebugForm->AddText(Text, SameLine);
}
void TMainForm::AddLogBytes(std::span<const uint8_t> Bytes)
{
    if (DebugForm)
        DebugForm->AddBytes(Bytes);
}

// ---- what the adapter operations and the plug-in host reach ----

void TMainForm::ShowProgress(const QString& Text, const QColor& Colour)
{
    // An open progress window is reused. An invalid colour keeps its current text colour.
    if (!ProgressWindow)
        ProgressWindow = std::make_unique<TPortScanningForm>(this, ResultMs);
    if (Colour.isValid())
        ProgressWindow->SetTextColor(Colour);
    ProgressWindow->SetText(Text);
    ProgressWindow->raise();
}

void TMainForm::ShowResult(const QString& Text, const QColor& Colour, const QString& Details)
{
    // A window of its own: the result's time runs from here.
    ProgressWindow = std::make_unique<TPortScanningForm>(this, ResultMs);
    // Marks this window as holding a result, so CloseResultWhenDone hands it off. A window opened
    // by ShowProgress stays until CloseProgress.
    ProgressShowsResult = true;
    ProgressWindow->SetTextColor(Colour);
    ProgressWindow->SetText(Text);
    if (!Details.isEmpty())
        ProgressWindow->SetDetails(Details);
}

void TMainForm::CloseProgress()
{
    ProgressWindow.reset();
    ProgressShowsResult = false;
}

void TMainForm::CloseResultWhenDone()
{
    // Nothing is done without a window, or when the window only shows progress.
    if (!ProgressWindow || !ProgressShowsResult)
        return;
    ProgressShowsResult = false;
    // The window deletes itself once its time is out.
    ProgressWindow.release()->CloseWhenDone();
}

QAction* TMainForm::ActionOf(TAdapterCommand Command) const
{
    // Every command other than Search maps to AdpReset.
    return Command == TAdapterCommand::Search ? AutoDetectDevice : AdpReset;
}

void TMainForm::Run(TAdapterCommand Command)
{
    // A tool button's click runs its action whenever the action is enabled,
    // also while the window itself is disabled.
    if (QAction* Action = ActionOf(Command); Action->isEnabled())
        Action->trigger();
}

// Checkable actions stay checked after a trigger. Finished unchecks the command's action when its
// operation ends.
void TMainForm::Finished(TAdapterCommand Command) { ActionOf(Command)->setChecked(false); }

// Without an options dialog the list of ports to search is empty.
QStringList TMainForm::SearchPorts() const { return OptionsDlg ? OptionsDlg->ComPorts : QStringList(); }
QWidget* TMainForm::PanelParent() { return PlugInPlaceholder; }
QSize TMainForm::PanelPlace() const { return PlugInPlaceholder->size(); }

void TMainForm::FitToPanel()
{
    // The placeholder, and with it the window, grows to show the whole of a
    // panel whose minimum size is larger than the place it gets; SetBounds
    // leaves one pixel on each side.
    const QSize Panel = NewestPanel ? NewestPanel->minimumSize() : QSize(0, 0);
    // QSize::isEmpty is true when either side is below 1. Such a panel, or no panel at all, clears
    // the placeholder's minimum. A panel of minimum 400×300 gives a place of 402×302.
    const QSize Place = Panel.isEmpty() ? QSize(0, 0) : Panel + QSize(2, 2);
    // What the window holds besides the placeholder (the adapter's panel,
    // menu, tool bar and status bar) keeps its size.
    const QSize Around = size() - PlugInPlaceholder->size();
    PlugInPlaceholder->setMinimumSize(Place);
    // If the window is 800×600 and the placeholder 600×500, Around is 200×100. With a 402×302
    // place, Need is 602×402, raised to DesignSize where that is larger.
    const QSize Need = (Around + Place).expandedTo(DesignSize);
    setMinimumSize(Need);
    // The window only grows, and each side that is already large enough keeps its size.
    if (width() < Need.width() || height() < Need.height())
        resize(size().expandedTo(Need));
}

bool TMainForm::ChooseModule(const QString& ModuleName)
{
    // False when there is no device dialog, or when the dialog does not know the module.
    return DeviceChooseDialog && DeviceChooseDialog->SelectByModuleName(ModuleName);
}

QString TMainForm::ChosenModule() const { return DeviceChooseDialog ? DeviceChooseDialog->SelectedModule : QString(); }
// Saving needs both an active plug-in and workbook support.
void TMainForm::PluginChanged(bool Active) { FileSave1->setEnabled(Active && ExcelAvailable); }

// ---- adapter operations ----

void TMainForm::AutoDetectDeviceExecute() { Adapter.Search(); }
void TMainForm::AdpResetExecute() { Adapter.Reset(); }
void TMainForm::KZResetExecute() { Adapter.ShortCircuitReset(); }
void TMainForm::FirmwareVersionExecute() { Adapter.ShowFirmwareVersion(); }

// ---- settings ----

void TMainForm::StoreOptions()
{
    if (!OptionsDlg)
        return;
    // When Adapter.LivePortIsAResult accepts the dialog's port, the port and speed now set on
    // VaComm1 are stored in the dialog instead.
    if (Adapter.LivePortIsAResult(OptionsDlg->Port)) {
        OptionsDlg->Port = VaComm1->PortNum();
        OptionsDlg->PortSpeed = VaComm1->Baudrate();
    }
    OptionsDlg->Sound = SoundOnOff->isChecked();
    OptionsDlg->AutoSelectPlugin = AutoSelectPlugin->isChecked();
    if (DeviceChooseDialog)
        OptionsDlg->BLSPinCount = DeviceChooseDialog->BLSPinCount;
}

void TMainForm::ApplyOptions()
{
    if (!OptionsDlg)
        return;
    // Whether the port was open is read before either change closes it. It is reopened once at the
    // end, and only if it was open before.
    const bool wasOpen = VaComm1->Active();
    // Only the low eight bits of PortSpeed are compared with VaComm1's speed and given to it.
    const int speed = OptionsDlg->PortSpeed & 0xFF;
    if (speed != VaComm1->Baudrate()) {
        if (VaComm1->Active())
            VaComm1->Close();
        VaComm1->SetBaudrate(speed);
    }
    if (OptionsDlg->Port != VaComm1->PortNum()) {
        if (VaComm1->Active())
            VaComm1->Close();
        VaComm1->SetPortNum(OptionsDlg->Port);
    }
    if (wasOpen && !VaComm1->Active())
        VaComm1->Open();
    SoundOnOff->setChecked(OptionsDlg->Sound);
    // setChecked does not trigger the action, so the icon and the sound setting are updated by
    // calling the handler directly.
    SoundOnOffExecute();
    AutoSelectPlugin->setChecked(OptionsDlg->AutoSelectPlugin);
    if (DeviceChooseDialog)
        DeviceChooseDialog->BLSPinCount = OptionsDlg->BLSPinCount;
}

void TMainForm::ShowOptions() { Options->trigger(); }

void TMainForm::OptionsExecute()
{
    if (!OptionsDlg)
        return;
    // The current state is stored first, so the dialog opens with it. Cancelling leaves everything
    // as it was.
    StoreOptions();
    if (OptionsDlg->exec() == QDialog::Accepted)
        ApplyOptions();
}

// ---- other handlers ----

void TMainForm::SoundOnOffExecute()
{
    // Icon 16 when sound is on, 15 when off, which is also the table's starting icon.
    const int image = SoundOnOff->isChecked() ? 16 : 15;
    SoundOnOff->setIcon(ImageList1(image));
    SoundOnOff->setProperty("imageIndex", image);
    SetSoundOn(SoundOnOff->isChecked());
}

void TMainForm::HelpExecute() { WinHelp(ApplicationHelpFile(), HELP_FINDER, 0); }

void TMainForm::FileExit1Execute() { close(); }

void TMainForm::DebugModeExecute()
{
    if (DebugForm)
        DebugForm->ShowBeside(this, PlugInPlaceholder);
}

void TMainForm::AboutBox1Execute() { TAboutBox::Execute(this); }

void TMainForm::SelectPluginExecute()
{
    if (!DeviceChooseDialog)
        return;
    // The placeholder gets the focus back whether the choice was made or cancelled.
    if (DeviceChooseDialog->exec() == QDialog::Accepted)
        ActivatePlugin(DeviceChooseDialog->SelectedModule);
    PlugInPlaceholder->setFocus();
}

void TMainForm::closeEvent(QCloseEvent* E)
{
    // A save under way finishes first; the window closes after it.
    if (Saving) {
        // CloseAfterSave records the request, and the event is refused for now.
        CloseAfterSave = true;
        E->ignore();
        return;
    }
    // Closing is impossible while the window is disabled (the start-up, an
    // adapter operation); the system's request to end is honoured.
    if (!isEnabled() && !EndRequested()) {
        E->ignore();
        return;
    }
    // FormCloseQuery: never refuses.
    Guarded([this] {
        // The workbook work and the plug-in go before StoreOptions, which reads the actions and
        // the port. A failure inside Guarded does not stop the close.
        ExcelWork.reset();
        UnloadPlugin();
        StoreOptions();
        if (OptionsDlg)
            OptionsDlg->SaveSettings();
    });
    E->accept();
    QCoreApplication::quit(); // the program ends with its main window, whatever else is open
}

void TMainForm::AppException(std::exception_ptr E)
{
    try {
        // EVaCommError is caught before std::exception, so port errors get a plain box and any
        // other error an error box.
        std::rethrow_exception(E);
    } catch (const EVaCommError& e) {
        ShowMessageBox(MsgType::Plain, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        ShowMessageBox(MsgType::Error, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowMessageBox(MsgType::Error, QStringLiteral("Неизвестная ошибка."));
    }
    try {
        // A second failure while unloading is swallowed, so nothing escapes this handler.
        UnloadPlugin();
    } catch (...) {
    }
    // Marks the program as terminated and ends the event loop with exit code 1.
    SetApplicationTerminated(true);
    QCoreApplication::exit(1);
}

void TMainForm::keyPressEvent(QKeyEvent* E)
{
    // Enter that no control took: a focused push button takes it, as the
    // standard dialog keys do; otherwise it presses the default button.
    if ((E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter) && E->modifiers() == Qt::NoModifier) {
        // Only an enabled push button in this window counts. Otherwise Enter clicks DevChooseBut,
        // which runs SelectPlugin when that is enabled.
        auto* Focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (Focused && Focused->window() == this && Focused->isEnabled())
            Focused->click();
        else
            DevChooseBut->click();
        return;
    }
    QMainWindow::keyPressEvent(E);
}

bool TMainForm::event(QEvent* E)
{
    // Menu and action hints arrive as StatusTip events. The text goes to the first panel only, so
    // the progress bar and the link text stay visible.
    if (E->type() == QEvent::StatusTip) {
        // The long hint goes to panel 1, not over the whole status bar.
        StatusPanels[0]->setText(static_cast<QStatusTipEvent*>(E)->tip());
        return true;
    }
    return QMainWindow::event(E);
}

void TMainForm::ShowHelpFor(QObject* Watched)
{
    // Help context is searched in order: the highlighted menu action's helpContext property, then
    // the watched widget's context, then the window's own. 0 means none was found, and no help
    // opens.
    int context = 0;
    if (auto* menu = qobject_cast<QMenu*>(Watched)) {
        if (QAction* a = menu->activeAction())
            context = a->property("helpContext").toInt();
    }
    // Key events reach the focused control first: its context, else its parents'.
    if (context == 0)
        context = HelpContextOf(qobject_cast<QWidget*>(Watched));
    if (context == 0)
        context = HelpContextOf(this);
    if (context != 0)
        WinHelp(ApplicationHelpFile(), HELP_CONTEXT, unsigned(context));
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* E)
{
    // ShortcutOverride comes before a shortcut is matched. Refreshing the edit actions here makes
    // Ctrl+X/C/V follow the current selection.
    if (E->type() == QEvent::ShortcutOverride)
        EditActions->Update(); // a shortcut is matched against the actions' states next
    // F1 is taken and consumed only for widgets and menus. For other objects the event passes on.
    if (E->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(E)->key() == Qt::Key_F1 &&
        (Watched->isWidgetType() || qobject_cast<QMenu*>(Watched))) {
        ShowHelpFor(Watched);
        return true;
    }
    return QMainWindow::eventFilter(Watched, E);
}

} // namespace ostan
