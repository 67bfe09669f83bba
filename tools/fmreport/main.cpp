// fmreport: the register commands of the desktop program on the command line.
#include "tools/fmreport/Cli.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fmreport"));
    return fm::runCli(QCoreApplication::arguments());
}
