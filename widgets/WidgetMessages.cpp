#include "widgets/WidgetMessages.h"

#include "base/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

namespace fm {

QMessageBox *makeMessageBox(Messages::Icon icon, const QString &title, const QString &text,
                            Messages::Buttons buttons, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    switch (icon) {
    case Messages::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case Messages::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Messages::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    case Messages::Question:
        box->setIcon(QMessageBox::Question);
        break;
    case Messages::NoIcon:
        break;
    }
    switch (buttons) {
    case Messages::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case Messages::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Messages::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    return box;
}

void installWidgetMessages()
{
    Messages::setPresenter([](Messages::Icon icon, const QString &title, const QString &text,
                              Messages::Buttons buttons) {
        std::unique_ptr<QMessageBox> box(
            makeMessageBox(icon, title, text, buttons, QApplication::activeWindow()));
        switch (box->exec()) {
        case QMessageBox::Ok:
            return Messages::AnswerOk;
        case QMessageBox::Yes:
            return Messages::AnswerYes;
        case QMessageBox::No:
            return Messages::AnswerNo;
        default:
            break;
        }
        // Esc or the close box: the "no" answer of the box.
        return buttons == Messages::YesNo      ? Messages::AnswerNo
               : buttons == Messages::OkCancel ? Messages::AnswerCancel
                                               : Messages::AnswerOk;
    });
}

} // namespace fm
