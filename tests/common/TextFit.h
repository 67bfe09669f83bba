#pragma once

// Whether every text of a shown window can be read: no label, button, check
// box or radio button whose text is wider (or taller) than the part of the
// widget that shows it, none cut by its parent's edge, and no two sibling
// widgets with text lying over each other; a push button left blank.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace fm::textfit {

inline QString describe(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return name;
}

// The part of w (in its own coordinates) that its ancestors leave visible.
inline QRect visiblePart(const QWidget *w)
{
    QRect r = w->rect();
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p && !child->isWindow();
         child = p, p = p->parentWidget()) {
        r = r.intersected(QRect(w->mapFrom(p, QPoint(0, 0)), p->size()));
    }
    return r;
}

inline QString plainText(const QString &text, bool mnemonic)
{
    if (!mnemonic)
        return text;
    QString out = text;
    out.replace(QLatin1String("&&"), QLatin1String("\x01"));
    out.remove(QLatin1Char('&'));
    out.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return out;
}

// What a text needs, in w's font, on one line (or the lines it holds).
inline QSize textSize(const QWidget *w, const QString &text, bool mnemonic)
{
    return w->fontMetrics().size(0, plainText(text, mnemonic));
}

inline bool hasText(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return !l->text().isEmpty();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return !b->text().isEmpty() &&
               !(qobject_cast<const QToolButton *>(w) &&
                 static_cast<const QToolButton *>(w)->toolButtonStyle() == Qt::ToolButtonIconOnly);
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return !g->title().isEmpty();
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w);
}

// The rectangle of w its text is shown in, and the text's size; false for
// widgets this check does not measure.
inline bool textRoom(const QWidget *w, QRect *room, QSize *need)
{
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText)
            return false;
        QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->indent() > 0)
            r.adjust(l->indent(), 0, 0, 0);
        *room = r;
        if (l->wordWrap()) {
            // Wrapped text needs its height at this width.
            *need = QSize(0, l->heightForWidth(l->width()));
            return true;
        }
        *need = textSize(w, l->text(), l->buddy() != nullptr);
        return true;
    }
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
        if (!hasText(w))
            return false;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        QStyle::SubElement element;
        if (qobject_cast<const QCheckBox *>(b))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton *>(b))
            element = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QPushButton *>(b))
            element = QStyle::SE_PushButtonContents;
        else
            return false;
        *room = b->style()->subElementRect(element, &opt, b);
        QSize s = textSize(w, b->text(), true);
        // A push button draws its icon beside the text, 4 pixels apart.
        if (element == QStyle::SE_PushButtonContents && !b->icon().isNull())
            s.rwidth() += b->iconSize().width() + 4;
        *need = s;
        return true;
    }
    if (auto *g = qobject_cast<const QGroupBox *>(w)) {
        if (g->title().isEmpty())
            return false;
        *room = g->rect().adjusted(8, 0, -8, 0);
        *need = QSize(textSize(w, g->title(), true).width(), 0);
        return true;
    }
    return false;
}

// Menus: every item of the menu bar's menus and of the context menus a
// control offers (its own actions) has a text, and every title of the menu
// bar shows in the bar (none pushed into its overflow button).
inline QStringList menuFaults(QWidget *window)
{
    QStringList out;
    const QString where = describe(window) + QStringLiteral(": ");
    const auto items = [&](const QString &menu, const QList<QAction *> &actions) {
        for (QAction *a : actions)
            if (a->isVisible() && !a->isSeparator() &&
                plainText(a->text(), true).trimmed().isEmpty())
                out << where + menu + QStringLiteral(" has a blank item ") + a->objectName();
    };
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        for (QAction *title : bar->actions()) {
            if (!title->isVisible())
                continue;
            if (plainText(title->text(), true).trimmed().isEmpty())
                out << where + QStringLiteral("blank menu title ") + title->objectName();
            const QRect at = bar->actionGeometry(title);
            if (at.isEmpty() || !bar->rect().contains(at))
                out << where + QStringLiteral("menu title \"") + title->text() +
                           QStringLiteral("\" does not show in the bar");
            if (title->menu())
                items(title->menu()->objectName(), title->menu()->actions());
        }
    }
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->contextMenuPolicy() == Qt::ActionsContextMenu)
            items(describe(w) + QStringLiteral("'s context menu"), w->actions());
    return out;
}

// Faults of the shown widgets under window, as readable lines.
inline QStringList faults(QWidget *window)
{
    QStringList out;
    const QString where = describe(window) + QLatin1Char('/');
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisible() || w->window() != window)
            continue;
        // A language file without a key for it empties a button's text.
        if (auto *b = qobject_cast<const QPushButton *>(w);
            b && b->text().isEmpty() && b->icon().isNull()) {
            out << QStringLiteral("%1%2 shows no text").arg(where, describe(w));
            continue;
        }
        QRect room;
        QSize need;
        if (!textRoom(w, &room, &need))
            continue;
        const QRect shown = room.intersected(visiblePart(w));
        if (need.width() > shown.width() || need.height() > shown.height() + 1)
            out << QStringLiteral("%1%2 \"%3\" needs %4x%5, shows %6x%7")
                       .arg(where, describe(w),
                            hasText(w) ? w->property("text").toString() : QString())
                       .arg(need.width())
                       .arg(need.height())
                       .arg(shown.width())
                       .arg(shown.height());
    }
    // Siblings with text lying over each other.
    QList<QWidget *> parents{window};
    for (QWidget *w : all)
        if (w->window() == window)
            parents << w;
    for (QWidget *p : parents) {
        QList<QWidget *> kids;
        for (QObject *o : p->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->isWindow() && w->isVisible() && hasText(w))
                kids << w;
        }
        for (int i = 0; i < kids.size(); ++i)
            for (int j = i + 1; j < kids.size(); ++j)
                if (kids[i]->geometry().intersects(kids[j]->geometry()))
                    out << QStringLiteral("%1%2 overlaps %3")
                               .arg(where, describe(kids[i]), describe(kids[j]));
    }
    out << menuFaults(window);
    return out;
}

} // namespace fm::textfit
