/*
 * Shows a sensor block's packets that carry a nibble checksum. CheckPacket folds the incoming
 * bytes from index 2 through InLen and accepts the packet only when the folds XOR to zero;
 * ProcessPacket then reads the type from byte 2's high nibble and a signed 16-bit R from bytes 3
 * and 4. Air-voltage and gas-voltage packets store their voltages in members, and later gas
 * packets use them, together with the calibration spin, for the absolute sensor voltage and the
 * sensitivity. BResetClick zeroes both voltages and the fields, a show by the program calls it,
 * and a 500 ms timer keeps asking the host to disable auto switching.
 */
#include "FormUnit.h"

#include "CommonInterfacesImp.h"
#include "CommonPlugInMethods.h"
#include "Profile.h"
#include "SensorBlockTrend.h"
#include "Tables.h"

#include <QShowEvent>
#include <QStyle>
#include <QTimer>

using namespace ostan;

namespace karn7e {

TForm1::TForm1()
{
    setupUi(this);
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    connect(BReset, &QPushButton::clicked, this, &TForm1::BResetClick);

    FastLineSeries3 = &SetUpSensorBlockTrend(Chart4->Chart(), -0.25, 2.75, 0.02);

    FaultFlag = TFlagLabels(this, karn7e::FaultFlag);
    SetSpins(Spins);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);
    connect(SpinConc, &QLineEdit::textChanged, this, &TForm1::SpinConcChange);

    AutoSwithDisableTimer = new QTimer(this);
    AutoSwithDisableTimer->setObjectName(QStringLiteral("AutoSwithDisableTimer"));
    AutoSwithDisableTimer->setInterval(500);
    connect(AutoSwithDisableTimer, &QTimer::timeout, this, &TForm1::AutoSwithDisableTimerTimer);
    AutoSwithDisableTimer->start();
}

bool TForm1::CheckPacket()
{
    // A missing packet, or one shorter than 2 bytes, fails the check.
    if (!PluginPacket || PluginPacket->InLen() < 2)
        return false;
    uint8_t X = 0;
    for (int i = 2; i <= PluginPacket->InLen(); ++i)
        X ^= NibbleFold(PluginPacket->GetIn(i));
    return X == 0;
}

void TForm1::ProcessPacket()
{
    // The high nibble of byte 2 indexes TypeNames directly.
    const int Type = PluginPacket->GetIn(2) >> 4;
    // Bytes 3 and 4 form a signed big-endian value: 0xFF, 0x38 give -200.
    const int R = static_cast<int16_t>(PluginPacket->GetIn(3) << 8 | PluginPacket->GetIn(4));
    ShowText(LType, TableText(TypeNames[Type]));
    if (Type == TypeFault) {
        FaultFlag.Show(1);
    } else if (Type == TypeAirVoltage) {
        AirVoltage = R / 10.0;
        ShowFixed(LUvozd, AirVoltage, 1);
    } else if (Type == TypeGasVoltage) {
        GasVoltage = R / 10.0;
        ShowFixed(LUpgs, GasVoltage, 1);
    }
    // Only types from FirstGasType on carry a gas reading in R; every other type stops here, after
    // setting its own field.
    if (Type < FirstGasType)
        return;

    // R is the concentration in thousandths of the calibration one. The
    // spin reads any text as a number, an empty one as 0; a calibration
    // concentration of 0 leaves the sensitivity without a value.
    const double Calibration = static_cast<double>(SpinConc->Value());
    ShowInteger(LConcentr, R);
    // The sensor voltage is interpolated between the stored air and gas voltages: air 100, gas 600
    // and R 500 give (600 - 100) / 1000 * 500 + 100 = 350.
    ShowFixed(LUsensAbs, (GasVoltage - AirVoltage) / 1000.0 * R + AirVoltage, 1);
    const double Concentration = Calibration * R / 1000.0;
    ShowComputed(LConcentrGood, Concentration, 2);
    ShowQuotient(LSensitiv, GasVoltage - AirVoltage, Calibration, 2);
    if (PluginChart)
        PluginChart->AddValues(Concentration, 0);
}

void TForm1::SpinConcChange()
{
    const double Calibration = static_cast<double>(SpinConc->Value());
    Chart4->Chart().LeftAxis().SetRange(-(Calibration * 0.1), Calibration * 1.1);
}

void TForm1::BResetClick()
{
    if (HostCallback)
        HostCallback->RestartDevice();
    AirVoltage = 0;
    GasVoltage = 0;
    for (QLineEdit* Edit : {LType, LConcentr, LUsensAbs, LUvozd, LUpgs, LConcentrGood})
        ShowText(Edit, QString());
}

void TForm1::showEvent(QShowEvent* Event)
{
    TPluginForm::showEvent(Event);
    if (!Event->spontaneous())
        BResetClick();
}

void TForm1::AutoSwithDisableTimerTimer()
{
    if (HostCallback)
        HostCallback->DisableAutoSwitch();
}

} // namespace karn7e

OSTAN_PLUGIN_LIBRARY(karn7e::TForm1, karn7e::Profile);
