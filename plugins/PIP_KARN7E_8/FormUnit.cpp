/*
 * Shows a sensor block's packets in which byte 3 carries a packet type and a gas code, and bytes 4
 * and 5 carry a signed 16-bit R. Whenever the gas code changes, ProcessPacket clears the panel and
 * loads the gas's table entry through SetGasType; it then shows the fields for the packet's type.
 * Concentration packets, sensor-voltage packets and the first packet of each run of difference
 * voltages add chart points. ZeroVoltage, DiffVoltage, GasCode, GasName and LastPacketType carry
 * over from packet to packet, so what is shown depends on the order in which packets arrive.
 * BResetClick restarts the device and clears the panel, and a show by the program calls it through
 * FormShow.
 */
#include "FormUnit.h"

#include "AnalyserTrend.h"
#include "CommonInterfacesImp.h"
#include "CommonPlugInMethods.h"
#include "NumSpin.h"
#include "Profile.h"
#include "SensorBlockTrend.h"

#include <QShowEvent>
#include <QStyle>
#include <cmath>
#include <tuple>

using namespace ostan;

namespace karn7e8 {

namespace {

// Millivolts of a voltage packet's R.
double Millivolts(int R) { return R / CountsPerVolt * 1000.0; }

// The unit label shown beside LConcentr for a raw concentration value.
const QString RawUnit = QStringLiteral("/4096");
const QString VoltUnit = QStringLiteral("В");

} // namespace

TForm1::TForm1()
{
    setupUi(this);
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    connect(BReset, &QPushButton::clicked, this, &TForm1::BResetClick);

    std::tie(FastLineSeries7, FastLineSeries6) =
        SetUpTrend(Chart1->Chart(), ConcentrationSide, AbsoluteSensorVoltageSide);
    Chart1->Chart().BottomAxis().Automatic = true;

    FaultFlags = TFlagLabels(this, karn7e8::FaultFlags);
    NoSettingsFlag = TFlagLabels(this, karn7e8::NoSettingsFlag);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);
}

void TForm1::showEvent(QShowEvent* Event)
{
    TPluginForm::showEvent(Event);
    // Only the program's showing; a window coming back from the taskbar
    // restarts nothing.
    if (!Event->spontaneous())
        FormShow();
}

double TForm1::CalibrationConcentration() const
{
    // Any text reads as a number; one too large for a double is infinite
    // and its results show as "---".
    return static_cast<double>(SpinConc->Value());
}

void TForm1::ProcessPacket()
{
    const uint8_t B3 = PluginPacket->GetIn(3);
    const uint8_t B4 = PluginPacket->GetIn(4);
    const uint8_t B5 = PluginPacket->GetIn(5);
    const uint8_t T = TypeOf(B3);
    const uint8_t G = GasOf(B3);
    // Big-endian and signed: bytes 0x80, 0x00 give -32768.
    const int R = static_cast<int16_t>(static_cast<uint16_t>(B4 << 8 | B5));

    // A change of gas code empties the panel and the chart, then loads the new gas's name, unit,
    // decimals, spin and axes.
    if (G != GasCode) {
        ClearPanel();
        SetGasType(G);
    } else if (ShownText(LGasType).isEmpty()) {
        // After "Перезапуск" the block goes on with the same gas: the name
        // its code showed comes back ("Неопределен" too), the user's
        // calibration settings stay.
        ShowText(LGasType, GasName);
    }

    switch (T) {
    case TypeWarmUp: {
        const QString WarmUp = TableText(TypeNames[TypeWarmUp]);
        ShowText(LType, WarmUp);
        ShowText(LConcentr, WarmUp);
        ShowText(LConcentrGood, WarmUp);
        break;
    }
    case TypeConcentration: {
        ShowText(LType, TableText(TypeNames[TypeConcentration]));
        ShowInteger(LConcentr, R);
        ShowConcentrUnit(RawUnit);
        // R counts against CountsPerVolt: a calibration of 50 with R at half of CountsPerVolt
        // gives 25.
        const double C = CalibrationConcentration() * R / CountsPerVolt;
        ShowComputed(LConcentrGood, C, ConcDecimals);
        // A non-finite result is left off the chart, although the field still shows it through
        // ShowComputed.
        if (PluginChart && std::isfinite(C))
            PluginChart->AddValue0(C);
        break;
    }
    case TypeSensorVoltage: {
        ShowText(LType, TableText(TypeNames[TypeSensorVoltage]));
        const double U = Millivolts(R);
        ShowFixed(LConcentr, U / 1000.0, 3);
        ShowConcentrUnit(VoltUnit);
        ShowText(LConcentrGood, QStringLiteral("0"));
        if (PluginChart)
            PluginChart->AddValue1(U);
        break;
    }
    // A status packet leaves the type field with its last text and only sets the fault flags
    // below.
    case TypeStatus:
        break;
    case TypeDiffVoltage:
        ShowText(LType, TableText(TypeNames[TypeDiffVoltage]));
        DiffVoltage = Millivolts(R);
        ShowFixed(LUpgs, DiffVoltage, 1);
        // A calibration concentration of 0 has no sensitivity: "---".
        ShowQuotient(LSensitiv, DiffVoltage, CalibrationConcentration(), 0);
        // A run of difference voltages adds one point, for its first.
        if (T != LastPacketType && PluginChart)
            PluginChart->AddValue1(ZeroVoltage + DiffVoltage);
        break;
    case TypeZeroVoltage:
        ShowText(LType, TableText(TypeNames[TypeZeroVoltage]));
        // Stored for later difference packets, whose chart point is ZeroVoltage + DiffVoltage;
        // after ClearPanel, a difference that comes before any zero packet adds to 0.
        ZeroVoltage = Millivolts(R);
        ShowFixed(LUvozd, ZeroVoltage / 1000.0, 3);
        break;
    case TypeTemperature:
        ShowText(LType, TableText(TypeNames[TypeTemperature]));
        // The temperature is byte 4 less TemperatureOffset; byte 5 is not used.
        ShowInteger(LTemperature, int(B4) - TemperatureOffset);
        break;
    default:
        ShowText(LType, TableText(ReservedTypeName));
        break;
    }

    // The flag stays set only while sensor-voltage packets arrive; any other type clears it.
    NoSettingsFlag.Show(T == TypeSensorVoltage ? 0x01 : 0x00);
    // Fault flags come from byte 5 of status packets, and every other type clears them.
    FaultFlags.Show(T == TypeStatus ? B5 : 0x00);

    // Recorded after the switch, so the difference-voltage case compares against the previous
    // packet's type.
    LastPacketType = T;
    GasCode = G;
}

void TForm1::SetGasType(uint8_t Code)
{
    const TGasDef* Gas = FindGas(Code);
    // An unknown code shows UnknownGasName and keeps the unit, decimals, spin and axes of the
    // previous gas.
    GasName = QString::fromUtf8(Gas ? Gas->Name : UnknownGasName);
    ShowText(LGasType, GasName);
    if (!Gas)
        return;
    const QString Unit = QString::fromUtf8(Gas->Unit);
    ShowText(LConcentrGoodLabel, Unit);
    LConcentrGood->setAccessibleName(QStringLiteral("Текущая концентрация, ") + Unit);
    ConcDecimals = static_cast<uint8_t>(Gas->Decimals);
    // The decimals before the value, so the spin shows the table's value
    // exactly and not one rounded to the previous gas's digits.
    SetSpins({&Gas->Spin, 1});
    ShowText(LConcText, Unit);
    SpinConc->setAccessibleName(QStringLiteral("Концен., ") + Unit);
    TChart& C = Chart1->Chart();
    C.LeftAxis().SetMinMax(Gas->Left.Min, Gas->Left.Max);
    C.LeftAxis().SetIncrement(Gas->Left.Increment);
    C.RightAxis().SetMinMax(Gas->Right.Min, Gas->Right.Max);
}

void TForm1::ShowConcentrUnit(const QString& Unit)
{
    if (ShownText(LConcentrLabel) == Unit)
        return;
    ShowText(LConcentrLabel, Unit);
    LConcentr->setAccessibleName(QStringLiteral("Значение посылки, ") + Unit);
}

void TForm1::ClearPanel()
{
    // ClearPanel also empties LGasType; ProcessPacket refills it from GasName when the gas code
    // has not changed.
    ZeroVoltage = 0;
    DiffVoltage = 0;
    for (QLineEdit* E : {LType, LGasType, LConcentr, LConcentrGood, LSensitiv, LUvozd, LUpgs, LTemperature})
        ShowText(E, QString());
    NoSettingsFlag.Show(0);
    FaultFlags.Show(0);
    if (PluginChart)
        PluginChart->Clear();
}

void TForm1::BResetClick()
{
    if (HostCallback)
        HostCallback->RestartDevice();
    ClearPanel();
}

void TForm1::FormShow()
{
    BResetClick();
}

} // namespace karn7e8

OSTAN_PLUGIN_LIBRARY(karn7e8::TForm1, karn7e8::Profile);
