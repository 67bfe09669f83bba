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
    // Only rows that share a caption with an added entry are indexed.
    CodePage::Decoder decode;
    QList<QString> addedKeys;
    addedKeys.reserve(added.size());
    QHash<QString, std::vector<size_t>> byCaption;
    for (int i : added) {
        addedKeys.append(decode(mine.rows.at(i).Caption).toCaseFolded());
        byCaption.insert(addedKeys.last(), {});
    }
    if (!added.isEmpty()) {
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].gone)
                continue;
            auto it = byCaption.find(decode(rows[r].entry->Caption).toCaseFolded());
            if (it != byCaption.end())
                it->push_back(r);
        }
    }
    for (qsizetype a = 0; a < added.size(); ++a) {
        const int i = added.at(a);
        const QByteArray &stored = mine.rows.at(i).Caption;
        std::vector<size_t> &sameCaption = byCaption[addedKeys.at(a)];
        if (stored.size() < ReportList::fieldWidth(Caption)) {
            for (size_t r : sameCaption)
                rows[r].gone = true;
            sameCaption.clear();
        }
        sameCaption.push_back(rows.size());
        rows.push_back({&mine.rows.at(i), &mine.keys.at(i)});
    }

    ListLines result;
    result.rows.reserve(qsizetype(rows.size()));
    result.keys.reserve(qsizetype(rows.size()));
    for (const Row &r : rows) {
        if (r.gone)
            continue;
        result.rows.append(*r.entry);
        result.keys.append(*r.key);
    }
    return result;
}

} // namespace fm
