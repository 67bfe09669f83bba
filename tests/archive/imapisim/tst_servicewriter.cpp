// The burn window on a writer of Windows' recording service: the simulated
// writer (scripts/windows/simulated-writer.sh) must be registered as E:
// holding a blank or open disc before this runs; the Windows stage does it
// and reads the disc on Linux afterwards. FM_SHOT names a picture of the
// window taken while it records.
#include "archive/DiscRecorder.h"
#include "archive/ui/BurnWindow.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"

#include "tests/common/TestFiles.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using fm::BurnWindow;
using fm::DiscRecorder;

class TstServiceWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        fm::setAppDir(m_tmp.path() + QLatin1Char('/'));
        fm::writeFile(fm::settingsFilePath(), "[Burner]\r\nScanDrives=1\r\nManifest=1\r\n");
    }

    // The writer is offered by letter and model, a session recorded through
    // the window with progress, the finalizing notice and the read-back.
    void windowRecordsOnTheWriter()
    {
        const QString a = fm::writeFile(m_tmp.filePath(QStringLiteral("in/Window_1.txt")),
                                        "recorded through the burn window\r\n");
        QByteArray big(3 * 1024 * 1024, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7 + i / 4096) & 0xff);
        const QString b = fm::writeFile(m_tmp.filePath(QStringLiteral("in/Window_2.bin")), big);

        BurnWindow w;
        w.show();
        QVERIFY(w.driveCombo->count() >= 1);
        QCOMPARE(w.driveCombo->itemText(0), QStringLiteral("E: FMSIM CDDVDW SIM-1"));
        QCOMPARE(w.recorder->selectedAddress(), QStringLiteral("E:"));
        w.addFile(a);
        w.addFile(b);

        QSignalSpy done(w.recorder, &DiscRecorder::writeFinished);
        QSignalSpy finalizing(w.recorder, &DiscRecorder::finalizingTrack);
        w.burnButtonClicked();
        QTRY_VERIFY_WITH_TIMEOUT(w.recorder->bytesWritten() > 0 || !done.isEmpty(), 120000);
        QVERIFY2(done.isEmpty(), qPrintable(w.logView->toPlainText()));
        w.showBytesWritten();
        QVERIFY(w.progressBar->value() > 0);
        const QString shot = qEnvironmentVariable("FM_SHOT");
        if (!shot.isEmpty())
            QVERIFY(w.grab().save(shot));
        if (done.isEmpty())
            QVERIFY(done.wait(300000));
        QCOMPARE(done.first().at(1).toString(), QString());
        QCOMPARE(finalizing.count(), 1);
        // The window writes the recorder's lines as they reach it.
        const QString doneLine = fm::texts().burnWindowTexts[fm::BurnText::DoneNoError];
        QTRY_VERIFY2(w.logView->toPlainText().endsWith(doneLine),
                     qPrintable(w.logView->toPlainText()));
        const QString log = w.logView->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("Verify Window_1.txt ... OK")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Verify Window_2.bin ... OK")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Verify SHA256SUMS ... OK")), qPrintable(log));
        QVERIFY2(log.contains(fm::texts().burnWindowTexts[fm::BurnText::Finalizing]),
                 qPrintable(log));
    }
};

QTEST_MAIN(TstServiceWriter)
#include "tst_servicewriter.moc"
