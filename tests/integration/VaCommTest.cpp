#include "Registry.h"
#include "TempStore.h"
#include "Ticks.h"
#include "VaComm.h"
#include "ManualPacing.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace ostan;

namespace {

constexpr int PtyPort = 7;

// A pseudo-terminal whose slave is mapped to COM7 in a store of the test's own.
class VaCommTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Store.IsValid());
        SetSystemSerialDevicesForTest([] { return QStringList(); });
        OpenMaster();

        Comm.SetPortNum(PtyPort);
        Comm.SetBaudrate(br115200);
        QObject::connect(&Comm, &TVaComm::OnRxChar, [this](int Count) { RxEvents.push_back(Count); });
        QObject::connect(&Comm, &TVaComm::OnHangUp, [this] { ++HangUps; });
    }
    void TearDown() override
    {
        Comm.Close();
        CloseMaster();
        SetTickSourceForTest({});
        SetSystemSerialDevicesForTest({});
    }

    // A new pseudo-terminal behind COM7.
    void OpenMaster()
    {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(Master, 0);
        ASSERT_EQ(::grantpt(Master), 0);
        ASSERT_EQ(::unlockpt(Master), 0);
        char name[PATH_MAX];
        ASSERT_EQ(::ptsname_r(Master, name, sizeof name), 0);
        SlavePath = QString::fromLocal8Bit(name);
        Map(SlavePath, PtyPort);
    }

    static void Map(const QString& Device, int Port)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\HARDWARE\\DEVICEMAP\\SERIALCOMM", true));
        reg.WriteString(Device, QStringLiteral("COM%1").arg(Port));
    }

    void CloseMaster()
    {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }

    // Reads from the master until Count bytes came or a generous bound passed
    // (the bound only keeps a broken build from hanging).
    QByteArray ReadMaster(int Count)
    {
        QByteArray got;
        for (int rounds = 0; got.size() < Count && rounds < 50; ++rounds) {
            pollfd p{Master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(Master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
        return got;
    }

    void WriteMaster(const QByteArray& Bytes)
    {
        ASSERT_EQ(::write(Master, Bytes.constData(), static_cast<size_t>(Bytes.size())), Bytes.size());
    }

    // Waits without serving events until Count bytes are ready to be read:
    // the pseudo-terminal hands the master's writes over a little later.
    bool WaitUntilWaiting(int Count)
    {
        for (int rounds = 0; rounds < 5000 && Comm.ReadBufUsed() < Count; ++rounds)
            ::usleep(1000);
        return Comm.ReadBufUsed() >= Count;
    }

    speed_t MasterSpeed() const
    {
        termios tio{};
        EXPECT_EQ(::tcgetattr(Master, &tio), 0);
        return ::cfgetospeed(&tio);
    }

    test::TTempStore Store;
    int Master = -1;
    QString SlavePath;
    TVaComm Comm;
    std::vector<int> RxEvents;
    int HangUps = 0;
};

std::string OpenError(TVaComm& Comm)
{
    try {
        Comm.Open();
    } catch (const EVaCommError& e) {
        return e.what();
    }
    return "(opened)";
}

} // namespace

TEST_F(VaCommTest, MovesBytesBothWaysRawAt115200)
{
    ASSERT_NO_THROW(Comm.Open());
    ASSERT_TRUE(Comm.Active());
    EXPECT_EQ(Comm.DeviceName(), "COM7");

    // The master reports the slave's settings: the emulator reads the speed there.
    termios tio{};
    ASSERT_EQ(::tcgetattr(Master, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);

    const char probe[] = {0x0D, 0x0A, 0x07, 0x00};
    EXPECT_EQ(Comm.WriteBuf(probe, 4), 4);
    EXPECT_EQ(ReadMaster(4), QByteArray(probe, 4)); // no CR/LF translation

    const QByteArray frame("\x74\x1B\x6F", 3);
    ASSERT_EQ(::write(Master, frame.constData(), 3), 3);
    ASSERT_TRUE(PumpUntil([&] { return !RxEvents.empty(); }, 20000));
    EXPECT_EQ(RxEvents.front(), 3);
    EXPECT_EQ(Comm.ReadBufUsed(), 3);

    // Bytes left unread raise no stream of events.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(RxEvents.size(), 1u);
    EXPECT_EQ(Comm.ReadText(), frame);
    EXPECT_EQ(Comm.ReadBufUsed(), 0);
    EXPECT_EQ(Comm.ReadText(), QByteArray());
    EXPECT_EQ(HangUps, 0);
}

TEST_F(VaCommTest, EachBaudCodeSetsItsSpeed)
{
    struct Case { int Code; int Rate; speed_t Speed; };
    const Case cases[] = {{9, 19200, B19200}, {10, 38400, B38400}, {12, 57600, B57600}, {13, 115200, B115200}};
    for (const auto& c : cases) {
        EXPECT_EQ(BaudRateOfCode(c.Code), c.Rate);
        Comm.Close();
        Comm.SetBaudrate(c.Code);
        EXPECT_FALSE(Comm.Active()); // setting the code opens nothing
        ASSERT_NO_THROW(Comm.Open()) << c.Code;
        EXPECT_EQ(MasterSpeed(), c.Speed) << c.Code;
    }
    for (int code : {0, 11, 14, -1})
        EXPECT_EQ(BaudRateOfCode(code), 0);
}

TEST_F(VaCommTest, OpenRefusesWithAReadableMessage)
{
    QFile plain(Store.DirPath() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    Map(plain.fileName(), 9);
    Map(Store.DirPath() + "/gone", 10);

    struct Case { int Port; int Code; std::string Names; };
    const Case cases[] = {
        {0, br115200, "номер"},            // no port
        {PtyPort, 11, "11"},                // unknown baud code
        {8, br115200, "COM8"},              // nothing mapped to it
        {9, br115200, "plain"},             // not a terminal
        {10, br115200, "gone"},             // the device is missing
    };
    for (const auto& c : cases) {
        Comm.SetPortNum(c.Port);
        Comm.SetBaudrate(c.Code);
        const std::string m = OpenError(Comm);
        EXPECT_NE(m, "(opened)") << c.Port;
        EXPECT_NE(m.find(c.Names), std::string::npos) << m;
        EXPECT_FALSE(Comm.Active()) << c.Port;
    }
    EXPECT_EQ(Comm.WriteBuf("x", 1), 0); // a closed port writes nothing
}

TEST_F(VaCommTest, ClosedMasterIsAHangUpWithoutSpinning)
{
    ASSERT_NO_THROW(Comm.Open());
    CloseMaster();
    ASSERT_TRUE(PumpUntil([&] { return HangUps > 0; }, 20000));
    EXPECT_FALSE(Comm.Active());
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(HangUps, 1);
    EXPECT_LE(RxEvents.size(), 1u);
    EXPECT_EQ(Comm.ReadBufUsed(), 0);
    EXPECT_EQ(Comm.WriteBuf("x", 1), 0);
    Comm.Close();
    Comm.Close();
    EXPECT_FALSE(Comm.Active());
}

TEST_F(VaCommTest, HangUpDuringAWriteReturnsWhatWasWritten)
{
    ASSERT_NO_THROW(Comm.Open());
    CloseMaster();
    EXPECT_EQ(Comm.WriteBuf("\x0D\x0A\x07\x00", 4), 0);
    EXPECT_FALSE(Comm.Active());
    EXPECT_EQ(HangUps, 0); // raised from the event loop, not inside the write
    ASSERT_TRUE(PumpUntil([&] { return HangUps > 0; }, 20000));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(HangUps, 1);
}

TEST_F(VaCommTest, FullDeviceGivesAShortTrueCount)
{
    ASSERT_NO_THROW(Comm.Open());
    uint32_t now = 0;
    SetTickSourceForTest([&] { return now += 1000; }); // the wait runs out at once
    const QByteArray big(1 << 20, 'x');
    const int written = Comm.WriteBuf(big.constData(), static_cast<int>(big.size()));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, big.size());
    EXPECT_TRUE(Comm.Active());
    SetTickSourceForTest({});

    qsizetype drained = 0;
    char buf[65536];
    for (ssize_t n; (n = ::read(Master, buf, sizeof buf)) > 0;)
        drained += n;
    EXPECT_EQ(drained, written);
}

namespace {

// Runs Body in a child process with a pipe back; returns what it wrote.
// The child ends with _exit, so nothing of the test runs twice.
template <class F>
std::string InChild(F Body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "(no pipe)";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string said = Body();
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got;
}

void ExpectInUse(const std::string& Message)
{
    EXPECT_NE(Message.find("COM7"), std::string::npos) << Message;
    EXPECT_NE(Message.find("занят"), std::string::npos) << Message;
}

} // namespace

TEST_F(VaCommTest, APortHeldByAnotherProcessIsAFailedOpen)
{
    // A second copy of the program cannot open the port this one holds.
    ASSERT_NO_THROW(Comm.Open());
    ExpectInUse(InChild([] {
        TVaComm second;
        second.SetPortNum(PtyPort);
        return OpenError(second);
    }));
    EXPECT_TRUE(Comm.Active());

    // Nor can this one open a port that another serial program has locked;
    // once that program lets go, it can.
    Comm.Close();
    int hold[2], release[2];
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(release[1]);
        const int fd = ::open(QFile::encodeName(SlavePath).constData(), O_RDWR | O_NOCTTY);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(hold[1], &ok, 1);
        char c;
        [[maybe_unused]] const ssize_t r = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(hold[1]);
    ::close(release[0]);
    char locked = 0;
    ASSERT_EQ(::read(hold[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');
    ExpectInUse(OpenError(Comm));
    EXPECT_FALSE(Comm.Active());
    ::close(release[1]);
    ::waitpid(other, nullptr, 0);
    ::close(hold[0]);
    EXPECT_EQ(OpenError(Comm), "(opened)");
}

// The receive handler below runs Steps[n] at the n-th receive event (from
// 0), after reading what waits; the notifier rests meanwhile.
class VaCommRestTest : public VaCommTest {
protected:
    void SetUp() override
    {
        VaCommTest::SetUp();
        QObject::connect(&Comm, &TVaComm::OnRxChar, [this] {
            Got += Comm.ReadText();
            RestingInHandler.push_back(Comm.Resting());
            const size_t n = RxEvents.size() - 1;
            if (n < Steps.size() && Steps[n])
                Steps[n]();
        });
    }

    void HangUpDuringTheRest(bool ReadAfter);

    QByteArray Got;
    std::vector<bool> RestingInHandler;
    std::vector<std::function<void()>> Steps;
};

// The writes during the rest wait in the kernel, and the rest's end takes
// them in one event, in order. A rest that finds nothing hands over to the
// notifier, which sees the next write however long after it comes.
TEST_F(VaCommRestTest, WritesDuringTheRestComeInOneEventAtItsEnd)
{
    Steps = {[&] {
        WriteMaster("\x4E");
        WriteMaster("\x62\x2C\x4E");
        EXPECT_TRUE(WaitUntilWaiting(4));
    }};
    ASSERT_NO_THROW(Comm.Open());
    WriteMaster("\x62\x2C");
    ASSERT_TRUE(PumpUntil([&] { return RxEvents.size() >= 2; }, 20000));
    EXPECT_EQ(RxEvents, (std::vector<int>{2, 4}));
    EXPECT_EQ(Got, QByteArray("\x62\x2C\x4E\x62\x2C\x4E"));
    EXPECT_EQ(RestingInHandler, (std::vector<bool>{true, true}));

    ASSERT_TRUE(PumpUntil([&] { return !Comm.Resting(); }, 20000));
    PumpUntil([] { return false; }, 3 * TVaComm::RxRestMs);
    EXPECT_EQ(RxEvents.size(), 2u);
    WriteMaster("\x74");
    ASSERT_TRUE(PumpUntil([&] { return RxEvents.size() >= 3; }, 20000));
    EXPECT_EQ(Got.right(1), QByteArray("\x74"));
    EXPECT_EQ(HangUps, 0);
}

// A steady stream of small writes, as a device at the line rate sends: every
// byte is read once and in order.
TEST_F(VaCommRestTest, AStreamOfSmallWritesIsReadWhole)
{
    ASSERT_NO_THROW(Comm.Open());
    QByteArray sent;
    int writes = 0;
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        QByteArray piece;
        for (int i = 0; i < 23; ++i)
            piece += static_cast<char>((sent.size() + i) * 7);
        WriteMaster(piece);
        sent += piece;
        if (++writes == 200)
            writer.stop();
    });
    writer.start(1);
    ASSERT_TRUE(PumpUntil([&] { return !writer.isActive() && Got.size() >= sent.size(); }, 30000));
    EXPECT_EQ(Got, sent);
    EXPECT_EQ(Comm.ReadBufUsed(), 0);
}

// The handler opens a nested event loop (a box, a wait): bytes that come
// meanwhile reach it there.
TEST_F(VaCommRestTest, ANestedLoopInTheHandlerReceives)
{
    Steps = {[&] {
        WriteMaster("\x74\x1B\x6F");
        EXPECT_TRUE(PumpUntil([&] { return RxEvents.size() >= 2; }, 20000));
    }};
    ASSERT_NO_THROW(Comm.Open());
    WriteMaster("\x73\x1B\x68");
    ASSERT_TRUE(PumpUntil([&] { return RxEvents.size() >= 2; }, 20000));
    EXPECT_EQ(Got, QByteArray("\x73\x1B\x68\x74\x1B\x6F"));
}

// The other side hangs up while the notifier rests: the rest's end sees it,
// once, and nothing keeps polling the dead port. ReadAfter: the handler
// reads after the hang-up, which finds nothing and leaves it to the rest.
void VaCommRestTest::HangUpDuringTheRest(bool ReadAfter)
{
    Steps = {[&] {
        CloseMaster();
        if (ReadAfter) {
            EXPECT_EQ(Comm.ReadText(), QByteArray());
        }
    }};
    ASSERT_NO_THROW(Comm.Open());
    WriteMaster("\x62\x2C\x4E");
    ASSERT_TRUE(PumpUntil([&] { return HangUps > 0; }, 20000));
    EXPECT_FALSE(Comm.Active());
    EXPECT_FALSE(Comm.Resting());
    PumpUntil([] { return false; }, 3 * TVaComm::RxRestMs);
    EXPECT_EQ(HangUps, 1);
    EXPECT_EQ(RxEvents.size(), 1u);
    EXPECT_EQ(Got, QByteArray("\x62\x2C\x4E"));
    EXPECT_EQ(RestingInHandler, std::vector<bool>{true});
}

TEST_F(VaCommRestTest, HangUpDuringTheRestIsRaisedOnce) { HangUpDuringTheRest(false); }
TEST_F(VaCommRestTest, HangUpDuringTheRestIsRaisedOnceAfterAReadFoundNothing) { HangUpDuringTheRest(true); }

// Closed, or closed and opened again, during the rest: the old rest raises
// nothing and the port opened again hears its own bytes.
TEST_F(VaCommRestTest, ClosingDuringTheRestEndsIt)
{
    Steps = {[&] {
                 WriteMaster("\x74"); // waits in the kernel; the close drops it
                 Comm.Close();
                 EXPECT_FALSE(Comm.Resting());
             },
             [&] {
                 Comm.Close();
                 Comm.Open(); // drops what waited; the new notifier watches
                 EXPECT_FALSE(Comm.Resting());
             }};
    ASSERT_NO_THROW(Comm.Open());
    WriteMaster("\x62\x2C\x4E");
    ASSERT_TRUE(PumpUntil([&] { return !RxEvents.empty(); }, 20000));
    PumpUntil([] { return false; }, 3 * TVaComm::RxRestMs);
    EXPECT_EQ(RxEvents.size(), 1u);

    ASSERT_NO_THROW(Comm.Open());
    WriteMaster("\x73\x1B\x68");
    ASSERT_TRUE(PumpUntil([&] { return RxEvents.size() >= 2; }, 20000));
    WriteMaster("\x74\x1B\x6F");
    ASSERT_TRUE(PumpUntil([&] { return RxEvents.size() >= 3; }, 20000));
    EXPECT_EQ(Got, QByteArray("\x62\x2C\x4E\x73\x1B\x68\x74\x1B\x6F"));
    EXPECT_EQ(HangUps, 0);
}

// However long the rest, the paint clock's interval's end takes what came
// during it before the paint clients run: a byte is shown within one interval
// of its arrival. The rest here is an hour, so only the clock can read.
TEST_F(VaCommRestTest, ThePaintClockReadsWhatCameDuringTheRest)
{
    test::TManualPacing Pacing;
    Pacing.Advance(PaintIntervalMs);
    QByteArray Shown;
    std::vector<uint32_t> ShownAt;
    TPaintHook Screen([&] {
        Shown = Got;
        ShownAt.push_back(Pacing.Clock.Now);
    });
    QObject::connect(&Comm, &TVaComm::OnRxChar, [&] { Screen.AskToPaint(); });
    Comm.SetRxRestMsForTest(3600 * 1000);
    ASSERT_NO_THROW(Comm.Open());

    WriteMaster("\x62\x2C");
    ASSERT_TRUE(QTest::qWaitFor([&] { return RxEvents.size() >= 1; }, 20000));
    Pacing.Advance(1); // after a quiet interval: shown at once
    ASSERT_EQ(ShownAt.size(), 1u);
    EXPECT_EQ(Shown, QByteArray("\x62\x2C"));
    const uint32_t Start = ShownAt[0];

    Pacing.Advance(10);
    WriteMaster("\x4E");
    ASSERT_TRUE(QTest::qWaitFor([&] { return RxEvents.size() >= 2; }, 20000));
    ASSERT_TRUE(Comm.Resting());
    Pacing.Advance(10);
    WriteMaster("\x73\x1B\x68");
    ASSERT_TRUE(WaitUntilWaiting(3));
    Pacing.Advance(PaintIntervalMs - 21);
    EXPECT_EQ(ShownAt.size(), 1u); // the interval has not ended
    EXPECT_EQ(RxEvents.size(), 2u);
    Pacing.Advance(1);
    ASSERT_EQ(ShownAt.size(), 2u);
    EXPECT_EQ(ShownAt[1] - Start, uint32_t(PaintIntervalMs));
    EXPECT_EQ(Shown, QByteArray("\x62\x2C\x4E\x73\x1B\x68"));
    EXPECT_EQ(RxEvents, (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(Comm.Resting()); // more came: it rests again
    EXPECT_EQ(HangUps, 0);
}

// A write cuts a long rest short and keeps the rests short while its
// answer is due, so the answer is not held back; after that they are long
// again.
TEST_F(VaCommRestTest, AnAnswerIsNotHeldBackByALongRest)
{
    fakes::FakeClock Clock;
    std::vector<int> RestInHandler;
    QObject::connect(&Comm, &TVaComm::OnRxChar, [&] { RestInHandler.push_back(Comm.RestMs()); });
    constexpr int Long = 3600 * 1000;
    Comm.SetRxRestMsForTest(Long);
    ASSERT_NO_THROW(Comm.Open());

    WriteMaster("\x62\x2C\x4E");
    ASSERT_TRUE(QTest::qWaitFor([&] { return RxEvents.size() >= 1; }, 20000));
    ASSERT_TRUE(Comm.Resting());
    ASSERT_EQ(Comm.WriteBuf("\x07", 1), 1);
    EXPECT_EQ(Comm.RestMs(), TVaComm::ReplyRestMs);
    EXPECT_EQ(ReadMaster(1), QByteArray("\x07"));
    WriteMaster("\x74\x1B\x6F");
    ASSERT_TRUE(QTest::qWaitFor([&] { return RxEvents.size() >= 2; }, 20000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !Comm.Resting(); }, 20000));
    Clock.Now += TVaComm::ReplyWindowMs;
    WriteMaster("\x62\x2C\x4E");
    ASSERT_TRUE(QTest::qWaitFor([&] { return RxEvents.size() >= 3; }, 20000));
    EXPECT_EQ(RestInHandler, (std::vector<int>{Long, TVaComm::ReplyRestMs, Long}));
    EXPECT_EQ(Got, QByteArray("\x62\x2C\x4E\x74\x1B\x6F\x62\x2C\x4E"));
}
