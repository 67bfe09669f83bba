// Language files come from translators and from anywhere on disc: any bytes,
// as the LNG file and as "lang.lng", must apply over the program's real
// windows without harm, and the main window keeps its caption under "lang.lng".
#include "app/LanguageFiles.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "link/FakeSerialPort.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace fm;

namespace {
struct Program
{
    QTemporaryDir dir;
    ProgramWindows *windows = nullptr;
    Program()
    {
        fm::setAppDir(dir.path());
        windows = new ProgramWindows(new fm::FakeSerialPort);
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Program *program = new Program;
    const QString path = program->dir.path() + QStringLiteral("/lang.lng");
    fuzz::writeInput(path, data, size);
    fm::resetTexts();
    fm::Messages::clear();
    const QList<QWidget *> forms = program->windows->languageWindows();
    QWidget *main = program->windows->mainWindow();
    const QString caption = main->windowTitle();

    fm::exchangeLanguageStrings(forms, path);
    const QString afterLng = main->windowTitle();
    fm::loadLanguageFile(forms, main, path);
    if (main->windowTitle() != afterLng)
        fuzz::fail("lang.lng changed the main window's caption");
    if (!fm::Messages::shown().isEmpty())
        fuzz::fail("a language file raised a message box");
    main->setWindowTitle(caption);
    return 0;
}
