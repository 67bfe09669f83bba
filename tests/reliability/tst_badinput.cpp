// Bad input everywhere: every case must end with a clear message (the file
// system's own words, or the error stop of the progress window) and leave the
// program able to go on with the next command.
#include "UploadTestKit.h"

#include "EcrSim.h"
#include "FileError.h"
#include "ListFile.h"
#include "Messages.h"
#include "Paths.h"
#include "ReadMode.h"
#include "ReportGridTarget.h"
#include "ReportLines.h"
#include "ReportText.h"
#include "Texts.h"
#include "UploadFlow.h"
#include "VaskIBus.h"
#include "uDm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace fm;

Q_DECLARE_METATYPE(fm::UploadKind)

namespace {

// A progress sink that can act when a page counter is shown, from inside the
// link's next wait (as something happening on the line would).
class PageHookSink : public RecordingSink
{
public:
    int atPage = 0;
    std::function<void()> hook;
    void setProgress(int current) override
    {
        RecordingSink::setProgress(current);
        if (hook && current == atPage) {
            auto h = std::move(hook);
            hook = nullptr;
            QTimer::singleShot(0, [h] { h(); });
        }
    }
};

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<TVaskIBusComm> m_bus;
    std::unique_ptr<ReportLines> m_lines;
    std::unique_ptr<ReportLinesGrid> m_grid;

    UploadOutcome upload(EcrSim &sim, ProgressSink &sink, const QString &name, UploadKind kind = UploadKind::Detail)
    {
        UploadJob job{*m_bus, sink, *m_grid};
        job.dm = m_dm.get();
        job.Execute = [name](UploadRange &r) {
            r = UploadRange();
            r.ZFrom = 1;
            r.ZTo = 12;
            r.ReportFileName = name;
            return true;
        };
        job.CommName = sim.devicePath();
        job.BaudIndex = 4;
        return UploadReport(kind, job);
    }

    static QByteArray truth(EcrSim &sim, UploadKind kind)
    {
        ReportRange r;
        r.from = 1;
        r.to = 12;
        const ReportKind k = kind == UploadKind::Detail ? ReportKind::Detail : ReportKind::Summary;
        const QList<QByteArray> pages = allPages(sim.memory(), k, r);
        return fileOf(kind == UploadKind::Detail ? expectedDetailRows(pages) : expectedSummaryRows(pages));
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        setAppDir(m_dir->path());
        resetTexts();
        Messages::clear();
        setReadOnlyMode(false);
        m_dm = std::make_unique<Tdm>();
        m_dm->DataModuleCreate();
        m_bus = std::make_unique<TVaskIBusComm>();
        m_bus->TraceEnabled = -1;
        m_bus->RetryInterval = 200;
        m_bus->RetryCount = 2;
        m_bus->HandshakeWait = 60;
        m_lines = std::make_unique<ReportLines>();
        m_grid = std::make_unique<ReportLinesGrid>(*m_lines);
    }
    void cleanup()
    {
        m_bus.reset();
        m_grid.reset();
        m_lines.reset();
        m_dm.reset();
        m_dir.reset();
    }

    // The USB adapter pulled in the middle of a report (the simulator stops:
    // its pseudo-terminal goes away under the open port). The upload must end
    // in an error stop within its retries, with the port closed and nothing
    // saved; the next upload on a line that works again succeeds.
    void portVanishesMidUpload_data()
    {
        QTest::addColumn<UploadKind>("kind");
        QTest::newRow("detail") << UploadKind::Detail;
        QTest::newRow("summary") << UploadKind::Summary;
    }
    void portVanishesMidUpload()
    {
        QFETCH(UploadKind, kind);
        SimOptions o;
        o.reportPages = 40;
        EcrSim sim(o);
        QVERIFY(sim.start());
        PageHookSink sink;
        sink.abort = [this] { m_bus->Abort(); };
        sink.atPage = 3;
        sink.hook = [&sim] { sim.stop(); };

        QElapsedTimer clock;
        clock.start();
        const UploadOutcome out = upload(sim, sink, QStringLiteral("pulled.txt"), kind);
        const qint64 ms = clock.elapsed();
        QCOMPARE(out.result, UploadOutcome::Stopped);
        QVERIFY2(sink.errors().size() == 1, qPrintable(sink.log.join('|')));
        QCOMPARE(sink.errors().first(), QStringLiteral("FM Report...Error"));
        QVERIFY(!m_bus->isActive());
        QVERIFY(!QFile::exists(ReportDir() + "pulled.txt"));
        QCOMPARE(m_dm->fmRpt->count(), 0);
        // Bounded by the retries (3 x 200 ms) and the disconnect (3 x 100 ms).
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));

        // Plugged in again.
        EcrSim again;
        QVERIFY(again.start());
        RecordingSink sink2;
        const UploadOutcome ok = upload(again, sink2, QStringLiteral("again.txt"), kind);
        QCOMPARE(ok.result, UploadOutcome::Saved);
        QCOMPARE(readAll(ReportDir() + "again.txt"), truth(again, kind));
        QCOMPARE(m_dm->fmRpt->count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
