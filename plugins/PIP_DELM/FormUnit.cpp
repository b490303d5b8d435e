/*
 * Shows a sensor block's packets on the plug-in form. ProcessPacket reads the packet's kind from
 * byte 2, then fills the gas name for gas packets, the raw and scaled concentration and the
 * measurement flags for measurement packets, or the error flags for error packets, and adds each
 * scaled concentration to the chart. The calibration spin scales every measurement and, through
 * SpinConcChange, sets the chart's left axis range. BResetClick restarts the device and empties
 * the value fields, and showEvent calls it whenever the program itself shows the form.
 */
#include "FormUnit.h"

#include "CommonInterfacesImp.h"
#include "CommonPlugInMethods.h"
#include "Profile.h"
#include "SensorBlockTrend.h"
#include "Tables.h"

#include <QShowEvent>
#include <QStyle>

using namespace ostan;

namespace delm {

TForm1::TForm1()
{
    setupUi(this);
    BReset->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    connect(BReset, &QPushButton::clicked, this, &TForm1::BResetClick);

    FastLineSeries2 = &SetUpSensorBlockTrend(Chart3->Chart(), -0.25, 2.75, 0.02);

    MeasurementFlags = TFlagLabels(this, delm::MeasurementFlags);
    ErrorFlags = TFlagLabels(this, delm::ErrorFlags);
    SetSpins(Spins);
    SetColumns(Columns);
    FinishForm(OSTAN_PLUGIN_NAME);
    connect(SpinConc, &QLineEdit::textChanged, this, &TForm1::SpinConcChange);
}

void TForm1::ProcessPacket()
{
    const uint8_t Kind = PluginPacket->GetIn(2);
    const uint8_t B3 = PluginPacket->GetIn(3);
    if (Kind == KindGas)
        ShowText(LType, TableText(GasName(B3)));
    if (IsMeasurement(Kind)) {
        // Bytes 3 to 5 form a 24-bit value with byte 3 as its signed top byte: bytes 0xFF, 0x00,
        // 0x10 give -65536 + 16 = -65520.
        const int V = static_cast<int8_t>(B3) * 65536 + PluginPacket->GetIn(4) * 256 + PluginPacket->GetIn(5);
        ShowInteger(LConcentr, V);
        MeasurementFlags.Show(Kind);
        // The spin reads any text as a number, an empty one as 0.
        const double Concentration = static_cast<double>(SpinConc->Value()) * V / ValueScale;
        ShowComputed(LConcentrGood, Concentration, 2);
        if (PluginChart)
            PluginChart->AddValues(Concentration, 0);
    }
    if (Kind == KindError)
        ErrorFlags.Show(B3);
}

void TForm1::SpinConcChange()
{
    const double Calibration = static_cast<double>(SpinConc->Value());
    // The axis leaves 10% of the calibration concentration below zero and above it: a calibration
    // of 10 gives a range of -1 to 11.
    Chart3->Chart().LeftAxis().SetRange(-(Calibration * 0.1), Calibration * 1.1);
}

void TForm1::BResetClick()
{
    if (HostCallback)
        HostCallback->RestartDevice();
    for (QLineEdit* Edit : {LType, LConcentr, LConcentrGood})
        ShowText(Edit, QString());
}

void TForm1::showEvent(QShowEvent* Event)
{
    TPluginForm::showEvent(Event);
    // Only a show the program asks for resets the device; one coming from the window system does
    // not.
    if (!Event->spontaneous())
        BResetClick();
}

} // namespace delm

OSTAN_PLUGIN_LIBRARY(delm::TForm1, delm::Profile);
