#pragma once
// The plug-in host: a device library's panel activated in the main window's
// plug-in area, unloaded, fitted to the area, fed the data frames, and
// chosen by the adapter's device identifier when automatic selection is on.
#include "CommonInterfaces.h"

#include <QSize>
#include <QString>
#include <cstdint>

class QWidget;

namespace ostan {

// What the plug-in host asks of the main window.
class IPluginArea {
public:
    virtual ~IPluginArea() = default;
    // The panels' parent, as a plug-in's Init takes it.
    virtual QWidget* PanelParent() = 0;
    // The size of the place the panels share.
    virtual QSize PanelPlace() const = 0;
    // The window grows to show the whole of the panel the plug-in made.
    virtual void FitToPanel() = 0;
    // The link collects the active device's frames.
    virtual void SelectDevice(int32_t PacketLength, uint8_t DeviceCode) = 0;
    // A plug-in became active (true) or was unloaded: the actions that need one follow.
    virtual void PluginChanged(bool Active) = 0;
    // The device dialog's entry of a library chosen; false without the entry
    // or before the start-up creates the dialog.
    virtual bool ChooseModule(const QString& ModuleName) = 0;
    // The library of the dialog's entry last shown or chosen; empty without a dialog.
    virtual QString ChosenModule() const = 0;
    virtual bool AutoSelectOn() const = 0; // the check of "&Автовыбор прибора"
};

class TPluginHost {
public:
    explicit TPluginHost(IPluginArea& Area) : Area(Area) {}
    // The active plug-in goes first: its panel lives in the area.
    ~TPluginHost() { Current = nullptr; }
    TPluginHost(const TPluginHost&) = delete;
    TPluginHost& operator=(const TPluginHost&) = delete;

    void Activate(const QString& ModuleName);
    void Unload();
    void Fit();
    bool ReceivePacket(const TDynamicByteArray& Packet);
    void AutoSelectByDeviceId(uint8_t Id);

    // The active plug-in, null when none; the host keeps the reference.
    IOstanPlugin* Active() const { return Current.Get(); }

    // The library the automatic selection takes for a device identifier;
    // empty for an identifier it ignores.
    static QString ModuleOfDeviceId(uint8_t Id);

private:
    void ActivationSteps(const QString& ModuleName);
    void AutoSelectModule(const QString& ModuleName);
    void RunPendingAutoSelect();

    IPluginArea& Area;
    // The program's only reference to the active plug-in.
    ComPtr<IOstanPlugin> Current;
    // Activations in progress; a device identifier that arrives meanwhile
    // (the old plug-in's destruction pumps messages) waits for their end.
    int Activations = 0;
    QString PendingAutoSelect;
};

} // namespace ostan
