/*
 * Each box is answered by the first source available: a queued answer, the installed presenter, or
 * the cautious default with a line on stderr. The outcome then joins a history of at most 200
 * entries. clear() empties the queue and the history but leaves the presenter and the title.
 */
#include "base/Messages.h"

#include <QCoreApplication>
#include <QQueue>
#include <cstdio>

namespace fm {

QString cappedText(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // With maxChars 40, a 50-character text becomes 40 characters plus the ellipsis, 41 in all; if
    // the 40th is a high surrogate, 39 plus the ellipsis.
    qsizetype cut = maxChars;
    // Never split a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

namespace {
Messages::Presenter g_presenter;
QQueue<Messages::Answer> g_answers;
QList<Messages::Shown> g_shown;
QString g_applicationTitle;

} // namespace

Messages::Answer Messages::unattendedAnswer(Buttons buttons)
{
    switch (buttons) {
    case OkCancel:
        return AnswerCancel;
    case YesNo:
        return AnswerNo;
    case Ok:
        break;
    }
    return AnswerOk;
}

Messages::Answer Messages::show(Icon icon, const QString &title, const QString &text,
                                Buttons buttons)
{
    Answer answer;
    // A queued answer bypasses the presenter and is not checked against the buttons offered.
    if (!g_answers.isEmpty()) {
        answer = g_answers.dequeue();
    } else if (g_presenter) {
        answer = g_presenter(icon, title, text, buttons);
    } else {
        answer = unattendedAnswer(buttons);
        std::fprintf(stderr, "%s\n",
                     qPrintable(title.isEmpty() ? text : title + QStringLiteral(": ") + text));
    }
    // Keep a short history only: tests read it, nothing else does.
    if (g_shown.size() >= 200)
        g_shown.removeFirst();
    // Appended after the answer is known, so a box shown from inside the presenter is listed
    // before the outer one.
    g_shown.append({icon, title, text, buttons, answer});
    return answer;
}

void Messages::error(const QString &text)
{
    show(Critical, applicationTitle(), text, Ok);
}

QString Messages::applicationTitle()
{
    return g_applicationTitle.isEmpty() ? QCoreApplication::applicationName() : g_applicationTitle;
}

void Messages::setApplicationTitle(const QString &title)
{
    g_applicationTitle = title;
}

void Messages::setPresenter(Presenter presenter)
{
    g_presenter = std::move(presenter);
}
void Messages::setNextAnswer(Answer answer)
{
    // Answers are used up in the order queued, one for each show().
    g_answers.enqueue(answer);
}
QList<Messages::Shown> Messages::shown()
{
    return g_shown;
}

void Messages::clear()
{
    g_answers.clear();
    g_shown.clear();
}

} // namespace fm
