/*
 * Decodes each packet whose voltages are raw floating readings relative to a zero and a scale
 * reading. The constructor builds the form, binds the two trend series, the flag labels and the
 * tables, then finishes the form. ProcessPacket derives the voltages from these readings, shows
 * them beside the plain values, and adds a chart point only when the point is finite.
 */
#include "FormUnit.h"

#include "AnalyserTrend.h"
#include "CommonInterfacesImp.h"
#include "CommonPlugInMethods.h"
#include "Profile.h"
#include "Tables.h"

#include <QStyle>
#include <cmath>
#include <tuple>

using namespace ostan;

namespace molt2old {

TForm1::TForm1()
{
    setupUi(this);
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));

    std::tie(FastLineSeries7, FastLineSeries6) =
        SetUpTrend(Chart1->Chart(), BatterySide, AbsoluteSensorVoltageSide);

    FlagLabels = TFlagLabels(this, Flags);
    SetSpins(Spins);
    SetCommands(Commands);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);
}

void TForm1::ProcessPacket()
{
    const TPluginPacket& P = *PluginPacket;
    const double F0 = P.DF(ZeroReading);
    // Every voltage is a reading over this span, times K. For example, F0 100 and a scale reading
    // of 1100 give 1000; F4 600 with K 2 then gives Uabs 500 / 1000 * 2 * 1000 = 1000.
    const double Scale = P.DF(ScaleReading) - F0;
    const double F2 = P.DF(BatteryReading);
    const double F3 = P.DF(DiffReading);
    const double F4 = P.DF(AbsReading);
    // The sensitivity is read scaled up by ten, the calibration voltages scaled down by ten.
    const double S = P.RDF(Sensitivity) * 10;
    const double Uair = P.RDF(AirVoltage) / 10;
    const double Ugas = P.RDF(GasVoltage) / 10;
    const double K = P.RDF(ScaleVoltage);

    // Every quotient on its own: one with no finite result shows "---" and
    // the rest of the packet is still shown.
    const double Ubat = F2 * K * BatteryFactor / Scale / 1000;
    const double Uabs = (F4 - F0) / Scale * K * 1000;
    const double Udif = F3 / Scale * 1000 * K;
    ShowComputed(LUakk, Ubat, 3);
    ShowComputed(LUsensAbs, Uabs, 3);
    ShowComputed(LUsensDif, Udif, 1);
    // Without a differential voltage there is no reading either.
    ShowQuotient(LLCD, Udif - Uair, S, 2);

    ShowFixed(LUvozd, Uair, 1);
    ShowFixed(LUpgs, Ugas, 1);
    ShowFixed(LCpgs, (P.GetIn(GasCode) + ConcentrationOffset) / 100.0, 2);
    ShowFixed(LCoff, P.GetIn(SwitchOffCode) * 2 / 100.0, 2);
    ShowFixed(LCalarm, P.GetIn(AlarmCode) / 100.0, 2);
    ShowFixed(LSensSensit, S, 1);

    // FlagConditions merges the error and warning bytes into the one value the flag labels take.
    FlagLabels.Show(FlagConditions(P.GetIn(ErrorByte), P.GetIn(WarningByte)));
    // A packet whose Scale is 0 adds no point. The battery goes first here, the reverse of the
    // molt2 panel.
    if (PluginChart && std::isfinite(Ubat) && std::isfinite(Uabs))
        PluginChart->AddValues(Ubat, Uabs);
}

} // namespace molt2old

OSTAN_PLUGIN_LIBRARY(molt2old::TForm1, molt2old::Profile);
