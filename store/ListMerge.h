#pragma once

#include "store/ReportList.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace fm {

// Entries of the report list with each one's line in the list file; equal
// lines are the same entry as far as the file can tell.
struct ListLines
{
    QList<ReportEntry> rows;
    QList<QByteArray> keys;
};

// What two captions are compared by: the text in the code page, letter case
// folded.
QString captionKey(const QByteArray &caption);

// The list after one program's changes meet another's. `base` is the list
// file as this program last read or wrote it, `mine` the table now, `theirs`
// the file now. This program's changes since base, by line, are applied to
// theirs: lines gone from mine go from theirs (as many times as they went),
// lines new in mine are appended in their order, each first removing every
// entry of the same caption (ignoring letter case, decoded in the code page)
// unless its caption fills the field's width (then it may be cut and is not
// matched). Unchanged here (mine == base): theirs as it is.
ListLines mergeListChanges(const ListLines &base, const ListLines &mine, const ListLines &theirs);

} // namespace fm
