// The Detail and Summary flows end to end: the link over a pseudo-terminal to
// the register simulator running on its own thread, in this process.

#include "tests/common/DisconnectsHeard.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "tests/common/UploadTestKit.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "jobs/UploadFlow.h"
#include "link/RegisterLink.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "tools/ecrsim/EcrSim.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace fm;

// Runs the report upload against a simulated register and compares what it leaves behind with
// values worked out from the simulator's own memory: outcome, grid rows, saved file, list entry,
// progress log and wire trace. A fixture is built by init and torn down by cleanup around each
// data row. In between, a test usually calls startSim, then setRange, then run, which wraps the
// fixture in an UploadJob. startSim has to come before job, because the device path is read while
// the job is built. The metatype declaration lets UploadKind travel through the test data columns.
Q_DECLARE_METATYPE(fm::UploadKind)

class TestUploadFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Empty until a test calls startSim. The simPages and expectedRows helpers dereference it, so
    // they need a started simulator.
    std::unique_ptr<EcrSim> m_sim;
    std::unique_ptr<ReportListStore> m_listStore;
    std::unique_ptr<RegisterLink> m_bus;
    std::unique_ptr<ReportLines> m_lines;
    // Records what the flow shows. The tests read it after the run, so the job has to work on this
    // object and not on a copy.
    RecordingSink m_sink;
    UploadRange m_range;
    bool m_dialogAccepts = true;
    int m_dialogRuns = 0;

    // Takes the options by argument because the simulator is built with them; a test sets its
    // faults and timing before this call.
    void startSim(const SimOptions &options)
    {
        m_sim = std::make_unique<EcrSim>(options);
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }

    // Builds a job on the current fixture. Tests that need another setting, such as readOnly or
    // windowCaption, call this, change the copy and pass it to uploadReport themselves.
    UploadJob job()
    {
        UploadJob j{*m_bus, m_sink, *m_lines};
        j.listStore = m_listStore.get();
        // Stands in for the range dialog. It captures this and not the range, so m_range is read
        // when the flow asks; on refusal the flow's own range is left as it was.
        j.execute = [this](UploadRange &r) {
            ++m_dialogRuns;
            if (m_dialogAccepts)
                r = m_range;
            return m_dialogAccepts;
        };
        // Without a simulator the path points at a device that does not exist, which is how
        // portCannotBeOpened gets its failure.
        j.commName = m_sim ? m_sim->devicePath() : QString("/nonexistent/tty");
        j.baudIndex = 4;
        return j;
    }

    UploadOutcome run(UploadKind kind) { return uploadReport(kind, job()); }

    // Translates the dialog's range into the simulator's form. Type 0 takes the Z fields and any
    // other type the date fields, so setRange(0, 3, 14, ...) gives type 0, from 3, to 14, with
    // toEnd taken from zToEnd.
    ReportRange simRange() const
    {
        ReportRange r;
        r.type = m_range.rangeType;
        r.from = uint32_t(m_range.rangeType == 0 ? m_range.zFrom : m_range.dateFrom);
        r.to = uint32_t(m_range.rangeType == 0 ? m_range.zTo : m_range.dateTo);
        r.toEnd = m_range.rangeType == 0 ? m_range.zToEnd : m_range.dateToEnd;
        return r;
    }
    // Takes the pages straight from the simulator's memory, not over the link, so a transport
    // error cannot slip into the expected values.
    QList<QByteArray> simPages(UploadKind kind) const
    {
        return allPages(m_sim->memory(),
                        kind == UploadKind::Detail ? ReportKind::Detail : ReportKind::Summary,
                        simRange());
    }
    // The rows the grid and the saved file should hold for the current m_range. Change the range
    // after a run and this no longer describes that run.
    QList<QByteArray> expectedRows(UploadKind kind) const
    {
        const QList<QByteArray> pages = simPages(kind);
        return kind == UploadKind::Detail ? expectedDetailRows(pages) : expectedSummaryRows(pages);
    }

    // Lists plain files only; a directory inside the report directory is not counted.
    QStringList reportFiles() const { return QDir(reportDir()).entryList(QDir::Files); }

    // Starts from a new UploadRange, so a replace flag or an open end set earlier in the test does
    // not carry over. Whatever a test sets on m_range by hand has to come after this call.
    void setRange(int type, int from, int to, const QString &name)
    {
        m_range = UploadRange();
        m_range.rangeType = type;
        if (type == 0) {
            m_range.zFrom = from;
            m_range.zTo = to;
        } else {
            m_range.dateFrom = from;
            m_range.dateTo = to;
        }
        m_range.reportFileName = name;
    }

    // After any failure: nothing saved, the list untouched, the port closed
    // and its trace written.
    void verifyNothingSaved()
    {
        QVERIFY(reportFiles().isEmpty());
        QCOMPARE(m_listStore->reportList->count(), 0);
        // The port must be released after a failure too, not just after a finished upload.
        QVERIFY(!m_bus->isActive());
        QVERIFY(QFile::exists(RegisterLink::traceFilePath()));
    }

private slots:
    // Runs before each data row, so no row sees the list, grid or log of another. The simulator is
    // left out because each test picks its own options.
    void init()
    {
        QVERIFY(startFresh(m_dir));
        m_listStore = std::make_unique<ReportListStore>();
        m_listStore->openList();
        m_bus = quickLink(300);
        m_lines = std::make_unique<ReportLines>();
        // The recorder is replaced as a whole, which also drops its callbacks. The abort hook must
        // therefore be set after this line.
        m_sink = RecordingSink();
        // Connects a cancel in the progress window to the link, so that a wait in progress is
        // broken off. The link is looked up when the hook runs.
        m_sink.abort = [this] { m_bus->abort(); };
        m_dialogAccepts = true;
        m_dialogRuns = 0;
        // The range for tests that set none of their own, such as shortReports and readOnlyMode: Z
        // 1 to 12.
        setRange(0, 1, 12, "rep_1_12.txt");
    }
    // Qt Test calls this after failed tests as well. The link goes first, so that it lets go of
    // the port while the simulator still holds the other end; the temporary directory goes last,
    // once its users are gone.
    void cleanup()
    {
        m_bus.reset();
        // Tests that never start a simulator, such as portCannotBeOpened, leave this empty.
        if (m_sim)
            m_sim->stop();
        m_sim.reset();
        m_lines.reset();
        m_listStore.reset();
        m_dir.reset();
    }

    // Several pages, both range kinds, compared byte for byte with the
    // arrangement of the simulator's own pages.
    void uploadsReport_data()
    {
        QTest::addColumn<UploadKind>("kind");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The ranges are not arbitrary: each must give three or more pages containing full, cut
        // and skipped lines, which the test checks before it uploads.
        QTest::newRow("detail z") << UploadKind::Detail << 0 << 3 << 14;
        QTest::newRow("detail date") << UploadKind::Detail << 1 << 50113 << 200113;
        QTest::newRow("summary z") << UploadKind::Summary << 0 << 1 << 40;
        QTest::newRow("summary date") << UploadKind::Summary << 1 << 20113 << 280213;
    }
    void uploadsReport()
    {
        QFETCH(UploadKind, kind);
        QFETCH(int, type);
        QFETCH(int, from);
        QFETCH(int, to);
        startSim(SimOptions());
        // Built from the range, so each row has its own name: 3 to 14 gives r_3_14.txt.
        const QString name = QString("r_%1_%2.txt").arg(from).arg(to);
        setRange(type, from, to, name);
        const QList<QByteArray> pages = simPages(kind);
        // Three is the least that shows the whole status sequence: a Summary still says Waiting on
        // page 2 and changes to the upload text on page 3.
        QVERIFY2(pages.size() >= 3, "the range must give several pages");
        const LineShapes shapes = shapesIn(pages);
        // Guards the test itself. If the data lacked one of these shapes, the byte comparison
        // below would pass without having tried it.
        QVERIFY(shapes.full && shapes.cut && shapes.skipped);

        const UploadOutcome out = run(kind);
        QCOMPARE(out.result, UploadOutcome::Saved);
        QCOMPARE(out.pages, uint32_t(pages.size()));
        const QList<QByteArray> rows = expectedRows(kind);
        QCOMPARE(m_lines->lines(), rows);
        QCOMPARE(out.path, reportDir() + name);
        QCOMPARE(readFile(reportDir() + name), fileOf(rows));

        // The list entry.
        QCOMPARE(m_listStore->reportList->count(), 1);
        // The count check above makes entry 0 safe to read, since a failed QCOMPARE leaves the
        // test.
        const ReportEntry &e = m_listStore->reportList->entry(0);
        QCOMPARE(e.Caption, name.toLatin1());
        QCOMPARE(ReportListStore::pathOf(e.FileName), reportDir() + name);
        QCOMPARE(e.sType, uploadKindName(kind).toLatin1());
        // The entry's time is taken during the run, so it can only be near the present; a minute
        // either way leaves room for a slow machine.
        QVERIFY(qAbs(e.cDateTime.secsTo(QDateTime::currentDateTime())) < 60);

        // What the progress window showed, in order.
        const QString waiting = "status:Waiting";
        QStringList expectedLog{"show", "status:Connect...", "status:Check ecr status...",
                                "status:FM Report..."};
        // One status per page. Detail waits for page 1 only and Summary for pages 1 and 2, so
        // three pages give Waiting, Upload:, Upload: for Detail and Waiting, Waiting, Upload: for
        // Summary.
        for (int p = 1; p <= pages.size(); ++p) {
            const int lastWait = kind == UploadKind::Detail ? 1 : 2;
            expectedLog << (p <= lastWait ? waiting : QString("status:Upload:"));
        }
        // A good run ends by closing the window by itself; the "ok" that follows an error in
        // errorStops must not appear here.
        expectedLog << "status:Disconnect..."
                    << "close";
        QCOMPARE(m_sink.log, expectedLog);
        // The 0 is set by the status check, as registerStatusFields shows by calling that step
        // alone; the 1 is added later in the upload.
        QCOMPARE(m_sink.margins, (QList<int>{0, 1}));
        QList<int> progress;
        for (int p = 1; p <= pages.size(); ++p)
            progress << p;
        // Each page number is reported once, in order, starting from 1 and not 0.
        QCOMPARE(m_sink.progresses, progress);

        // The register saw the right request and the conversation ended well.
        const SimStats stats = m_sim->stats();
        // Page requests are counted under their own kind, so a report of many pages still makes
        // one Report request.
        QCOMPARE(stats.requestsByKind.value(SimRequest::Report), 1);
        // The plain read modes; readOnlyMode covers the ones used when the read-only option is
        // ticked.
        QCOMPARE(stats.lastReadMode, uint16_t(kind == UploadKind::Detail ? 0x20 : 0x30));
        // On the wire: the report request, then the pages 1, 2, ... in order.
        const QList<QByteArray> sent = sentBlocks(readFile(RegisterLink::traceFilePath()));
        // Picks the report traffic out of everything sent. The request and the page fetches share
        // the same three leading bytes, with the read mode as the second, while handshake, status
        // and disconnect blocks are to be left out.
        QList<QByteArray> reportBlocks;
        for (const QByteArray &b : sent)
            if (uint8_t(b[0]) == 14 && uint8_t(b[1]) == stats.lastReadMode && b[2] == 0)
                reportBlocks << b;
        // The first match is the request itself and the rest are page fetches, so three pages give
        // four blocks. A retry would add one and fail here.
        QCOMPARE(reportBlocks.size(), 1 + pages.size());
        // mid(3) drops the three leading bytes matched above, leaving the data part.
        QCOMPARE(reportBlocks[0].mid(3), FiscalMemory::requestData(simRange()));
        for (int p = 1; p <= pages.size(); ++p) {
            // A page fetch carries 256 data bytes, with the page number in the first and zeros
            // after it. As one byte is filled in here, the ranges in the data rows must stay below
            // 256 pages.
            QByteArray pageRequest(256, '\0');
            pageRequest[0] = char(p);
            QCOMPARE(reportBlocks[p].mid(3), pageRequest);
        }
        QCOMPARE(stats.pagesServed, int(pages.size()));
        // End code 0 marks a finished conversation; the stops in errorStops and cancel send 1.
        VERIFY_DISCONNECTS(stats.endCodes, 0, 1);
        QVERIFY(!m_bus->isActive());
        QVERIFY(readFile(RegisterLink::traceFilePath()).contains(">>>>>>Receive data<<<<<<<<"));
    }

    // Reports of few lines: the first page carries the end mark.
    void shortReports_data()
    {
        QTest::addColumn<UploadKind>("kind");
        // The column type must match exactly what is streamed in, hence the qint64(...) around
        // each number in the rows; a plain int would be rejected by Qt Test.
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<bool>("blankHeader");
        // Written as a list of empty rows because just its size is compared. The counts are typed
        // by hand and so also check the helper that computes the expected rows.
        QTest::addColumn<QList<QByteArray>>("rowsHint"); // only the row count matters
        QTest::newRow("detail 0 lines")
            << UploadKind::Detail << qint64(0) << false << QList<QByteArray>{""};
        QTest::newRow("detail 1 line")
            << UploadKind::Detail << qint64(1) << false << QList<QByteArray>(3);
        // One line and two lines both fill three rows, while seven lines fill eight, so the row
        // count does not simply follow the line count.
        QTest::newRow("detail 2 lines")
            << UploadKind::Detail << qint64(2) << false << QList<QByteArray>(3);
        QTest::newRow("detail 7 lines")
            << UploadKind::Detail << qint64(7) << false << QList<QByteArray>(8);
        QTest::newRow("summary one page")
            << UploadKind::Summary << qint64(0) << false << QList<QByteArray>(5);
        QTest::newRow("summary blank lines 2 and 3")
            << UploadKind::Summary << qint64(0) << true << QList<QByteArray>(5);
    }
    void shortReports()
    {
        QFETCH(UploadKind, kind);
        QFETCH(qint64, lines);
        QFETCH(bool, blankHeader);
        QFETCH(QList<QByteArray>, rowsHint);
        SimOptions o;
        o.reportLines = lines;
        o.blankSummaryHeader = blankHeader;
        startSim(o);
        // What the grid held before must not leak into the report.
        m_lines->setLines(
            {"old 1", "old 2", "old 3", "old 4", "old 5", "old 6", "old 7", "old 8", "old 9"});
        const QList<QByteArray> pages = simPages(kind);
        // A precondition of the test: if the options gave a second page, the first would not carry
        // the end mark.
        QCOMPARE(pages.size(), 1);
        const UploadOutcome out = run(kind);
        QCOMPARE(out.result, UploadOutcome::Saved);
        const QList<QByteArray> rows = expectedRows(kind);
        // Compares the helper's result with the hand-written count before that result is used to
        // judge the grid and the file.
        QCOMPARE(rows.size(), rowsHint.size());
        QCOMPARE(m_lines->lines(), rows);
        QCOMPARE(readFile(out.path), fileOf(rows));
        if (kind == UploadKind::Summary) {
            // Holds both ways: the first two rows are empty with the blank header and must contain
            // text without it.
            QCOMPARE(rows[0].isEmpty(), blankHeader);
            QCOMPARE(rows[1].isEmpty(), blankHeader);
        }
        // An empty Detail report is still a report: it has one blank row, so the file holds a
        // single line end, and it gets its list entry.
        if (lines == 0 && kind == UploadKind::Detail) {
            QCOMPARE(readFile(out.path), QByteArray("\r\n"));
            QCOMPARE(m_listStore->reportList->count(), 1);
        }
    }

    // The read-mode parameter and the read-only check.
    void readOnlyMode_data()
    {
        QTest::addColumn<UploadKind>("kind");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("parameter"); // 0: no report request
        // With the option clear, the mode depends on the report kind alone. Ticked, it changes to
        // 0x31 or 0x32, and the memory must be closed or the upload stops.
        QTest::newRow("detail clear, open") << UploadKind::Detail << false << false << 0x20;
        QTest::newRow("summary clear, open") << UploadKind::Summary << false << false << 0x30;
        QTest::newRow("detail ticked, closed") << UploadKind::Detail << true << true << 0x31;
        QTest::newRow("summary ticked, closed") << UploadKind::Summary << true << true << 0x32;
        QTest::newRow("detail ticked, open") << UploadKind::Detail << true << false << 0;
        QTest::newRow("summary ticked, open") << UploadKind::Summary << true << false << 0;
    }
    void readOnlyMode()
    {
        QFETCH(UploadKind, kind);
        QFETCH(bool, ticked);
        QFETCH(bool, closed);
        QFETCH(int, parameter);
        SimOptions o;
        o.memoryClosed = closed;
        startSim(o);
        // run() builds its own job, so the option has to be set on one made here.
        UploadJob j = job();
        j.readOnly = ticked;
        const UploadOutcome out = uploadReport(kind, j);
        const SimStats stats = m_sim->stats();
        if (parameter == 0) {
            QCOMPARE(out.result, UploadOutcome::Stopped);
            QCOMPARE(out.text, QString("PAMI?? FISKALNA NIE ZAMKNI?TA."));
            // The operator sees the same text that the caller gets in the outcome.
            QCOMPARE(m_sink.errors(), QStringList{"PAMI?? FISKALNA NIE ZAMKNI?TA."});
            // Neither a request nor a page fetch may go out: the check has to stop the flow before
            // any report data is asked for.
            QCOMPARE(stats.requestsByKind.value(SimRequest::Report), 0);
            QCOMPARE(stats.requestsByKind.value(SimRequest::Page), 0);
            // Four disconnects with end code 1, the same count that errorStops and cancel expect
            // when the status stage ends early.
            VERIFY_DISCONNECTS(stats.endCodes, 1, 4);
            QCOMPARE(out.status.fiscalMemoryClosed, uint8_t(0));
            verifyNothingSaved();
        } else {
            QCOMPARE(out.result, UploadOutcome::Saved);
            QCOMPARE(stats.lastReadMode, uint16_t(parameter));
            // Has force only where the memory is closed: there the status must say so. With open
            // memory the second half is already true.
            QVERIFY(out.status.fiscalMemoryClosed != 0 || !closed);
        }
    }

    // Every error stop: what the register was told and the text shown.
    void errorStops_data()
    {
        QTest::addColumn<UploadKind>("kind");
        // One word or two separated by a space. "silent" stands alone, "refuse" is followed by a
        // code, and the other words name a fault followed by the request it applies to.
        QTest::addColumn<QString>("fault"); // SimOptions change, see below
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("disconnects"); // requests with end code 1
        // Decides which grid content the test expects, since entering the page loop replaces what
        // was shown before.
        QTest::addColumn<int>("inLoop");      // the page loop had begun
        QTest::newRow("connect") << UploadKind::Detail << "silent"
                                 << "Connect...Error" << 0 << 0;
        QTest::newRow("status") << UploadKind::Detail << "drop status"
                                << "Check ecr status...Error" << 4 << 0;
        QTest::newRow("report request") << UploadKind::Summary << "drop report"
                                        << "FM Report...Error" << 1 << 0;
        // A refusal is an answer, so its text is the bare caption. The "...Error" ending belongs
        // to the rows where a request got no usable reply.
        QTest::newRow("refused 01") << UploadKind::Detail << "refuse 1"
                                    << "FM Report" << 1 << 0;
        QTest::newRow("refused 80") << UploadKind::Detail << "refuse 128"
                                    << "FM Report" << 1 << 0;
        QTest::newRow("refused FF") << UploadKind::Summary << "refuse 255"
                                    << "FM Report" << 1 << 0;
        QTest::newRow("page 1 nak") << UploadKind::Detail << "nak page:1"
                                    << "FM Report...Error" << 1 << 1;
        // The selector has no repeat count, so the retries fail as well and the upload gives up.
        // Compare "page:3*2" in retriesAreShown, where the last try succeeds.
        QTest::newRow("page 3 after retries") << UploadKind::Detail << "drop page:3"
                                              << "FM Report...Error" << 1 << 1;
        QTest::newRow("summary page 3 bad checksums") << UploadKind::Summary << "checksum page:3"
                                                      << "FM Report...Error" << 1 << 1;
    }
    void errorStops()
    {
        QFETCH(UploadKind, kind);
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(int, disconnects);
        QFETCH(int, inLoop);
        SimOptions o;
        const QStringList f = fault.split(' ');
        if (f[0] == "silent") {
            o.silent = true;
        } else if (f[0] == "refuse") {
            o.refuseReports = true;
            // The code is read as decimal, while the row names give it in hexadecimal: "refuse
            // 128" sends 0x80 and "refuse 255" sends 0xFF.
            o.refuseCode = uint8_t(f[1].toInt());
        } else {
            SimFaultRule rule;
            // "checksum" is the remaining case, reached when the word is neither "drop" nor "nak".
            rule.fault = f[0] == "drop"  ? SimFault::Drop
                         : f[0] == "nak" ? SimFault::Nak
                                         : SimFault::BadChecksum;
            QVERIFY(SimSelector::parse(f[1], &rule.when));
            o.faults << rule;
        }
        startSim(o);
        // Wide enough for the report to reach page 3, where two of the faults strike.
        setRange(0, 1, 40, "err_1_40.txt");
        // Two known rows, so that the grid checks below can tell cleared text from removed rows.
        const QList<QByteArray> before{"shown", "before"};
        m_lines->setLines(before);

        const UploadOutcome out = run(kind);
        QCOMPARE(out.result, UploadOutcome::Stopped);
        QCOMPARE(out.text, text);
        QVERIFY(!out.cancelled);
        QCOMPARE(m_sink.errors(), QStringList{text});
        // The operator's confirmation of the error is the last event; nothing may be shown after
        // it.
        QCOMPARE(m_sink.log.last(), QString("ok"));
        const SimStats stats = m_sim->stats();
        if (f[0] == "silent") {
            // A silent register hears nothing: the disconnect goes out, unanswered.
            const QByteArray trace = readFile(RegisterLink::traceFilePath());
            // The disconnect is tried three times when nobody answers, as unacknowledgedDisconnect
            // also shows; the ten sends before it belong to the connect stage.
            QCOMPARE(trace.count("Send data"), 10 + 3);
        } else {
            VERIFY_DISCONNECTS(stats.endCodes, 1, disconnects);
        }
        if (!inLoop) {
            // Stopped before the page loop: the text cleared, the rows kept.
            QCOMPARE(m_lines->lines(), QList<QByteArray>(before.size()));
        } else if (kind == UploadKind::Detail) {
            // Nothing of the report yet: the five blank rows of the page loop.
            QCOMPARE(m_lines->lines(), QList<QByteArray>(5));
        } else {
            // The body lines of the pages before the failed one stay in view.
            const QList<QByteArray> pages = simPages(kind);
            // Rebuilds the half-finished Summary view: two blank heading rows, the body lines read
            // so far, then three blank rows.
            QList<QByteArray> rows{QByteArray(), QByteArray()};
            // Two pages, because the Summary row that gets here fails on page 3. Each page has ten
            // slots of 24 bytes, so slot 3 starts at byte 72; a slot whose first byte is zero is
            // unused and gives no row.
            for (int p = 0; p < 2; ++p)
                for (int k = 0; k < 10; ++k)
                    if (pages[p].at(24 * k) != 0)
                        rows << lineOf(pages[p], k);
            rows << QByteArray() << QByteArray() << QByteArray();
            QCOMPARE(m_lines->lines(), rows);
        }
        verifyNothingSaved();
    }

    // Each retry is shown as it happens, with the page it is for; the report
    // is read on when the register answers again.
    void retriesAreShown_data()
    {
        // The part after the star is how many times the fault strikes; without it the fault does
        // not wear off.
        QTest::addColumn<QString>("fault"); // SimSelector text of the fault
        QTest::addColumn<bool>("dropped");  // else damaged
        QTest::addColumn<QStringList>("retries");
        QTest::addColumn<bool>("saved");
        // Two lost answers use up both retries, and the third try succeeds, so the report is still
        // saved.
        QTest::newRow("page 3 silent twice")
            << "page:3*2" << true
            << QStringList{"page 3: no answer, retry 1 of 2", "page 3: no answer, retry 2 of 2"}
            << true;
        QTest::newRow("page 3 damaged once")
            << "page:3*1" << false << QStringList{"page 3: bad reply, retry 1 of 2"} << true;
        QTest::newRow("page 2 silent for good")
            << "page:2" << true
            << QStringList{"page 2: no answer, retry 1 of 2", "page 2: no answer, retry 2 of 2"}
            << false;
        // Before the first page there is no page number to show, so the retry text starts with the
        // stage's own status text.
        QTest::newRow("report request silent once")
            << "report*1" << true << QStringList{"FM Report...: no answer, retry 1 of 2"} << true;
    }
    void retriesAreShown()
    {
        QFETCH(QString, fault);
        QFETCH(bool, dropped);
        QFETCH(QStringList, retries);
        QFETCH(bool, saved);
        SimOptions o;
        SimFaultRule rule;
        rule.fault = dropped ? SimFault::Drop : SimFault::BadChecksum;
        QVERIFY(SimSelector::parse(fault, &rule.when));
        o.faults << rule;
        startSim(o);
        setRange(0, 1, 40, "ret_1_40.txt");
        const UploadOutcome out = run(UploadKind::Detail);
        QCOMPARE(out.result, saved ? UploadOutcome::Saved : UploadOutcome::Stopped);
        // Collects the retry messages alone, so that the comparison checks their wording, number
        // and order without the other statuses.
        QStringList shown;
        for (const QString &s : m_sink.statuses)
            if (s.contains("retry"))
                shown << s;
        QCOMPARE(shown, retries);
        if (saved) {
            // Back to the page loop's own text after the retries.
            const qsizetype last = m_sink.statuses.indexOf(retries.last());
            // Looks just at what came after the last retry. The comparison above has already made
            // sure that this retry is in the list, so the index is valid.
            QVERIFY(m_sink.statuses.mid(last + 1).contains(texts().uploadText));
        }
    }

    // Cancel at each stage: the operator closed the window, so no error is
    // shown, the register is still told goodbye, and nothing is saved.
    void cancel_data()
    {
        QTest::addColumn<UploadKind>("kind");
        // A row cancels either at a status text or at a page number; atPage above zero marks the
        // second kind.
        QTest::addColumn<QString>("atStatus");
        QTest::addColumn<int>("atPage");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("connect") << UploadKind::Detail << "Connect..." << 0 << 1;
        // The number of goodbyes depends on the stage: four around the status check, one from the
        // report request on.
        QTest::newRow("status") << UploadKind::Detail << "Check ecr status..." << 0 << 4;
        QTest::newRow("report request") << UploadKind::Summary << "FM Report..." << 0 << 1;
        QTest::newRow("detail page 4") << UploadKind::Detail << "" << 4 << 1;
        QTest::newRow("summary page 4") << UploadKind::Summary << "" << 4 << 1;
    }
    void cancel()
    {
        QFETCH(UploadKind, kind);
        QFETCH(QString, atStatus);
        QFETCH(int, atPage);
        QFETCH(int, disconnects);
        SimOptions o;
        // The answer comes after the click: the click waits for the event loop,
        // which a loaded machine may give the program late.
        o.thinkMs = 200;
        startSim(o);
        setRange(0, 1, 40, "can_1_40.txt");
        // Both triggers must be set before the run, as the recorder makes the click itself while
        // the flow is reporting its progress.
        m_sink.cancelAtStatus = atStatus;
        m_sink.cancelAtProgress = atPage;
        m_bus->retryInterval = 60000; // Cancel, not a time-out, must end the wait

        QElapsedTimer clock;
        clock.start();
        const UploadOutcome out = run(kind);
        // Half of the 60-second retry interval set above: a run that had waited for a time-out
        // could not finish below this limit.
        QVERIFY(clock.elapsed() < 30000); // far from the time-out, whatever the machine's load
        QCOMPARE(out.result, UploadOutcome::Stopped);
        // Error stops have the same result value; this flag is what tells the caller that the
        // operator ended the upload.
        QVERIFY(out.cancelled);
        QVERIFY(m_sink.log.contains("cancel"));
        QVERIFY(m_sink.errors().isEmpty());
        // "ok" is logged when an error is confirmed, and a cancelled upload has none to confirm.
        QVERIFY(!m_sink.log.contains("ok"));
        QCOMPARE(m_sink.state, ProgressState::Closed);
        verifyNothingSaved();
        // Goodbye with end code 1, as many times as the stage says (a
        // cancelled handshake never reached the register's ears).
        const QList<int> codes = m_sim->stats().endCodes;
        if (atStatus != "Connect...")
            VERIFY_DISCONNECTS(codes, 1, disconnects);
        // Covers the connect stage too, where the count is left open: however many goodbyes were
        // heard, none may claim a finished report.
        for (int c : codes)
            QCOMPARE(c, 1);
        if (atPage > 0) {
            const QList<QByteArray> pages = simPages(kind);
            if (kind == UploadKind::Detail) {
                // Nothing of the report yet: the five blank rows of the page loop.
                QCOMPARE(m_lines->lines(), QList<QByteArray>(5));
            } else {
                QList<QByteArray> rows{QByteArray(), QByteArray()};
                // Progress for a page is shown before its lines reach the grid. Cancelled at page
                // 4, the view therefore holds pages 1 to 3, which are indexes 0 to 2 here.
                for (int p = 0; p < atPage - 1; ++p)
                    for (int k = 0; k < 10; ++k)
                        if (pages[p].at(24 * k) != 0)
                            rows << lineOf(pages[p], k);
                rows << QByteArray() << QByteArray() << QByteArray();
                QCOMPARE(m_lines->lines(), rows);
            }
        }
    }

    // A register that never acknowledges the final disconnect: the report is
    // complete, so it is still saved.
    void unacknowledgedDisconnect()
    {
        SimOptions o;
        // Affects the goodbye alone; the pages themselves arrive as usual.
        o.silentDisconnect = true;
        startSim(o);
        const UploadOutcome out = run(UploadKind::Detail);
        // All pages are in by then, so the missing answer must not turn a complete report into a
        // failure.
        QCOMPARE(out.result, UploadOutcome::Saved);
        QCOMPARE(readFile(out.path), fileOf(expectedRows(UploadKind::Detail)));
        QCOMPARE(m_listStore->reportList->count(), 1);
        QVERIFY(m_sink.errors().isEmpty());
        QTRY_COMPARE(m_sim->stats().endCodes, (QList<int>{0, 0, 0})); // the last may be heard later
    }

    // Saving again under the same name (in any letter case) is refused unless
    // the operator agreed to replace it; then it overwrites the file and
    // leaves one list entry for it, at the end.
    void sameNameReplacesEntry()
    {
        startSim(SimOptions());
        // A second, unrelated entry, saved first. Without it the order check at the end could not
        // show that the replaced entry moves to the last place.
        setRange(0, 1, 3, "other_1_3.txt");
        QCOMPARE(run(UploadKind::Summary).result, UploadOutcome::Saved);
        setRange(0, 1, 5, "Same_1_5.txt");
        QCOMPARE(run(UploadKind::Summary).result, UploadOutcome::Saved);
        // Kept to prove that the refused upload did not touch the existing file.
        const QByteArray summary = readFile(reportDir() + "Same_1_5.txt");
        // Differs from the saved name in the case of one letter, which must be enough to count as
        // the same name.
        setRange(0, 1, 5, "same_1_5.txt");
        const UploadOutcome refused = run(UploadKind::Detail);
        QCOMPARE(refused.result, UploadOutcome::SaveFailed);
        // Sets this refusal apart from a file that cannot be written, which also gives SaveFailed.
        QVERIFY(refused.taken);
        // The message gives the existing file's spelling, not the one just typed.
        QVERIFY2(refused.text.contains("Same_1_5.txt"), qPrintable(refused.text));
        QCOMPARE(readFile(reportDir() + "Same_1_5.txt"), summary);
        QVERIFY(!QFileInfo::exists(reportDir() + "same_1_5.txt"));
        m_range.replace = true;
        QCOMPARE(run(UploadKind::Detail).result, UploadOutcome::Saved);

        ReportList &list = *m_listStore->reportList;
        // Three successful saves but two entries: the third took the place of the second.
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.entry(0).Caption, QByteArray("other_1_3.txt"));
        QCOMPARE(list.entry(1).Caption, QByteArray("same_1_5.txt"));
        // The earlier entry was a Summary, so the type shows that the entry was renewed and not
        // just renamed.
        QCOMPARE(list.entry(1).sType, QByteArray("Detail"));
        QCOMPARE(readFile(reportDir() + "same_1_5.txt"), fileOf(expectedRows(UploadKind::Detail)));
        // The list file follows.
        const QByteArray listFile = readFile(ReportListStore::listFilePath());
        QCOMPARE(listFile.count("same_1_5.txt"), 2); // Caption and FileName
        // The old spelling may stay in the list file only while a file of that name can still be
        // found.
        QVERIFY(!listFile.contains("Same_1_5.txt") || QDir(reportDir()).exists("Same_1_5.txt"));
    }

    // A register that never sends the last-page mark: the read stops after
    // page 65,535 (the last number 16 bits hold) with the reason and nothing
    // saved; the trace (its limit made small here) keeps its start and its
    // end, with a line saying how much was left out.
    void endlessReportStopsAtTheLastPageNumber()
    {
        SimOptions o;
        o.neverLastPage = true;
        startSim(o);
        // The trace settings must be in place before the run, since the trace is written while the
        // flow works.
        m_bus->traceEnabled = true;
        m_bus->traceLineLimit = 400;
        const UploadOutcome out = run(UploadKind::Detail);
        QCOMPARE(out.result, UploadOutcome::Stopped);
        QVERIFY2(out.text.contains("65535 pages without the last-page mark"), qPrintable(out.text));
        QCOMPARE(out.pages, 65535u);
        // Asked of the simulator, so it confirms from the register's side what the outcome
        // reports.
        QCOMPARE(m_sim->stats().lastPage, 65535u); // page 65536 was never asked for
        QVERIFY(m_sink.errors().contains(out.text));
        verifyNothingSaved();

        const QList<QByteArray> trace = readFile(RegisterLink::traceFilePath()).split('\n');
        QVERIFY2(trace.size() <= 400 + 2, qPrintable(QString::number(trace.size())));
        QVERIFY(trace.first().startsWith(">>>>>>Send data<<<<<<<<"));
        // Stays at -1 when no line matches, which the check below refuses. Index 0 is refused as
        // well, because the start of the trace has to come before the notice.
        int leftOut = -1;
        for (int i = 0; i < trace.size(); ++i)
            if (trace.at(i).contains("lines of the trace left out here"))
                leftOut = leftOut < 0 ? i : -2;
        QVERIFY2(leftOut > 0, "one line says what was left out");
        QVERIFY(trace.at(leftOut).startsWith("...... "));
        // mid(7) drops the six dots and the space, leaving the number as the first word; anything
        // that is not a number converts to 0 and fails. Over a million lines left out means more
        // than 15 for each of the 65,535 pages.
        QVERIFY(trace.at(leftOut).mid(7).split(' ').first().toLongLong() > 1000000);
        // The end is there: the last exchanges after that line.
        const QByteArray end = trace.mid(leftOut).join('\n');
        // Both directions must appear after the notice, so that the kept end shows whole
        // exchanges.
        QVERIFY(end.contains(">>>>>>Send data<<<<<<<<"));
        QVERIFY(end.contains(">>>>>>Receive data<<<<<<<<"));
    }

    // The report is saved whether or not the list can take it; a list that
    // cannot is said once, by the list store to its owner, and the outcome
    // tells the caller (the command line's status 4).
    void savedButNotListed_data()
    {
        QTest::addColumn<bool>("listWritable");
        QTest::newRow("listed") << true;
        QTest::newRow("the list cannot be written") << false;
    }
    void savedButNotListed()
    {
        QFETCH(bool, listWritable);
        startSim(SimOptions());
        setRange(0, 1, 3, "kept_1_3.txt");
        if (!listWritable) {
            // A directory in the list file's place makes writing fail without relying on
            // permissions. The file must go first, as mkdir cannot create a directory where a file
            // of that name exists.
            QFile::remove(ReportListStore::listFilePath());
            QVERIFY(QDir().mkdir(ReportListStore::listFilePath()));
        }
        // Connected before the run, because a spy does not see signals sent earlier.
        QSignalSpy said(m_listStore.get(), &ReportListStore::listError);
        const UploadOutcome out = run(UploadKind::Detail);
        // The same result in both rows: a list that cannot be written does not undo the saved
        // report.
        QCOMPARE(out.result, UploadOutcome::Saved);
        QCOMPARE(readFile(reportDir() + "kept_1_3.txt"), fileOf(expectedRows(UploadKind::Detail)));
        QCOMPARE(out.notListed, !listWritable);
        QCOMPARE(said.size(), listWritable ? 0 : 1);
        if (!listWritable) {
            // First signal, first argument. The size check above makes sure there is one.
            const QString text = said.at(0).at(0).toString();
            QVERIFY2(text.startsWith(QDir::toNativeSeparators(reportDir() + "kept_1_3.txt") +
                                     " was saved but is not in the report list: "),
                     qPrintable(text));
        }
        // Nothing of it as a box: where the text goes is the owner's choice.
        QCOMPARE(Messages::shown().size(), 0);
        // Nor may the upload show it as its own error, or the operator would be told twice.
        QVERIFY(!m_sink.errors().join('\n').contains("not in the report list"));
    }

    // The report cannot be written: the file system's message, nothing
    // listed, and neither the window nor the port left hanging.
    void failedSave()
    {
        startSim(SimOptions());
        setRange(0, 1, 3, "blocked_1_3.txt");
        // Puts a directory where the report file should go. With something inside, it cannot be
        // cleared away by a plain directory removal either.
        QVERIFY(QDir().mkpath(reportDir() + "blocked_1_3.txt/inside"));
        const UploadOutcome out = run(UploadKind::Detail);
        QCOMPARE(out.result, UploadOutcome::SaveFailed);
        // The wording comes from the file system and differs between machines, so the test asks
        // only that there is some.
        QVERIFY(!out.text.isEmpty());
        QCOMPARE(m_listStore->reportList->count(), 0);
        QVERIFY(!m_sink.visible);
        QVERIFY(!m_bus->isActive());
        // The report stays on show for "As Save".
        QCOMPARE(m_lines->lines(), expectedRows(UploadKind::Detail));
    }

    // Starts no simulator on purpose: job() then falls back to the device path that does not
    // exist.
    void portCannotBeOpened()
    {
        m_lines->setLines({"kept"});
        const UploadOutcome out = run(UploadKind::Detail);
        QCOMPARE(out.result, UploadOutcome::OpenFailed);
        // The port is opened before the progress window appears, so this failure comes as a
        // message box and not through the recorder.
        QVERIFY(!m_sink.log.contains("show"));
        QCOMPARE(Messages::shown().size(), 1);
        QVERIFY(Messages::shown()[0].text.startsWith("Error opening/nonexistent/tty!"));
        // The row's text is gone although no report was read: the grid is cleared before the port
        // is tried.
        QCOMPARE(m_lines->lines(), QList<QByteArray>{""});
        QCOMPARE(m_listStore->reportList->count(), 0);
    }

    void dialogCancelled_data()
    {
        QTest::addColumn<UploadKind>("kind");
        // The two kinds differ here: a Summary blanks the grid before it asks for the range, while
        // a Detail leaves it until the dialog is accepted.
        QTest::addColumn<bool>("cleared");
        QTest::newRow("detail keeps the grid") << UploadKind::Detail << false;
        QTest::newRow("summary clears it") << UploadKind::Summary << true;
    }
    void dialogCancelled()
    {
        QFETCH(UploadKind, kind);
        QFETCH(bool, cleared);
        startSim(SimOptions());
        m_dialogAccepts = false;
        m_lines->setLines({"a", "b"});
        const UploadOutcome out = run(kind);
        QCOMPARE(out.result, UploadOutcome::NotRun);
        QCOMPARE(m_dialogRuns, 1);
        // Clearing empties the text but keeps the rows, so two rows become two empty ones.
        const QList<QByteArray> expected =
            cleared ? QList<QByteArray>(2) : QList<QByteArray>{"a", "b"};
        QCOMPARE(m_lines->lines(), expected);
        QVERIFY(m_sink.log.isEmpty());
        // Refusing the dialog must end the flow before the line to the register is touched.
        QCOMPARE(m_sim->stats().portOpens, 0);
    }

    // The stage texts follow the language's texts and the window caption.
    void textsFollowLanguage()
    {
        // These texts are shared with the flow and read while it runs, so they are changed before
        // the upload starts.
        texts().connectText = "Verbinden";
        texts().errorText = "Fehler";
        texts().waitText = "Warten";
        texts().uploadText = "Laden:";
        texts().disconnectText = "Trennen";
        texts().checkRegisterTips = "Status";
        SimOptions o;
        // A refusal is a short way through the connect, status and report stages to an error,
        // without any pages.
        o.refuseReports = true;
        startSim(o);
        UploadJob j = job();
        // Takes the place of "FM Report", which the other tests see in both the stage status and
        // the error.
        j.windowCaption = "Bericht";
        const UploadOutcome out = uploadReport(UploadKind::Detail, j);
        QCOMPARE(out.result, UploadOutcome::Stopped);
        QCOMPARE(m_sink.log, (QStringList{"show", "status:Verbinden...", "status:Status...",
                                          "status:Bericht...", "error:Bericht", "ok"}));
    }

    // Calls the status step by itself, without uploadReport, so it also has to open, connect,
    // disconnect and close the link in that order.
    void registerStatusFields()
    {
        startSim(SimOptions());
        m_bus->commName = m_sim->devicePath();
        m_bus->setActive(true);
        QVERIFY(m_bus->connectRegister(kRegisterNumber, false));
        RegisterStatus status;
        QVERIFY(checkRegisterStatus(*m_bus, m_sink, &status));
        // The raw reply is read from the simulator's memory, so each field can be checked against
        // the byte it comes from.
        const QByteArray d = m_sim->memory().statusData(true);
        QCOMPARE(status.reply0, uint8_t(d[0]));
        QCOMPARE(status.reply1IsZero, d[1] == 0);
        QCOMPARE(status.reply2IsZero, d[2] == 0);
        // The inner cast matters: char may be signed, and a byte of 0xFF would otherwise widen to
        // 0xFFFFFFFF and spoil the combined value.
        const auto u = [&](int i) { return uint32_t(uint8_t(d[i])); };
        // The two values use opposite byte orders. Bytes 01 02 03 04 would give 0x04030201 here,
        // lowest byte first, and 0x01020304 in the next check.
        QCOMPARE(uint32_t(status.reply3Value), u(3) | u(4) << 8 | u(5) << 16 | u(6) << 24);
        QCOMPARE(uint32_t(status.reply7Value), u(7) << 24 | u(8) << 16 | u(9) << 8 | u(10));
        QCOMPARE(status.reply12, uint8_t(d[12]));
        QCOMPARE(status.fiscalMemoryClosed, uint8_t(d[15]));
        // The status step sets the first margin and no more; the second one seen in uploadsReport
        // comes later.
        QCOMPARE(m_sink.margins, QList<int>{0});
        m_bus->disconnectRegister(kRegisterNumber, kDisconnectDone);
        m_bus->setActive(false);
    }
};

// Runs the tests on a QCoreApplication, so there is an event loop for the link and the timers but
// no display is needed. The moc output is included below because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(TestUploadFlow)
#include "tst_uploadflow.moc"
