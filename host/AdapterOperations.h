#pragma once
// The adapter operations of the main window: the probe, the port search,
// the reset, the connection at start and the service commands. It is also
// what the plug-ins' callback object reaches: it installs itself as the
// callback's sink for its lifetime.
#include "BackInterface.h"
#include "PortAccess.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <set>

namespace ostan {

class ILinkTimer;
class TAdapterLink;
class TVaComm;

// The operations the window's tool buttons run.
enum class TAdapterCommand { Search, Reset };

// What the adapter operations ask of the main window.
class IAdapterHost {
public:
    virtual ~IAdapterHost() = default;
    // The window takes no input while an operation runs.
    virtual bool Busy() const = 0;
    virtual void SetBusy(bool On) = 0;
    // The progress window over the main window, opened by its first text; an
    // invalid colour leaves the text's colour as it is.
    virtual void ShowProgress(const QString& Text, const QColor& Colour) = 0;
    // The operation's result in a window of its own, shown from now for at
    // least the result's time; Details, when any, go under the text.
    virtual void ShowResult(const QString& Text, const QColor& Colour, const QString& Details) = 0;
    // The progress or result window goes at once.
    virtual void CloseProgress() = 0;
    // A result window goes once its time is out; messages are served meanwhile.
    virtual void CloseResultWhenDone() = 0;
    // The ports the search tries, in order.
    virtual QStringList SearchPorts() const = 0;
    virtual void UnloadPlugin() = 0;
    // As a click on the command's tool button: it runs while its action is
    // enabled, also while the window is busy.
    virtual void Run(TAdapterCommand Command) = 0;
    // The command's action is unchecked.
    virtual void Finished(TAdapterCommand Command) = 0;
};

// The waits of the adapter operations (the program's values); tests shorten them.
struct TAdapterWaits {
    uint32_t ProbeMs = 200;   // the probe at speeds below 115200
    uint32_t ResetMs = 1700;  // the wait for the reset's answer
    int SupervisionMs = 1600; // the supervision timer, also the probe at 115200
    int ResultMs = 2000;      // the search result's shortest showing
};

class TAdapterOperations final : public IOstanBackSink {
public:
    // Timer supervises the link; it also sets the probe's wait at 115200 baud.
    TAdapterOperations(IAdapterHost& Host, TVaComm& Port, TAdapterLink& Link, ILinkTimer& Timer,
                       const TAdapterWaits& Waits);
    ~TAdapterOperations() override;
    TAdapterOperations(const TAdapterOperations&) = delete;
    TAdapterOperations& operator=(const TAdapterOperations&) = delete;

    bool ProbeAdapter(int BaudCode);
    void ScanPorts();
    void ConnectOnStart();
    void Search();         // "&Поиск адаптера"
    void Reset();          // "&Сброс адаптера"
    void ShortCircuitReset();
    void ShowFirmwareVersion();
    // True when the command went out.
    bool SendAutoSwitchOff();

    // IOstanBackSink
    void SendPluginPacket(const TDynamicByteArray& Data) override;
    void RestartDevice() override;
    void DisableAutoSwitch() override { SendAutoSwitchOff(); }

    // Whether the live port and speed are what the settings are to keep,
    // given the port number they hold. They are a result once a search has
    // run through its list, and then only when the program found the adapter
    // or held the stored port itself: a search stopped on the way, or a copy
    // of the program that found the port busy, leaves the stored port and
    // speed as they were.
    bool LivePortIsAResult(int StoredPort) const;

    // The ports of the last search whose device refused to open, in order.
    const std::vector<TUnopenedPort>& UnopenedPorts() const { return Unopened; }

private:
    TVaComm& Comm() const { return Port; }
    TAdapterLink& Link() const { return AdapterLink; }

    IAdapterHost& Host;
    TVaComm& Port;
    TAdapterLink& AdapterLink;
    ILinkTimer& Timer;
    const TAdapterWaits Waits;
    std::set<int> PortsHeld;     // the ports opened in this run
    bool Searching = false;      // a close may come while the search waits
    bool SearchCutShort = false; // the last search ended at the system's request
    std::vector<TUnopenedPort> Unopened;
};

// Port number of a name from the port list ("COM7", "com12"); 0 when none.
int PortNumberFromName(const QString& Name);

// Speed text of a baud code ("57.6"), empty for a code the search does not know.
QString SpeedText(int BaudCode);

} // namespace ostan
