#include "app/Application.h"
#include "app/Fonts.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ToolImages.h"
#include "base/AppInfo.h"
#include "base/CodePage.h"
#include "base/CrashExit.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "store/ReportListStore.h"
#include "widgets/QtTranslations.h"
#include "widgets/ScreenFit.h"
#include "widgets/WidgetMessages.h"

#include <QCommandLineParser>
#include <QScreen>
#include <QTextStream>
#include <cstdio>

namespace {

QCommandLineOption describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Reads the fiscal memory of a cash register over a serial line."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listOpt(
        QStringLiteral("list"),
        QStringLiteral("Print the report list the window shows (name and type, one a line) "
                       "and exit."));
    parser.addOption(listOpt);
    return listOpt;
}

// A command line the parser refuses is a usage error, said on the error stream.
bool parseOptions(QCommandLineParser &parser)
{
    if (parser.parse(QCoreApplication::arguments()))
        return true;
    std::fprintf(stderr, "fmreader: %s\nRun fmreader --help for the options.\n",
                 qPrintable(parser.errorText()));
    return false;
}

// The report list as the window shows it: caption and type, one per line.
void printReportList(const fm::ReportListStore &listStore)
{
    QTextStream out(stdout);
    const fm::ReportList &list = *listStore.reportList;
    for (int row = 0; row < list.rowCount(); ++row)
        out << list.index(row, fm::ReportList::columnOf(fm::Caption)).data().toString() << '\t'
            << list.index(row, fm::ReportList::columnOf(fm::sType)).data().toString() << '\n';
}

// Only --help or --version: answered without a display (over ssh there may be
// none, and the window system would end the program before it printed).
bool onlyTextAsked(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" ||
            arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

void nameProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("fmreader"));
    QCoreApplication::setApplicationVersion(fm::programVersion());
}

bool listAsked(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--list")
            return true;
    return false;
}

// --list is text only: it reads the list without the window system, so it
// works where there is no display (over ssh, from a script). It runs
// unattended: a box nobody sees would wait for ever, so what it would say
// goes to the error stream and the exit status.
int printListOnly(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    nameProgram();
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parseOptions(parser))
        return 64;
    const QString movedNote = fm::initAppDirFromProgram();
    if (!movedNote.isEmpty())
        std::fprintf(stderr, "fmreader: %s\n", qPrintable(movedNote));
    bool trouble = false;
    fm::Messages::setPresenter([&trouble](fm::Messages::Icon, const QString &, const QString &text,
                                          fm::Messages::Buttons b) {
        std::fprintf(stderr, "fmreader: %s\n", qPrintable(text));
        trouble = true;
        return fm::Messages::unattendedAnswer(b);
    });
    const QString codePageNote = fm::CodePage::reload();
    if (!codePageNote.isEmpty())
        fm::Messages::error(codePageNote);
    fm::ReportListStore listStore;
    QObject::connect(&listStore, &fm::ReportListStore::listError, &listStore, &fm::Messages::error);
    listStore.openList();
    printReportList(listStore);
    return trouble ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    fm::installCrashExit("fmreader");
    if (onlyTextAsked(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        nameProgram();
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(textOnly); // prints and exits
        return 0;
    }
    if (listAsked(argc, argv))
        return printListOnly(argc, argv);

    // appDir needs the program's path, which Qt knows once the application
    // object exists; nothing reads it before then.
    fm::Application app(argc, argv);
    nameProgram();
    QGuiApplication::setDesktopFileName(fm::applicationId());
    QGuiApplication::setWindowIcon(fm::applicationIcon());

    QCommandLineParser parser;
    describeOptions(parser);
    if (!parseOptions(parser))
        return 64;
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const QString movedNote = fm::initAppDirFromProgram();
    if (!movedNote.isEmpty())
        std::fprintf(stderr, "fmreader: %s\n", qPrintable(movedNote));
    fm::Messages::setApplicationTitle(QStringLiteral("Korvel Manager"));
    fm::installWidgetMessages();
    // Qt's own buttons and dialogs in the user's language (LANG), as the
    // language file gives the program's own texts.
    fm::loadQtTranslations();
    fm::installFontSubstitutes();

    int result = 0;
    {
        fm::ProgramWindows windows;
        fm::MainWindow *main = windows.mainWindow();
        if (QScreen *s = QGuiApplication::primaryScreen())
            fm::placeOnScreen(main, s->availableGeometry());
        main->show();
        // Once, after an update moved the settings: say where they are now.
        if (!movedNote.isEmpty())
            fm::Messages::show(fm::Messages::Information, fm::Messages::applicationTitle(),
                               movedNote);
        result = app.exec();
    }
    return result;
}
