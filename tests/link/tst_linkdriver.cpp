// The link driver on a scripted line: receive state machine, waits, retries,
// abort, trace and DEBUG.LOG, opening and closing.
#include "base/Messages.h"
#include "base/Texts.h"
#include "link/PortAccess.h"
#include "tests/common/FreshStart.h"
#include "tests/link/LinkTestSupport.h"
#include "tests/store/WriteLimit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fm;
using namespace linktest;

namespace {
// What the line answers to one transact() request (0, 1, 2, ... by attempt).
enum class Answer {
    Good,
    GoodOneByteChunks,
    Noise,
    Restart,
    // One body byte lacks bit 7, which discards the partial frame. The rest of the bytes hold no
    // new 0x03, so the attempt runs into its time-out.
    LowByte,
    // The frame is whole and its checksum is right, but the command is one too high, so only the
    // header comparison can reject it.
    WrongHeader,
    BadChecksum,
    // A lone 0x05 is a refusal: it ends the whole transact() call and is not retried, unlike a
    // time-out or a bad checksum.
    Nak,
    NakMidFrame,
    TailInSameChunk,
    TailNextChunk,
    Silence
};

// Each attempt gets its own data (seed 3 for attempt 0, 4 for attempt 1), so the test can tell
// which reply the link kept.
QByteArray dataFor(int attempt)
{
    return pattern(kDataSize, attempt + 3);
}

void answer(FakeSerialPort &p, const QByteArray &request, Answer a, int attempt)
{
    const QByteArray good = answerTo(request, dataFor(attempt));
    switch (a) {
    case Answer::Good:
        p.reply(good);
        break;
    case Answer::GoodOneByteChunks:
        p.reply(good, 1);
        break;
    case Answer::Noise:
        // The six noise bytes include an end byte and values above 0x80, but neither 0x03 nor
        // 0x05. With chunks of 7, the frame's start byte is the last byte of the first chunk, so
        // the collecting state has to survive a chunk border.
        p.reply(QByteArray("\x11\x7f\x90\x04\x80\xff", 6) + good, 7);
        break;
    case Answer::Restart: // a partial frame, then a whole one whose 0x03 restarts collection
        // The second 0x03 comes at offset 150, in the middle of the fourth 40-byte chunk. The 150
        // bytes collected before it have to be dropped, or the frame would be made of two pieces.
        p.reply(good.left(150) + good, 40);
        break;
    case Answer::LowByte: {
        QByteArray broken = good;
        broken[200] = 0x7F;
        p.reply(broken, 50);
        break;
    }
    case Answer::WrongHeader: {
        const Block req = blockOf(request);
        // The command wraps as a byte, and replyFrame() computes a fresh checksum for the changed
        // header, so this case does not turn into BadChecksum.
        p.reply(replyFrame(uint8_t(req[0] + 1), uint16_t(req[1] | req[2] << 8), dataFor(attempt)));
        break;
    }
    case Answer::BadChecksum:
        p.reply(answerTo(request, dataFor(attempt), true));
        break;
    case Answer::Nak:
        p.reply(QByteArray("\x05", 1));
        break;
    case Answer::NakMidFrame:
        // With chunks of 60 bytes the 0x05 is the first byte of the third chunk, arriving while a
        // frame is being collected.
        p.reply(good.left(120) + '\x05' + good.mid(120), 60);
        break;
    case Answer::TailInSameChunk:
        // Both extra bytes have a meaning of their own: 0x05 would refuse the request and 0x03
        // would start a new frame. Dropping the rest of the chunk keeps the finished reply valid.
        p.reply(good + QByteArray("\x05\x03", 2));
        break;
    case Answer::TailNextChunk:
        // Both chunks on the same turn of the event loop: the second arrives
        // after the reply is complete and before the wait has ended.
        QTimer::singleShot(0, &p, [&p, good] {
            // The frame is captured by value because answer() has returned by the time this runs.
            // The 0x05 behind it must not turn the completed reply into a refusal.
            p.deliverNow(good);
            p.deliverNow(QByteArray("\x05", 1));
        });
        break;
    case Answer::Silence:
        break;
    }
}
} // namespace

// Lets QList<Answer> serve as a test data column. The macro has to stand outside any namespace and
// before the first use of the column.
Q_DECLARE_METATYPE(Answer)

class TestLinkDriver : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and before each row of a table, so no row sees the state
    // another one left.
    void init();

    void receiveFrames_data();
    void receiveFrames();
    void controlByteMode_data();
    void controlByteMode();
    void retryCounts_data();
    void retryCounts();
    void traceOfOneExchange();
    void timeoutCountsFromWriteDone();
    void abortInPhase1();
    void abortInPhase2();
    void lostLineEndsTheWaitsAtOnce();
    void timeoutWinsOverCompletedFrame();
    void lateChunksBelongToTheNextWait();

    void baudRate();
    void openFailureShowsMessageAndThrows();
    void permissionHint();
    void openFailureSaysWhatToDo_data();
    void openFailureSaysWhatToDo();
    void realPortNoRights();
    void accessHintNamesTheGroup_data();
    void accessHintNamesTheGroup();
    void accessOfAFile();
    void realPortMissingDevice();
    void debugLogRewrittenAtEveryClose();
    void debugLogKeptWholeWhenDiscFills_data();
    void debugLogKeptWholeWhenDiscFills();
    void reopenClearsTrace();
    // Qt Test runs the slots in the order of these declarations, not of the definitions below, so
    // a new test has to be declared above this one.
    void waitWhileApplicationQuits(); // last: the application stays in its quitting state

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLinkDriver::init()
{
    // Fills m_dir, which later tests use without checking; a failure here keeps the test itself
    // from running.
    QVERIFY(startFresh(m_dir));
}

void TestLinkDriver::receiveFrames_data()
{
    // Rig sets retryCount to 2, so a row sees at most 3 writes. Time-outs and bad checksums use up
    // an attempt; a 0x05 ends the call after the first.
    QTest::addColumn<QList<Answer>>("answers"); // by attempt; further attempts: silence
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("dataOfAttempt"); // whose data the reply holds after success

    using A = Answer;
    QTest::newRow("one chunk") << QList<A>{A::Good} << true << 1 << 0;
    QTest::newRow("301 one-byte chunks") << QList<A>{A::GoodOneByteChunks} << true << 1 << 0;
    QTest::newRow("noise before start") << QList<A>{A::Noise} << true << 1 << 0;
    QTest::newRow("0x03 restarts partial frame") << QList<A>{A::Restart} << true << 1 << 0;
    QTest::newRow("byte below 0x80 discards") << QList<A>{A::LowByte, A::Good} << true << 2 << 1;
    // The link waits out the interval after each wrong header, so success comes with the third
    // write and the reply holds the data of attempt 2, counted from 0.
    QTest::newRow("wrong header never completes")
        << QList<A>{A::WrongHeader, A::WrongHeader, A::Good} << true << 3 << 2;
    QTest::newRow("wrong header every time")
        << QList<A>{A::WrongHeader, A::WrongHeader, A::WrongHeader} << false << 3 << -1;
    QTest::newRow("bad checksum is a failed attempt")
        << QList<A>{A::BadChecksum, A::Good} << true << 2 << 1;
    QTest::newRow("bad checksum every time")
        << QList<A>{A::BadChecksum, A::BadChecksum, A::BadChecksum} << false << 3 << -1;
    // The Good after the Nak is there to catch a mistaken retry: it would turn the expected
    // failure into a success with 2 writes.
    QTest::newRow("0x05 ends at once") << QList<A>{A::Nak, A::Good} << false << 1 << -1;
    QTest::newRow("0x05 mid-frame ends at once")
        << QList<A>{A::NakMidFrame, A::Good} << false << 1 << -1;
    QTest::newRow("rest of chunk dropped") << QList<A>{A::TailInSameChunk} << true << 1 << 0;
    QTest::newRow("chunk after completion ignored") << QList<A>{A::TailNextChunk} << true << 1 << 0;
    QTest::newRow("silence") << QList<A>{} << false << 3 << -1;
}

void TestLinkDriver::receiveFrames()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(bool, ok);
    QFETCH(int, writes);
    QFETCH(int, dataOfAttempt);

    Rig rig;
    int attempt = 0;
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &w) {
        // The counter moves on with each write, so n is the attempt being answered. Writes past
        // the end of the list get silence.
        const int n = attempt++;
        answer(p, w, n < answers.size() ? answers[n] : Answer::Silence, n);
    };
    // Seed 99 differs from the seeds dataFor() uses in these rows, so request bytes left in the
    // reply buffer cannot pass for an answer.
    const QByteArray request = pattern(kDataSize, 99);
    rig.setRequest(request);
    QCOMPARE(rig.transact(0x0E, 0x0031), ok);
    QCOMPARE(rig.port->writes.size(), writes);
    // The abort flag does not only stand for a call to abort(): it is also set after a refusal and
    // after the last failed attempt.
    QCOMPARE(rig.bus.isAborted(), !ok);
    QCOMPARE(rig.retryLines(), writes - 1);
    // Every attempt has to send the same request again in full: 301 frame bytes and the 0xFF
    // trailer, with the caller's data unchanged.
    for (const auto &w : rig.port->writes) {
        QCOMPARE(w.bytes.size(), kFrameWithTrailer);
        QCOMPARE(uint8_t(w.bytes.back()), uint8_t(0xFF));
        const Block b = blockOf(w.bytes);
        QCOMPARE(b[0], uint8_t(0x0E));
        QCOMPARE(b[1], uint8_t(0x31));
        QCOMPARE(bytesOf(b.data() + 3, kDataSize), request);
    }
    if (ok)
        QCOMPARE(rig.reply(), dataFor(dataOfAttempt));
}

void TestLinkDriver::controlByteMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("traced"); // the receive block's hex line, empty: none

    // Both modes are held as int to fit the table's column; the test casts them back to RxMode.
    const int ctl = RegisterLink::RxControlByte, frm = RegisterLink::RxFrame;
    const QByteArray frame = replyFrame(0x0E, 1, pattern(kDataSize));
    QTest::newRow("0x02") << ctl << QByteArray("\x02", 1) << false << 1 << QByteArray("02 ");
    QTest::newRow("0x55") << ctl << QByteArray("\x55", 1) << false << -1 << QByteArray("55 ");
    QTest::newRow("0x05") << ctl << QByteArray("\x05", 1) << false << 4 << QByteArray("05 ");
    // 0x11 and 0x7F mean nothing in this mode and are skipped. 0x55 decides the result, and the
    // 0x02 after it comes too late to change it.
    QTest::newRow("first of several")
        << ctl << QByteArray("\x11\x7f\x55\x02", 4) << false << -1 << QByteArray("55 ");
    // A frame consists of 0x03, bytes from 0x80 up and 0x04, none of which is a control byte this
    // mode waits for, so the wait ends in the time-out result -2.
    QTest::newRow("frame ignored") << ctl << frame << false << -2 << QByteArray();
    QTest::newRow("frame then 0x02") << ctl << frame + '\x02' << false << 1 << QByteArray("02 ");
    QTest::newRow("silence") << ctl << QByteArray() << false << -2 << QByteArray();
    // Nobody answers a broadcast, so silence until the time-out counts as success, 1 instead of
    // -2. A 0x55 that does arrive still gives -1.
    QTest::newRow("silence in broadcast") << ctl << QByteArray() << true << 1 << QByteArray();
    QTest::newRow("0x55 in broadcast")
        << ctl << QByteArray("\x55", 1) << true << -1 << QByteArray("55 ");
    // While a frame is awaited, 0x02 and 0x55 are plain noise; of the three control bytes only
    // 0x05 keeps its meaning.
    QTest::newRow("0x02 in frame mode")
        << frm << QByteArray("\x02", 1) << false << -2 << QByteArray();
    QTest::newRow("0x55 in frame mode")
        << frm << QByteArray("\x55", 1) << false << -2 << QByteArray();
    QTest::newRow("0x05 in frame mode")
        << frm << QByteArray("\x05", 1) << false << 4 << QByteArray("05 ");
}

void TestLinkDriver::controlByteMode()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, reply);
    QFETCH(bool, broadcast);
    QFETCH(int, result);
    QFETCH(QByteArray, traced);

    Rig rig;
    rig.bus.broadcast = broadcast;
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &) {
        if (!reply.isEmpty())
            p.reply(reply, 1);
    };
    const uint8_t hello[3] = {0x03, 0x8E, 0x04};
    // sendRaw() puts the bytes on the line as they are, with neither encoding nor trailer. The
    // wait is a separate call, which lets the test see the result code that transact() reduces to
    // true or false.
    rig.bus.sendRaw(hello, 3);
    QCOMPARE(int(rig.bus.waitReply(RegisterLink::RxMode(mode), 50)), result);

    // Skipped bytes leave no trace: for 11 7F 55 02 the receive block shows only 55. A wait that
    // ends in silence writes no receive block at all.
    const QStringList expected = traced.isEmpty()
                                     ? QStringList{QStringLiteral(">>>>>>Send data<<<<<<<<"),
                                                   QStringLiteral("03 8E 04 "), QString()}
                                     : QStringList{QStringLiteral(">>>>>>Send data<<<<<<<<"),
                                                   QStringLiteral("03 8E 04 "),
                                                   QString(),
                                                   QStringLiteral(">>>>>>Receive data<<<<<<<<"),
                                                   QString::fromLatin1(traced),
                                                   QString()};
    QCOMPARE(rig.bus.traceLines, expected);
}

void TestLinkDriver::retryCounts_data()
{
    QTest::addColumn<int>("retryCount");
    QTest::newRow("0: a single request") << 0;
    QTest::newRow("3") << 3;
    QTest::newRow("20 (default)") << 20;
}

void TestLinkDriver::retryCounts()
{
    QFETCH(int, retryCount);
    Rig rig;
    rig.bus.retryCount = uint8_t(retryCount);
    // Nothing answers, so each attempt lasts the full interval. 5 ms keeps the row with 21
    // attempts short.
    rig.bus.retryInterval = 5;
    QVERIFY(!rig.transact(0, 0));
    QCOMPARE(rig.port->writes.size(), retryCount + 1);

    // Send block, then for each retry: empty line, Retry:n, send block.
    const QStringList &t = rig.bus.traceLines;
    // One heading, 19 hex lines and one empty line. The 302 bytes sent make 18 lines of 16 and one
    // of 14.
    const int sendBlock = 1 + 19 + 1;
    QCOMPARE(t.size(), sendBlock + retryCount * (2 + sendBlock));
    for (int n = 1; n <= retryCount; ++n) {
        // Each retry adds 2 + 21 = 23 lines, so the first one starts at index 21 and the second at
        // 44.
        const int at = sendBlock + (n - 1) * (2 + sendBlock);
        QCOMPARE(t[at], QString());
        QCOMPARE(t[at + 1], QStringLiteral("Retry:%1").arg(n));
        QCOMPARE(t[at + 2], QStringLiteral(">>>>>>Send data<<<<<<<<"));
    }
}

void TestLinkDriver::traceOfOneExchange()
{
    Rig rig;
    QByteArray reply;
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &w) {
        reply = answerTo(w, pattern(kDataSize, 5));
        // Chunks of 13 bytes do not match the 16 to a trace line, so the expected text only comes
        // out if the trace is laid out from the whole frame and not chunk by chunk.
        p.reply(reply, 13);
    };
    rig.setRequest(pattern(kDataSize, 8));
    QVERIFY(rig.transact(0, 0));
    const QByteArray sent = rig.port->writes.first().bytes;

    auto hexLines = [](const QByteArray &bytes) {
        QStringList lines;
        // Every line ends in a space, the last one too, so a full line has 16 * 3 = 48 characters.
        for (int i = 0; i < bytes.size(); i += 16)
            lines << QString::fromLatin1(bytes.mid(i, 16).toHex(' ').toUpper()) + QLatin1Char(' ');
        return lines;
    };
    QStringList expected;
    expected << QStringLiteral(">>>>>>Send data<<<<<<<<") << hexLines(sent) << QString()
             << QStringLiteral(">>>>>>Receive data<<<<<<<<") << hexLines(reply) << QString();
    QCOMPARE(rig.bus.traceLines, expected);

    // 18 full lines of 48 characters, then 14 bytes ending in the trailer,
    // and 13 bytes ending in the end byte on the receive side.
    const QStringList &t = rig.bus.traceLines;
    // Each block takes 1 + 19 + 1 = 21 lines. The receive heading is at index 21, its full lines
    // at 22 to 39 and its short line at 40.
    QCOMPARE(t.size(), 42);
    for (int i = 1; i <= 18; ++i) {
        QCOMPARE(t[i].size(), 48);
        QCOMPARE(t[21 + i].size(), 48);
    }
    QCOMPARE(t[19].size(), 42);
    QVERIFY(t[19].endsWith(QLatin1String("04 FF ")));
    QCOMPARE(t[40].size(), 39);
    QVERIFY(t[40].endsWith(QLatin1String("04 ")));
    QVERIFY(t[1].startsWith(QLatin1String("03 80 80 80 ")));

    // Closing writes the same lines with CR LF.
    rig.bus.setActive(false);
    QFile log(RegisterLink::traceFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(),
             (expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

// The reply time-out starts when the port has written the request, not at the call.
void TestLinkDriver::timeoutCountsFromWriteDone()
{
    Rig rig;
    // Counted from the call, the wait would end at 450 ms, before the reply
    // at 550; counted from the write done at 500, it ends at 950, far enough
    // after the reply that a loaded machine cannot reorder them.
    rig.bus.retryInterval = 450;
    // Without retries a wait that ended too early fails the test; a second attempt could pick up
    // the late reply and hide it.
    rig.bus.retryCount = 0;
    rig.port->holdWriteDone(true);
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &w) {
        // The release has to come from a timer, since transact() does not return before the
        // exchange is over. Its wait runs the event loop, which is what lets the timer fire.
        QTimer::singleShot(500, &p, [&p] { p.releaseWriteDone(); });
        p.reply(answerTo(w, pattern(kDataSize, 4)), 0, 550);
    };
    QVERIFY(rig.transact(0, 0));
    QCOMPARE(rig.reply(), pattern(kDataSize, 4));
}

void TestLinkDriver::abortInPhase1()
{
    Rig rig;
    rig.bus.retryCount = 5;
    rig.port->holdWriteDone(true); // the port never reports the write done
    QTimer::singleShot(30, &rig.bus, [&] { rig.bus.abort(); });
    QVERIFY(!rig.transact(0, 0));
    QVERIFY(rig.bus.isAborted());
    // An abort also cancels the retries: one write, although retryCount would allow 6.
    QCOMPARE(rig.port->writes.size(), 1);

    // A later exchange runs normally: its wait clears the flag.
    rig.port->holdWriteDone(false);
    // Holding is switched off first, so the next write reports normally; then the report still
    // pending from the aborted exchange is let go.
    rig.port->releaseWriteDone();
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &w) {
        p.reply(answerTo(w, pattern(kDataSize, 6)));
    };
    QVERIFY(rig.transact(0, 0));
    QVERIFY(!rig.bus.isAborted());
    QCOMPARE(rig.reply(), pattern(kDataSize, 6));
}

void TestLinkDriver::abortInPhase2()
{
    Rig rig;
    rig.bus.retryInterval = 20000;
    rig.bus.retryCount = 20;
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &w) {
        // 200 of the 301 bytes arrive, so the abort at 40 ms has to end a wait that is already
        // past the write.
        p.reply(answerTo(w, pattern(kDataSize)).left(200), 10); // a frame that never completes
        QTimer::singleShot(40, &rig.bus, [&] { rig.bus.abort(); });
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!rig.transact(0, 0));
    // Without the abort, 21 waits of 20 s would take 7 minutes. The generous limit tells the two
    // apart even on a slow machine.
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(rig.bus.isAborted());
    QCOMPARE(rig.port->writes.size(), 1);

    // waitReply itself gives -3.
    rig.port->onWrite = nullptr;
    QTimer::singleShot(20, &rig.bus, [&] { rig.bus.abort(); });
    const uint8_t b = 0x03;
    rig.bus.sendRaw(&b, 1);
    // transact() reports just false, so the result code is checked on a direct wait, in the other
    // receive mode.
    QCOMPARE(rig.bus.waitReply(RegisterLink::RxControlByte, 20000), WaitAborted);
}

// A USB adapter pulled out mid-reply: nothing more can come, so the wait and
// every retry end at once instead of the production minute each; the next
// session on a port that works again waits normally.
void TestLinkDriver::lostLineEndsTheWaitsAtOnce()
{
    Rig rig;
    rig.bus.retryInterval = 60000;
    rig.bus.retryCount = 20;
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &w) {
        // Only the first write starts a reply and loses the line. The retries run into a port that
        // is already closed.
        if (p.writes.size() > 1)
            return;
        p.reply(answerTo(w, pattern(kDataSize)).left(200), 10);
        QTimer::singleShot(40, &p, [&p] { p.loseLine(); });
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!rig.transact(0, 0));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    // A lost line shortens the waits but not the count: the first request and all 20 retries are
    // still handed to the port and traced.
    QCOMPARE(rig.port->writes.size(), 21);
    QCOMPARE(rig.retryLines(), 20);
    QVERIFY(!rig.port->isOpen());

    rig.bus.setActive(false);
    rig.bus.setActive(true);
    // The new session has to wait its full time again. If the loss were remembered, the silent
    // exchange below would end at once and miss the lower limit of 290 ms, which leaves 10 ms for
    // timer tolerance.
    rig.bus.retryInterval = 300;
    rig.bus.retryCount = 0;
    rig.port->onWrite = nullptr;
    clock.restart();
    QVERIFY(!rig.transact(0, 0));
    QVERIFY(clock.elapsed() >= 290);
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &w) {
        p.reply(answerTo(w, pattern(kDataSize, 5)));
    };
    QVERIFY(rig.transact(0, 0));
    QCOMPARE(rig.reply(), pattern(kDataSize, 5));
}

// A reply that completes in the same turn as the timer still counts as a time-out.
void TestLinkDriver::timeoutWinsOverCompletedFrame()
{
    Rig rig;
    rig.bus.retryCount = 0;
    QByteArray reply;
    rig.port->onWrite = [&](FakeSerialPort &, const QByteArray &w) {
        reply = answerTo(w, pattern(kDataSize, 2));
    };
    // The timer is found by its object name, so the name "WaitTimer" is part of what this test
    // depends on.
    auto *timer = rig.bus.findChild<QTimer *>(QStringLiteral("WaitTimer"));
    QVERIFY(timer);
    // Connected after the link's own handler: the frame completes after the timer fired.
    connect(timer, &QTimer::timeout, rig.port, [&] { rig.port->deliverNow(reply); });
    QVERIFY(!rig.transact(0, 0));
    // The receive block proves that the frame did complete, so the false above comes from the
    // time-out and not from a missing reply.
    QVERIFY(rig.bus.traceLines.contains(QStringLiteral(">>>>>>Receive data<<<<<<<<")));
}

// Bytes that arrive only after a wait has ended are judged against the next request.
void TestLinkDriver::lateChunksBelongToTheNextWait()
{
    Rig rig;
    rig.bus.retryInterval = 40;
    rig.bus.retryCount = 1;
    int n = 0;
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &w) {
        if (n++ == 0)
            p.reply(answerTo(w, pattern(kDataSize, 1)), 0, 400); // far too late for attempt 0 and 1
    };
    // Two attempts of 40 ms are over long before the reply arrives at 400 ms.
    QVERIFY(!rig.transact(0, 0));
    QCOMPARE(rig.port->writes.size(), 2);

    // The late frame repeats the header of the next request, so it is taken.
    rig.bus.retryInterval = 2000;
    QVERIFY(rig.transact(0, 0));
    // The third write gets no answer of its own, so this data can only come from the frame sent
    // for the first request.
    QCOMPARE(rig.reply(), pattern(kDataSize, 1));
}

void TestLinkDriver::baudRate()
{
    Rig rig;
    // Index 0 is not set here: 9600 is the rate of a link nobody has configured.
    QCOMPARE(rig.port->baudRate(), 9600);
    rig.bus.setBaudIndex(2);
    QCOMPARE(int(rig.bus.baudIndex()), 2);
    QCOMPARE(rig.port->baudRate(), 38400);
    // Bit 7 is kept (the register gets it); the rate comes from the low bits.
    rig.bus.setBaudIndex(0x82);
    QCOMPARE(int(rig.bus.baudIndex()), 0x82);
    QCOMPARE(rig.port->baudRate(), 38400);
    // Out of the table (a hand-edited settings file): the fastest rate, on both sides.
    rig.bus.setBaudIndex(9);
    QCOMPARE(int(rig.bus.baudIndex()), 4);
    QCOMPARE(rig.port->baudRate(), 115200);
    // uint8_t(-1) is 0xFF. Its low bits, 127, are outside the table as well, so the index becomes
    // 4 and bit 7 is not kept as it was for 0x82.
    rig.bus.setBaudIndex(uint8_t(-1));
    QCOMPARE(int(rig.bus.baudIndex()), 4);

    // Opening uses the stored rate.
    Rig closed(false);
    // Set while closed, the index only has to be stored; the settings recorded by the port at
    // opening show that it was used.
    closed.bus.setBaudIndex(3);
    closed.bus.setActive(true);
    QCOMPARE(closed.port->openedSettings.baudRate, 57600);
    QCOMPARE(closed.port->openedSettings.dtr, false);
    QCOMPARE(closed.port->openedSettings.rts, true);
}

void TestLinkDriver::openFailureShowsMessageAndThrows()
{
    // Removes an earlier log, so the file found further down must have been written by this test's
    // own close.
    QFile::remove(RegisterLink::traceFilePath());
    Rig rig(false);
    rig.bus.commName = QStringLiteral("COM3");
    rig.port->failOpenWith(SerialPort::NotFound, QStringLiteral("No such file or directory"));
    QVERIFY_THROWS_EXCEPTION(PortOpenError, rig.bus.setActive(true));
    QVERIFY(!rig.bus.isActive());
    // The user is told exactly once: the caller catching PortOpenError does not have to show the
    // failure again.
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().icon, Messages::Critical);
    QCOMPARE(Messages::shown().first().buttons, Messages::Ok);
    // The program's own lines first; the detail follows a blank line.
    QVERIFY(Messages::shown().first().text.startsWith(
        QStringLiteral("Error openingCOM3!\r\nplease select other ports.\r\n\r\n")));

    // Texts from a language file are used as they stand.
    texts().openErrorText = QStringLiteral("Cannot open ");
    // The port name is appended directly to openErrorText, so the space has to be part of that
    // text. permissionHint(), which runs next, expects the default wording again and depends on
    // init() for it.
    texts().messageText = QStringLiteral("choose another port");
    QVERIFY_THROWS_EXCEPTION(PortOpenError, rig.bus.setActive(true));
    QVERIFY(Messages::shown().last().text.startsWith(
        QStringLiteral("Cannot open COM3!\r\nchoose another port\r\n\r\n")));

    // Closing afterwards still writes the (empty) trace.
    rig.bus.setActive(false);
    QFile log(RegisterLink::traceFilePath());
    QVERIFY(log.exists());
    QCOMPARE(log.size(), 0);

    // Reopening closes the port first; when the new open fails the link is closed.
    rig.port->failOpenWith(SerialPort::NoError, QString());
    rig.bus.setActive(true);
    QVERIFY(rig.bus.isActive());
    // The link is open at this point, so setActive(true) means close and open again. The old
    // connection is already gone when the new open fails, and the link must not go on reporting
    // itself active.
    rig.port->failOpenWith(SerialPort::InUse, QStringLiteral("busy"));
    QVERIFY_THROWS_EXCEPTION(PortOpenError, rig.bus.setActive(true));
    QVERIFY(!rig.port->isOpen());
    QVERIFY(!rig.bus.isActive());
}

void TestLinkDriver::permissionHint()
{
    Rig rig(false);
    // A name that is a device path is opened as it stands and appears unchanged in the message.
    rig.bus.commName = QStringLiteral("/dev/ttyUSB0");
    rig.port->failOpenWith(SerialPort::PermissionDenied, QStringLiteral("Permission denied"));
    QVERIFY_THROWS_EXCEPTION(PortOpenError, rig.bus.setActive(true));
    const QString text = Messages::shown().last().text;
    QVERIFY2(
        text.startsWith(QStringLiteral("Error opening/dev/ttyUSB0!\r\nplease select other ports.")),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("not allowed")));
#ifdef Q_OS_UNIX
    QVERIFY(text.contains(QStringLiteral("dialout")));
#endif
}

// Past the program's own two lines, the box names the device the entry opens,
// the system's reason and what to do; "None" (COM0) opens nothing.
void TestLinkDriver::openFailureSaysWhatToDo_data()
{
    QTest::addColumn<QString>("comm");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    // Each entry has to occur somewhere in the message; their order is not checked.
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<int>("opens");
    QTest::newRow("not found")
        << "COM1" << int(SerialPort::NotFound) << "No such file or directory"
        << QStringList{"/dev/ttyS0 (the device COM1 opens) does not exist (No such file or "
                       "directory)",
                       "point COM1 at another device"}
        << 1;
    QTest::newRow("busy") << "COM1" << int(SerialPort::InUse) << "Device or resource busy"
                          << QStringList{"/dev/ttyS0 (the device COM1 opens) is in use by another "
                                         "program (Device or resource busy)"}
                          << 1;
    QTest::newRow("other") << "COM1" << int(SerialPort::OtherError) << "I/O error"
                           << QStringList{"could not be opened: I/O error"} << 1;
    // COM0 is refused before the port is asked, so the scripted NotFound reason plays no part and
    // no device name is recorded.
    QTest::newRow("None") << "COM0" << int(SerialPort::NotFound) << "No such file or directory"
                          << QStringList{"No port is chosen"} << 0;
}

void TestLinkDriver::openFailureSaysWhatToDo()
{
    QFETCH(QString, comm);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(QStringList, says);
    QFETCH(int, opens);
    Rig rig(false);
    rig.bus.commName = comm;
    rig.port->failOpenWith(SerialPort::OpenError(error), reason);
    QVERIFY_THROWS_EXCEPTION(PortOpenError, rig.bus.setActive(true));
    // The fake port records the device it was asked to open, so an empty name means that the link
    // never got that far.
    QCOMPARE(!rig.port->openedDevice.isEmpty(), opens == 1);
    const QString text = Messages::shown().last().text;
    QVERIFY2(text.startsWith("Error opening" + comm + "!\r\nplease select other ports.\r\n\r\n"),
             qPrintable(text));
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(text));
}

void TestLinkDriver::realPortNoRights()
{
#ifdef Q_OS_UNIX
    // Root passes the permission checks whatever the mode of the file, so the refusal this test
    // needs would not happen.
    if (::geteuid() == 0)
        QSKIP("root may open any device");
    const QString path = m_dir->filePath(QStringLiteral("ttyLOCKED"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Empty permissions shut out even the owner. An ordinary file is enough, since opening fails
    // on the rights before it matters that it is no serial device.
    QVERIFY(f.setPermissions(QFileDevice::Permissions()));
    RegisterLink bus;
    bus.commName = path;
    QVERIFY_THROWS_EXCEPTION(PortOpenError, bus.setActive(true));
    // The file's group is the user's own, without rights: joining it would not help.
    const group *g = ::getgrgid(::getegid());
    // getgrgid() returns null for a group id without an entry in the group database; the check
    // stops the test before the name is read.
    QVERIFY(g);
    const QString says = path + QStringLiteral(" belongs to the group \"") +
                         QString::fromLocal8Bit(g->gr_name) +
                         QStringLiteral("\", which may not read and write it");
    QVERIFY2(Messages::shown().last().text.contains(says),
             qPrintable(Messages::shown().last().text));
#else
    QSKIP("Unix rights only");
#endif
}

// The hint after "You are not allowed to open ...": the device's own group
// to join, or whom to ask when joining a group would not help.
void TestLinkDriver::accessHintNamesTheGroup_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("groupRw");
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<QString>("says");
    // A phrase that must not appear. It may not be left empty, because contains() is true for an
    // empty string and the row would fail.
    QTest::addColumn<QString>("never");
    QTest::newRow("Debian") << true << "dialout" << false << true << false
                            << "/dev/ttyUSB0 belongs to the group \"dialout\": add your user to "
                               "it (sudo usermod -aG dialout $USER) and log in again."
                            << "administrator";
    QTest::newRow("another group")
        << true << "uucp" << false << true << false << "(sudo usermod -aG uucp $USER)"
        << "dialout";
    // The group could read and write here, but nobody is told to join root's group; the hint sends
    // the user to the administrator instead.
    QTest::newRow("root's group") << true << "root" << true << true << false
                                  << "ask the system's administrator"
                                  << "usermod";
    QTest::newRow("group may not write")
        << true << "tty" << false << false << false << "\"tty\", which may not read and write it"
        << "usermod";
    // Joining cannot help someone who is already a member, so the hint says so and gives no
    // usermod command.
    QTest::newRow("in the group already")
        << true << "dialout" << false << true << true << "in its group \"dialout\" already"
        << "usermod";
    // With known false the other fields say nothing about the device, so the hint speaks of serial
    // ports in general and does not name the path it was given.
    QTest::newRow("device not seen")
        << false << "" << false << false << false << "usually belong to the group \"dialout\""
        << "/dev/";
}

void TestLinkDriver::accessHintNamesTheGroup()
{
    QFETCH(bool, known);
    QFETCH(QString, group);
    QFETCH(bool, root);
    QFETCH(bool, groupRw);
    QFETCH(bool, inGroup);
    QFETCH(QString, says);
    QFETCH(QString, never);
    // The fields are filled in by hand, so each case can be tested without a device, a group or
    // particular rights on the machine.
    PortAccess access;
    access.known = known;
    access.group = group;
    access.groupIsRoot = root;
    access.groupMayReadWrite = groupRw;
    access.userInGroup = inGroup;
    const QString hint = portAccessHint(QStringLiteral("/dev/ttyUSB0"), access);
    QVERIFY2(hint.contains(says), qPrintable(hint));
    QVERIFY2(!hint.contains(never), qPrintable(hint));
}

// What portAccess() reads from a real file: its group, the group's rights,
// whether this process is in the group; a link is followed.
void TestLinkDriver::accessOfAFile()
{
#ifdef Q_OS_UNIX
    const QString path = m_dir->filePath(QStringLiteral("ttyFILE"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString link = m_dir->filePath(QStringLiteral("by-id-link"));
    QVERIFY(QFile::link(path, link));
    const group *g = ::getgrgid(::getegid());
    QVERIFY(g);

    // The mode is set explicitly because the one a new file gets depends on the process's umask.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0660) == 0);
    PortAccess a = portAccess(link);
    QVERIFY(a.known);
    QCOMPARE(a.group, QString::fromLocal8Bit(g->gr_name));
    QCOMPARE(a.groupIsRoot, ::getegid() == 0);
    QVERIFY(a.groupMayReadWrite);
    QVERIFY(a.userInGroup);

    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    // 0640 lets the group read but not write. Both rights are needed to use a port, so this counts
    // as no access.
    QVERIFY(!portAccess(path).groupMayReadWrite);
    // A path that cannot be examined is no error: it gives known = false, which leads to the
    // general hint.
    QVERIFY(!portAccess(m_dir->filePath(QStringLiteral("missing"))).known);
#else
    QSKIP("Unix rights only");
#endif
}

void TestLinkDriver::realPortMissingDevice()
{
    RegisterLink bus;
    bus.commName = m_dir->filePath(QStringLiteral("no-such-tty"));
    // Caught by hand and not with QVERIFY_THROWS_EXCEPTION, because the port name carried by the
    // exception is checked as well.
    try {
        bus.setActive(true);
        QFAIL("opened a device that does not exist");
    } catch (const PortOpenError &e) {
        QCOMPARE(e.commName(), bus.commName);
    }
    QVERIFY(!bus.isActive());
    QVERIFY(Messages::shown().last().text.startsWith(QStringLiteral("Error opening") +
                                                     bus.commName + QStringLiteral("!\r\n")));
    bus.setActive(false);
    bus.setActive(false); // harmless twice
}

void TestLinkDriver::debugLogRewrittenAtEveryClose()
{
    Rig rig;
    // The close writes whatever traceLines holds, so a line added by hand is enough and no
    // exchange is needed.
    rig.bus.traceLines << QStringLiteral("old line");
    rig.bus.setActive(false);
    QFile log(RegisterLink::traceFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("old line\r\n"));
    log.close();

    // With tracing off nothing is recorded and the file is written empty.
    Rig quiet;
    quiet.bus.traceEnabled = false;
    quiet.port->onWrite = [](FakeSerialPort &p, const QByteArray &w) {
        p.reply(answerTo(w, QByteArray()));
    };
    // The exchange has to succeed, so that there was something to record in both directions and
    // the empty trace is due to traceEnabled.
    QVERIFY(quiet.transact(0, 0));
    QVERIFY(quiet.bus.traceLines.isEmpty());
    quiet.bus.setActive(false);
    // The file held "old line" from the first link, so size 0 shows that a close replaces the log
    // and neither appends to it nor skips the writing when the trace is empty.
    QCOMPARE(QFileInfo(log.fileName()).size(), 0);
}

void TestLinkDriver::reopenClearsTrace()
{
    Rig rig;
    rig.bus.traceLines << QStringLiteral("x");
    rig.bus.setActive(true);
    QVERIFY(rig.bus.traceLines.isEmpty());
    // Two opens and one close: opening an active link closes the port first, and the trace starts
    // afresh with the new session.
    QCOMPARE(rig.port->openCount, 2);
    QCOMPARE(rig.port->closeCount, 1);
    QVERIFY(rig.bus.isActive());
    rig.bus.setActive(false);
    QVERIFY(!rig.bus.isActive());
    QVERIFY(!rig.port->isOpen());
}

// Quitting the application (the last window closed during a wait) must not
// turn the wait into a busy loop that never sees its timer.
void TestLinkDriver::waitWhileApplicationQuits()
{
    Rig rig;
    rig.bus.retryInterval = 150;
    rig.bus.retryCount = 1;
    // The exit at 20 ms falls into the first wait of 150 ms, so the second attempt starts with the
    // application already quitting.
    QTimer::singleShot(20, qApp, [] { QCoreApplication::exit(0); });
    QVERIFY(!rig.transact(0, 0));
    // Both attempts were made and both waits came to their end. The exchange after this shows that
    // replies are still received in that state.
    QCOMPARE(rig.port->writes.size(), 2);

    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &w) {
        p.reply(answerTo(w, pattern(kDataSize, 3)), 16);
    };
    QVERIFY(rig.transact(0, 0));
    QCOMPARE(rig.reply(), pattern(kDataSize, 3));
}

// A disc that fills up while the trace is written: the previous DEBUG.LOG
// stays whole, and the warning gives the file system's reason.
void TestLinkDriver::debugLogKeptWholeWhenDiscFills_data()
{
    // One trace line takes 48 characters and CR LF, 50 bytes. The rows would write 2000, 20000 and
    // 50000 bytes, each beyond its limit, so the write has to fail in all three.
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("limit");
    QTest::newRow("small trace") << 40 << 600;
    QTest::newRow("cut within 16 KiB") << 400 << 8 * 1024;
    QTest::newRow("cut after 16 KiB") << 1000 << 20 * 1024;
}

void TestLinkDriver::debugLogKeptWholeWhenDiscFills()
{
#ifdef FM_HAVE_WRITE_LIMIT
    QFETCH(int, lines);
    QFETCH(int, limit);
    Rig old;
    old.bus.traceLines << QStringLiteral("previous session");
    old.bus.setActive(false);
    QFile log(RegisterLink::traceFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray before = log.readAll();
    log.close();
    QCOMPARE(before, QByteArray("previous session\r\n"));

    Rig rig;
    for (int i = 0; i < lines; ++i)
        rig.bus.traceLines << QStringLiteral("03 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 ");
    // Has to be announced before the close that causes it. Qt Test also fails the test if the
    // warning never comes, so this line checks the message as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Cannot write .*DEBUG\\.LOG: File too large$")));
    {
        // The inner block confines the limit to the close; reading the log back and the test's own
        // output stay outside it.
        WriteLimit writeLimit(limit);
        QVERIFY(writeLimit.ok());
        rig.bus.setActive(false);
    }
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The new trace must leave nothing behind, not even its first part: the log is either the
    // complete new one or, as here, the complete previous one.
    QCOMPARE(log.readAll(), before);
#else
    QSKIP("needs RLIMIT_FSIZE");
#endif
}

QTEST_GUILESS_MAIN(TestLinkDriver)
#include "tst_linkdriver.moc"
