#pragma once
// The main window's parts as a test finds them: by the object names the
// program gives them, as a user's tools see them.
#include "Debug.h"
#include "DeviceChooseDlg.h"
#include "Options.h"
#include "OstanMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <cstdlib>

namespace ostan::test {

// The part of Owner named Name; a missing one ends the run, naming it, as
// every test that asks for it would fail.
template <class T>
T* Named(const QObject& Owner, const char* Name)
{
    T* Found = Owner.findChild<T*>(QString::fromLatin1(Name));
    if (!Found) {
        std::fprintf(stderr, "%s has no %s named %s\n", qPrintable(Owner.objectName()),
                     T::staticMetaObject.className(), Name);
        std::abort();
    }
    return Found;
}

inline QAction* Action(const TMainForm& F, const char* Name) { return Named<QAction>(F, Name); }
inline QLabel* Label(const TMainForm& F, const char* Name) { return Named<QLabel>(F, Name); }
inline QWidget* Widget(const TMainForm& F, const char* Name) { return Named<QWidget>(F, Name); }
// An indicator of the adapter's panel ("Label2"): a panel's labels may bear the same names.
inline QLabel* IndicatorLabel(const TMainForm& F, const char* Name)
{
    return Named<QLabel>(*Widget(F, "AdapterStatus"), Name);
}

inline TDeviceChooseDialog* DeviceDialog(const TMainForm& F)
{
    return Named<TDeviceChooseDialog>(F, "DeviceChooseDialog");
}
inline TOptionsDlg* OptionsDialog(const TMainForm& F) { return Named<TOptionsDlg>(F, "OptionsDlg"); }

// The debug window: a top-level window of its own, not the main window's child.
inline TDebugForm* DebugWindow()
{
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* D = qobject_cast<TDebugForm*>(W); D && D->objectName() == QLatin1String("DebugForm"))
            return D;
    std::fprintf(stderr, "no DebugForm\n");
    std::abort();
}

} // namespace ostan::test
