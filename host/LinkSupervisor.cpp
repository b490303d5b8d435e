/*
 * Decides whether the adapter link is up from activity and a periodic timer. Activity clears the
 * silence flag and restarts the period. A tick with no activity in its period sets the flag, and
 * the next such tick takes the link down.
 */
#include "LinkSupervisor.h"

#include "AdapterProtocol.h"
#include "Ticks.h"

namespace ostan {

namespace {

constexpr int PowerLossMinFirmware = 25;
// A status byte right after an activation may still tell of the time before.
constexpr uint32_t PowerLossGraceMs = 50;

} // namespace

// While the timer runs, only the new period's start is noted; the next tick reschedules itself.
void TLinkSupervisor::RestartPeriod()
{
    if (Timer.Enabled()) {
        FPeriodNoted = true;
        FPeriodFrom = GetTickCount();
    } else {
        FPeriodNoted = false;
        Timer.Restart();
    }
}

void TLinkSupervisor::StopTimer()
{
    FPeriodNoted = false;
    Timer.SetEnabled(false);
}

bool TLinkSupervisor::MarkLinkActive()
{
    FProgressPosition = (FProgressPosition + 1) % (ProgressMax + 1);
    FNoActivity = false;
    RestartPeriod();
    // True only when the link goes from down to up.
    if (FLinkUp)
        return false;
    FLinkUp = true;
    return true;
}

TLinkSupervisor::TTick TLinkSupervisor::TimerTick()
{
    if (FPeriodNoted) {
        FPeriodNoted = false;
        const uint32_t since = TicksSince(FPeriodFrom, GetTickCount());
        // With a 1600 ms interval and activity 400 ms before the tick, the tick is moved 1200 ms
        // later.
        if (since < static_cast<uint32_t>(Timer.Interval())) {
            Timer.TickIn(Timer.Interval() - static_cast<int>(since));
            return TTick::Early;
        }
    }
    if (FNoActivity) {
        StopTimer();
        FLinkUp = false;
        return TTick::Down;
    }
    FNoActivity = true;
    Timer.Restart();
    return TTick::Silent;
}

void TLinkSupervisor::ProbeSent()
{
    FPeriodNoted = false;
    Timer.Restart();
    FLinkUp = false;
}

void TLinkSupervisor::PortHungUp()
{
    StopTimer();
    FNoActivity = false;
    FLinkUp = false;
}

bool TLinkSupervisor::NoteStatus(uint8_t Status, int AdapterFirmwareVersion, bool PluginActive)
{
    FPowerOn = (Status & adapter::StatusPower) == adapter::StatusPower;
    // Power loss counts only with firmware 25 or newer, an active plug-in and more than 50 ms
    // since the plug-in was selected.
    return !FPowerOn && AdapterFirmwareVersion >= PowerLossMinFirmware && PluginActive
           && TicksSince(FPluginSelectTime, GetTickCount()) > PowerLossGraceMs;
}

} // namespace ostan
