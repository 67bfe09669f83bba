#pragma once

#include <QApplication>

// The application object with the program's one general handler: a file
// error (or any other error) that reaches the event loop is shown in an error
// box with its message, and the program goes on.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
