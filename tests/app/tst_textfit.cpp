#include "app/AboutBox.h"
#include "app/CommDlg.h"
#include "app/Fonts.h"
#include "app/MainForm.h"
#include "app/ProgramWindows.h"
#include "app/ProgressForm.h"
#include "archive/ui/BurnFrm.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "reports/Fmfrm.h"
#include "reports/UploadReportDlg.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TextFit.h"
#include "widgets/WidgetMessages.h"

#include <QFile>
#include <QFrame>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

// Every window and dialog of the program, in English and with the example
// Greek language file, with the fonts the program maps its faces to: no
// label, button, check box or radio button shows less than its text, and no
// two texts lie over each other.
class TestTextFit : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_faults;

    void check(QWidget *w, const QString &state = QString())
    {
        if (!w->isVisible())
            w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (const QString &f : fm::textfit::faults(w))
            m_faults << (state.isEmpty() ? f : state + QStringLiteral(": ") + f);
    }

private slots:
    void initTestCase() { fm::installFontSubstitutes(); }

    void windows_data()
    {
        QTest::addColumn<bool>("greek");
        QTest::newRow("English") << false;
        QTest::newRow("examples/lang.lng") << true;
    }

    void windows()
    {
        QFETCH(bool, greek);
        QVERIFY(fm::startFresh(m_dir));
        m_faults.clear();
        if (greek)
            QVERIFY(QFile::copy(QStringLiteral(FM_EXAMPLE_LANG),
                                fm::pathIn(m_dir->path(), QStringLiteral("lang.lng"))));

        ProgramWindows w;
        TMainForm *main = w.mainForm();
        main->show();
        if (greek)
            QVERIFY(fm::texts().sConnect != QStringLiteral("Connect"));
        check(main, QStringLiteral("main window"));

        check(w.commDlg());
        w.commDlg()->hide();

        TProgressForm *progress = w.progressForm();
        const fm::BuiltinTexts &t = fm::texts();
        const QString dots = QStringLiteral("...");
        const QList<QPair<bool, QString>> statuses{
            {false, t.sConnect + dots},
            {false, t.sCheckEcrTips + dots},
            {false, t.sWait},
            {false, t.sUpload},
            {false, w.reportWindow()->Button1->text() + dots},
            {false, t.sDisconnect + dots},
            {true, t.sConnect + dots + t.sERROR},
            {true, t.sCheckEcrTips + dots + t.sERROR},
            {true, w.reportWindow()->Button1->text() + dots + t.sERROR},
            {true, t.sDisconnect + dots + t.sERROR},
            {true, t.SReadOnly},
        };
        for (const auto &[error, text] : statuses) {
            progress->show();
            progress->ShowStatus(error, text);
            progress->setMargin(1234);
            progress->setProgress(1234);
            check(progress, text);
            // The status stays inside its sunken frame.
            const QRect frame = progress->findChild<QFrame *>(QStringLiteral("Bevel2"))->geometry();
            if (!frame.contains(progress->statusLabel()->geometry()))
                m_faults << text + QStringLiteral(": StatusLabel runs past Bevel2");
            progress->close();
        }

        {
            TAboutBox about(main);
            check(&about);
        }

        fm::TUploadReportDlg *range = w.uploadDialog();
        range->setRangeTypeIndex(0);
        check(range, QStringLiteral("Z range"));
        range->setRangeTypeIndex(1);
        check(range, QStringLiteral("date range"));
        range->hide();

        w.burnWindow()->show();
        check(w.burnWindow());
        w.burnWindow()->hide();

        const auto &b = t.BurnFrmText;
        const int Info = fm::BurnText::InformationCaption;
        const QList<std::tuple<fm::Messages::Icon, QString, QString, fm::Messages::Buttons>> boxes{
            {fm::Messages::Information, b[Info], b[fm::BurnText::DeleteRecord],
             fm::Messages::OkCancel},
            {fm::Messages::Information, b[Info], b[fm::BurnText::FileExists],
             fm::Messages::OkCancel},
            {fm::Messages::Warning, b[Info],
             range->FileName->text() + QLatin1Char(' ') + b[fm::BurnText::Empty], fm::Messages::Ok},
            {fm::Messages::Critical, main->windowTitle(),
             t.SErrorOpen + QStringLiteral("COM2!\r\n") + t.Smessage, fm::Messages::Ok},
        };
        for (const auto &[icon, title, text, buttons] : boxes) {
            std::unique_ptr<QMessageBox> box(fm::makeMessageBox(icon, title, text, buttons, main));
            check(box.get(), text);
        }

        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
