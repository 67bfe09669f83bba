// fmreport: the register commands of the desktop program on the command line.
#include "base/AppInfo.h"
#include "tools/fmreport/Cli.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fmreport"));
    QCoreApplication::setApplicationVersion(fm::programVersion());
    return fm::runCli(QCoreApplication::arguments());
}
