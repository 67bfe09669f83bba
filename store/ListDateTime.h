#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <memory>

namespace fm {

// The list's date-time text: the regional short date, a blank and the regional
// long time; the blank and the time are left out at exactly 00:00:00.
// Two deliberate narrowings of the locale's own patterns: a two-digit year is
// written with four digits (read back, "26" would be 1926), and the time zone
// name is left out (it depends on the season and does not read back).
QString listDateFormat(const QLocale &locale = QLocale());
QString listTimeFormat(const QLocale &locale = QLocale());
QString listDateTimeText(const QDateTime &value, const QLocale &locale = QLocale());
// The same conversion backwards; also reads a two-digit year (as 1950-2049).
// An invalid QDateTime when the text is not a date-time of this form.
QDateTime listDateTimeFromText(const QString &text, const QLocale &locale = QLocale());

// Reads list date-times fast: the patterns are compiled once, and the local
// time offset is looked up once per day (the value then carries that fixed
// offset; its date() and time() are the wall-clock values that were read).
// Patterns with letters it does not know go through QLocale's own parser.
class ListDateTimeReader
{
public:
    explicit ListDateTimeReader(const QLocale &locale = QLocale());
    ~ListDateTimeReader();
    ListDateTimeReader(const ListDateTimeReader &) = delete;
    ListDateTimeReader &operator=(const ListDateTimeReader &) = delete;

    // An invalid QDateTime when the text is not a date-time of the list's form.
    // A character the code page lacks, written as 0x1A, matches any non-ASCII one.
    QDateTime read(const QString &text);
    // The stamp column's text (listStampText), as local wall-clock time.
    QDateTime readStamp(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Writes list date-times for a whole file: the date text once per day, the
// time through the compiled pattern; what it cannot compile goes through QLocale.
class ListDateTimeWriter
{
public:
    explicit ListDateTimeWriter(const QLocale &locale = QLocale());
    ~ListDateTimeWriter();
    ListDateTimeWriter(const ListDateTimeWriter &) = delete;
    ListDateTimeWriter &operator=(const ListDateTimeWriter &) = delete;

    // listDateTimeText(value, locale); empty for an invalid value.
    QString text(const QDateTime &value);
    // listStampText(value) in Latin-1. A local time's offset is asked of the
    // system once per day (a day whose offset changes asks each time): that
    // lookup, not the formatting, is what a long list spends its time on.
    QByteArray stamp(const QDateTime &value);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The list file's stamp column value: the local date-time with its UTC offset
// in ISO 8601, the same under every locale.
QString listStampText(const QDateTime &value);
// No list date-time is longer; a longer value is cut.
inline constexpr qsizetype kLongestListDateTime = 128;

} // namespace fm
