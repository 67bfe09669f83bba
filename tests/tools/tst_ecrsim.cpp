/*
 * Plays the PC's side of the serial line against a simulated register and checks both the bytes
 * that come back and the counters the simulator keeps. A SimLine opens the simulator's
 * pseudo-terminal, agrees on a rate through searchRate where the test needs one, and then makes
 * requests through exchange or reads raw bytes. A report has to be accepted before its pages can
 * be asked for. The simulator goes on working while the test thread sleeps, so effects that send
 * nothing back are awaited with waitStats. The last tests run the built program as a child process
 * instead.
 */
#include "base/ReadMode.h"
#include "link/Defs.h"
#include "link/FrameCodec.h"
#include "tests/common/RunProgram.h"
#include "tests/tools/SimLine.h"
#include "tools/ecrsim/EcrSim.h"
#include "tools/ecrsim/Pty.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <unistd.h>

using namespace fm;

namespace {

// The position in this table is the rate index used by SimOptions::rateIndex, the handshake data
// and the --rate option: 0 is 9600, 4 is 115200.
const int kRates[] = {9600, 19200, 38400, 57600, 115200};

// Fills a data block with the register number at its start, six date and time bytes from offset 4,
// the index of the rate to agree on at 10 and the handshake kind at 11; the rest stays zero.
QByteArray handshakeData(int rateIndex, uint32_t number = kRegisterNumber)
{
    QByteArray data(kDataSize, '\0');
    putRegisterNumber(reinterpret_cast<uint8_t *>(data.data()), int32_t(number));
    // Fixed, so a test can find them again: with the three header bytes in front they sit at
    // offset 7 of the recorded handshake.
    const uint8_t when[6] = {0x13, 0x12, 0x31, 0x23, 0x59, 0x59};
    for (int i = 0; i < 6; ++i)
        data[4 + i] = char(when[i]);
    data[10] = char(rateIndex);
    data[11] = char(kHandshakeSingle);
    return data;
}

// The code at offset 4 is what the simulator records in endCodes.
QByteArray disconnectData(uint8_t code)
{
    QByteArray data(kDataSize, '\0');
    putRegisterNumber(reinterpret_cast<uint8_t *>(data.data()), kRegisterNumber);
    data[4] = char(code);
    return data;
}

// Runs the PC's rate search; returns the attempt (0-based) answered with 0x02, or -1.
int searchRate(SimLine &line, int agreedIndex, int waitMs = 500)
{
    for (int n = 0; n < 10; ++n) {
        // Attempt 0 is at 9600, after which the table is gone through from its start: attempt 1 is
        // 9600 again, 3 is 38400, 5 is 115200, and 6 begins the next round.
        line.setRate(n == 0 ? 9600 : kRates[(n - 1) % 5]);
        line.sendRequest(kRegisterCommand, kHandshakeParameter, handshakeData(agreedIndex), false);
        if (line.waitControl(waitMs) == kAck) {
            // The line changes to the agreed rate only after the 0x02, which still arrives at the
            // rate of the attempt. When no attempt is answered the line stays at the last rate
            // tried.
            line.setRate(kRates[agreedIndex]);
            return n;
        }
    }
    return -1;
}

// Low byte first, and the higher bits are cut off: page 65536 becomes 0 and page 65538 becomes 2.
QByteArray pageRequest(uint32_t page)
{
    QByteArray data(kDataSize, '\0');
    data[0] = char(page & 0xFF);
    data[1] = char((page >> 8) & 0xFF);
    return data;
}

// Sets the two limits and leaves the other fields at their defaults; a test that wants dates or an
// open end sets those itself.
ReportRange zRange(uint32_t from, uint32_t to)
{
    ReportRange r;
    r.from = from;
    r.to = to;
    return r;
}

// One exchange as the link makes it: 2 and the reply's data, or the wait code.
int exchange(SimLine &line, uint8_t command, uint16_t parameter, const QByteArray &data,
             QByteArray *reply, int ms = 5000)
{
    line.sendRequest(command, parameter, data);
    uint8_t block[kBlockSize];
    bool bad = false;
    const int r = line.waitFrame(command, parameter, ms, block, &bad);
    // A frame with a wrong checksum is turned into 3, so tests can tell it from a good reply (2),
    // a 0x05 (4) and silence (-2). The caller's reply is left untouched.
    if (r == 2 && bad)
        return 3;
    // The first three bytes of the block are the command and the parameter; the data begins after
    // them.
    if (r == 2 && reply)
        *reply = QByteArray(reinterpret_cast<const char *>(block + 3), kDataSize);
    return r;
}

// Waits on the main thread until the simulator's counters satisfy pred.
template <typename Pred> bool waitStats(EcrSim &sim, Pred pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred(sim.stats()))
            return true;
        // Sleeping without an event loop is enough, as the simulator does not depend on this
        // thread to make progress.
        QThread::msleep(2);
    }
    // Asks once more after the deadline, in case the thread was held up during its last sleep
    // while the condition came true.
    return pred(sim.stats());
}

} // namespace

// Holds no fields: a test creates its own simulator, terminal or child process, so counters start
// from zero and no session reaches over into the next test.
class TestEcrSim : public QObject
{
    Q_OBJECT

private slots:
    void ptyShowsTheRateThePcSets();
    void handshakeOnlyAtTheRegistersRate_data();
    void handshakeOnlyAtTheRegistersRate();
    void conversation();
    void unknownRequestIsEchoed();
    void reportPagesOverTheLine_data();
    void reportPagesOverTheLine();
    void reportRequestsRefused_data();
    void reportRequestsRefused();
    void pageNumbersWrapAt16Bits();
    void chosenFaults();
    void handshakeFaults();
    void deliveryFaults();
    void pacingTakesTheLineTime();
    void noisyLineIsReproducible();
    void silentAfterPageUntilThePortCloses();
    void nothingOfAClosedSessionReachesTheNext();
    void stopIsAPulledAdapter();
    void program();
    void programRefusesBadOptions_data();
    void programPrintsAndExits_data();
    void programPrintsAndExits();
    void programRefusesBadOptions();
};

// The simulator answers the handshake only at its own rate, so it must see
// the rate the PC puts on the slave, through the master, across sessions.
void TestEcrSim::ptyShowsTheRateThePcSets()
{
    Pty pty;
    QString error;
    QVERIFY2(pty.open(&error), qPrintable(error));
    for (int session = 0; session < 2; ++session) {
        QSerialPort port;
        port.setPortName(pty.slavePath());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        for (int rate : kRates) {
            QVERIFY(port.setBaudRate(rate));
            QCOMPARE(pty.slaveSpeed(), rate);
        }
        // Bytes still flow both ways after the rate changes.
        port.write("\x03\x81", 2);
        QVERIFY(port.waitForBytesWritten(1000));
        char buf[8];
        pollfd in{pty.masterFd(), POLLIN, 0};
        // Polling first makes lost bytes fail after a second; the read alone could block for good.
        QCOMPARE(::poll(&in, 1, 1000), 1);
        QCOMPARE(int(::read(pty.masterFd(), buf, sizeof buf)), 2);
        // 0x03 is a terminal's usual interrupt character and 0x81 has the high bit set. Both
        // arriving unchanged shows that the line passes raw bytes.
        QCOMPARE(QByteArray(buf, 2), QByteArray("\x03\x81", 2));
        port.close();
        // The PC's close leaves the master usable: no hang-up while a slave is held.
        pollfd p{pty.masterFd(), POLLIN, 0};
        // poll reports a hang-up even when it was not asked for, so a result of 0 rules out both
        // waiting data and POLLHUP.
        QCOMPARE(::poll(&p, 1, 0), 0);
    }
}

void TestEcrSim::handshakeOnlyAtTheRegistersRate_data()
{
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<int>("agreedIndex");
    QTest::addColumn<int>("expectedAttempt");
    // The expected attempt follows from searchRate's order: index 2 is reached when (n - 1) % 5 is
    // 2, so at attempt 3, and index 4 at attempt 5. The agreed rate differs from the register's
    // own in these rows.
    QTest::newRow("9600 answers the first attempt") << 0 << 4 << 0;
    QTest::newRow("38400 at attempt 3") << 2 << 0 << 3;
    QTest::newRow("115200 at attempt 5") << 4 << 1 << 5;
}

void TestEcrSim::handshakeOnlyAtTheRegistersRate()
{
    QFETCH(int, rateIndex);
    QFETCH(int, agreedIndex);
    QFETCH(int, expectedAttempt);
    SimOptions options;
    options.rateIndex = rateIndex;
    EcrSim sim(options);
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    QCOMPARE(searchRate(line, agreedIndex), expectedAttempt);
    const SimStats s = sim.stats();
    // Handshakes at a wrong rate are counted too, though not answered: success at attempt 5 means
    // six were seen.
    QCOMPARE(s.handshakes, expectedAttempt + 1);
    QCOMPARE(s.handshakesAnswered, 1);
    QCOMPARE(s.lastHandshakeLineRate, kRates[rateIndex]);
    QCOMPARE(s.currentRate, kRates[agreedIndex]);
    QCOMPARE(s.lastHandshake.mid(7, 6), QByteArray::fromHex("131231235959"));

    // After the handshake the register is at the agreed rate and no longer at its own.
    if (agreedIndex != rateIndex) {
        // At the old rate the request must go unanswered, which waitFrame reports as -2. The line
        // then returns to the agreed rate, where the same kind of request has to succeed.
        line.setRate(kRates[rateIndex]);
        line.sendRequest(kRegisterCommand, kInfoParameter, QByteArray(3, '\0'));
        uint8_t block[kBlockSize];
        bool bad = false;
        QCOMPARE(line.waitFrame(kRegisterCommand, kInfoParameter, 200, block, &bad), -2);
        line.setRate(kRates[agreedIndex]);
    }
    QByteArray info(kDataSize, '\0');
    info[2] = char(kInfoParameter);
    line.sendRequest(kRegisterCommand, kInfoParameter, info);
    uint8_t block[kBlockSize];
    bool bad = false;
    QCOMPARE(line.waitFrame(kRegisterCommand, kInfoParameter, 5000, block, &bad), 2);
    QVERIFY(!bad);
}

void TestEcrSim::conversation()
{
    SimOptions options;
    options.modelName = "ECR-77";
    options.infoValue = 0x1234;
    options.memoryClosed = false;
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    QCOMPARE(searchRate(line, 3), 0);

    uint8_t block[kBlockSize];
    // Starts as true so that the check after the call proves waitFrame has set it.
    bool bad = true;
    line.sendRequest(kRegisterCommand, kInfoParameter, QByteArray(3, '\0') + char(kInfoParameter));
    QCOMPARE(line.waitFrame(kRegisterCommand, kInfoParameter, 5000, block, &bad), 2);
    QVERIFY(!bad);
    // The name is read up to its terminating zero, so this also checks that the simulator ends it
    // with one.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 3 + 17)), QByteArray("ECR-77"));
    // The value travels low byte first: 0x34 at offset 12 and 0x12 at offset 13.
    QCOMPARE(block[3 + 12] | (block[3 + 13] << 8), 0x1234);

    // The request is filled with 0x77, so a status reply that merely repeated the request's data
    // would fail the comparison.
    line.sendRequest(0, 0, QByteArray(kDataSize, char(0x77)));
    QCOMPARE(line.waitFrame(0, 0, 5000, block, &bad), 2);
    QVERIFY(!bad);
    QCOMPARE(block[3 + 15], uint8_t(0));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 3), kDataSize),
             sim.memory().statusData(false));

    // Options can be changed while the simulator runs; the next status reply must show the closed
    // memory at offset 15.
    sim.update([](SimOptions &o) { o.memoryClosed = true; });
    line.sendRequest(0, 0);
    QCOMPARE(line.waitFrame(0, 0, 5000, block, &bad), 2);
    QVERIFY(block[3 + 15] != 0);

    line.sendRequest(kRegisterCommand, kDisconnectParameter, disconnectData(1));
    QCOMPARE(line.waitControl(5000), int(kAck));
    line.sendRequest(kRegisterCommand, kDisconnectParameter, disconnectData(0));
    QCOMPARE(line.waitControl(5000), int(kAck));
    const SimStats s = sim.stats();
    QCOMPARE(s.disconnects, 2);
    QCOMPARE(s.endCodes, QList<int>({1, 0}));
    // One handshake, one information request and two disconnects make four. The two status
    // requests go out under command 0.
    QCOMPARE(s.requestsByCommand.value(kRegisterCommand), 4);
    QCOMPARE(s.requestsByCommand.value(0), 2);
    QCOMPARE(s.requestsByKind.value(SimRequest::Status), 2);
    QCOMPARE(s.badFrames, 0);

    // The PC closes the port: the register goes back to its own rate for the next session.
    line.close();
    // The close is noticed some time after it happens. Reopening before the register has left the
    // agreed 57600 could make the next search miss its first attempt.
    QVERIFY(waitStats(
        sim, [](const SimStats &st) { return st.portCloses >= 1 && st.currentRate == 9600; }));
    QVERIFY(line.open(sim.devicePath()));
    QCOMPARE(searchRate(line, 0), 0);
}

void TestEcrSim::unknownRequestIsEchoed()
{
    EcrSim sim;
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    QByteArray data(kDataSize, '\0');
    // Neighbouring bytes differ, so an echo shifted by even one position would be seen.
    for (int i = 0; i < kDataSize; ++i)
        data[i] = char(255 - i);
    // The two parameter bytes differ as well, so waitFrame would not accept an echo with them
    // swapped.
    line.sendRequest(0x8E, 0x01FF, data);
    uint8_t block[kBlockSize];
    bool bad = true;
    QCOMPARE(line.waitFrame(0x8E, 0x01FF, 5000, block, &bad), 2);
    QVERIFY(!bad);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 3), kDataSize), data);
}

void TestEcrSim::reportPagesOverTheLine_data()
{
    QTest::addColumn<int>("readMode");
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    // The u suffix is needed: a value's type must be that of its column, and these columns hold
    // uint.
    QTest::newRow("detail z") << int(kDetailReadMode) << 0 << 1u << 12u;
    QTest::newRow("detail read-only, dates") << int(kDetailReadOnlyMode) << 1 << 50113u << 100113u;
    QTest::newRow("summary z") << int(kSummaryReadMode) << 0 << 390u << 400u;
    QTest::newRow("summary read-only, dates to end")
        << int(kSummaryReadOnlyMode) << 1 << 10214u << 0u;
}

// The pages on the wire are the pages the fiscal memory gives, and the end
// mark closes the report at the page count it states.
void TestEcrSim::reportPagesOverTheLine()
{
    QFETCH(int, readMode);
    QFETCH(int, type);
    QFETCH(uint, from);
    QFETCH(uint, to);
    EcrSim sim;
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    QCOMPARE(searchRate(line, 0), 0);
    ReportRange range = zRange(from, to);
    range.type = type;
    // An upper limit of 0 in the table stands for a report running to the end of the memory.
    range.toEnd = to == 0;
    QByteArray reply;
    // The report request and the page requests share command and parameter and differ in their
    // data alone. A zero first byte in the reply means the report was accepted.
    QCOMPARE(exchange(line, kRegisterCommand, uint16_t(readMode), FiscalMemory::requestData(range),
                      &reply),
             2);
    QCOMPARE(reply.at(0), '\0');
    ReportKind kind;
    QVERIFY(FiscalMemory::kindOfReadMode(uint16_t(readMode), &kind));
    const FiscalMemory memory = sim.memory();
    const uint32_t pages = memory.pageCount(kind, range);
    // With at least two pages, the loop below meets a page without the end mark as well as one
    // with it.
    QVERIFY(pages >= 2);
    uint32_t p = 1;
    for (;; ++p) {
        QCOMPARE(exchange(line, kRegisterCommand, uint16_t(readMode), pageRequest(p), &reply), 2);
        QCOMPARE(reply, memory.page(kind, range, p));
        if (FiscalMemory::isLastPage(reply))
            break;
        // Stops the loop if the mark does not come on the page where it is due. A mark that comes
        // too early is caught after the loop, where p must equal the page count.
        QVERIFY(p < pages);
    }
    QCOMPARE(p, pages);
    // A page asked again (a retry after a damaged reply) comes again.
    QCOMPARE(exchange(line, kRegisterCommand, uint16_t(readMode), pageRequest(p), &reply), 2);
    QCOMPARE(reply, memory.page(kind, range, p));
    const SimStats s = sim.stats();
    QCOMPARE(s.reportsAccepted, 1);
    // The extra one is the last page, which was asked for twice.
    QCOMPARE(s.pagesServed, int(pages) + 1);
    QCOMPARE(s.lastReadMode, uint16_t(readMode));
}

void TestEcrSim::reportRequestsRefused_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<int>("refuseCode");
    QTest::addColumn<bool>("memoryClosed");
    QTest::addColumn<int>("readMode");
    QTest::addColumn<QByteArray>("request");
    const QByteArray good = FiscalMemory::requestData(zRange(1, 5));
    // 0x0A is not a decimal digit, so this request differs from the good one in a single unusable
    // byte.
    QByteArray badBcd = good;
    badBcd[4] = char(0x0A);
    QTest::newRow("refused on request, code 0x80")
        << true << 0x80 << true << int(kDetailReadMode) << good;
    QTest::newRow("refused on request, code 1")
        << true << 1 << true << int(kSummaryReadMode) << good;
    QTest::newRow("bad digits") << false << 0 << true << int(kDetailReadMode) << badBcd;
    // The request itself is well formed, so the refusal must come from looking for the range in
    // the memory.
    QTest::newRow("nothing in the range") << false << 0 << true << int(kDetailReadMode)
                                          << FiscalMemory::requestData(zRange(500, 600));
    QTest::newRow("read-only with the memory open")
        << false << 0 << false << int(kDetailReadOnlyMode) << good;
}

void TestEcrSim::reportRequestsRefused()
{
    QFETCH(bool, refuse);
    QFETCH(int, refuseCode);
    QFETCH(bool, memoryClosed);
    QFETCH(int, readMode);
    QFETCH(QByteArray, request);
    SimOptions options;
    options.refuseReports = refuse;
    options.refuseCode = uint8_t(refuseCode);
    options.memoryClosed = memoryClosed;
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    QByteArray reply;
    QCOMPARE(exchange(line, kRegisterCommand, uint16_t(readMode), request, &reply), 2);
    // Without a chosen code the value is left open; being nonzero is what makes it a refusal.
    QVERIFY(reply.at(0) != 0);
    if (refuse)
        QCOMPARE(uint8_t(reply.at(0)), uint8_t(refuseCode));
    // No report, so no pages: a page request gets 0x05.
    QCOMPARE(exchange(line, kRegisterCommand, uint16_t(readMode), pageRequest(1), &reply), 4);
    QCOMPARE(sim.stats().reportsRefused, 1);
}

// The PC sends the low 16 bits of its page counter; page 65536 goes out as 0,
// which must not pass for a new report request.
void TestEcrSim::pageNumbersWrapAt16Bits()
{
    SimOptions options;
    // Two pages more than 16 bits can number, so the run goes past the wrap and ends on a page
    // whose number on the wire is 2.
    options.reportPages = 65538;
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    const ReportRange range = zRange(1, 3);
    QByteArray reply;
    QCOMPARE(exchange(line, kRegisterCommand, kSummaryReadMode, FiscalMemory::requestData(range),
                      &reply),
             2);
    QCOMPARE(reply.at(0), '\0');
    const FiscalMemory memory = sim.memory();
    QByteArray stream;
    // Pipelined to keep the run short: the register answers in order.
    for (uint32_t p = 1; p <= 65538; ++p) {
        const QByteArray request =
            SimLine::frameOf(kRegisterCommand, kSummaryReadMode, pageRequest(p)) + char(0xFF);
        line.port().write(request);
        if (p % 64 == 0 || p == 65538) {
            line.port().waitForBytesWritten(1000);
            // After every 64 requests the replies are read until no more than 63 are outstanding.
            // At page 128 that means at least 65 whole frames have arrived. This keeps requests
            // queued for the register and bounds the unread replies.
            const qint64 want = qint64(p) * kFrameSize;
            while (stream.size() < want - 64 * kFrameSize + kFrameSize &&
                   line.port().waitForReadyRead(2000))
                stream += line.port().readAll();
        }
    }
    // Collects the replies still under way and gives up after two seconds of silence; the size
    // check below then shows whether bytes are missing.
    while (stream.size() < qint64(65538) * kFrameSize && line.port().waitForReadyRead(2000))
        stream += line.port().readAll();
    QCOMPARE(stream.size(), qint64(65538) * kFrameSize);
    // Replies have one length and come in order, so page p starts at (p - 1) * kFrameSize. That
    // works because exchange already took the reply to the report request off the line. A bad
    // checksum gives an empty array, which cannot equal a page.
    auto pageAt = [&stream](uint32_t p) {
        uint8_t block[kBlockSize];
        bool bad = false;
        decodeFrame(reinterpret_cast<const uint8_t *>(stream.constData()) +
                        qint64(p - 1) * kFrameSize,
                    block, bad);
        return bad ? QByteArray()
                   : QByteArray(reinterpret_cast<const char *>(block + 3), kDataSize);
    };
    // The first page and those around the wrap, which go out as 1, 65535, 0, 1 and 2. Pages 1 and
    // 65537 share a wire number, so an answer chosen by that number alone would show here.
    for (uint32_t p : {1u, 65535u, 65536u, 65537u, 65538u})
        QCOMPARE(pageAt(p), memory.page(ReportKind::Summary, range, p));
    QVERIFY(FiscalMemory::isLastPage(pageAt(65538)));
    const SimStats s = sim.stats();
    QCOMPARE(s.pagesServed, 65538);
    QCOMPARE(s.lastPage, 65538u);
    QCOMPARE(s.lastPageWire, uint16_t(2));
    QCOMPARE(s.reportsAccepted, 1);
}

void TestEcrSim::chosenFaults()
{
    SimOptions options;
    options.reportPages = 5;
    // A selector without a count keeps applying, while *2 or *1 ends the rule after so many uses.
    SimFaultRule nak{SimFault::Nak, {}};
    SimSelector::parse(QStringLiteral("page:2"), &nak.when);
    SimFaultRule bad{SimFault::BadChecksum, {}};
    QVERIFY(SimSelector::parse(QStringLiteral("page:3*2"), &bad.when));
    SimFaultRule header{SimFault::WrongHeader, {}};
    QVERIFY(SimSelector::parse(QStringLiteral("status*1"), &header.when));
    SimFaultRule drop{SimFault::Drop, {}};
    QVERIFY(SimSelector::parse(QStringLiteral("info"), &drop.when));
    // The 0x05 rule has to stay first, because the update further down takes it out with
    // removeFirst.
    options.faults = {nak, bad, header, drop};
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    const ReportRange range = zRange(1, 1);
    const FiscalMemory memory = sim.memory();
    QByteArray reply;
    QCOMPARE(
        exchange(line, kRegisterCommand, kDetailReadMode, FiscalMemory::requestData(range), &reply),
        2);
    QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(1), &reply), 2);
    QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(2), &reply), 4);
    QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(2), &reply), 4);
    // A 0x05 leaves the register where it was: page 2 is still next.
    sim.update([](SimOptions &o) { o.faults.removeFirst(); });
    QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(2), &reply), 2);
    QCOMPARE(reply, memory.page(ReportKind::Detail, range, 2));
    // Twice a bad checksum, then the page.
    QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(3), &reply), 3);
    QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(3), &reply), 3);
    QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(3), &reply), 2);
    QCOMPARE(reply, memory.page(ReportKind::Detail, range, 3));
    // A wrong header: a whole, well-summed frame goes out, but not for this request.
    line.sendRequest(0, 0);
    // Read as raw bytes because waitFrame looks for the reply to a given request, and this frame
    // carries another header.
    const QByteArray raw = line.readFor(150);
    QCOMPARE(raw.size(), kFrameSize);
    uint8_t block[kBlockSize];
    bool badSum = false;
    decodeFrame(reinterpret_cast<const uint8_t *>(raw.constData()), block, badSum);
    QVERIFY(!badSum);
    // The request had command 0, so a nonzero first byte shows that the header was changed.
    QVERIFY(block[0] != 0);
    QCOMPARE(exchange(line, 0, 0, QByteArray(), &reply), 2); // only once
    // Dropped: nothing at all.
    line.sendRequest(kRegisterCommand, kInfoParameter, QByteArray(3, '\0') + char(kInfoParameter));
    QCOMPARE(line.readFor(150).size(), 0);
    const SimStats s = sim.stats();
    // In the order of the rules: two 0x05 answers, two bad checksums, one wrong header and one
    // dropped reply.
    QCOMPARE(s.faultsApplied, 2 + 2 + 1 + 1);
    QCOMPARE(s.naksSent, 2);
}

void TestEcrSim::handshakeFaults()
{
    SimOptions options;
    options.rateIndex = 3;
    // Being at the right rate is not enough here: the handshake at attempt 4 has to be passed over
    // as well.
    options.firstAnswerAttempt = 10;
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    // 57600 comes round at attempts 4 and 9 (0-based); only the tenth attempt is answered.
    QCOMPARE(searchRate(line, 4), 9);
    QCOMPARE(sim.stats().handshakes, 10);

    // 0x55 to every attempt.
    sim.update([](SimOptions &o) {
        o.rateIndex = 0;
        o.firstAnswerAttempt = 1;
        o.busyHandshake = true;
    });
    // The search left both sides at 115200. A handshake sent before the register has taken over
    // its new rate would go unheard.
    QVERIFY(waitStats(sim, [](const SimStats &s) { return s.currentRate == 9600; }));
    line.setRate(9600);
    for (int i = 0; i < 3; ++i) {
        line.sendRequest(kRegisterCommand, kHandshakeParameter, handshakeData(0), false);
        QCOMPARE(line.waitControl(5000), int(kBusy));
    }
    // Silent disconnect: heard and recorded, not answered.
    sim.update([](SimOptions &o) {
        o.busyHandshake = false;
        o.silentDisconnect = true;
    });
    line.sendRequest(kRegisterCommand, kDisconnectParameter, disconnectData(7));
    QCOMPARE(line.waitControl(150), -1);
    // Nothing comes back that would show the request has arrived, so the recorded code has to be
    // waited for.
    QVERIFY(waitStats(sim, [](const SimStats &s) { return !s.endCodes.isEmpty(); }));
    QCOMPARE(sim.stats().endCodes, QList<int>({7}));
    // Silence: nothing for anything.
    sim.update([](SimOptions &o) { o.silent = true; });
    line.sendRequest(kRegisterCommand, kHandshakeParameter, handshakeData(0), false);
    line.sendRequest(0, 0);
    QCOMPARE(line.readFor(150).size(), 0);
    // The request is still counted, which tells a register that keeps silent from one that does
    // not hear.
    QVERIFY(waitStats(
        sim, [](const SimStats &s) { return s.requestsByKind.value(SimRequest::Status) == 1; }));
}

void TestEcrSim::deliveryFaults()
{
    SimOptions options;
    options.noiseBefore = 40;
    options.byteByByte = true;
    options.byteGapUs = 300;
    options.thinkMs = 120;
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    QElapsedTimer t;
    t.start();
    line.sendRequest(0, 0);
    QByteArray raw;
    while (raw.size() < 40 + kFrameSize && line.port().waitForReadyRead(1000)) {
        // Checked on the first bytes alone, and with 10 ms of tolerance below the 120 ms set.
        if (raw.isEmpty())
            QVERIFY2(t.elapsed() >= 110, "the think time was not kept");
        raw += line.port().readAll();
    }
    QCOMPARE(raw.size(), 40 + kFrameSize);
    // Byte by byte on a schedule: the last byte cannot come before every gap
    // has passed (a loaded machine only makes it later; reads may still
    // gather several bytes).
    const qint64 spreadMs = qint64(raw.size() - 1) * options.byteGapUs / 1000;
    // With a 301-byte frame, 341 bytes have 340 gaps of 300 µs, or 102 ms. Nine tenths of that is
    // 91, so the limit is 120 + 91 = 211 ms.
    QVERIFY2(
        t.elapsed() >= options.thinkMs + spreadMs * 9 / 10,
        qPrintable(QStringLiteral("all %1 bytes after %2 ms").arg(raw.size()).arg(t.elapsed())));
    // The noise holds no control byte and no start byte; the frame follows it whole.
    for (int i = 0; i < 40; ++i) {
        const uint8_t b = uint8_t(raw[i]);
        // One of these bytes inside the noise could be taken for an answer or for the start of a
        // frame.
        QVERIFY(b != kAck && b != kNak && b != kBusy && b != kFrameStart);
    }
    uint8_t block[kBlockSize];
    bool bad = false;
    decodeFrame(reinterpret_cast<const uint8_t *>(raw.constData()) + 40, block, bad);
    QVERIFY(!bad);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 3), kDataSize),
             sim.memory().statusData(true));
}

// With pacing a request takes its line time to arrive and the reply its line
// time to leave: 2 x 301 bytes x 10 bits at 19200 bit/s is about 314 ms.
void TestEcrSim::pacingTakesTheLineTime()
{
    SimOptions options;
    options.rateIndex = 1;
    options.pace = true;
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    // Opened at the register's own rate, so no handshake is needed and the time measured is that
    // of one exchange.
    QVERIFY(line.open(sim.devicePath(), 19200));
    QElapsedTimer t;
    t.start();
    QByteArray reply;
    QCOMPARE(exchange(line, 0, 0, QByteArray(), &reply, 2000), 2);
    const qint64 ms = t.elapsed();
    // One direction alone takes about 157 ms, so pacing just the request or just the reply would
    // stay below 300. The upper limit leaves room for a busy machine.
    QVERIFY2(ms >= 300 && ms < 1000, qPrintable(QString::number(ms)));
}

// The noisy line is driven by its seed: the same requests give the same bytes.
void TestEcrSim::noisyLineIsReproducible()
{
    // A new simulator is made for each run, so its random sequence begins at the seed again.
    auto run = [](uint64_t seed, QByteArray *out) {
        SimOptions options;
        options.seed = seed;
        options.bitErrorRate = 0.02;
        options.dropRate = 0.01;
        options.duplicateRate = 0.01;
        options.noiseRate = 0.5;
        EcrSim sim(options);
        QVERIFY(sim.start());
        SimLine line;
        QVERIFY(line.open(sim.devicePath()));
        for (int i = 0; i < 4; ++i) {
            line.sendRequest(0x42, uint16_t(i));
            *out += line.readFor(60);
        }
        QVERIFY(sim.stats().faultsApplied > 0);
    };
    QByteArray a, b, c;
    run(7, &a);
    run(7, &b);
    run(8, &c);
    // Four clean frames are 1204 bytes and the limit is 1160, which allows for dropped ones.
    // Without this check two empty streams would count as equal.
    QVERIFY(a.size() > 4 * 290);
    QCOMPARE(a, b);
    QVERIFY(a != c);

    // Every byte hit: each one differs from the clean frame in exactly one bit.
    SimOptions options;
    options.bitErrorRate = 1;
    EcrSim sim(options);
    QVERIFY(sim.start());
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    line.sendRequest(0x42, 1);
    const QByteArray raw = line.readFor(100);
    // The unknown command is echoed, so the clean reply can be built here without a second
    // simulator.
    const QByteArray clean = SimLine::frameOf(0x42, 1, QByteArray());
    QCOMPARE(raw.size(), clean.size());
    for (int i = 0; i < raw.size(); ++i)
        QCOMPARE(qPopulationCount(uint8_t(raw[i] ^ clean[i])), 1u);
}

void TestEcrSim::silentAfterPageUntilThePortCloses()
{
    SimOptions options;
    options.reportPages = 6;
    options.silentAfterPage = 2;
    options.lateRate = 1;
    options.lateMs = 80;
    EcrSim sim(options);
    QVERIFY(sim.start());
    const ReportRange range = zRange(1, 2);
    // The second round repeats the first to show that closing the port ends the silence and that
    // it sets in again after page 2.
    for (int session = 0; session < 2; ++session) {
        SimLine line;
        QVERIFY(line.open(sim.devicePath()));
        QByteArray reply;
        QElapsedTimer t;
        t.start();
        QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, FiscalMemory::requestData(range),
                          &reply),
                 2);
        QVERIFY(t.elapsed() >= 75); // every reply late
        QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(1), &reply), 2);
        QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(2), &reply), 2);
        // The report has six pages, so page 3 exists. The 300 ms allowed are well above the 80 ms
        // delay, so a late reply would not pass for silence.
        QCOMPARE(exchange(line, kRegisterCommand, kDetailReadMode, pageRequest(3), &reply, 300),
                 -2);
        line.sendRequest(kRegisterCommand, kDisconnectParameter, disconnectData(1));
        QCOMPARE(line.waitControl(200), -1);
        line.close();
        // The counter adds up over the sessions, hence one close after the first round and two
        // after the second.
        QVERIFY(
            waitStats(sim, [session](const SimStats &s) { return s.portCloses >= session + 1; }));
    }
    // Two pages in each of two sessions; the unanswered page 3 is not counted.
    QCOMPARE(sim.stats().pagesServed, 4);
}

// Replies the PC never read, and requests it left unanswered, die with its session.
void TestEcrSim::nothingOfAClosedSessionReachesTheNext()
{
    SimOptions options;
    EcrSim sim(options);
    // Setting SIMLOG in the environment prints the simulator's log, which helps when the order of
    // events is in question.
    if (qEnvironmentVariableIsSet("SIMLOG"))
        sim.setLogger([](const QString &l) { qDebug("%s", qPrintable(l)); });
    QVERIFY(sim.start());
    {
        SimLine line;
        QVERIFY(line.open(sim.devicePath()));
        line.sendRequest(0, 0); // answered at once, never read
        // Closing before the whole reply was sent would not test what is meant here: a finished
        // reply left unread.
        QVERIFY(waitStats(sim, [](const SimStats &s) { return s.bytesSent >= kFrameSize; }));
        line.close();
    }
    QVERIFY(waitStats(sim, [](const SimStats &s) { return s.portCloses == 1; }));
    {
        // The delay leaves time to close the port before the answer is due. The 300 ms of
        // listening at the end outlast it, so a late answer would be caught.
        sim.update([](SimOptions &o) { o.thinkMs = 150; });
        SimLine line;
        QVERIFY(line.open(sim.devicePath()));
        QCOMPARE(line.readFor(50).size(), 0);
        line.sendRequest(0, 0); // to be answered after the close
        line.close();
    }
    QVERIFY(waitStats(sim, [](const SimStats &s) { return s.portCloses == 2; }));
    SimLine line;
    QVERIFY(line.open(sim.devicePath()));
    QCOMPARE(line.readFor(300).size(), 0);
    QCOMPARE(sim.stats().framesReceived, 2);
    QCOMPARE(sim.stats().requestsByKind.value(SimRequest::Status), 2); // heard, answer dropped
}

// Stopping the simulator under an open port is what a pulled USB adapter does
// to the PC: the line fails with an error instead of going quiet.
void TestEcrSim::stopIsAPulledAdapter()
{
    EcrSim sim;
    QVERIFY(sim.start());
    const QString device = sim.devicePath();
    SimLine line;
    QVERIFY(line.open(device));
    // Connected before the stop, so an error signalled at once is not missed.
    QSignalSpy errors(&line.port(), &QSerialPort::errorOccurred);
    sim.stop();
    QVERIFY(!sim.isRunning());
    line.port().waitForReadyRead(200);
    // The failure may show as the port's state or as a signal, depending on when it is noticed;
    // either is accepted.
    QVERIFY(line.port().error() != QSerialPort::NoError || !errors.isEmpty());
    line.close();
    QVERIFY(!QFile::exists(device) || !SimLine().open(device));
    // And it starts again on a fresh device.
    QVERIFY(sim.start());
    // The path is asked for again, since the new device need not have the old name.
    SimLine again;
    QVERIFY(again.open(sim.devicePath()));
    QCOMPARE(searchRate(again, 0), 0);
}

void TestEcrSim::program()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyECR"));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), link)); // an old link is replaced
    QProcess sim;
    sim.start(QStringLiteral(ECRSIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--rate"), QStringLiteral("2"),
               QStringLiteral("--model"), QStringLiteral("ΚΑΣΑ 1"), QStringLiteral("--nak"),
               QStringLiteral("status*1"), QStringLiteral("-v")});
    QVERIFY(sim.waitForStarted());
    QVERIFY(sim.waitForReadyRead(5000));
    // The first line on standard output is the device path, and the link must already point there
    // when it is printed.
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    SimLine line;
    QVERIFY(line.open(link));
    // Rate index 2 is 38400, which the search reaches at attempt 3.
    QCOMPARE(searchRate(line, 4), 3);
    QByteArray reply;
    QCOMPARE(exchange(line, kRegisterCommand, kInfoParameter,
                      QByteArray(3, '\0') + char(kInfoParameter), &reply),
             2);
    // The name has six characters, one byte each in the register's encoding, so seven bytes take
    // in the terminating zero.
    QCOMPARE(reply.mid(17, 7), FiscalMemory::greek(QStringLiteral("ΚΑΣΑ 1")) + '\0');
    // The status*1 rule uses itself up on the first request, so the second gets its reply.
    QCOMPARE(exchange(line, 0, 0, QByteArray(), &reply), 4);
    QCOMPARE(exchange(line, 0, 0, QByteArray(), &reply), 2);
    line.sendRequest(kRegisterCommand, kDisconnectParameter, disconnectData(0));
    QCOMPARE(line.waitControl(5000), int(kAck));
    line.close();

    QVERIFY(signalChild(sim, SIGTERM));
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // Ending on SIGTERM must also clean up: a link left behind would point to a device that is
    // gone.
    QVERIFY(!QFileInfo(link).isSymLink());
    const QString log = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(log.contains(QLatin1String("disconnect")), qPrintable(log));
}

void TestEcrSim::programRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The table has indexes 0 to 4, so 5 is the first value out of range.
    QTest::newRow("rate") << QStringList{"--rate", "5"} << "--rate";
    QTest::newRow("selector") << QStringList{"--nak", "pages"} << "unknown request";
    QTest::newRow("page with status") << QStringList{"--drop", "status:3"} << "page number";
    QTest::newRow("chance") << QStringList{"--bit-errors", "1.5"} << "--bit-errors";
    QTest::newRow("memory") << QStringList{"--memory", "half"} << "--memory";
    QTest::newRow("stray argument") << QStringList{"now"} << "unexpected";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "Unknown option";
}

void TestEcrSim::programRefusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(QStringLiteral(ECRSIM_PATH), arguments);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 64);
    // Whoever reads standard output expects a device path there, so on an error it must stay
    // empty.
    QVERIFY(sim.readAllStandardOutput().isEmpty());
    const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(err.startsWith(QLatin1String("ecrsim: ")), qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));
}

// Each of the options --help lists that prints something ends the program,
// rather than starting the register.
void TestEcrSim::programPrintsAndExits_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << "--help"
                            << "--refuse-code";
    QTest::newRow("-h") << "-h"
                        << "--refuse-code";
    QTest::newRow("--help-all") << "--help-all"
                                << "--refuse-code";
    QTest::newRow("--version") << "--version"
                               << "ecrsim ";
}

void TestEcrSim::programPrintsAndExits()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    QProcess sim;
    sim.start(QStringLiteral(ECRSIM_PATH), {option});
    // A started register runs until it is signalled, so the time limit is what tells the two cases
    // apart.
    QVERIFY2(sim.waitForFinished(30000), "still running: the register was started");
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(sim.readAllStandardOutput());
    QVERIFY2(out.contains(expected), qPrintable(out));
    // The device path is the first thing a started register prints, so none may appear here.
    QVERIFY2(!out.contains(QLatin1String("/dev/")), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestEcrSim)
#include "tst_ecrsim.moc"
