/*
 * Shows fm::Messages boxes as modal QMessageBoxes: the installed presenter builds a box, runs it
 * and maps the button pressed to a Messages answer. Two tables turn icons and button sets into
 * Qt's by enum value, so tables and enums must change together.
 */
#include "widgets/WidgetMessages.h"

#include "base/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

namespace fm {

namespace {
// Indexed by Messages::Icon and by Messages::Buttons.
constexpr QMessageBox::Icon kBoxIcons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                           QMessageBox::Warning, QMessageBox::Critical,
                                           QMessageBox::Question};
// This pins only the first and last values; the entries between must be kept in the enum's order
// by hand.
static_assert(Messages::NoIcon == 0 && Messages::Question == 4, "kBoxIcons follows Messages::Icon");
const QMessageBox::StandardButtons kBoxButtons[] = {
    QMessageBox::Ok, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Yes | QMessageBox::No};
static_assert(Messages::Ok == 0 && Messages::YesNo == 2, "kBoxButtons follows Messages::Buttons");
} // namespace

QMessageBox *makeMessageBox(Messages::Icon icon, const QString &title, const QString &text,
                            Messages::Buttons buttons, QWidget *parent)
{
    // A parent deletes the box with itself; without one the caller must delete it.
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(kBoxIcons[icon]);
    box->setStandardButtons(kBoxButtons[buttons]);
    return box;
}

void installWidgetMessages()
{
    Messages::setPresenter([](Messages::Icon icon, const QString &title, const QString &text,
                              Messages::Buttons buttons) {
        // exec() blocks until the box closes, and the box is deleted when the presenter returns.
        std::unique_ptr<QMessageBox> box(
            makeMessageBox(icon, title, text, buttons, QApplication::activeWindow()));
        switch (box->exec()) {
        case QMessageBox::Ok:
            return Messages::AnswerOk;
        case QMessageBox::Yes:
            return Messages::AnswerYes;
        case QMessageBox::No:
            return Messages::AnswerNo;
        // The Cancel button has no case of its own: it lands here and becomes AnswerCancel below.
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
