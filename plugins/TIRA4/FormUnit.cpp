/*
 * Shows an analyser's fixed-layout packet: voltages, thresholds and the display value in tenths,
 * the battery in thousandths of a volt, and a flags byte. It also shows a sensitivity derived from
 * the air and nitrogen voltages, and each packet adds the battery and sensor voltages to the
 * chart. SendRecord sends a four-byte command made of CommandLead, the operation, its argument and
 * a zero.
 */
#include "FormUnit.h"

#include "AnalyserTrend.h"
#include "CommonInterfacesImp.h"
#include "CommonPlugInMethods.h"
#include "Profile.h"
#include "Tables.h"

#include <QStyle>
#include <tuple>

using namespace ostan;

namespace tira4 {

TForm1::TForm1()
{
    setupUi(this);
    BOff->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));

    std::tie(FastLineSeries7, FastLineSeries6) = SetUpTrend(Chart1->Chart(), BatterySide, AbsoluteSensorVoltageSide);

    FlagLabels = TFlagLabels(this, Flags);
    SetSpins(Spins);
    SetCommands(Commands);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);
}

void TForm1::ProcessPacket()
{
    const double Un2 = PluginPacket->GetIn16(NitrogenVoltageWord) / 10.0;
    ShowFixed(LUazot, Un2, 1);
    const double Uair = PluginPacket->GetIn16(AirVoltageWord) / 10.0;
    ShowFixed(LUvozd, Uair, 1);
    ShowFixed(LPorog2, PluginPacket->GetIn(Threshold2Byte) / 10.0, 1);
    ShowFixed(LPorog1, PluginPacket->GetIn(Threshold1Byte) / 10.0, 1);
    // The display word is read as signed: a word of 0xFFF6 shows -1.0.
    ShowFixed(LLCD, PluginPacket->GetInSigned16(DisplayWord) / 10.0, 1);
    const double Us = PluginPacket->GetIn16(SensorVoltageWord) / 10.0;
    ShowFixed(LUsens, Us, 1);
    const double Ub = PluginPacket->GetIn16(BatteryWord) / 1000.0;
    ShowFixed(LUakk, Ub, 3);
    // The voltage difference is divided by a fixed 21: air 63.0 and nitrogen 21.0 give a
    // sensitivity of 2.0.
    ShowQuotient(LSensSensit, Uair - Un2, 21, 1);
    FlagLabels.Show(PluginPacket->GetIn(FlagsByte));
    if (PluginChart)
        PluginChart->AddValues(Ub, Us);
}

void TForm1::SendRecord(uint8_t Operation, uint8_t Argument)
{
    PluginPacket->Send({CommandLead, Operation, Argument, 0});
}

} // namespace tira4

OSTAN_PLUGIN_LIBRARY(tira4::TForm1, tira4::Profile);
