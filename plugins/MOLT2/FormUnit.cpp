/*
 * Decodes each packet onto the panel and feeds the trend. The constructor sets up the Designer
 * form, binds the trend series and the flag labels, registers the spin, command and export tables,
 * and finishes the form. ProcessPacket runs only after CheckPacket passed, so PluginPacket is
 * present. It reads fixed packet positions, scales them and hands them to the panel's state.
 */
#include "FormUnit.h"

#include "AnalyserTrend.h"
#include "CommonInterfacesImp.h"
#include "CommonPlugInMethods.h"
#include "Profile.h"
#include "Tables.h"

#include <QStyle>

using namespace ostan;

namespace molt2 {

TForm1::TForm1()
{
    setupUi(this);
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));

    const TAnalyserTrend Trend = SetUpAnalyserTrend(Chart1->Chart());
    FastLineSeries6 = Trend.SensorVoltage;
    FastLineSeries7 = Trend.Battery;

    FlagLabels = TFlagLabels(this, Flags);
    SetSpins(Spins);
    SetCommands(Commands);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);
}

void TForm1::ProcessPacket()
{
    // Signed tenths: a raw word of -125 shows -12.5.
    const double Uair = PluginPacket->GetInSigned16(AirVoltageWord) / 10.0;
    ShowFixed(LUvozd, Uair, 1);
    const double Ugas = PluginPacket->GetInSigned16(GasVoltageWord) / 10.0;
    ShowFixed(LUpgs, Ugas, 1);
    ShowFixed(LUsensDif, PluginPacket->GetInSigned16(DiffVoltageWord) / 10.0, 1);
    // Cgas is kept because it divides the sensitivity below.
    const double Cgas = (PluginPacket->GetIn(GasCodeByte) + ConcentrationOffset) / 100.0;
    ShowFixed(LCpgs, Cgas, 2);
    ShowFixed(LCalarm, PluginPacket->GetIn(AlarmCodeByte) / 100.0, 2);
    // The code counts in steps of 0.02: a code of 50 shows 1.00.
    ShowFixed(LCoff, PluginPacket->GetIn(SwitchOffCodeByte) * 2 / 100.0, 2);
    ShowFixed(LLCD, PluginPacket->GetInSigned16(DisplayWord) / 100.0, 2);
    const double Uabs = PluginPacket->GetIn16(AbsVoltageWord);
    ShowFixed(LUsensAbs, Uabs, 1);
    const double Ubat = PluginPacket->GetIn16(BatteryWord) / 1000.0;
    ShowFixed(LUakk, Ubat, 3);
    // Only the high nibble counts, in steps of 2.5: a byte of 0x37 gives 3 and shows 7.5.
    ShowFixed(LADCCurrent, (PluginPacket->GetIn(CurrentByte) >> 4) * 2.5, 1);
    // The sensitivity is the voltage rise from air to test gas per unit of concentration, taken
    // from the values decoded above.
    ShowQuotient(LSensSensit, Ugas - Uair, Cgas, 1);
    FlagLabels.Show(PluginPacket->GetIn(FlagsByte));
    // The chart takes the absolute voltage first, then the battery.
    if (PluginChart)
        PluginChart->AddValues(Uabs, Ubat);
}

} // namespace molt2

OSTAN_PLUGIN_LIBRARY(molt2::TForm1, molt2::Profile);
