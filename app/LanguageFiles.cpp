#include "app/LanguageFiles.h"

#include "base/IniFile.h"
#include "base/LanguageTexts.h"
#include "base/Messages.h"
#include "widgets/RadioGroup.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace fm {

namespace {
QHash<QObject *, StringGridAccess> &stringGrids()
{
    static QHash<QObject *, StringGridAccess> grids;
    return grids;
}

// A radio group: our own RadioGroup, or a group box whose choices are radio
// buttons (its items, in the order they were made).
bool isRadioGroup(QObject *o)
{
    if (qobject_cast<RadioGroup *>(o))
        return true;
    auto *g = qobject_cast<QGroupBox *>(o);
    return g && !g->findChildren<QRadioButton *>().isEmpty();
}

int radioItemCount(QObject *o)
{
    if (auto *rg = qobject_cast<RadioGroup *>(o))
        return rg->itemCount();
    return int(o->findChildren<QRadioButton *>().size());
}

void setRadioItem(QObject *o, int i, const QString &text)
{
    if (auto *rg = qobject_cast<RadioGroup *>(o))
        rg->setItemText(i, text);
    else
        o->findChildren<QRadioButton *>().value(i)->setText(text);
}

// The named parts of one window: its widgets, menus and actions, not those of
// other windows living below it, nor the parts inside a radio group (its
// items), nor Qt's own unnamed or "qt_" helpers.
void collect(QObject *o, QList<QObject *> &out)
{
    for (QObject *c : o->children()) {
        if (auto *w = qobject_cast<QWidget *>(c)) {
            if (w->isWindow() && !qobject_cast<QMenu *>(w))
                continue;
        }
        const QString name = c->objectName();
        const bool named = !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
        if (named)
            out.append(c);
        if (!isRadioGroup(c))
            collect(c, out);
    }
}

QList<QObject *> partsOf(QWidget *form)
{
    QList<QObject *> parts;
    collect(form, parts);
    return parts;
}

QByteArray keyOf(const QObject *o, const char *suffix = "")
{
    return o->objectName().toLatin1() + suffix;
}

// The "text" of a control in the LNG file's sense: what it shows as its caption
// or content. Controls without one give an empty string and are left alone.
QString controlText(QObject *o)
{
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->title();
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(o))
        return m->toPlainText();
    if (auto *m = qobject_cast<QTextEdit *>(o))
        return m->toPlainText();
    if (auto *t = qobject_cast<QToolBar *>(o))
        return t->windowTitle();
    if (auto *d = qobject_cast<QDockWidget *>(o))
        return d->windowTitle();
    return QString();
}

void setControlText(QObject *o, const QString &text)
{
    if (auto *g = qobject_cast<QGroupBox *>(o))
        g->setTitle(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(o))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(o))
        l->setText(text);
    else if (auto *e = qobject_cast<QLineEdit *>(o))
        e->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(o))
        m->setPlainText(text);
    else if (auto *m = qobject_cast<QTextEdit *>(o))
        m->setPlainText(text);
    else if (auto *t = qobject_cast<QToolBar *>(o))
        t->setWindowTitle(text);
    else if (auto *d = qobject_cast<QDockWidget *>(o))
        d->setWindowTitle(text);
}

// A menu item: an action, or a menu standing for the item that opens it.
QAction *menuItem(QObject *o)
{
    if (auto *m = qobject_cast<QMenu *>(o))
        return m->menuAction();
    return qobject_cast<QAction *>(o);
}

// A control without a caption of its own that the program names for screen
// readers (a list, a grid, a log, a drop-down): its key gives that name.
bool namedByKey(const QWidget *w)
{
    return !w->accessibleName().isEmpty() &&
           (qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QComboBox *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w));
}

// Labels do not size themselves to a new text when they were placed by hand.
void fitLabel(QObject *o)
{
    if (auto *l = qobject_cast<QLabel *>(o)) {
        if (!l->parentWidget() || !l->parentWidget()->layout())
            l->adjustSize();
    }
}

} // namespace

void registerStringGrid(QObject *grid, const StringGridAccess &access)
{
    stringGrids().insert(grid, access);
    QObject::connect(grid, &QObject::destroyed, [grid] { stringGrids().remove(grid); });
}

bool exchangeLanguageStrings(const QList<QWidget *> &forms, const QString &lngPath)
{
    const IniFile lng(lngPath);
    if (!lng.readError().isEmpty())
        Messages::error(lng.readError());
    for (QWidget *form : forms) {
        const QByteArray section = form->objectName().toLatin1();
        if (!form->windowTitle().isEmpty())
            form->setWindowTitle(cappedText(iniText(lng, section, "Caption", form->windowTitle()),
                                            kMaxCaptionChars));
        for (QObject *o : partsOf(form)) {
            if (QAction *a = menuItem(o)) {
                if (!a->text().isEmpty())
                    a->setText(iniText(lng, section, keyOf(o, ".Caption"), a->text()));
                // A menu item's hint is its status-bar text.
                if (!a->statusTip().isEmpty())
                    a->setStatusTip(iniText(lng, section, keyOf(o, ".Hint"), a->statusTip()));
                continue;
            }
            auto *w = qobject_cast<QWidget *>(o);
            if (!w)
                continue;
            const QString text = controlText(w);
            if (!text.isEmpty()) {
                setControlText(w, iniText(lng, section, keyOf(o, ".Caption"), text));
                fitLabel(w);
            }
            if (!w->toolTip().isEmpty())
                w->setToolTip(iniText(lng, section, keyOf(o, ".Hint"), w->toolTip()));
        }
    }
    applyBuiltinTexts(lng, LanguageFile::Lng);
    return true;
}

void loadLanguageFile(const QList<QWidget *> &forms, const QWidget *mainWindow, const QString &path)
{
    const IniFile lang(path);
    if (!lang.readError().isEmpty())
        Messages::error(lang.readError());
    for (QWidget *form : forms) {
        if (form->windowTitle().trimmed().isEmpty())
            continue;
        const QByteArray section = form->objectName().toLatin1();
        // A title bar shows far less; a huge one has killed the program under X11.
        const QString caption =
            cappedText(iniText(lang, section, section, QString()), kMaxCaptionChars);
        if (form != mainWindow)
            form->setWindowTitle(caption);
        for (QObject *o : partsOf(form)) {
            const QByteArray key = keyOf(o);
            const auto read = [&](const QByteArray &k) {
                return iniText(lang, section, k, QString());
            };
            if (isRadioGroup(o)) {
                static_cast<QGroupBox *>(o)->setTitle(read(key));
                const int items = radioItemCount(o);
                for (int i = 0; i < items; ++i)
                    setRadioItem(o, i, read(key + QByteArray::number(i + 1)));
            } else if (auto *tb = qobject_cast<QToolButton *>(o)) {
                // A tool button's caption is left alone; its hint is also its
                // name for screen readers, which keep the built-in one over none.
                const QString hint = read(key);
                tb->setToolTip(hint);
                if (!hint.isEmpty())
                    tb->setAccessibleName(hint);
            } else if (auto *b = qobject_cast<QAbstractButton *>(o)) {
                // push buttons (with or without an image) and check boxes
                if (qobject_cast<QPushButton *>(o) || qobject_cast<QCheckBox *>(o))
                    b->setText(read(key));
            } else if (auto *l = qobject_cast<QLabel *>(o)) {
                l->setText(read(key));
                fitLabel(l);
            } else if (stringGrids().contains(o)) {
                const StringGridAccess &grid = stringGrids()[o];
                const int columns = grid.columnCount();
                for (int c = 0; c < columns; ++c)
                    grid.setHeaderCell(c, read(key + QByteArray::number(c + 1)));
            } else if (QAction *a = menuItem(o)) {
                a->setText(read(key));
            }
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || qobject_cast<QToolButton *>(o))
                continue;
            // A screen reader keeps the built-in name over none, as for tool buttons.
            if (namedByKey(w)) {
                const QString name = read(key);
                if (!name.isEmpty()) {
                    w->setAccessibleName(name);
                    // What the user types into is named as its drop-down.
                    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
                        combo->lineEdit()->setAccessibleName(name);
                }
            }
            // A hint beside a caption: under the caption's key with ".Hint".
            if (!w->toolTip().isEmpty())
                w->setToolTip(read(key + ".Hint"));
        }
    }
    applyBuiltinTexts(lang, LanguageFile::LangLng);
}

} // namespace fm
