/*
 * Shows an analyser's packet holding three float voltages, a little-endian battery word in
 * millivolts, byte codes for the gas, switch-off and alarm concentrations, and an ADC current. The
 * display concentration is computed by interpolating the absolute voltage between the air and gas
 * voltages, scaled by the gas concentration.
 */
#include "FormUnit.h"

#include "AnalyserTrend.h"
#include "CommonInterfacesImp.h"
#include "Tables.h"

#include <QStyle>

using namespace ostan;

namespace tira5 {

TForm1::TForm1()
{
    setupUi(this);
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));

    const TAnalyserTrend Trend = SetUpAnalyserTrend(Chart7->Chart());
    FastLineSeries10 = Trend.SensorVoltage;
    FastLineSeries11 = Trend.Battery;

    FlagLabels = TFlagLabels(this, Flags);
    SetSpins(Spins);
    SetCommands(Commands);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);
}

void TForm1::ProcessPacket()
{
    const TPluginPacket& P = *PluginPacket;
    const double Uair = P.DF(AirVoltageFloat);
    ShowFixed(LUvozd, Uair, 1);
    const double Ugas = P.DF(GasVoltageFloat);
    ShowFixed(LUpgs, Ugas, 1);
    const double Uabs = P.DF(AbsVoltageFloat);
    ShowFixed(LUsensAbs, Uabs, 1);
    // Low byte first: 0x10, 0x0E give 3600 mV, shown as 3.600.
    const double Ubat = (P.GetIn(BatteryWord) | P.GetIn(BatteryWord + 1) << 8) / 1000.0;
    ShowFixed(LUakk, Ubat, 3);
    const double Cgas = (P.GetIn(GasCodeByte) + ConcentrationOffset) / 100.0;
    ShowFixed(LCpgs, Cgas, 2);
    // The switch-off code counts in steps of 0.02: a code of 50 shows 1.00.
    ShowFixed(LCoff, P.GetIn(SwitchOffCodeByte) * 2 / 100.0, 2);
    ShowFixed(LCalarm, P.GetIn(AlarmCodeByte) / 100.0, 2);
    // The current is the byte's high nibble in steps of 2.5: a byte of 0x40 shows 10.0.
    ShowFixed(LADCCurrent, (P.GetIn(CurrentByte) >> 4) * 2.5, 1);
    // Equal calibration voltages leave the concentration without a value;
    // the rest of the packet is shown all the same.
    ShowComputed(LLCD, (Uabs - Uair) / (Ugas - Uair) * Cgas, 2);
    ShowQuotient(LSensSensit, Ugas - Uair, Cgas, 1);
    FlagLabels.Show(P.GetIn(FlagsByte));
    if (PluginChart)
        PluginChart->AddValues(Uabs, Ubat);
}

} // namespace tira5
