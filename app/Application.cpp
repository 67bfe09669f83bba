/*
 * Wraps Qt's event delivery in a try block, so an exception from an event handler ends in a
 * message box instead of leaving notify().
 */
#include "app/Application.h"

#include "base/FileError.h"
#include "base/Messages.h"

#include <exception>

namespace fm {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const FileError &e) {
        Messages::error(e.message());
    } catch (const std::exception &e) {
        Messages::error(QString::fromLocal8Bit(e.what()));
    }
    // Reached only after an exception; the event counts as not handled.
    return false;
}

} // namespace fm
