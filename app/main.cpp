#include "app/Application.h"
#include "app/MainForm.h"
#include "app/ProgramWindows.h"
#include "base/Paths.h"
#include "widgets/WidgetMessages.h"

#include <QScreen>

int main(int argc, char **argv)
{
    // AppDir needs the program's path, which Qt knows once the application
    // object exists; nothing reads it before then.
    TApplication app(argc, argv);
    fm::initAppDirFromProgram();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvel Manager"));
    fm::installWidgetMessages();

    int result = 0;
    {
        ProgramWindows windows;
        TMainForm *main = windows.mainForm();
        if (QScreen *s = QGuiApplication::primaryScreen())
            main->move(s->availableGeometry().center() - main->rect().center());
        main->show();
        result = app.exec();
    }
    return result;
}
