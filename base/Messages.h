#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace fm {

// Every message box of the program goes through here. The GUI installs a
// presenter that shows a real box; the command line prints; tests queue the
// answers they want and read back what was shown, so nothing modal blocks them.
// Texts of unknown length that reach a window or a message are cut: a value
// quoted in a message keeps a short prefix, a caption or a text from a language
// file what a window can show. A cut is marked with "\u2026".
constexpr int kQuoteChars = 40;
constexpr int kMaxCaptionChars = 256;
constexpr int kMaxTextChars = 1024;
QString cappedText(const QString &text, int maxChars);
inline QString quotedPrefix(const QString &value)
{
    return cappedText(value, kQuoteChars);
}
// Bytes enough to decode more than kQuoteChars characters in any code page.
constexpr int kQuoteBytes = 4 * (kQuoteChars + 1);

class Messages
{
public:
    enum Icon { NoIcon, Information, Warning, Critical, Question };
    enum Buttons { Ok, OkCancel, YesNo };
    enum Answer { AnswerOk, AnswerCancel, AnswerYes, AnswerNo };

    struct Shown
    {
        Icon icon;
        QString title;
        QString text;
        Buttons buttons;
        Answer answer;
    };

    using Presenter =
        std::function<Answer(Icon, const QString &title, const QString &text, Buttons)>;

    static Answer show(Icon icon, const QString &title, const QString &text, Buttons buttons = Ok);

    // Convenience for the common error box (the file system's message, OK
    // only), titled with the application title.
    static void error(const QString &text);

    // The application's title: "Korvel Manager" from start-up, the product
    // title once the main window has shown. Kept here rather than as Qt's
    // display name, which Qt would append to every window's title.
    static QString applicationTitle();
    static void setApplicationTitle(const QString &title);

    static void setPresenter(Presenter presenter);

    // What nobody at the screen answers: the cautious choice (Cancel, No, OK).
    static Answer unattendedAnswer(Buttons buttons);

    // Test seam: answers are taken first from this queue. With neither a queued
    // answer nor a presenter the box is logged and answered "no" (Cancel/No/OK).
    static void setNextAnswer(Answer answer);
    static QList<Shown> shown();
    static void clear();
};

} // namespace fm
