/*
 * Runs the adapter's serial link. Received bytes are queued and fed one at a time through
 * TAdapterReceiver, and each completed frame is logged and acted on, which updates the supervisor,
 * the indicator model in FView and the host. Commands go out through TAdapterWriter; some are sent
 * only if the receiver's firmware version is high enough and the supervisor reports the link up.
 * Timer ticks and port hang-ups pass through here too, and every change to the view ends in
 * Host.LinkViewChanged so the window redraws.
 */
#include "AdapterLink.h"

#include "AdapterProtocol.h"
#include "Beep.h"
#include "MessageBox.h"
#include "Ticks.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace ostan {

namespace {

using namespace adapter;

// The lowest firmware versions that take the restart command, and that take the restart's second
// step and the automatic switch-off.
constexpr int RestartMinFirmware = 9;
constexpr int AutoSwitchMinFirmware = 26;

const QString& TextPowerLost()
{
    static const QString t = QStringLiteral("Питание адатпера было отключено.\rНеобходимо заново выбрать прибор.");
    return t;
}

} // namespace

TAdapterLink::TAdapterLink(ISerialPort& P, ILinkTimer& T, ILinkHost& H)
    : Port(P), Timer(T), Host(H), Supervision(T), Tx(P, Supervision)
{
    // The destructor clears this callback again, so no tick reaches a destroyed link.
    Timer.OnTimer = [this] { DeviceActiveTimerTimer(); };
}

TAdapterLink::~TAdapterLink() { Timer.OnTimer = nullptr; }

uint8_t TAdapterLink::FrameBuffer(int Index) const
{
    // The index is shifted past the receive frame: RxFrameSize itself still reads RxFrame, and
    // RxFrameSize+1 reads TxByte(1).
    return Index <= TAdapterReceiver::RxFrameSize ? Rx.RxFrame(Index) : Tx.TxByte(Index - TAdapterReceiver::RxFrameSize);
}

// ---- commands ----

void TAdapterLink::SendProbe()
{
    Tx.SendCommand(CmdProbe, false);
    Tx.SendCommand(CmdProbe, false);
    Supervision.ProbeSent();
}

void TAdapterLink::SendReset()
{
    // Resetting the indicators before the command also sends the no-reception status through
    // ShowAdapterStatus.
    ResetIndicators();
    Tx.SendCommand(CmdReset, true);
    Rx.DropFrame();
    Rx.ForgetFirmware();
}

void TAdapterLink::SendShortCircuitReset()
{
    Tx.SendCommand(CmdShortCircuitReset, true);
    // The short-circuit reset action stays greyed until a status frame lights the short-circuit
    // indicator again.
    FView.KZResetEnabled = false;
    Host.LinkViewChanged();
}

void TAdapterLink::SendRestart()
{
    if (Rx.AdapterFirmwareVersion() >= RestartMinFirmware && Supervision.LinkUp()) {
        Tx.SendCommand(CmdRestart, true);
        // A partly received frame is dropped after the restart, so its bytes are not joined to the
        // bytes that come after it.
        Rx.DropFrame();
        if (Rx.AdapterFirmwareVersion() >= AutoSwitchMinFirmware)
            Tx.SendCommand(CmdRestartStep2, true);
    }
}

bool TAdapterLink::SendAutoSwitchOff()
{
    if (Rx.AdapterFirmwareVersion() >= AutoSwitchMinFirmware && Supervision.LinkUp())
        return Tx.SendCommand(CmdAutoSwitchOff, true);
    return false;
}

void TAdapterLink::SelectDevice(int Length, uint8_t Code)
{
    // The packet length is set before the select goes out, so the first reply is already framed at
    // the new length.
    Rx.SetPacketLength(Length);
    Tx.SetCommandCode(CmdSelect);
    Tx.SetPayloadByte(1, Code);
    Tx.SendAdapterCommand(SelectPayloadLength, true);
    Supervision.PluginSelected(GetTickCount());
}

void TAdapterLink::ForgetAdapter()
{
    Rx.SetPacketLength(StartupPacketLength);
    Supervision.Forget();
    UpdateLinkState();
}

// ---- receive ----

void TAdapterLink::VaComm1RxChar()
{
    QByteArray text = Port.ReadText();
    if (text.isEmpty())
        return;
    // One queue for all calls: a call entered again from a box opened below
    // appends its read and goes on from the head, so no byte overtakes an
    // earlier one; the outer call then finds what is left, maybe nothing.
    if (RxQueueHead >= RxQueue.size()) {
        // A fully consumed queue is replaced rather than appended to, so it does not grow from one
        // call to the next.
        RxQueue = std::move(text);
        RxQueueHead = 0;
    } else {
        RxQueue.append(text);
    }
    try {
        // The bytes are logged a run at a time: those of a frame before what
        // the frame does (which may enter here again), the rest at the end.
        qsizetype logFrom = RxQueueHead;
        while (RxQueueHead < RxQueue.size()) {
            const uint8_t b = static_cast<uint8_t>(RxQueue.at(RxQueueHead));
            ++RxQueueHead;
            const TRxFrame frame = Rx.Feed(b);
            if (frame.Type == TRxFrame::None)
                continue;
            // The frame's bytes are logged before FrameComplete, because FrameComplete may open a
            // box and enter this function again.
            LogReceived(logFrom);
            FrameComplete(frame);
            logFrom = RxQueueHead; // a call entered meanwhile took its own bytes
        }
        LogReceived(logFrom);
    } catch (...) {
        // The program is on its way to the exception handler, which ends it;
        // the bytes not handled are dropped.
        RxQueue.clear();
        RxQueueHead = 0;
        throw;
    }
    // Reaching here means every queued byte has been fed, including bytes appended by nested
    // calls.
    RxQueue.clear();
    RxQueueHead = 0;
}

void TAdapterLink::Log(const QString& Label)
{
    if (Host.LogExists())
        Host.AddLogText(Label, false);
}

void TAdapterLink::LogReceived(qsizetype From)
{
    // An empty run, for example one a nested call already logged, writes nothing.
    if (From < RxQueueHead && Host.LogExists()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(RxQueue.constData());
        Host.AddLogBytes({bytes + From, static_cast<size_t>(RxQueueHead - From)});
    }
}

void TAdapterLink::FrameComplete(const TRxFrame& Frame)
{
    switch (Frame.Type) {
    case TRxFrame::None:
        return;
    case TRxFrame::Init:
    case TRxFrame::Echo:
        if (Frame.CheckOk) {
            Log(Frame.Type == TRxFrame::Init ? QStringLiteral("(Init)") : QStringLiteral("(Echo)"));
            MarkLinkActive();
        }
        return;
    case TRxFrame::Status:
        if (Frame.CheckOk) {
            Log(QStringLiteral("(Status)"));
            ShowAdapterStatus(Frame.Value);
        }
        MarkLinkActive(); // a status frame counts as activity even with a bad check
        return;
    case TRxFrame::DeviceId:
        if (Frame.CheckOk) {
            Log(QStringLiteral("(Device ID)"));
            if (Host.AutoSelectOn())
                Host.AutoSelectByDeviceId();
        }
        return;
    case TRxFrame::Data:
        DataFrameComplete();
        return;
    }
}

void TAdapterLink::DataFrameComplete()
{
    if (Host.PluginActive()) {
        // A data frame that completes inside a nested call while the outer
        // plug-in call still reads RxPacket gets its own copy.
        TDynamicByteArray own;
        // While an outer ReceivePacket still holds FRxPacket, a nested frame goes into a local
        // copy that dies on return, so RxPacket keeps the outer packet.
        TDynamicByteArray& packet = RxPacketLent ? own : FRxPacket;
        const std::span<const uint8_t> frame = Rx.DataFrame();
        packet.SetLength(static_cast<int>(frame.size()));
        std::copy(frame.begin(), frame.end(), packet.Bytes());
        if (&packet == &FRxPacket) {
            // The rollback restores false even when ReceivePacket throws.
            const QScopedValueRollback<bool> lent(RxPacketLent, true);
            Rx.DataJudged(Host.ReceivePacket(packet));
        } else {
            Rx.DataJudged(Host.ReceivePacket(packet));
        }
    }
    const bool accepted = Rx.Synced();
    // Value 0 with mask 1 never matches, so the error indicator goes off; with mask 0 the match
    // always holds, so an unsynced frame lights it yellow.
    SetIndicator(0, accepted ? 1 : 0, Label2, IndicatorColor::Yellow);
    if (accepted) {
        MarkLinkActive();
        Log(QStringLiteral("(Data)"));
        if (Host.SoundOn())
            DataBeep(400, 20);
    }
}

// ---- supervision ----

void TAdapterLink::MarkLinkActive()
{
    // A true return rebuilds the status text and action states; otherwise the view is only
    // refreshed.
    if (Supervision.MarkLinkActive())
        UpdateLinkState(); // tells the host
    else
        Host.LinkViewChanged();
}

void TAdapterLink::PortHungUp()
{
    Supervision.PortHungUp();
    // Unsync stops a half-read frame from continuing once the port comes back.
    Rx.Unsync();
    UpdateLinkState();
}

void TAdapterLink::DeviceActiveTimerTimer()
{
    switch (Supervision.TimerTick()) {
    case TLinkSupervisor::TTick::Early:
        return;
    case TLinkSupervisor::TTick::Silent:
        Rx.DropFrame();
        return;
    case TLinkSupervisor::TTick::Down:
        UpdateLinkState();
        return;
    }
}

void TAdapterLink::UpdateLinkState()
{
    const bool up = Supervision.LinkUp();
    if (up) {
        FView.StatusPanelText = QStringLiteral("COM") + QString::number(Port.PortNum());
    } else {
        FView.StatusPanelText = QStringLiteral("Нет связи");
        ResetIndicators();
    }
    FView.AdpResetEnabled = up;
    // The short-circuit reset is offered only while the link is up and the short-circuit indicator
    // is lit.
    FView.KZResetEnabled = up && FView.Indicators[labKZ].Enabled;
    FView.FirmwareVersionEnabled = up;
    Host.LinkViewChanged();
}

// ---- indicators ----

void TAdapterLink::ShowAdapterStatus(uint8_t Status)
{
    // The inverted status lights reception only when the no-reception bit is clear; with that bit
    // set, ~Status clears it and the indicator goes out.
    Light(static_cast<uint8_t>(~Status), StatusNoReception, Label9, IndicatorColor::Lime);
    if (FView.Indicators[Label9].Color != IndicatorColor::Lime)
        Light(0, 0x01, Label2, IndicatorColor::Yellow);
    Light(Status, StatusShortCircuit, labKZ, IndicatorColor::Red);
    FView.KZResetEnabled = FView.Indicators[labKZ].Enabled;
    Light(Status, StatusSensorBlock, Label5, IndicatorColor::Lime);
    // Flipping the sensor-block bit lights Label6 exactly when Label5 is dark.
    Light(Status ^ StatusSensorBlock, StatusSensorBlock, Label6, IndicatorColor::Lime);
    Light(Status, StatusOverflow, Label7, IndicatorColor::Red);
    const bool powerLost = Supervision.NoteStatus(Status, Rx.AdapterFirmwareVersion(), Host.PluginActive());
    Host.LinkViewChanged();

    if (powerLost) {
        // The plug-in is unloaded before the modal box opens, so it receives no packets while the
        // box pumps events.
        Host.UnloadPlugin();
        if (Port.ReadBufUsed() > 0)
            MessageBeep(0);
        ShowMessageBox(MsgType::Information, TextPowerLost());
    }
}

void TAdapterLink::Light(uint8_t Value, uint8_t Mask, Indicator Lbl, IndicatorColor Color)
{
    IndicatorState& s = FView.Indicators[static_cast<size_t>(Lbl)];
    // All the mask bits must be set; a mask of 0 always lights the indicator.
    if ((Value & Mask) == Mask)
        s = {true, Color};
    else
        s = {false, IndicatorColor::ButtonFace};
}

void TAdapterLink::SetIndicator(uint8_t Value, uint8_t Mask, Indicator Lbl, IndicatorColor Color)
{
    Light(Value, Mask, Lbl, Color);
    Host.LinkViewChanged();
}

void TAdapterLink::ResetIndicators()
{
    // Shows the status of an adapter with no reception. Both sensor indicators are then forced
    // off, because ShowAdapterStatus lights one of the two.
    ShowAdapterStatus(StatusNoReception | StatusPower);
    Light(0, 0x01, Label5, IndicatorColor::Lime);
    Light(0, 0x01, Label6, IndicatorColor::Lime);
    Host.LinkViewChanged();
}

} // namespace ostan
