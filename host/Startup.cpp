/*
 * Runs the program's start-up sequence and turns termination signals into an orderly end. StartUp
 * shows the splash, builds the main window and its windows, applies the settings, closes the
 * splash, connects to the adapter, enables the window and, if no cable type is stored, opens the
 * settings. The signal handler sets EndWanted, which StartUp checks before the steps that wait or
 * ask. While StartupRunning is set, the handler leaves the main window open.
 */
#include "Startup.h"

#include "Logo.h"
#include "Guard.h"
#include "OstanMain.h"
#include "TermSignal.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

namespace ostan {

namespace {
StartupTimes Times;
bool StartupRunning = false;
bool EndWanted = false;

// Closes the open modal boxes and dialogs, innermost first, as cancelled.
void CloseModalWindows()
{
    while (QWidget* Modal = QApplication::activeModalWidget()) {
        if (auto* Dialog = qobject_cast<QDialog*>(Modal))
            Dialog->reject();
        else
            Modal->close();
        // A modal window that refuses to close would otherwise make this loop spin forever.
        if (QApplication::activeModalWidget() == Modal)
            return; // it stays: nothing more to do here
    }
}
QElapsedTimer& ProcessClock()
{
    static QElapsedTimer c;
    return c;
}
} // namespace

void MarkProcessStart() { ProcessClock().start(); }

const StartupTimes& LastStartupTimes() { return Times; }

bool EndRequested() { return EndWanted; }
void SetEndRequested(bool On) { EndWanted = On; }

void WatchEndRequests()
{
    WatchTerminationSignals([] {
        EndWanted = true;
        CloseModalWindows();
        if (StartupRunning)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* MainForm = qobject_cast<TMainForm*>(w))
                MainForm->close();
    });
}

TMainForm* StartUp(const TStartupWaits& Waits)
{
    // Starts the clock here if main() did not call MarkProcessStart first.
    if (!ProcessClock().isValid())
        MarkProcessStart();
    StartupRunning = true;
    // QPointer becomes null if the splash is destroyed before the step below reaches it.
    QPointer<TLogoForm> LogoForm = new TLogoForm(Waits.SplashMs);
    LogoForm->ShowNow();
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(QStringLiteral("Ostan"));

    auto* MainForm = new TMainForm(Waits.Adapter);
    // An exception in a window's creation reaches the exception handler and
    // the remaining steps still run.
    MainForm->CreateWindows();

    // A failure in the settings is reported, and the window is still shown.
    Guarded([&] { MainForm->ApplyOptions(); });
    MainForm->show();
    if (LogoForm) {
        QElapsedTimer wait;
        wait.start();
        LogoForm->raise();
        LogoForm->close(); // stays its minimum time from its creation
        // Measures how long close() waited for the splash's minimum time.
        Times.SplashWaitMs = wait.elapsed();
    }
    if (!EndWanted)
        Guarded([&] { MainForm->ConnectOnStart(); });
    MainForm->setEnabled(true);
    Times.ToEnabledMs = ProcessClock().elapsed();
    if (!EndWanted && MainForm->CableTypeMissing())
        MainForm->ShowOptions();
    StartupRunning = false;
    return MainForm;
}

} // namespace ostan
