#include "store/ListMerge.h"

#include "base/CodePage.h"

#include <QHash>

#include <vector>

namespace fm {

QString captionKey(const QByteArray &caption)
{
    return CodePage::decode(caption).toCaseFolded();
}

ListLines mergeListChanges(const ListLines &base, const ListLines &mine, const ListLines &theirs)
{
    if (mine.keys == base.keys)
        return theirs;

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

    // Theirs without what is left in the budget (removed here, the last ones
    // of equal lines first), then what was added here in its order. Rows are
    // marked gone and dropped at the end, so a list of any length is merged
    // in one pass.
    struct Row
    {
        const ReportEntry *entry;
        const QByteArray *key;
        bool gone = false;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(theirs.rows.size() + added.size()));
    for (qsizetype i = 0; i < theirs.rows.size(); ++i)
        rows.push_back({&theirs.rows.at(i), &theirs.keys.at(i)});
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        auto it = budget.find(*r->key);
        if (it != budget.end() && *it > 0) {
            --*it;
            r->gone = true;
        }
    }

    // A new entry replaces every one of the same caption, whoever added it. A
    // caption cut to the field's width is not matched: the table's own
    // search by the full name does not find it either.
    CodePage::Decoder decode;
    QHash<QString, std::vector<size_t>> byCaption;
    for (size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].gone)
            byCaption[decode(rows[r].entry->Caption).toCaseFolded()].push_back(r);
    for (int i : added) {
        const QByteArray &stored = mine.rows.at(i).Caption;
        const QString key = decode(stored).toCaseFolded();
        std::vector<size_t> &sameCaption = byCaption[key];
        if (stored.size() < ReportList::fieldWidth(Caption)) {
            for (size_t r : sameCaption)
                rows[r].gone = true;
            sameCaption.clear();
        }
        sameCaption.push_back(rows.size());
        rows.push_back({&mine.rows.at(i), &mine.keys.at(i)});
    }

    ListLines result;
    for (const Row &r : rows) {
        if (r.gone)
            continue;
        result.rows.append(*r.entry);
        result.keys.append(*r.key);
    }
    return result;
}

} // namespace fm
