// What the adapter operations ask of the window, in order, on the way through
// and on the way out of an error: the window is freed as it was, the
// command's action unchecked, and no wait is run on the way out.
#include "AdapterOperations.h"
#include "LinkFakes.h"
#include "MessageBox.h"
#include "QStringPrinting.h"
#include "VaComm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace ostan;
using namespace ostan::fakes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Records each host call as a string in Calls, so the tests can compare the exact order. SetBusy
// also sets IsBusy, so Busy() reports what was last set. With FailResult on, ShowResult records
// its text before it throws.
class RecordingWindow : public IAdapterHost {
public:
    std::vector<std::string> Calls;
    bool IsBusy = false;
    bool FailResult = false; // ShowResult throws

    bool Busy() const override { return IsBusy; }
    void SetBusy(bool On) override
    {
        IsBusy = On;
        Calls.push_back(On ? "busy" : "free");
    }
    void ShowProgress(const QString& Text, const QColor&) override { Calls.push_back("progress " + Text.toStdString()); }
    void ShowResult(const QString& Text, const QColor&, const QString&) override
    {
        Calls.push_back("result " + Text.toStdString());
        if (FailResult)
            throw std::runtime_error("result");
    }
    void CloseProgress() override { Calls.push_back("close"); }
    void CloseResultWhenDone() override { Calls.push_back("result's time"); }
    QStringList SearchPorts() const override { return {}; }
    void UnloadPlugin() override { Calls.push_back("unload"); }
    // Run and Finished record only whether the command is Search; any other command reads as
    // reset.
    void Run(TAdapterCommand C) override { Calls.push_back(C == TAdapterCommand::Search ? "run search" : "run reset"); }
    void Finished(TAdapterCommand C) override
    {
        Calls.push_back(C == TAdapterCommand::Search ? "search done" : "reset done");
    }
};

class AdapterOperationsTest : public ::testing::Test {
protected:
    // ResetMs is zeroed before any TAdapterOperations is built from Waits.
    AdapterOperationsTest() { Waits.ResetMs = 0; }

    TVaComm Port; // never opened: no adapter answers
    // NullTimer never fires, so no link timeout can step in during a test.
    NullTimer Timer;
    FakeHost LinkHost;
    // Link is built from Port, Timer and LinkHost, so those members must stay declared above it to
    // be constructed first.
    TAdapterLink Link{Port, Timer, LinkHost};
    RecordingWindow Window;
    TAdapterWaits Waits;
    // Collects the message boxes shown during a test; the reset test reads its last entry.
    MessageBoxRecorder Boxes;
};

} // namespace

TEST_F(AdapterOperationsTest, ASearchShowsItsResultAndWaitsItOutBeforeFreeingTheWindow)
{
    TAdapterOperations Ops(Window, Port, Link, Timer, Waits);
    // The port is never opened, so the search finds no adapter and shows the not-found text. The
    // result's wait is then recorded before the window is closed, freed and told the search is
    // done.
    Ops.Search();
    EXPECT_THAT(Window.Calls, ElementsAre("unload", "busy", "close", "result Адаптер не найден", "result's time",
                                          "close", "free", "search done"));
    EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(AdapterOperationsTest, AnErrorOnTheWayClosesTheResultAtOnceAndFreesTheWindow)
{
    TAdapterOperations Ops(Window, Port, Link, Timer, Waits);
    Window.FailResult = true;
    // ShowResult's exception leaves Search. The calls still end with close, free and search done,
    // and "result's time" is absent, so no wait ran on the way out.
    EXPECT_THROW(Ops.Search(), std::runtime_error);
    EXPECT_THAT(Window.Calls, ElementsAre("unload", "busy", "close", "result Адаптер не найден", "close", "free",
                                          "search done"));
}

TEST_F(AdapterOperationsTest, AResetLeavesTheWindowAsBusyAsItFoundIt)
{
    // Runs the reset once from a free window and once from a busy one. After the reset the window
    // is set back to how it was: "busy" when BusyBefore, else "free".
    for (const bool BusyBefore : {false, true}) {
        SCOPED_TRACE(BusyBefore);
        Window.Calls.clear();
        Window.IsBusy = BusyBefore;
        // Calls and boxes are cleared on each pass so each pass checks only its own calls.
        Boxes.Clear();
        TAdapterOperations Ops(Window, Port, Link, Timer, Waits);
        Ops.Reset();
        const std::vector<std::string> Expected{"busy", "progress Сброс адаптера...", "unload", "close",
                                                BusyBefore ? "busy" : "free", "reset done"};
        EXPECT_THAT(Window.Calls, ElementsAreArray(Expected));
        EXPECT_EQ(Window.IsBusy, BusyBefore);
        // No answer to the reset (the link's own box about the link may come first).
        ASSERT_FALSE(Boxes.Boxes.empty());
        EXPECT_EQ(Boxes.Boxes.back().Text, "Ошибка инициализации адаптера.");
    }
}
