// Handshake, register information and disconnect on a scripted line.
#include "tests/link/LinkTestSupport.h"

#include <QTest>
#include <QTimer>

using namespace fm;
using namespace linktest;

namespace {
// Drives the bus object of a Rig through handshake, register information and disconnect against a
// scripted port. Each test builds a fresh Rig, sets the bus fields it needs and installs an
// onWrite script that plays the register. It then makes one bus call and checks the result along
// with the frames, rates and times recorded in the port's writes. Handshake frames have kFrameSize
// bytes while information and disconnect frames carry a trailer, and several scripts and checks
// tell the steps apart by that length. The table here holds the line rate of each of the ten
// handshake attempts, in order.
const QList<int> kSearch = {9600, 9600, 19200, 38400, 57600, 115200, 9600, 19200, 38400, 57600};

// Reduces the recorded writes to their line rates, so a whole search can be compared with a prefix
// of kSearch in one step.
QList<int> ratesOf(const FakeSerialPort &p)
{
    QList<int> rates;
    for (const auto &w : p.writes)
        rates << w.baudRate;
    return rates;
}

// A fixed clock for setClock, so the time bytes of a handshake are known: 13 12 31 23 59 59, two
// decimal digits to a byte with the year first. A field sent in plain binary would show up, as 13
// would then be 0x0D.
QDateTime newYearsEve()
{
    return QDateTime(QDate(2013, 12, 31), QTime(23, 59, 59));
}
} // namespace

// Qt Test runs a slot that has a matching _data function once per row, and the columns are fetched
// by name inside the slot.
class TestRegisterCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void rateSearch_data();
    void rateSearch();
    void busyRegister_data();
    void busyRegister();
    void abortDuringHandshake();
    void handshakeBlock();
    void handshakeRateIndex_data();
    void handshakeRateIndex();
    void broadcastHandshake_data();
    void broadcastHandshake();
    void registerInfo_data();
    void registerInfo();
    void registerInfoFailureKeepsOldContent();
    void connectNeedsBothSteps();
    void disconnectTransmissions_data();
    void disconnectTransmissions();
    void disconnectEndCode_data();
    void disconnectEndCode();

private:
    // A member rather than a local, because QTemporaryDir deletes its folder on destruction and
    // the application folder has to last through all the tests.
    QTemporaryDir m_dir;
};

void TestRegisterCommands::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setAppDir(m_dir.path());
}

// The rate that gets the answer and the rate used afterwards are separate things. In the second
// row write 4 goes out at 38400 and is answered, then the line moves to 19200, the rate of index
// 1. Attempts count from 0, so attempt 9 is write 10. Without an answer the configured index is
// never applied: index 2 would give 38400, but the line stays at 57600.
void TestRegisterCommands::rateSearch_data()
{
    QTest::addColumn<int>("answerAtWrite"); // 1-based write that gets 0x02; 0: never
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("endRate");

    QTest::newRow("first attempt") << 1 << 0 << true << 9600;
    QTest::newRow("38400 at attempt 3") << 4 << 1 << true << 19200;
    QTest::newRow("57600 at attempt 9, the tenth") << 10 << 4 << true << 115200;
    QTest::newRow("silent: stays at the last rate") << 0 << 2 << false << 57600;
}

void TestRegisterCommands::rateSearch()
{
    QFETCH(int, answerAtWrite);
    QFETCH(int, baudIndex);
    QFETCH(bool, ok);
    QFETCH(int, endRate);

    Rig rig;
    rig.bus.setBaudIndex(uint8_t(baudIndex));
    rig.bus.parity = SerialPort::EvenParity;
    // The current write is already counted when the script runs, so the first one sees size 1. An
    // answerAtWrite of 0 therefore never matches and the register stays silent.
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &) {
        if (p.writes.size() == answerAtWrite)
            p.reply(QByteArray("\x02", 1));
    };
    QCOMPARE(rig.bus.handshake(1234, false), ok);
    // A search that runs out of attempts also leaves the bus aborted, not just the call failed.
    QCOMPARE(rig.bus.isAborted(), !ok);
    const int writes = ok ? answerAtWrite : 10;
    QCOMPARE(ratesOf(*rig.port), kSearch.mid(0, writes));
    QCOMPARE(rig.port->baudRate(), endRate);
    // The first attempt is not a retry: an answer at write 4 leaves the lines Retry:1 to Retry:3.
    QCOMPARE(rig.retryLines(), writes - 1);
    for (int n = 1; n < writes; ++n)
        QVERIFY(rig.bus.traceLines.contains(QStringLiteral("Retry:%1").arg(n)));
    for (const auto &w : rig.port->writes) {
        QCOMPARE(w.bytes.size(), kFrameSize); // no trailer on handshake frames
        QCOMPARE(w.parity, SerialPort::EvenParity);
        QCOMPARE(w.bytes, rig.port->writes.first().bytes); // the same block every attempt
    }
}

// 0x55 counts as a failed attempt, and the search goes on through all ten unless the second
// handshake argument asks it to stop there. Both ways end in failure with the bus aborted.
void TestRegisterCommands::busyRegister_data()
{
    QTest::addColumn<bool>("stopOn55");
    QTest::addColumn<int>("writes");
    QTest::newRow("all ten attempts") << false << 10;
    QTest::newRow("StopOn55 ends at once") << true << 1;
}

void TestRegisterCommands::busyRegister()
{
    QFETCH(bool, stopOn55);
    QFETCH(int, writes);
    Rig rig;
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &) {
        p.reply(QByteArray("\x55", 1));
    };
    QVERIFY(!rig.bus.handshake(1234, stopOn55));
    QVERIFY(rig.bus.isAborted());
    QCOMPARE(rig.port->writes.size(), writes);
}

// The abort comes from a timer 50 ms into a 5000 ms wait, so it can only arrive if the handshake
// keeps the event loop running while it waits. A single write shows that neither another attempt
// nor the information request follows.
void TestRegisterCommands::abortDuringHandshake()
{
    Rig rig;
    rig.bus.handshakeWait = 5000;
    QTimer::singleShot(50, &rig.bus, [&] { rig.bus.abort(); });
    QVERIFY(!rig.bus.connectRegister(1234, false));
    QCOMPARE(rig.port->writes.size(), 1);
}

void TestRegisterCommands::handshakeBlock()
{
    Rig rig;
    rig.bus.setBaudIndex(3);
    rig.bus.setClock(newYearsEve);
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &) {
        p.reply(QByteArray("\x02", 1));
    };
    QVERIFY(rig.bus.handshake(705, false));
    // Starts as true so that the check below passes only if blockOf has really cleared it.
    bool bad = true;
    const Block b = blockOf(rig.port->writes.first().bytes, &bad);
    QVERIFY(!bad);

    Block expected{};
    expected[0] = 14;
    expected[1] = 1;
    // Bytes 3 to 14 of the block: register number 705 as decimal digit pairs with the lowest pair
    // first (05 07 00 00), six clock bytes, the rate index 3, and a closing 1.
    const uint8_t fields[] = {0x05, 0x07, 0x00, 0x00, 0x13, 0x12, 0x31, 0x23, 0x59, 0x59, 3, 1};
    std::memcpy(expected.data() + 3, fields, sizeof fields);
    setBlockChecksum(expected.data());
    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(bytesOf(b.data(), kBlockSize).toHex(' '),
             bytesOf(expected.data(), kBlockSize).toHex(' '));
}

// The low seven bits select the rate, while bit 7 is passed on to the register untouched: 130 is
// 0x82, which gives index 2 and 38400 but is sent as 0x82. When the low bits name no rate, as with
// 9, 0x85 or 255, the whole byte is replaced by 4 and the line runs at 115200.
void TestRegisterCommands::handshakeRateIndex_data()
{
    QTest::addColumn<int>("stored"); // [Comm] BaudRate
    QTest::addColumn<int>("rate");   // the line after the handshake
    QTest::addColumn<int>("sent");   // the handshake's rate byte

    QTest::newRow("2") << 2 << 38400 << 0x02;
    QTest::newRow("130 keeps bit 7") << 130 << 38400 << 0x82;
    QTest::newRow("0x84 keeps bit 7") << 0x84 << 115200 << 0x84;
    QTest::newRow("0x80") << 0x80 << 9600 << 0x80;
    QTest::newRow("9 names no rate") << 9 << 115200 << 4;
    QTest::newRow("0x85 names no rate") << 0x85 << 115200 << 4;
    QTest::newRow("255 names no rate") << 255 << 115200 << 4;
}

void TestRegisterCommands::handshakeRateIndex()
{
    QFETCH(int, stored);
    QFETCH(int, rate);
    QFETCH(int, sent);

    Rig rig;
    rig.bus.setBaudIndex(uint8_t(stored));
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &) {
        p.reply(QByteArray("\x02", 1));
    };
    QVERIFY(rig.bus.handshake(705, false));
    QCOMPARE(rig.port->baudRate(), rate);
    bool bad = true;
    const Block b = blockOf(rig.port->writes.first().bytes, &bad);
    QVERIFY(!bad);
    QCOMPARE(int(b[13]), sent);
}

// A broadcast reverses the meaning of silence: no reply is success, and so is 0x02, while 0x55
// still fails.
void TestRegisterCommands::broadcastHandshake_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::newRow("silence is success, tbs1024")
        << int(RegisterLink::Scale1024) << QByteArray() << true;
    QTest::newRow("0x02, tbs5120") << int(RegisterLink::Scale5120) << QByteArray("\x02", 1) << true;
    QTest::newRow("0x55 fails") << int(RegisterLink::Scale1024) << QByteArray("\x55", 1) << false;
}

void TestRegisterCommands::broadcastHandshake()
{
    QFETCH(int, scale);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);

    Rig rig;
    rig.bus.broadcast = true;
    rig.bus.broadcastInterval = 30;
    rig.bus.broadcastScale = RegisterLink::BroadcastScale(scale);
    rig.bus.setBaudIndex(2);
    rig.bus.setClock(newYearsEve);
    // Each slot starts as replied, so the check after the handshake proves that the flags were
    // reset. That holds for the failing 0x55 row too.
    for (int i = 0; i < RegisterLink::kBroadcastSlots; ++i)
        rig.bus.broadcastSlots[i] = {1000 + i, true};
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &) {
        if (!reply.isEmpty())
            p.reply(reply);
    };
    QCOMPARE(rig.bus.handshake(1234, false), ok);
    QCOMPARE(rig.port->writes.size(), 1);
    QCOMPARE(rig.port->writes.first().baudRate, 38400); // no search
    for (const auto &slot : rig.bus.broadcastSlots)
        QVERIFY(!slot.replied);

    const Block b = blockOf(rig.port->writes.first().bytes);
    QCOMPARE(bytesOf(b.data() + 3, 4), QByteArray(4, 0)); // register number 0
    QCOMPARE(bytesOf(b.data() + 7, 6).toHex(), QByteArray("131231235959"));
    QCOMPARE(b[13], uint8_t(2));
    // Byte 14, which is 1 in an ordinary handshake, carries the scale mark in a broadcast.
    QCOMPARE(b[14], uint8_t(scale == RegisterLink::Scale5120 ? 0xA5 : 0x5A));
    QCOMPARE(bytesOf(b.data() + 15, 20), QByteArray(20, 0));
    // The slots' register numbers follow the zero bytes from offset 35, four bytes each in slot
    // order, so slot 2 starts at 43.
    for (int i = 0; i < RegisterLink::kBroadcastSlots; ++i) {
        uint8_t field[4];
        putRegisterNumber(field, 1000 + i);
        QCOMPARE(bytesOf(b.data() + 35 + 4 * i, 4), bytesOf(field, 4));
    }
}

// The value at bytes 12 and 13 is kept only when the model name starts with upper-case QRV; other
// names, shorter and empty ones included, get 360 instead.
void TestRegisterCommands::registerInfo_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<int>("value");
    QTest::newRow("QRV keeps its value") << QByteArray("QRV-40LB") << 0x1234;
    QTest::newRow("exactly QRV") << QByteArray("QRV") << 0x0102;
    QTest::newRow("lower case gets 360") << QByteArray("qrv-40") << 360;
    QTest::newRow("other model") << QByteArray("QX40LB") << 360;
    QTest::newRow("shorter name") << QByteArray("QR") << 360;
    QTest::newRow("empty name") << QByteArray() << 360;
}

void TestRegisterCommands::registerInfo()
{
    QFETCH(QByteArray, model);
    QFETCH(int, value);

    QByteArray data = pattern(kDataSize, 4);
    // Low byte first, so these two read as 0x1234. Rows expecting 360 keep this in the reply,
    // which shows that the 360 comes from the bus and not from the register.
    data[12] = char(0x34);
    data[13] = char(0x12);
    if (value != 360) {
        data[12] = char(value & 0xFF);
        data[13] = char(value >> 8);
    }
    // The name is zero-terminated from offset 17. As many bytes are taken out as put in, so the
    // data keeps its length.
    data.replace(17, model.size() + 1, model + '\0');

    Rig rig;
    // A reply held from before: nothing of it goes out with the request.
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &w) {
        p.reply(answerTo(w, pattern(kDataSize, 9)));
    };
    QVERIFY(rig.transact(0, 0));
    // Drops the frames of the preparatory exchange, so that the first write below is the
    // information request.
    rig.port->writes.clear();
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &w) { p.reply(answerTo(w, data)); };
    QVERIFY(rig.bus.readRegisterInfo());

    const Block req = blockOf(rig.port->writes.first().bytes);
    Block expected = makeBlock(14, 16, QByteArray("\0\0\x10", 3));
    QCOMPARE(req, expected);

    // The stored copy equals the start of the reply except for the two value bytes: 360 is 0x0168,
    // so they become 68 01.
    QByteArray info = data.left(RegisterLink::kRegisterInfoSize);
    info[12] = char(value & 0xFF);
    info[13] = char(value >> 8);
    QCOMPARE(bytesOf(rig.bus.registerInfo.data(), RegisterLink::kRegisterInfoSize), info);
}

// With no retries a single 0x05 reply fails the read. The recognisable fill shows that the old
// content is not cleared or partly overwritten on the way.
void TestRegisterCommands::registerInfoFailureKeepsOldContent()
{
    Rig rig;
    rig.bus.retryCount = 0;
    rig.bus.registerInfo.fill(0x77);
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &) {
        p.reply(QByteArray("\x05", 1));
    };
    QVERIFY(!rig.bus.readRegisterInfo());
    for (uint8_t b : rig.bus.registerInfo)
        QCOMPARE(b, uint8_t(0x77));
}

void TestRegisterCommands::connectNeedsBothSteps()
{
    {
        Rig rig; // silent register: no information request after a failed handshake
        QVERIFY(!rig.bus.connectRegister(1234, false));
        QCOMPARE(rig.port->writes.size(), 10);
        QCOMPARE(rig.port->writes.last().bytes.size(), kFrameSize);
    }
    {
        Rig rig; // handshake answered, information never
        rig.bus.retryCount = 1;
        rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &w) {
            if (w.size() == kFrameSize)
                p.reply(QByteArray("\x02", 1));
        };
        QVERIFY(!rig.bus.connectRegister(1234, false));
        // One answered handshake, then the information request and its single retry.
        QCOMPARE(rig.port->writes.size(), 3);
    }
    {
        Rig rig;
        rig.bus.setBaudIndex(1);
        // Answers the handshake only at 19200, which the search reaches on its third write; the
        // information request is then the fourth.
        rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &w) {
            if (w.size() == kFrameSize && p.baudRate() == 19200)
                p.reply(QByteArray("\x02", 1));
            else if (w.size() == kFrameWithTrailer)
                p.reply(answerTo(w, pattern(kDataSize)));
        };
        QVERIFY(rig.bus.connectRegister(1234, false));
        QCOMPARE(rig.port->writes.size(), 4);
        QCOMPARE(rig.port->writes.last().baudRate, 19200); // information at the agreed rate
    }
}

// Only 0x02 ends the sequence early. Any other reply here is treated like silence, and the frame
// goes out three times.
void TestRegisterCommands::disconnectTransmissions_data()
{
    QTest::addColumn<QByteArray>("reply"); // to every transmission
    QTest::addColumn<int>("writes");
    QTest::newRow("silent: three") << QByteArray() << 3;
    QTest::newRow("0x02 at once: one") << QByteArray("\x02", 1) << 1;
    QTest::newRow("0x05: three") << QByteArray("\x05", 1) << 3;
    QTest::newRow("0x55: three") << QByteArray("\x55", 1) << 3;
}

void TestRegisterCommands::disconnectTransmissions()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, writes);
    Rig rig;
    rig.port->onWrite = [&](FakeSerialPort &p, const QByteArray &) {
        if (!reply.isEmpty())
            p.reply(reply);
    };
    rig.bus.disconnectRegister(1234, 0); // no 0x02 is no failure: nothing to answer
    QCOMPARE(rig.port->writes.size(), writes);
    for (int i = 0; i < writes; ++i) {
        const QByteArray &w = rig.port->writes[i].bytes;
        QCOMPARE(w.size(), kFrameWithTrailer);
        QCOMPARE(uint8_t(w.back()), uint8_t(0xFF));
        QCOMPARE(w, rig.port->writes.first().bytes);
        // Five milliseconds of slack for timer rounding. Only the silent row is timed.
        if (i > 0 && reply.isEmpty()) // 100 ms after each write
            QVERIFY(rig.port->writes[i].atMs - rig.port->writes[i - 1].atMs >= 95);
    }
}

// A positive disconnectCode replaces the caller's code, cut to its low byte: 0x107 is sent as 7.
// With zero or a negative value the caller's code goes out.
void TestRegisterCommands::disconnectEndCode_data()
{
    QTest::addColumn<int>("disconnectCode");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sent");
    QTest::newRow("caller's 0") << 0 << 0 << 0;
    QTest::newRow("caller's 1") << 0 << 1 << 1;
    QTest::newRow("DisconnectCode 7 wins") << 7 << 1 << 7;
    QTest::newRow("low byte of DisconnectCode") << 0x107 << 0 << 7;
    QTest::newRow("negative is ignored") << -5 << 1 << 1;
}

void TestRegisterCommands::disconnectEndCode()
{
    QFETCH(int, disconnectCode);
    QFETCH(int, code);
    QFETCH(int, sent);
    Rig rig;
    rig.bus.disconnectCode = disconnectCode;
    rig.port->onWrite = [](FakeSerialPort &p, const QByteArray &) {
        p.reply(QByteArray("\x02", 1));
    };
    rig.bus.disconnectRegister(705, uint8_t(code));
    bool bad = true;
    const Block b = blockOf(rig.port->writes.first().bytes, &bad);
    QVERIFY(!bad);
    // The data area holds the register number 705 in its first four bytes, the end code at offset
    // 4 and zeros after that. Comparing whole blocks also catches stray bytes in the unused rest.
    QByteArray data(kDataSize, 0);
    data[0] = 0x05;
    data[1] = 0x07;
    data[4] = char(sent);
    QCOMPARE(b, makeBlock(14, 2, data));
}

QTEST_GUILESS_MAIN(TestRegisterCommands)
#include "tst_registercommands.moc"
