#pragma once
// The main window: the adapter link's owner, its actions, menus, tool bar,
// status bar and the adapter status panel. The plug-in host and the adapter
// operations are units of their own, each reaching the window through its own
// narrow interface; the window's handlers are their entry points.
#include "AdapterLink.h"
#include "AdapterOperations.h"
#include "Guard.h"
#include "PaintPacer.h"
#include "PluginHost.h"
#include "PortScanning.h"
#include "QtLinkTimer.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <exception>
#include <memory>

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolBar;
class QToolButton;

namespace ostan {

class TVaComm;
class TOptionsDlg;
class TDeviceChooseDialog;
class TDebugForm;
class TEditActions;
class TExcelWork;

class TMainForm : public QMainWindow, public ILinkHost, private IAdapterHost, private IPluginArea {
    Q_OBJECT
public:
    explicit TMainForm(const TAdapterWaits& Waits = {}, QWidget* Parent = nullptr);
    ~TMainForm() override;

    // The window's size, which is also its minimum until a panel needs more.
    static constexpr QSize DesignSize{630, 420};

    // The windows created after the main window (start-up step 4), the
    // device dialog with the libraries of ProgramFolder (empty: the program's
    // own). A window that fails to be made is reported through the exception
    // handler; the others are still made.
    void CreateWindows(const QString& ProgramFolder = QString());
    // The settings hold no cable type the settings dialog knows.
    bool CableTypeMissing() const;

    QIcon ImageList1(int Index) const;

    void ActivatePlugin(const QString& ModuleName) { PluginHost.Activate(ModuleName); }
    // The active plug-in, null when none: a look only, the plug-in host keeps the reference.
    IOstanPlugin* ActivePlugin() const { return PluginHost.Active(); }
    void PlugInPlaceholderResize() { PluginHost.Fit(); }

    void ConnectOnStart() { Adapter.ConnectOnStart(); }
    void RestartDevice() { Adapter.RestartDevice(); }
    bool DisableAutoSwitch() { return Adapter.SendAutoSwitchOff(); }
    // "&Настройка", as its menu item runs it.
    void ShowOptions();

    // Settings.
    void StoreOptions();
    void ApplyOptions();

    void UnloadPlugin() override;
    void AppException(std::exception_ptr E);

    // The link's state, for a look.
    const TAdapterLink& LinkState() const { return Link; }
    // Tests put the link into a state no adapter needs to bring.
    TAdapterLink& LinkForTest() { return Link; }
    // Whether a workbook opened by "&Открыть" is kept.
    bool WorkbookKept() const { return ExcelWork != nullptr; }

public slots:
    void AutoDetectDeviceExecute();
    void AdpResetExecute();
    void KZResetExecute();
    void FirmwareVersionExecute();
    void SoundOnOffExecute();
    void OptionsExecute();
    void HelpExecute();
    void FileExit1Execute();
    void DebugModeExecute();
    void AboutBox1Execute();
    void SelectPluginExecute();
    void FileOpen1Execute();
    void FileSave1Execute();
    void VaComm1RxChar(int Count);

protected:
    bool event(QEvent* E) override;
    bool eventFilter(QObject* Watched, QEvent* E) override;
    void closeEvent(QCloseEvent* E) override; // FormCloseQuery
    void keyPressEvent(QKeyEvent* E) override;

private:
    // Windows created after the main window (start-up step 4).
    TOptionsDlg* OptionsDlg = nullptr;
    TDeviceChooseDialog* DeviceChooseDialog = nullptr;
    std::unique_ptr<TDebugForm> DebugForm; // a top-level window

    // Components.
    TVaComm* VaComm1 = nullptr;
    TQtLinkTimer DeviceActiveTimer;
    TAdapterLink Link;
    QLabel* StatusPanels[3] = {};
    QProgressBar* ProgressBar2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QFrame* AdapterStatus = nullptr;
    QLabel* IndicatorLabels[IndicatorCount] = {};
    QPushButton* butKZReset = nullptr;
    QToolButton* DevChooseBut = nullptr;
    QFrame* PlugInPlaceholder = nullptr;

    QAction* FileOpen1 = nullptr;
    QAction* FileSave1 = nullptr;
    QAction* FileExit1 = nullptr;
    QAction* EditCut1 = nullptr;
    QAction* EditCopy1 = nullptr;
    QAction* EditPaste1 = nullptr;
    QAction* AutoDetectDevice = nullptr;
    QAction* AdpReset = nullptr;
    QAction* KZReset = nullptr;
    QAction* DebugMode = nullptr;
    QAction* SoundOnOff = nullptr;
    QAction* SelectPlugin = nullptr;
    QAction* AutoSelectPlugin = nullptr;
    QAction* Options = nullptr;
    QAction* Help = nullptr;
    QAction* FirmwareVersion = nullptr;
    QAction* AboutBox1 = nullptr;

    bool ExcelAvailable = false;
    // The workbook kept by the last "&Открыть" (ExcelWork.cpp).
    std::unique_ptr<TExcelWork> ExcelWork;
    // A "&Сохранить" under way: it serves the program's events between its
    // pieces, so a second save, an open and a close wait for it.
    bool Saving = false;
    bool CloseAfterSave = false;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

    TPluginHost PluginHost{*this};
    // The widget added to PlugInPlaceholder last: the panel of the active
    // plug-in, once its Init has made it.
    QPointer<QWidget> NewestPanel;

    TAdapterOperations Adapter;
    // The adapter operations' progress or result window, while one shows.
    std::unique_ptr<TPortScanningForm> ProgressWindow;
    bool ProgressShowsResult = false;
    const int ResultMs;

    // The action table (OstanMain.cpp).
    struct TActionDef;
    static const TActionDef ActionDefs[];

    // IAdapterHost
    bool Busy() const override { return !isEnabled(); }
    void SetBusy(bool On) override { setEnabled(!On); }
    void ShowProgress(const QString& Text, const QColor& Colour) override;
    void ShowResult(const QString& Text, const QColor& Colour, const QString& Details) override;
    void CloseProgress() override;
    void CloseResultWhenDone() override;
    QStringList SearchPorts() const override;
    void Run(TAdapterCommand Command) override;
    void Finished(TAdapterCommand Command) override;
    QAction* ActionOf(TAdapterCommand Command) const;

    // IPluginArea
    QWidget* PanelParent() override;
    QSize PanelPlace() const override;
    void FitToPanel() override;
    void SelectDevice(int32_t PacketLength, uint8_t DeviceCode) override { Link.SelectDevice(PacketLength, DeviceCode); }
    void PluginChanged(bool Active) override;
    bool ChooseModule(const QString& ModuleName) override;
    QString ChosenModule() const override;

    // ILinkHost
    bool PluginActive() const override;
    bool ReceivePacket(const TDynamicByteArray& Packet) override;
    void AutoSelectByDeviceId() override;
    bool SoundOn() const override;
    bool AutoSelectOn() const override;
    bool LogExists() const override;
    void AddLogText(const QString& Text, bool SameLine) override;
    void AddLogBytes(std::span<const uint8_t> Bytes) override;
    void LinkViewChanged() override;

    void CreateActions();
    void CreateMenusAndToolBar();
    void CreateStatusBar();
    void CreateAdapterStatus();
    void ShowHelpFor(QObject* Watched);
    void ShowLinkView();

    std::vector<QIcon> Images;
    TEditActions* EditActions = nullptr;
    // The link changes with every frame; the indicators and the heartbeat
    // follow right before the window paints, and only what changed is set.
    TPaintHook LinkView{[this] { Guarded([this] { ShowLinkView(); }); }};
    std::array<IndicatorState, IndicatorCount> ShownIndicators{};
    bool LinkViewShown = false;
};

} // namespace ostan
