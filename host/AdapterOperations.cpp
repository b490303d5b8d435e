/*
 * Runs the adapter operations on the serial port and the adapter link. ProbeAdapter opens the port
 * at one speed, sends a probe and pumps events until the supervisor reports the link up or the
 * program asks to end. ScanPorts tries the host's ports in turn at 57600, then 115200, and stops
 * at the first link. Search wraps the scan in the busy guard and shows its result, then runs Reset
 * once found. The scope guards restore the progress window, busy state and button on every exit.
 * Searching and SearchCutShort, set by the scan, decide LivePortIsAResult.
 */
#include "AdapterOperations.h"

#include "AdapterLink.h"
#include "MessageBox.h"
#include "Startup.h"
#include "Ticks.h"
#include "VaComm.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <optional>

namespace ostan {

namespace {

// The silent abort of one port's attempt in the search.
struct SilentAbort {};

// The progress window for the guard's lifetime: it goes on every exit, an
// exception's included.
class TProgressScope {
public:
    explicit TProgressScope(IAdapterHost& Host) : Host(Host) {}
    ~TProgressScope() { Host.CloseProgress(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    IAdapterHost& Host;
};

// The window busy with an operation for the guard's lifetime. On every exit,
// an exception's included, the progress window goes, the window is left busy
// as BusyAfter says and the command's action, when given, is unchecked.
class TWindowBusy {
public:
    TWindowBusy(IAdapterHost& Host, bool BusyAfter, std::optional<TAdapterCommand> Command = std::nullopt)
        : Host(Host), BusyAfter(BusyAfter), Command(Command)
    {
        Host.SetBusy(true);
    }
    ~TWindowBusy()
    {
        Host.CloseProgress();
        Host.SetBusy(BusyAfter);
        if (Command)
            Host.Finished(*Command);
    }
    TWindowBusy(const TWindowBusy&) = delete;
    TWindowBusy& operator=(const TWindowBusy&) = delete;

private:
    IAdapterHost& Host;
    const bool BusyAfter;
    const std::optional<TAdapterCommand> Command;
};

} // namespace

// "COM7" gives 7 and "com 12" gives 12 after trimming; "COM0", "COMx" or "LPT1" give 0, which
// ScanPorts skips.
int PortNumberFromName(const QString& Name)
{
    if (Name.left(3).toUpper() != QLatin1String("COM"))
        return 0;
    bool ok = false;
    const int n = Name.mid(3).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QString SpeedText(int BaudCode)
{
    switch (BaudCode) {
    case br19200: return QStringLiteral("19.2");
    case br38400: return QStringLiteral("38.4");
    case br57600: return QStringLiteral("57.6");
    case br115200: return QStringLiteral("115.2");
    default: return QString();
    }
}

TAdapterOperations::TAdapterOperations(IAdapterHost& H, TVaComm& P, TAdapterLink& L, ILinkTimer& T,
                                       const TAdapterWaits& W)
    : Host(H), Port(P), AdapterLink(L), Timer(T), Waits(W)
{
    // Each instance installs itself; the destructor clears the sink only while it is still this
    // one, so a later sink stays in place.
    SetOstanBackSink(this);
}

TAdapterOperations::~TAdapterOperations()
{
    if (OstanBackSink() == this)
        SetOstanBackSink(nullptr);
}

void TAdapterOperations::SendPluginPacket(const TDynamicByteArray& Data) { Link().Writer().SendPluginPacket(Data); }

bool TAdapterOperations::LivePortIsAResult(int StoredPort) const
{
    // A running or cut-short search is never a result; otherwise the live port is a result, or the
    // stored port when this run has opened it.
    return !(Searching || SearchCutShort) && (Comm().PortNum() != 0 || PortsHeld.count(StoredPort) > 0);
}

bool TAdapterOperations::ProbeAdapter(int BaudCode)
{
    // Port 0 means none is chosen or an earlier open failed: nothing is opened.
    if (Comm().PortNum() == 0 || EndRequested())
        return false;
    // The speed is only changed on a closed port, so a different speed means a reopen.
    if (BaudCode != Comm().Baudrate()) {
        if (Comm().Active())
            Comm().Close();
        Comm().SetBaudrate(BaudCode);
    }
    if (!Comm().Active()) {
        try {
            Comm().Open();
        } catch (const std::exception& e) {
            // Noted for the search's result; both speeds of a port fail alike.
            const auto* refused = dynamic_cast<const EVaCommError*>(&e);
            const int port = Comm().PortNum();
            if (refused && !refused->Device.isEmpty()
                && std::none_of(Unopened.begin(), Unopened.end(), [&](const TUnopenedPort& p) { return p.Port == port; }))
                Unopened.push_back({port, refused->Device, refused->Errno, QString::fromStdString(refused->what())});
            // Port 0 makes later probes return at once, e.g. ScanPorts's 115200 try after the
            // 57600 open failed.
            Comm().SetPortNum(0);
            return false;
        }
    }
    // Reached after an open, or with the port already active.
    PortsHeld.insert(Comm().PortNum());
    Link().SendProbe();
    // By default 1600 ms at 115200 (the supervision interval), 200 ms below.
    const uint32_t wait = BaudCode == br115200 ? uint32_t(Timer.Interval()) : Waits.ProbeMs;
    PumpUntil([this] { return Link().Supervisor().LinkUp() || EndRequested(); }, wait);
    return Link().Supervisor().LinkUp();
}

void TAdapterOperations::ScanPorts()
{
    const TProgressScope InProgress(Host);
    const QStringList ports = Host.SearchPorts();
    const QScopedValueRollback<bool> InSearch(Searching, true);
    Unopened.clear();
    for (const QString& name : ports) {
        // The port is released and set to 0 so no partly probed port is left as the result.
        if (EndRequested()) {
            SearchCutShort = true;
            Comm().Close();
            Comm().SetPortNum(0);
            break;
        }
        try {
            const int n = PortNumberFromName(name);
            // Unparseable names go through the catch, which closes and clears the port.
            if (n == 0)
                throw SilentAbort{};
            Comm().SetPortNum(n);
            Host.ShowProgress(QStringLiteral("Поиск ...   COM%1").arg(n), QColor());
            // 115200 is tried only when 57600 finds nothing; any exception from the probes is
            // swallowed below.
            if (!ProbeAdapter(br57600) && !ProbeAdapter(br115200))
                throw SilentAbort{};
        } catch (...) {
            Comm().Close();
            Comm().SetPortNum(0);
        }
        // On success the port stays open at the found speed, which Search reads for its result
        // text.
        if (Link().Supervisor().LinkUp())
            break;
    }
    // A request that came during the last port's probes.
    if (!Link().Supervisor().LinkUp() && EndRequested())
        SearchCutShort = true;
}

void TAdapterOperations::Search()
{
    Host.UnloadPlugin();
    {
        // The window ends not busy and Search's action unchecked when this block ends.
        const TWindowBusy Busy(Host, false, TAdapterCommand::Search);
        SearchCutShort = false;
        Comm().Close();
        Link().ForgetAdapter();
        ScanPorts();
        // Cut short, the program is ending: no result to show.
        if (!SearchCutShort) {
            if (Link().Supervisor().LinkUp())
                Host.ShowResult(
                    QStringLiteral("Найден на COM%1 (%2)").arg(Comm().PortNum()).arg(SpeedText(Comm().Baudrate())),
                    QColor(0, 128, 0), QString());
            else
                Host.ShowResult(QStringLiteral("Адаптер не найден"), QColor(255, 0, 0), UnopenedPortsText(Unopened));
        }
        Link().UpdateLinkState();
        Host.CloseResultWhenDone();
    }
    // Runs after the guard has gone, so the window is no longer busy.
    if (Link().Supervisor().LinkUp())
        Host.Run(TAdapterCommand::Reset);
}

void TAdapterOperations::Reset()
{
    // Leaves the window as busy as it was.
    const TWindowBusy Busy(Host, Host.Busy(), TAdapterCommand::Reset);
    Host.ShowProgress(QStringLiteral("Сброс адаптера..."), QColor(0, 0, 255));
    Host.UnloadPlugin();
    Link().SendReset();
    PumpUntil([this] { return Link().Receiver().AdapterFirmwareVersion() != 0; }, Waits.ResetMs);
    // Supervision restarts only once the adapter answered with a nonzero firmware version.
    if (Link().Receiver().AdapterFirmwareVersion() != 0)
        Timer.Restart();
    else
        ShowMessageBox(MsgType::Error, QStringLiteral("Ошибка инициализации адаптера."));
}

void TAdapterOperations::ConnectOnStart()
{
    bool ok = false;
    {
        // The progress window is gone before the next command runs.
        const TProgressScope InProgress(Host);
        Host.ShowProgress(QStringLiteral("Подключение...   COM%1").arg(Comm().PortNum()), QColor());
        ok = ProbeAdapter(Comm().Baudrate());
    }
    Host.Run(ok ? TAdapterCommand::Reset : TAdapterCommand::Search);
}

void TAdapterOperations::ShortCircuitReset()
{
    Link().SendShortCircuitReset();
}

void TAdapterOperations::ShowFirmwareVersion()
{
    const TWindowBusy Busy(Host, Host.Busy());
    // The probe's result is ignored; a version of 0 means none was received.
    ProbeAdapter(Comm().Baudrate());
    if (Link().Receiver().AdapterFirmwareVersion() == 0)
        ShowMessageBox(MsgType::Plain, QStringLiteral("Версия прошивки адаптера: %1").arg(QStringLiteral("не определена")));
    else
        ShowMessageBox(MsgType::Plain, QStringLiteral("Версия прошивки адаптера: %1").arg(Link().Receiver().AdapterFirmwareVersion()));
}

void TAdapterOperations::RestartDevice()
{
    Link().SendRestart();
}

bool TAdapterOperations::SendAutoSwitchOff()
{
    return Link().SendAutoSwitchOff();
}

} // namespace ostan
