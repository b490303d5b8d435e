/*
 * Shows the packets of a carbon-monoxide or methane sensor block. ProcessPacket takes the gas from
 * the high bits of the flags byte and sets the type text, the chart's left axis and the
 * concentration unit for that gas. It then shows either the fault flags of an error packet, or the
 * range flag and a 9-bit value, as a concentration or as an out-of-range reading. GetColumnCaption
 * adds the shown unit to the caption of column 2. A 500 ms timer started in the constructor asks
 * the host on each tick to disable auto switching, and BResetClick restarts the device and empties
 * the value fields.
 */
#include "FormUnit.h"

#include "CommonInterfacesImp.h"
#include "CommonPlugInMethods.h"
#include "Profile.h"
#include "SensorBlockTrend.h"
#include "Tables.h"

#include <QStyle>
#include <QTimer>

using namespace ostan;

namespace karn7 {

namespace {

// Gives 1 when any bit of Mask is set in Byte, otherwise 0.
uint8_t Bit(uint8_t Byte, uint8_t Mask) { return (Byte & Mask) ? 1 : 0; }

} // namespace

TForm1::TForm1()
{
    setupUi(this);
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    connect(BReset, &QPushButton::clicked, this, &TForm1::BResetClick);

    FastLineSeries3 = &SetUpSensorBlockTrend(Chart1->Chart(), -10, 150, 0.01);

    ThresholdFlags = TFlagLabels(this, karn7::ThresholdFlags);
    FaultFlags = TFlagLabels(this, karn7::FaultFlags);
    RangeFlag = TFlagLabels(this, karn7::RangeFlag);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);

    // Parented to the form, so Qt deletes it with the form; once started it ticks for the form's
    // whole life.
    AutoSwithDisableTimer = new QTimer(this);
    AutoSwithDisableTimer->setObjectName(QStringLiteral("AutoSwithDisableTimer"));
    AutoSwithDisableTimer->setInterval(500);
    connect(AutoSwithDisableTimer, &QTimer::timeout, this, &TForm1::AutoSwithDisableTimerTimer);
    AutoSwithDisableTimer->start();
}

void TForm1::ProcessPacket()
{
    const uint8_t B2 = PluginPacket->GetIn(FlagsByte);
    const uint8_t B3 = PluginPacket->GetIn(ValueByte);
    const int Gas = B2 >> GasShift;
    TChartAxis& Axis = Chart1->Chart().LeftAxis();
    if (Gas == GasCarbonMonoxide) {
        ShowText(LType, QStringLiteral("СО угарный газ"));
        Axis.SetMinimum(-12);
        Axis.SetMaximum(140);
        ShowUnit(QStringLiteral("мг./м3"));
    } else if (Gas == GasMethane) {
        ShowText(LType, QStringLiteral("Метан"));
        Axis.SetMinimum(-0.25);
        Axis.SetMaximum(2.75);
        ShowUnit(QStringLiteral("% об.д."));
    } else {
        ShowText(LType, QStringLiteral("Не определен"));
    }

    ThresholdFlags.Show(B2);

    // Stays 0 for error packets, out-of-range readings and an unknown gas, so each of these still
    // adds a 0 point to the chart.
    double Chart = 0;
    if (B2 & ErrorPacketBit) {
        // Byte 3 holds the fault flags; the value fields keep what they show.
        FaultFlags.Show(B3);
    } else {
        FaultFlags.Show(0);
        RangeFlag.Show(B2);
        // ValueBit8 of byte 2 is the value's ninth bit: with it set and byte 3 at 0x2C, V is 256 +
        // 44 = 300, shown as 300 for carbon monoxide or as 3.00 for methane.
        const int V = Bit(B2, ValueBit8) * 256 + B3;
        if (B2 & RangeExceededBit) {
            if (Gas == GasCarbonMonoxide)
                ShowInteger(LRange, V);
            else if (Gas == GasMethane)
                ShowFixed(LRange, V / 100.0, 2);
            else
                ShowText(LRange, QString());
        } else {
            ShowText(LRange, QString());
            if (Gas == GasCarbonMonoxide) {
                Chart = V;
                ShowFixed(LConcentr, Chart, 0);
            } else if (Gas == GasMethane) {
                Chart = V / 100.0;
                ShowFixed(LConcentr, Chart, 2);
            } else {
                ShowText(LConcentr, QStringLiteral("0"));
            }
        }
    }

    if (PluginChart)
        PluginChart->AddValues(Chart, 0);
}

QString TForm1::GetColumnCaption(int Index)
{
    // The unit of the values below it: a carbon-monoxide block's are in
    // mg/m3, not in percent by volume.
    const QString Caption = TPluginForm::GetColumnCaption(Index);
    return Index == 2 ? Caption + ShownText(LConcentrLabel) : Caption;
}

void TForm1::ShowUnit(const QString& Unit)
{
    // Every packet calls this, so an unchanged unit skips rewriting the label and the accessible
    // name.
    if (ShownText(LConcentrLabel) == Unit)
        return;
    ShowText(LConcentrLabel, Unit);
    LConcentr->setAccessibleName(QStringLiteral("Текущая концентрация, ") + Unit);
}

void TForm1::BResetClick()
{
    if (HostCallback)
        HostCallback->RestartDevice();
    for (QLineEdit* Edit : {LType, LConcentr, LRange})
        ShowText(Edit, QString());
}

// Runs on each 500 ms tick; without a host it does nothing.
void TForm1::AutoSwithDisableTimerTimer()
{
    if (HostCallback)
        HostCallback->DisableAutoSwitch();
}

} // namespace karn7

OSTAN_PLUGIN_LIBRARY(karn7::TForm1, karn7::Profile);
