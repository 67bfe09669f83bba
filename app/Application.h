#pragma once

#include <QApplication>

namespace fm {

// The application object with the program's one general handler: a file
// error (or any other error) that reaches the event loop is shown in an error
// box with its message, and the program goes on.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace fm
