// What the noisy-line soak found at the link, as exact cases on a real port
// (a pseudo-terminal whose other end this test plays by hand).
#include "tests/common/UploadTestKit.h"

#include "base/Paths.h"
#include "base/ReadMode.h"
#include "jobs/UploadFlow.h"
#include "link/Defs.h"
#include "link/FakeSerialPort.h"
#include "link/FrameCodec.h"
#include "link/RegisterLink.h"
#include "store/ReportLines.h"
#include "tools/ecrsim/Pty.h"

#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <unistd.h>

using namespace fm;

namespace {

QByteArray replyFrame(uint8_t command, uint16_t parameter, char fill)
{
    uint8_t block[kBlockSize] = {};
    block[0] = command;
    block[1] = uint8_t(parameter & 0xFF);
    block[2] = uint8_t(parameter >> 8);
    std::memset(block + 3, fill, kDataSize);
    setBlockChecksum(block);
    uint8_t frame[kFrameSize];
    encodeFrame(block, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), kFrameSize);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

QByteArray frameOf(const QByteArray &block259)
{
    uint8_t block[kBlockSize] = {};
    std::memcpy(block, block259.constData(), kBlockContent);
    setBlockChecksum(block);
    uint8_t frame[kFrameSize];
    encodeFrame(block, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), kFrameSize);
}

// A register on a scripted line, answering from the simulator's fiscal memory.
// echoBeforePage: the first request for this page is answered first with a
// second copy of the answer before it (as when that one was retried after a
// late reply), then with its own.
struct ScriptedRegister
{
    FiscalMemory memory;
    ReportKind kind = ReportKind::Detail;
    ReportRange range;
    uint32_t echoBeforePage = 0;
    QByteArray lastAnswer; // the last frame answered
    int echoes = 0;

    void answer(FakeSerialPort &port, const QByteArray &written)
    {
        if (written.size() < kFrameSize)
            return;
        uint8_t b[kBlockSize];
        bool bad = false;
        decodeFrame(reinterpret_cast<const uint8_t *>(written.constData()), b, bad);
        const uint16_t param = uint16_t(b[1] | b[2] << 8);
        const uint8_t *data = b + 3;
        QByteArray reply = QByteArray(reinterpret_cast<const char *>(b), 3);
        if (b[0] == kRegisterCommand &&
            (param == kHandshakeParameter || param == kDisconnectParameter)) {
            port.reply(QByteArray(1, char(kAck)));
            return;
        }
        if (b[0] == kRegisterCommand && param == kInfoParameter) {
            reply += FiscalMemory::infoData("QRV TEST", 480);
        } else if (b[0] == kStatusCommand) {
            reply += memory.statusData(true);
        } else if (data[0] == 0 && data[1] == 0) {
            reply += QByteArray(kDataSize, '\0'); // report accepted
        } else {
            const uint32_t page = uint32_t(data[0] | data[1] << 8);
            if (page == echoBeforePage && !lastAnswer.isEmpty()) {
                echoBeforePage = 0;
                ++echoes;
                port.reply(lastAnswer);
            }
            reply += memory.page(kind, range, page);
        }
        lastAnswer = frameOf(reply.leftJustified(kBlockContent, '\0', true));
        port.reply(lastAnswer, 0, 5);
    }
};

} // namespace

class TestLineFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { setAppDir(m_dir.path()); }

    // A register answers a request twice when the PC retried it after a late
    // reply; the second answer reaches the PC after it has moved on. Every
    // page request has the same header, so that answer, waiting in the port,
    // was taken for the next page: the report held a page twice. What waits
    // in the port when a request goes out belongs to an earlier one.
    void answerWaitingInThePortIsNotTakenForTheNextRequest()
    {
        Pty pty;
        QString error;
        QVERIFY2(pty.open(&error), qPrintable(error));
        RegisterLink bus;
        bus.commName = pty.slavePath();
        bus.traceEnabled = true;
        bus.retryInterval = 2000;
        bus.retryCount = 0;
        bus.setActive(true);

        // The stale answer is in the port before the request is sent.
        QVERIFY(writeAll(pty.masterFd(), replyFrame(kRegisterCommand, kDetailReadMode, 'A')));
        // Let it land while no event is handled, as while the PC works on the last page.
        QThread::msleep(50);
        // The register answers the request once it has heard all of it.
        int heard = 0;
        QSocketNotifier notifier(pty.masterFd(), QSocketNotifier::Read);
        connect(&notifier, &QSocketNotifier::activated, this, [&] {
            char buf[512];
            const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
            if (n > 0 && (heard += int(n)) >= kFrameWithTrailer)
                QVERIFY(
                    writeAll(pty.masterFd(), replyFrame(kRegisterCommand, kDetailReadMode, 'B')));
        });

        QVERIFY(bus.transact(kRegisterCommand, kDetailReadMode, {}));
        QCOMPARE(bus.reply()[0], uint8_t('B'));
        QCOMPARE(bus.reply()[255], uint8_t('B'));
        bus.setActive(false);
    }

    // The same at the page loop: a second answer to the page before arrives
    // after the next page was asked for (and after the port was cleared).
    // Taken, it put that page twice into the report and shifted the rest.
    void echoOfThePageBeforeIsAskedAgain_data()
    {
        QTest::addColumn<int>("echoBeforePage");
        QTest::newRow("echo of the report answer at page 1") << 1;
        QTest::newRow("echo of page 1 at page 2") << 2;
        QTest::newRow("echo of page 4 at page 5") << 5;
    }
    void echoOfThePageBeforeIsAskedAgain()
    {
        QFETCH(int, echoBeforePage);
        auto *port = new FakeSerialPort;
        RegisterLink bus(port);
        bus.traceEnabled = true;
        bus.retryInterval = 500;
        bus.retryCount = 2;
        bus.handshakeWait = 100;
        ScriptedRegister reg;
        reg.range.from = 1;
        reg.range.to = 8;
        reg.echoBeforePage = uint32_t(echoBeforePage);
        port->onWrite = [&reg](FakeSerialPort &p, const QByteArray &w) { reg.answer(p, w); };
        const QList<QByteArray> pages = allPages(reg.memory, reg.kind, reg.range);
        QVERIFY(pages.size() > 5);

        ReportLines lines;
        RecordingSink sink;
        UploadJob job{bus, sink, lines};
        job.execute = [](UploadRange &r) {
            r = UploadRange();
            r.zFrom = 1;
            r.zTo = 8;
            r.reportFileName = QStringLiteral("echo.txt");
            r.replace = true; // each row saves it again
            return true;
        };
        job.commName = QStringLiteral("COM1");
        job.reportDir = m_dir.path() + QLatin1Char('/');
        const UploadOutcome out = uploadReport(UploadKind::Detail, job);
        QCOMPARE(reg.echoes, 1);
        QCOMPARE(out.result, UploadOutcome::Saved);
        QCOMPARE(lines.lines(), expectedDetailRows(pages));
    }
};

QTEST_GUILESS_MAIN(TestLineFaults)
#include "tst_linefaults.moc"
