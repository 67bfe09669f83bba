#include "app/Application.h"

#include "base/FileError.h"
#include "base/Messages.h"

#include <exception>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const fm::FileError &e) {
        fm::Messages::error(e.message());
    } catch (const std::exception &e) {
        fm::Messages::error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
