#pragma once
// The serial port component: termios on the device that the live SERIALCOMM
// key maps "COM<n>" to; raw 8N1, no flow control, DTR/RTS cleared where the
// device supports it. The port is opened exclusively (an advisory lock on the
// device and the terminal's exclusive mode): a port another program holds is
// a failed open that says it is in use. The receive event is raised on the GUI thread by a
// socket notifier, also inside nested event loops.
//
// The notifier takes the waiting bytes into the component and raises OnRxChar
// once per arrival, so a handler that leaves them unread does not make it fire
// again and again. A hang-up (a read of 0 or an error: the adapter pulled out,
// the other end of a pseudo-terminal closed) closes the port and raises
// OnHangUp; nothing keeps polling a dead device.
//
// After an arrival the notifier rests for RxRestMs: a device writes in small
// pieces (a UART's FIFO, a USB latency timer, the emulator every 2 ms), and a
// wake-up of the event loop for each would cost more than the bytes. The
// bytes wait in the kernel's buffer meanwhile; at the rest's end one read
// takes them all (and sees a hang-up), and the notifier watches again once a
// read finds nothing new. A hang-up empties the kernel's buffer, so bytes
// that came within the rest before it are lost with it.
//
// The rest does not hold the screen back: while resting the port offers its
// input to the paint pacer, whose interval's end reads it as the rest's end
// would, before the paint clients run. So a byte reaches the screen within
// one paint interval however long the rest. That read is the rest's end come
// early, with all that holds for it: one OnRxChar, a handler that closes or
// reopens the port, a nested loop in the handler served by the next rest's
// end, a hang-up seen there.
//
// Nor does the rest hold back an answer: for ReplyWindowMs after a write the
// port rests only ReplyRestMs (a rest running at the write is cut to that),
// so an answer to a command, and whatever is judged by how soon it came after
// the command, is seen as promptly as with a short rest throughout.
#include "PaintPacer.h"
#include "SerialPort.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <stdexcept>

class QSocketNotifier;

namespace ostan {

class EVaCommError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A device that refused to open: its path and the system's error code.
    EVaCommError(const QString& Message, const QString& DevicePath, int OpenError)
        : std::runtime_error(Message.toStdString()), Device(DevicePath), Errno(OpenError)
    {}
    QString Device; // empty when no device was tried
    int Errno = 0;  // EACCES for a device the user may not open, EBUSY for one held elsewhere
};

// The component's baud-rate codes.
enum BaudCode : int { br19200 = 9, br38400 = 10, br57600 = 12, br115200 = 13 };
// Bit rate of a code, 0 for a code the component does not know.
int BaudRateOfCode(int Code);

class TVaComm : public QObject, public ISerialPort, private TPaintSource {
    Q_OBJECT
public:
    explicit TVaComm(QObject* Parent = nullptr);
    ~TVaComm() override;

    int PortNum() const override { return Port; }
    void SetPortNum(int Num);      // closes nothing; takes effect at the next Open
    int Baudrate() const { return Baud; }
    void SetBaudrate(int Code);    // as above
    QString DeviceName() const;    // "COM%d"

    bool Active() const override { return Fd >= 0; }
    // Raises EVaCommError (readable message) when the port cannot be opened:
    // port 0, no device mapped, an unknown baud code, or the device refusing.
    // An open port is closed first. Input waiting from before is dropped.
    void Open();
    void Close(); // idempotent; unread bytes are dropped

    // Writes synchronously: waits up to about a second in all for a full
    // device to take the bytes, then gives up. Returns the bytes really
    // written, never a negative count; a closed port writes 0 (the caller
    // reports a short count as a write error). A hang-up during the write
    // closes the port; OnHangUp follows from the event loop.
    int WriteBuf(const void* Buffer, int Count) override;
    QByteArray ReadText() override;
    int ReadBufUsed() const override;

    // Longest wait of a received byte before OnRxChar tells of it, beyond
    // the event loop's own; the paint pacer's interval's end comes first
    // when it is sooner. A little longer than that interval: while the
    // screen follows the stream, the interval's end does the reading, and
    // the program wakes once per interval for both. Nothing that waits on a
    // byte waits for the rest's end (the screen has the pacer, an answer the
    // short rests), and the shortest period that does see it, the link
    // supervision's 1600 ms, is far off.
    static constexpr int RxRestMs = PaintIntervalMs + 20;
    // The rest within ReplyWindowMs of a write: an answer's wait. The
    // adapter answers within a few milliseconds; what comes later than the
    // window is no longer judged by how soon it came.
    static constexpr int ReplyRestMs = 10;
    static constexpr int ReplyWindowMs = 50;
    // The notifier rests: bytes arrived within the last rest.
    bool Resting() const { return Rest.isActive(); }
    // The running rest's length.
    int RestMs() const { return Rest.interval(); }
    // Test hook: the rest outside the answer's window (RxRestMs by default).
    void SetRxRestMsForTest(int Ms) { FRxRestMs = Ms; }

signals:
    // Bytes have arrived; Count is how many were waiting.
    void OnRxChar(int Count);
    // The device hung up (unplugged, the other side closed); the port is closed.
    void OnHangUp();

private:
    // The notifier fired or the rest ended: reads what waits, raises
    // OnRxChar for new bytes and rests, or watches again when nothing came.
    void DataReady();
    // The paint pacer's interval ends during the rest: the rest ends now.
    void TakeInput() override;
    // Rests before the next read: the notifier off, the input offered.
    void StartRest();
    // The rest ends; its input is no longer offered.
    void StopRest();
    bool AnswerDue() const;
    void HangUp();
    void LostDuringWrite();
    // Reads what is waiting into Pending; false when the device hung up.
    bool Drain();

    int Port = 0;
    int Baud = br115200;
    int Fd = -1;
    unsigned Generation = 0; // counts opens, so late work can tell a new port
    int NotifierDepth = 0;   // inside the notifier's handler: delete it later
    std::unique_ptr<QSocketNotifier> Notifier;
    QTimer Rest; // single shot: the notifier is off while it runs
    int FRxRestMs = RxRestMs;
    bool Written = false;     // a write went out since the open
    uint32_t LastWrite = 0;   // the tick of the last write
    QByteArray Pending; // bytes read by the notifier but not yet taken
};

} // namespace ostan
