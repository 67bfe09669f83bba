#include "store/ListMerge.h"

#include "base/CodePage.h"

#include <QHash>

namespace fm {

QString captionKey(const QByteArray &caption)
{
    return CodePage::decode(caption).toCaseFolded();
}

ListLines mergeListChanges(const ListLines &base, const ListLines &mine, const ListLines &theirs)
{
    ListLines result = theirs;
    if (mine.keys == base.keys)
        return result;

    // Every line of base is matched once by a line of mine; the unmatched
    // lines of mine were added here.
    QHash<QByteArray, int> budget;
    for (const QByteArray &k : base.keys)
        ++budget[k];
    QList<int> added;
    for (int i = 0; i < mine.keys.size(); ++i) {
        auto it = budget.find(mine.keys.at(i));
        if (it != budget.end() && *it > 0)
            --*it;
        else
            added.append(i);
    }
    // What is left in the budget was removed here.
    for (qsizetype i = result.keys.size() - 1; i >= 0; --i) {
        auto it = budget.find(result.keys.at(i));
        if (it != budget.end() && *it > 0) {
            --*it;
            result.keys.removeAt(i);
            result.rows.removeAt(i);
        }
    }
    for (int i : added) {
        // A new entry replaces one of the same caption, whoever added it. A
        // caption cut to the field's width is not matched: the table's own
        // search by the full name does not find it either.
        const QByteArray &stored = mine.rows.at(i).Caption;
        const QString key = captionKey(stored);
        const bool cut = stored.size() >= ReportList::fieldWidth(Caption);
        for (qsizetype r = result.rows.size() - 1; r >= 0 && !cut; --r) {
            if (captionKey(result.rows.at(r).Caption) == key) {
                result.rows.removeAt(r);
                result.keys.removeAt(r);
            }
        }
        result.rows.append(mine.rows.at(i));
        result.keys.append(mine.keys.at(i));
    }
    return result;
}

} // namespace fm
