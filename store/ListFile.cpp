#include "store/ListFile.h"

#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/SaveFile.h"
#include "store/ReportList.h"
#include "store/ReportText.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <vector>

namespace fm {

QByteArray listFileHeader()
{
    QByteArray out;
    for (int f = 0; f < ReportFieldCount; ++f) {
        if (f > 0)
            out.append('\t');
        out.append(ReportList::fieldName(f).toLatin1());
    }
    out.append('\t');
    out.append(kListStampColumn);
    return out;
}

QList<QByteArray> listEntryLines(const QList<ReportEntry> &entries)
{
    CodePage::Encoder encode;
    ListDateTimeWriter when{QLocale()};
    QList<QByteArray> lines;
    lines.reserve(entries.size());
    for (const ReportEntry &e : entries) {
        QByteArray line;
        if (e.cDateTime.isValid())
            line.append(encode(when.text(e.cDateTime)));
        else
            line.append(e.dateText);
        line.append('\t');
        line.append(e.Caption);
        line.append('\t');
        line.append(e.FileName);
        line.append('\t');
        line.append(e.sType);
        line.append('\t');
        line.append(when.stamp(e.cDateTime));
        lines.append(std::move(line));
    }
    return lines;
}

QByteArray listFileContent(const QList<QByteArray> &entryLines)
{
    // Lines end in CR LF as in a report file; the byte arrays are shared, not copied.
    QList<QByteArray> lines;
    lines.reserve(entryLines.size() + 1);
    lines.append(listFileHeader());
    lines.append(entryLines);
    return reportTextContent(lines);
}

QByteArray listFileContent(const ReportList &table)
{
    return listFileContent(listEntryLines(table.entries()));
}

void saveListFile(const ReportList &table, const QString &path)
{
    writeFileAtomically(path, listFileContent(table));
}

namespace {

// A list written before the stamp column, or by hand, carries its dates in the
// regional form of whichever locale wrote it. The whole file is rewritten by
// one program, so one locale reads nearly all of them: the one that reads most
// of a sample wins (the current one on a tie), then the next for what is left.
QList<QLocale> otherLocales()
{
    QList<QLocale> out{QLocale(), QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                       QLocale(QLocale::German, QLocale::Germany),
                       QLocale(QLocale::Greek, QLocale::Greece)};
    out +=
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Locales that write the same form read the same texts: one of each.
    QSet<QString> seen;
    QList<QLocale> distinct;
    for (const QLocale &l : std::as_const(out)) {
        QString form = listDateFormat(l) + QLatin1Char('\n') + listTimeFormat(l) +
                       QLatin1Char('\n') + l.amText() + QLatin1Char('\n') + l.pmText();
        for (int m = 1; m <= 12; ++m)
            form += QLatin1Char('\n') + l.monthName(m, QLocale::ShortFormat);
        if (!seen.contains(form)) {
            seen.insert(form);
            distinct.append(l);
        }
    }
    return distinct;
}

struct UnreadDate
{
    qsizetype row;
    QString text;
};

void readInAnyLocale(QList<ReportEntry> &rows, QList<UnreadDate> unread)
{
    const QList<QLocale> locales = otherLocales();
    std::vector<std::unique_ptr<ListDateTimeReader>> readers(locales.size());
    const auto reader = [&](qsizetype i) -> ListDateTimeReader & {
        if (!readers[i])
            readers[i] = std::make_unique<ListDateTimeReader>(locales.at(i));
        return *readers[i];
    };
    while (!unread.isEmpty()) {
        constexpr qsizetype kSample = 64;
        const qsizetype step = qMax<qsizetype>(1, unread.size() / kSample);
        qsizetype best = -1;
        int bestCount = 0;
        for (qsizetype l = 0; l < locales.size(); ++l) {
            int count = 0;
            for (qsizetype i = 0; i < unread.size(); i += step)
                count += reader(l).read(unread.at(i).text).isValid() ? 1 : 0;
            if (count > bestCount) {
                best = l;
                bestCount = count;
            }
        }
        QList<UnreadDate> left;
        if (best < 0) {
            // No locale reads any of the sample: those stay as read, and the
            // rest gets a sample of its own.
            for (qsizetype i = 0; i < unread.size(); ++i)
                if (i % step != 0)
                    left.append(unread.at(i));
            unread = std::move(left);
            continue;
        }
        for (const UnreadDate &u : std::as_const(unread)) {
            const QDateTime value = reader(best).read(u.text);
            if (value.isValid())
                rows[u.row].cDateTime = value;
            else
                left.append(u);
        }
        unread = std::move(left);
    }
}

} // namespace

void loadListContent(ReportList &table, const QByteArray &content, const QString &name)
{
    const QList<QByteArray> lines = splitTextLines(content);
    if (lines.isEmpty())
        return;

    CodePage::Decoder decode;
    constexpr int kStamp = -2;
    QList<int> columns; // field of each header column, kStamp, or -1 when ignored
    for (const QByteArray &n : lines.first().split('\t')) {
        const QString header = decode(n);
        columns.append(header.compare(QLatin1String(kListStampColumn), Qt::CaseInsensitive) == 0
                           ? kStamp
                           : ReportList::fieldByName(header));
    }

    ListDateTimeReader reader;
    QList<ReportEntry> rows;
    rows.reserve(lines.size() - 1);
    // Regional texts of entries without a stamp, and whether the current locale read all.
    QList<UnreadDate> regional;
    bool allRead = true;
    QString error;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> values = lines.at(i).split('\t');
        // A line with a TAB too many (an edit by hand) still names its entry:
        // the values the header names are read, the rest is left out. The
        // entry stays, so a later write of the list cannot lose it.
        if (values.size() > columns.size() && error.isEmpty())
            error = QStringLiteral("%1, line %2: more values than the header names; the first "
                                   "%3 were read, the rest was left out.")
                        .arg(name)
                        .arg(i + 1)
                        .arg(columns.size());
        ReportEntry e;
        QByteArray dateText;
        QDateTime stamp;
        for (qsizetype n = 0; n < qMin(values.size(), columns.size()); ++n) {
            const int field = columns.at(n);
            const QByteArray &v = values.at(n);
            if (field == -1 || v.isEmpty())
                continue;
            if (field == kStamp)
                stamp = reader.readStamp(QString::fromLatin1(v.left(64)));
            else if (field == cDateTime)
                dateText = v;
            else
                e.setBytes(field, ReportList::storedBytes(field, v));
        }
        if (stamp.isValid()) {
            e.cDateTime = stamp;
        } else if (!dateText.isEmpty()) {
            // No date and time is this long: a huge value is kept cut, and the
            // whole file is kept aside by the caller.
            if (dateText.size() > kLongestListDateTime && error.isEmpty())
                error = QStringLiteral("%1, line %2: '%3' is not a date and time; it was cut.")
                            .arg(name)
                            .arg(i + 1)
                            .arg(quotedPrefix(decode(dateText.left(kQuoteBytes))));
            // Kept as read until a locale reads it: never a reason to lose the entry.
            e.dateText = dateText.left(kLongestListDateTime);
            const QString text = decode(e.dateText);
            e.cDateTime = reader.read(text);
            allRead = allRead && e.cDateTime.isValid();
            regional.append({rows.size(), text});
        }
        rows.append(std::move(e));
    }
    if (!allRead) {
        for (const UnreadDate &u : std::as_const(regional))
            rows[u.row].cDateTime = QDateTime();
        readInAnyLocale(rows, regional);
    }
    for (ReportEntry &e : rows)
        if (e.cDateTime.isValid())
            e.dateText.clear();
    table.open();
    table.setEntries(std::move(rows));
    if (!error.isEmpty())
        throw FileError(error);
}

void loadListFile(ReportList &table, const QString &path)
{
    loadListContent(table, readWholeFile(path), QDir::toNativeSeparators(path));
}

} // namespace fm
