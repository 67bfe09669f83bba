// fmreport --help as each system's user reads it: within a terminal's 80
// columns, and naming that system's folders, ports and signals only.

#include "tools/fmreport/Cli.h"

#include <QtTest>

using namespace fm;

// Lets the enum be stored in a QVariant, which is how the rows below hold it. The macro has to
// stand at global scope, outside the fm namespace.
Q_DECLARE_METATYPE(fm::HelpSystem)

class TestCliHelp : public QObject
{
    Q_OBJECT

private slots:
    // The system is an argument of usageText, so both texts are checked on whichever system the
    // tests run.
    void helpFitsAndSpeaksTheSystem_data()
    {
        QTest::addColumn<HelpSystem>("system");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("foreign");
        QTest::newRow("Linux") << HelpSystem::Posix << QStringList{"~/.config/fmreader",
                                                                   "~/.local/share/fmreader",
                                                                   "/dev/ttyUSB0",
                                                                   "SIGHUP",
                                                                   "dialout",
                                                                   "stdio:/srv/fm.iso"}
                               << QStringList{"%LOCALAPPDATA%", "Ctrl-Break", "C:\\"};
        // Matching is by substring and case-sensitive, so a short entry covers much: "~/" rules
        // out any path below a home folder.
        QTest::newRow("Windows") << HelpSystem::Windows
                                 << QStringList{"%LOCALAPPDATA%\\fmreader", "COM1", "Ctrl-Break",
                                                "stdio:C:\\Archive\\fm.iso", "Device Manager"}
                                 << QStringList{"/dev/",   "~/",      "XDG_",  "SIGHUP", "SIGTERM",
                                                "adduser", "dialout", "/srv/", "data/",  "Report/"};
    }
    void helpFitsAndSpeaksTheSystem()
    {
        QFETCH(HelpSystem, system);
        QFETCH(QStringList, named);
        QFETCH(QStringList, foreign);
        const QString text = usageText(system);
        // Lines that are too wide are gathered first and reported together with their lengths, so
        // one run shows all that need shortening.
        QStringList tooWide;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.size() > kHelpWidth)
                tooWide << QStringLiteral("%1: %2").arg(line.size()).arg(line);
        }
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(QLatin1Char('\n'))));
        // The two loops stop at the first word that fails and print the whole help text with it.
        for (const QString &word : named)
            QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" missing:\n") + text));
        for (const QString &word : foreign)
            QVERIFY2(!text.contains(word), qPrintable(word + QStringLiteral(" found:\n") + text));
        // Every command and every exit status is still there.
        for (const CliCommand &c : cliCommands())
            QVERIFY2(text.contains(QStringLiteral("\n  ") + c.name + QLatin1Char(' ')) ||
                         text.contains(QStringLiteral("\n  ") + c.name + QLatin1Char('\n')),
                     qPrintable(c.name));
        // A status must stand after a blank or a newline and before a blank. Looking for 7 is
        // therefore not satisfied by 70 or 17, though a lone 7 elsewhere in the text would do.
        for (const int status : std::initializer_list<int>{
                 ExitRegisterFailed, ExitOpenFailed, ExitFileError, ExitNotListed, ExitNoDrive,
                 ExitRecordFailed, ExitVerifyFailed, ExitReportExists, int(ExitUsage),
                 int(ExitHangUp), int(ExitInterrupted)})
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[ \n]%1 ").arg(status))),
                     qPrintable(QString::number(status)));
    }
};

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_clihelp.moc"
