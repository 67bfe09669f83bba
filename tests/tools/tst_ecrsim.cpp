#include "EcrSim.h"
#include "FrameCodec.h"
#include "Pty.h"
#include "SimLine.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

using namespace fm;

namespace {

const int kRates[] = {9600, 19200, 38400, 57600, 115200};

QByteArray handshakeData(int rateIndex, uint32_t number = 1234)
{
    QByteArray data(kDataSize, '\0');
    PutRegisterNumber(reinterpret_cast<uint8_t *>(data.data()), int32_t(number));
    const uint8_t when[6] = {0x13, 0x12, 0x31, 0x23, 0x59, 0x59};
    for (int i = 0; i < 6; ++i)
        data[4 + i] = char(when[i]);
    data[10] = char(rateIndex);
    data[11] = 1;
    return data;
}

QByteArray disconnectData(uint8_t code)
{
    QByteArray data(kDataSize, '\0');
    PutRegisterNumber(reinterpret_cast<uint8_t *>(data.data()), 1234);
    data[4] = char(code);
    return data;
}

// Runs the PC's rate search; returns the attempt (0-based) answered with 0x02, or -1.
int searchRate(SimLine &line, int agreedIndex, int waitMs = 300)
{
    for (int n = 0; n < 10; ++n) {
        line.setRate(n == 0 ? 9600 : kRates[(n - 1) % 5]);
        line.sendRequest(14, 1, handshakeData(agreedIndex), false);
        if (line.waitControl(waitMs) == kAck) {
            line.setRate(kRates[agreedIndex]);
            return n;
        }
    }
    return -1;
}

// Waits on the main thread until the simulator's counters satisfy pred.
template <typename Pred> bool waitStats(EcrSim &sim, Pred pred, int ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred(sim.stats()))
            return true;
        QThread::msleep(2);
    }
    return pred(sim.stats());
}

} // namespace

class TestEcrSim : public QObject
{
    Q_OBJECT

private slots:
    void ptyShowsTheRateThePcSets();
    void handshakeOnlyAtTheRegistersRate_data();
    void handshakeOnlyAtTheRegistersRate();
    void conversation();
    void unknownRequestIsEchoed();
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
        QCOMPARE(::poll(&in, 1, 1000), 1);
        QCOMPARE(int(::read(pty.masterFd(), buf, sizeof buf)), 2);
        QCOMPARE(QByteArray(buf, 2), QByteArray("\x03\x81", 2));
        port.close();
        // The PC's close leaves the master usable: no hang-up while a slave is held.
        pollfd p{pty.masterFd(), POLLIN, 0};
        QCOMPARE(::poll(&p, 1, 0), 0);
    }
}

void TestEcrSim::handshakeOnlyAtTheRegistersRate_data()
{
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<int>("agreedIndex");
    QTest::addColumn<int>("expectedAttempt");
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
    QCOMPARE(searchRate(line, agreedIndex, expectedAttempt > 2 ? 150 : 300), expectedAttempt);
    const SimStats s = sim.stats();
    QCOMPARE(s.handshakes, expectedAttempt + 1);
    QCOMPARE(s.handshakesAnswered, 1);
    QCOMPARE(s.lastHandshakeLineRate, kRates[rateIndex]);
    QCOMPARE(s.currentRate, kRates[agreedIndex]);
    QCOMPARE(s.lastHandshake.mid(7, 6), QByteArray::fromHex("131231235959"));

    // After the handshake the register is at the agreed rate and no longer at its own.
    if (agreedIndex != rateIndex) {
        line.setRate(kRates[rateIndex]);
        line.sendRequest(14, 16, QByteArray(3, '\0'));
        uint8_t block[kBlockSize];
        bool bad = false;
        QCOMPARE(line.waitFrame(14, 16, 200, block, &bad), -2);
        line.setRate(kRates[agreedIndex]);
    }
    QByteArray info(kDataSize, '\0');
    info[2] = 16;
    line.sendRequest(14, 16, info);
    uint8_t block[kBlockSize];
    bool bad = false;
    QCOMPARE(line.waitFrame(14, 16, 1000, block, &bad), 2);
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
    bool bad = true;
    line.sendRequest(14, 16, QByteArray(3, '\0') + char(16));
    QCOMPARE(line.waitFrame(14, 16, 1000, block, &bad), 2);
    QVERIFY(!bad);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 3 + 17)), QByteArray("ECR-77"));
    QCOMPARE(block[3 + 12] | (block[3 + 13] << 8), 0x1234);

    line.sendRequest(0, 0, QByteArray(kDataSize, char(0x77)));
    QCOMPARE(line.waitFrame(0, 0, 1000, block, &bad), 2);
    QVERIFY(!bad);
    QCOMPARE(block[3 + 15], uint8_t(0));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 3), kDataSize), sim.memory().statusData(false));

    sim.update([](SimOptions &o) { o.memoryClosed = true; });
    line.sendRequest(0, 0);
    QCOMPARE(line.waitFrame(0, 0, 1000, block, &bad), 2);
    QVERIFY(block[3 + 15] != 0);

    line.sendRequest(14, 2, disconnectData(1));
    QCOMPARE(line.waitControl(1000), int(kAck));
    line.sendRequest(14, 2, disconnectData(0));
    QCOMPARE(line.waitControl(1000), int(kAck));
    const SimStats s = sim.stats();
    QCOMPARE(s.disconnects, 2);
    QCOMPARE(s.endCodes, QList<int>({1, 0}));
    QCOMPARE(s.requestsByCommand.value(14), 4);
    QCOMPARE(s.requestsByCommand.value(0), 2);
    QCOMPARE(s.requestsByKind.value(SimRequest::Status), 2);
    QCOMPARE(s.badFrames, 0);

    // The PC closes the port: the register goes back to its own rate for the next session.
    line.close();
    QVERIFY(waitStats(sim, [](const SimStats &st) { return st.portCloses >= 1 && st.currentRate == 9600; }));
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
    for (int i = 0; i < kDataSize; ++i)
        data[i] = char(255 - i);
    line.sendRequest(0x8E, 0x01FF, data);
    uint8_t block[kBlockSize];
    bool bad = true;
    QCOMPARE(line.waitFrame(0x8E, 0x01FF, 1000, block, &bad), 2);
    QVERIFY(!bad);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 3), kDataSize), data);
}

QTEST_GUILESS_MAIN(TestEcrSim)
#include "tst_ecrsim.moc"
