/*
 * Turns the list's dates into text and back, in two forms: a regional one for people and a fixed
 * stamp with a UTC offset. Regional patterns are taken from QLocale, adjusted, and compiled into
 * tokens that the reader and the writer walk through; a pattern that does not compile goes to
 * QLocale instead. Both sides keep a cache of the zone's offset for each day, and the writer also
 * keeps finished date texts. The reader and writer objects therefore pay off over many values.
 */
#include "store/ListDateTime.h"

#include <cstdio>
#include <optional>

#include <QHash>
#include <QStringList>

namespace fm {

namespace {

// The system zone's UTC offset of each local day. Asking the zone costs a
// file lookup each time; once per day is enough unless the offset changes
// during that day, which then gets no value and is asked per time.
class LocalDayOffsets
{
public:
    // Empty when the offset changes within the day, as on 31 March 2024 in Athens: +2 h at
    // midnight, +3 h at the end.
    std::optional<int> wholeDay(QDate date)
    {
        auto it = m_days.constFind(date.toJulianDay());
        if (it == m_days.constEnd()) {
            const QDateTime first(date, QTime(0, 0));
            const QDateTime last(date, QTime(23, 59, 59));
            std::optional<int> offset;
            // Where the clock jumps at midnight, 00:00 does not exist and comes back invalid or
            // moved, so the time is compared as well.
            if (first.isValid() && last.isValid() && first.time() == QTime(0, 0) &&
                first.offsetFromUtc() == last.offsetFromUtc())
                offset = first.offsetFromUtc();
            // The empty result is stored too, so a day with a change is looked into once.
            it = m_days.insert(date.toJulianDay(), offset);
        }
        return *it;
    }

private:
    QHash<qint64, std::optional<int>> m_days;
};

// Rewrites the letter runs of a date/time pattern; quoted literal text stays.
template <typename Map> QString mapPattern(const QString &pattern, Map map)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            // A quote without its partner takes the rest of the pattern unchanged.
            const qsizetype stop = end < 0 ? pattern.size() : end + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        // Equal characters are handled as one run: "dd/MM/yyyy" gives dd, /, MM, / and yyyy, and
        // only the letters are passed to map.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        out += c.isLetter() ? map(c, int(run), pattern.mid(i, run)) : pattern.mid(i, run);
        i += run;
    }
    return out;
}

QString withTwoDigitYear(const QString &dateFormat)
{
    return mapPattern(dateFormat, [](QChar c, int run, const QString &token) {
        return c == QLatin1Char('y') && run == 4 ? QStringLiteral("yy") : token;
    });
}

} // namespace

// The short format with its year widened to four digits: "d/M/yy" becomes "d/M/yyyy".
QString listDateFormat(const QLocale &locale)
{
    return mapPattern(locale.dateFormat(QLocale::ShortFormat),
                      [](QChar c, int run, const QString &token) {
                          return c == QLatin1Char('y') && run <= 2 ? QStringLiteral("yyyy") : token;
                      });
}

// The long format without its time zone: "HH:mm:ss t" becomes "HH:mm:ss". The final clean-up
// removes the blank that the zone leaves behind.
QString listTimeFormat(const QLocale &locale)
{
    QString f =
        mapPattern(locale.timeFormat(QLocale::LongFormat), [](QChar c, int, const QString &token) {
            return c == QLatin1Char('t') ? QString() : token;
        });
    return f.simplified();
}

QString listDateTimeText(const QDateTime &value, const QLocale &locale)
{
    if (!value.isValid())
        return {};
    QString text = locale.toString(value.date(), listDateFormat(locale));
    // Midnight stands for a date without a time, so 00:00:00 is not written. The reader accepts a
    // date alone for the same reason.
    if (value.time().msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + locale.toString(value.time(), listTimeFormat(locale));
    return text;
}

namespace {

// One element of a compiled date/time pattern.
struct Token
{
    enum Kind { Literal, Day, Month, MonthName, Year, Hour24, Hour12, Minute, Second, AmPm };
    Kind kind;
    // The length of the letter run: the fewest digits accepted when reading and the width filled
    // with zeros when writing. A year takes exactly this many digits.
    int count = 0;
    QString literal;
};

// Compiles the pattern letters the regional short and long formats use; false
// for anything else (the caller then uses QLocale's parser).
bool compilePattern(const QString &pattern, QList<Token> &tokens)
{
    tokens.clear();
    // Settled before the loop, because the morning or afternoon mark may stand after the hour it
    // changes. In "h:mm AP" the h is a 12-hour value; without a mark it counts to 23.
    const bool twelveHour =
        pattern.contains(QLatin1Char('A')) || pattern.contains(QLatin1Char('a'));
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return false;
            tokens.append({Token::Literal, 0, pattern.mid(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        // Only ASCII letters are pattern letters; others (時, 분) are text.
        if (!(c.isLetter() && c.unicode() < 128)) {
            // Neighbouring text characters join into one literal.
            if (!tokens.isEmpty() && tokens.last().kind == Token::Literal)
                tokens.last().literal += c;
            else
                tokens.append({Token::Literal, 0, QString(c)});
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        const int n = int(run);
        switch (c.unicode()) {
        case 'd':
            // Longer runs are names of weekdays, which are left to QLocale.
            if (n > 2)
                return false;
            tokens.append({Token::Day, n, {}});
            break;
        case 'M':
            if (n > 3)
                return false;
            tokens.append({n == 3 ? Token::MonthName : Token::Month, n, {}});
            break;
        case 'y':
            // Other lengths have no fixed number of digits to read.
            if (n != 2 && n != 4)
                return false;
            tokens.append({Token::Year, n, {}});
            break;
        case 'H':
        case 'h':
            if (n > 2)
                return false;
            tokens.append(
                {c == QLatin1Char('h') && twelveHour ? Token::Hour12 : Token::Hour24, n, {}});
            break;
        case 'm':
            if (n > 2)
                return false;
            tokens.append({Token::Minute, n, {}});
            break;
        case 's':
            if (n > 2)
                return false;
            tokens.append({Token::Second, n, {}});
            break;
        case 'A':
        case 'a':
            if (n != 1)
                return false;
            // "AP"/"ap" or a lone "A"/"a": the morning/afternoon text.
            if (i + 1 < pattern.size() && pattern.at(i + 1).toLower() == QLatin1Char('p')) {
                // Counts the p as well, so that the step at the end of the loop passes both
                // letters.
                ++run;
            }
            tokens.append({Token::AmPm, 1, {}});
            break;
        default:
            return false;
        }
        i += run;
    }
    return true;
}

struct Fields
{
    // A month or day that was not read stays -1, which makes the date invalid. The time parts
    // start at 0, so a date alone means midnight.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    int pm = -1; // -1 none, 0 morning, 1 afternoon
};

// Reads up to max ASCII digits and returns -1 when there are fewer than min. With 1 and 2, "3/2"
// gives 3 and leaves pos at the slash. pos moves even on failure, so a caller has to give up on
// the text then.
int takeDigits(QStringView text, qsizetype &pos, int min, int max)
{
    int value = 0;
    int n = 0;
    while (n < max && pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128) {
        value = value * 10 + (text.at(pos).unicode() - '0');
        ++pos;
        ++n;
    }
    return n >= min ? value : -1;
}

// A character the list's code page lacks was written as 0x1A (SUB); it stands
// for any character outside ASCII, which every code page holds.
constexpr char16_t kSubstitute = 0x1A;

// The order of the arguments matters: only the character read from the list may be a substitute.
bool sameChar(QChar read, QChar wanted)
{
    if (read.unicode() == kSubstitute)
        return wanted.unicode() >= 128;
    return read == wanted || read.toCaseFolded() == wanted.toCaseFolded();
}

// Moves pos only when the whole word matches. An empty word does not match, so a region without a
// morning text cannot be taken for one that has it.
bool takeText(QStringView text, qsizetype &pos, const QString &word)
{
    if (word.isEmpty() || text.size() - pos < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (!sameChar(text.at(pos + i), word.at(i)))
            return false;
    pos += word.size();
    return true;
}

} // namespace

struct ListDateTimeReader::Private
{
    QLocale locale;
    struct Form
    {
        QString pattern;
        QList<Token> tokens;
        bool compiled = false;
        bool shortYear = false;
    };
    QList<Form> forms;
    QStringList months; // short month names 1..12
    QString am, pm;
    LocalDayOffsets offsets;

    // Tokens are matched from left to right without going back. On false, f may be partly filled
    // and must be dropped.
    bool parse(const QList<Token> &tokens, QStringView text, Fields &f) const
    {
        qsizetype pos = 0;
        for (const Token &t : tokens) {
            switch (t.kind) {
            case Token::Literal:
                for (const QChar c : t.literal) {
                    // Covers no-break spaces too, so a blank may be of another kind than in the
                    // pattern.
                    if (c.isSpace()) {
                        // Any run of blanks stands for one.
                        if (pos >= text.size() || !text.at(pos).isSpace())
                            return false;
                        while (pos < text.size() && text.at(pos).isSpace())
                            ++pos;
                    } else if (pos < text.size() &&
                               (text.at(pos) == c ||
                                (text.at(pos).unicode() == kSubstitute && c.unicode() >= 128))) {
                        ++pos;
                    } else {
                        return false;
                    }
                }
                break;
            case Token::Day:
                // "d" takes one or two digits, "dd" needs both.
                f.day = takeDigits(text, pos, t.count, 2);
                if (f.day < 0)
                    return false;
                break;
            case Token::Month:
                f.month = takeDigits(text, pos, t.count, 2);
                if (f.month < 0)
                    return false;
                break;
            case Token::MonthName: {
                f.month = -1;
                // The longest matching name wins. If one name were "1" and another "10", stopping
                // at the first would leave a "0" behind that fits nothing.
                qsizetype best = 0;
                for (int m = 0; m < 12; ++m) {
                    qsizetype p = pos;
                    if (months.at(m).size() > best && takeText(text, p, months.at(m))) {
                        best = months.at(m).size();
                        f.month = m + 1;
                    }
                }
                if (f.month < 0)
                    return false;
                pos += best;
                break;
            }
            case Token::Year:
                // Exactly as many digits as letters: a "yy" pattern takes only "20" from "2024",
                // and the rest then fails to match.
                f.year = takeDigits(text, pos, t.count, t.count);
                if (f.year < 0)
                    return false;
                // 49 becomes 2049 and 50 becomes 1950.
                if (t.count == 2)
                    f.year += f.year < 50 ? 2000 : 1900; // a saved report is never older
                break;
            case Token::Hour24:
            case Token::Hour12:
                f.hour = takeDigits(text, pos, t.count, 2);
                // A 12-hour value runs from 1 to 12. The upper limit of a 24-hour one is left to
                // QTime in read().
                if (f.hour < 0 || (t.kind == Token::Hour12 && (f.hour < 1 || f.hour > 12)))
                    return false;
                break;
            case Token::Minute:
                f.minute = takeDigits(text, pos, t.count, 2);
                if (f.minute < 0)
                    return false;
                break;
            case Token::Second:
                f.second = takeDigits(text, pos, t.count, 2);
                if (f.second < 0)
                    return false;
                break;
            case Token::AmPm: {
                // Both words are tried from the same place, each with its own position.
                qsizetype amEnd = pos, pmEnd = pos;
                const bool isAm = takeText(text, amEnd, am);
                const bool isPm = takeText(text, pmEnd, pm);
                // Both read alike when the code page lost them: the hour is unknown.
                if (isAm == isPm)
                    return false;
                f.pm = isPm ? 1 : 0;
                pos = isPm ? pmEnd : amEnd;
                break;
            }
            }
        }
        // Text left over means the pattern does not fit. This keeps a date-only pattern from
        // accepting a text that also has a time.
        return pos == text.size();
    }

    // Local wall-clock date and time as a QDateTime, with the day's offset
    // fixed when it holds all day.
    QDateTime local(QDate date, QTime time)
    {
        const std::optional<int> offset = offsets.wholeDay(date);
        // On a day with a change of offset the value stays in local time, so Qt works out the
        // offset for that very time.
        if (!offset)
            return QDateTime(date, time);
        return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
    }
};

// Compiles the patterns and fetches the names once, so that read() need not ask the locale for
// them each time.
ListDateTimeReader::ListDateTimeReader(const QLocale &locale) : d(std::make_unique<Private>())
{
    d->locale = locale;
    const QString date = listDateFormat(locale);
    const QString shortYear = withTwoDigitYear(date);
    const QString time = listTimeFormat(locale);
    // Four forms in order of trial: full year with time, full year alone, then the same two with a
    // two-digit year. "yyyy" insists on four digits, so a short year falls through to the later
    // forms.
    for (const QString &df : {date, shortYear}) {
        for (const QString &pattern : {df + QLatin1Char(' ') + time, df}) {
            Private::Form form;
            form.pattern = pattern;
            form.shortYear = df == shortYear;
            form.compiled = compilePattern(pattern, form.tokens);
            d->forms.append(form);
        }
    }
    for (int m = 1; m <= 12; ++m)
        d->months.append(locale.monthName(m, QLocale::ShortFormat));
    d->am = locale.amText();
    d->pm = locale.pmText();
}

// Defined here because std::unique_ptr needs the complete Private to delete it.
ListDateTimeReader::~ListDateTimeReader() = default;

// The first form that gives a valid date and time wins; a null value means that none did. Blanks
// around the text do not matter.
QDateTime ListDateTimeReader::read(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const Private::Form &form : std::as_const(d->forms)) {
        if (form.compiled) {
            Fields f;
            if (!d->parse(form.tokens, t, f))
                continue;
            int hour = f.hour;
            // 12 in the morning becomes 0, 12 in the afternoon stays 12, and 3 in the afternoon
            // becomes 15.
            if (f.pm >= 0)
                hour = hour % 12 + (f.pm == 1 ? 12 : 0);
            const QDate date(f.year, f.month, f.day);
            const QTime time(hour, f.minute, f.second);
            // Digits can fit a pattern and still be no date, such as 31 February, so the next form
            // gets its turn.
            if (!date.isValid() || !time.isValid())
                continue;
            return d->local(date, time);
        }
        // For patterns compilePattern() refused, for instance those with a full month name.
        QDateTime value = d->locale.toDateTime(t, form.pattern);
        if (!value.isValid())
            continue;
        // Two-digit years read as 1900-1999; a saved report is never that old.
        if (form.shortYear && value.date().year() < 1950)
            value = value.addYears(100);
        return value;
    }
    return {};
}

// Builds a whole reader for one text. A loop over many entries does better with a reader of its
// own, which keeps its patterns and day offsets.
QDateTime listDateTimeFromText(const QString &text, const QLocale &locale)
{
    return ListDateTimeReader(locale).read(text);
}

namespace {

// yyyy-MM-ddTHH:mm:ss+hh:mm; years outside 0-9999 keep their own digits.
QByteArray stampBytes(QDate date, QTime time, int offsetSeconds)
{
    char buffer[64];
    // The sign is dropped before dividing, so that both parts print as positive numbers. Odd
    // seconds are lost: 5692 s is 94 minutes, written as 01:34.
    const int minutes = qAbs(offsetSeconds) / 60;
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                      date.year(), date.month(), date.day(), time.hour(), time.minute(),
                      time.second(), offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    // snprintf() returns the length it wanted, which may exceed the buffer, or a negative number
    // on failure. The bounds keep the copy inside the buffer and make a failure an empty result.
    return QByteArray(buffer, qBound(0, n, int(sizeof buffer) - 1));
}

} // namespace

QString listStampText(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    return QString::fromLatin1(stampBytes(value.date(), value.time(), value.offsetFromUtc()));
}

// Reads at fixed positions and gives a null value for any text of another shape, so a caller can
// tell a stamp from a regional text.
QDateTime ListDateTimeReader::readStamp(const QString &text)
{
    // yyyy-MM-ddTHH:mm:ss+hh:mm, exactly as listStampText writes it.
    if (text.size() != 25 || text.at(10) != QLatin1Char('T'))
        return {};
    qsizetype pos = 0;
    // Reads exactly the given number of digits and then the separator, with 0 for none. Gives -1
    // when either is wrong.
    const auto number = [&](int digits, char after) {
        const int v = takeDigits(text, pos, digits, digits);
        if (v < 0 || (after && (pos >= text.size() || text.at(pos++) != QLatin1Char(after))))
            return -1;
        return v;
    };
    // Each call moves pos on, so the parts must be read in this order; declarations separated by
    // commas run from left to right. A failed part does not stop the others, since all are checked
    // together below.
    const int year = number(4, '-'), month = number(2, '-'), day = number(2, 'T');
    const int hour = number(2, ':'), minute = number(2, ':'), second = number(2, 0);
    // After a failed part, or a full read, pos may stand anywhere; this check keeps the access to
    // the sign within the text.
    if (pos >= text.size())
        return {};
    const QChar sign = text.at(pos++);
    const int offHours = number(2, ':'), offMinutes = number(2, 0);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || offHours < 0 ||
        offMinutes < 0 || pos != text.size() ||
        (sign != QLatin1Char('+') && sign != QLatin1Char('-')))
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600 seconds.
    const int offset = (sign == QLatin1Char('-') ? -1 : 1) * (offHours * 3600 + offMinutes * 60);
    const QDateTime written(date, time, Qt::OffsetFromUTC, offset);
    // Read where it was written (the usual case): the wall-clock value stands.
    // The stamp keeps whole minutes of the offset, cut towards zero as the
    // division does; a local mean time of long ago has seconds too (Athens
    // before 1916: +01:34:52).
    const QDateTime here = d->local(date, time);
    // Dividing and multiplying again cuts the local offset to whole minutes, as the stamp does:
    // 5692 becomes 5640, which equals 01:34.
    if (here.offsetFromUtc() / 60 * 60 == offset)
        return here;
    // Written under another offset: the instant is kept and the clock time changes. 12:00+00:00
    // reads as 14:00 in Athens in winter.
    const QDateTime local = written.toLocalTime();
    return d->local(local.date(), local.time());
}

struct ListDateTimeWriter::Private
{
    // The time pattern is compiled once here, and the texts for morning and afternoon are put in
    // their final case, so each value needs only a walk over the tokens.
    explicit Private(const QLocale &locale)
        : m_locale(locale), m_dateFormat(listDateFormat(locale)),
          m_timeFormat(listTimeFormat(locale))
    {
        m_timeCompiled = compilePattern(m_timeFormat, m_time);
        // AP/A give the upper-case text, ap/a the lower-case one, as QLocale does.
        m_upper = m_timeFormat.contains(QLatin1Char('A'));
        m_am = m_upper ? locale.amText().toUpper() : locale.amText().toLower();
        m_pm = m_upper ? locale.pmText().toUpper() : locale.pmText().toLower();
    }

    QString text(const QDateTime &value)
    {
        if (!value.isValid())
            return {};
        const QDate date = value.date();
        const QTime time = value.time();
        // Entries of the same day share one formatted date.
        auto it = m_dates.constFind(date.toJulianDay());
        if (it == m_dates.constEnd())
            it = m_dates.insert(date.toJulianDay(), m_locale.toString(date, m_dateFormat));
        // The same rule for midnight as in listDateTimeText(); the two must agree, or a list would
        // show one value in two ways.
        if (time.msecsSinceStartOfDay() == 0)
            return *it;
        return *it + QLatin1Char(' ') + timeText(time);
    }

    QByteArray stamp(const QDateTime &value)
    {
        if (!value.isValid())
            return {};
        const QDate date = value.date();
        std::optional<int> offset;
        // The cache holds offsets of the system zone only. A value with a fixed offset or another
        // zone answers for itself, as does one on a day without a single offset.
        if (value.timeSpec() == Qt::LocalTime)
            offset = m_offsets.wholeDay(date);
        // Tests whether an offset is present, not whether it is zero: 0 is a proper offset for
        // UTC.
        return stampBytes(date, value.time(), offset ? *offset : value.offsetFromUtc());
    }

    QString timeText(QTime time) const
    {
        if (!m_timeCompiled)
            return m_locale.toString(time, m_timeFormat);
        QString out;
        const auto number = [&out](int v, int width) {
            // Fills up with zeros but does not cut: 5 is "05" for a width of 2, and 12 stays "12"
            // for a width of 1.
            out += QString::number(v).rightJustified(width, QLatin1Char('0'));
        };
        for (const Token &t : m_time) {
            switch (t.kind) {
            case Token::Hour24:
                number(time.hour(), t.count);
                break;
            case Token::Hour12:
                // Hours 0 and 12 are both written as 12, and 13 as 1, the reverse of what read()
                // does.
                number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, t.count);
                break;
            case Token::Minute:
                number(time.minute(), t.count);
                break;
            case Token::Second:
                number(time.second(), t.count);
                break;
            case Token::AmPm:
                out += time.hour() < 12 ? m_am : m_pm;
                break;
            case Token::Literal:
                out += t.literal;
                break;
            default:
                // Drops what was gathered so far and lets QLocale format the whole time.
                return m_locale.toString(time, m_timeFormat); // date letters in a time
            }
        }
        return out;
    }

    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
    QList<Token> m_time;
    bool m_timeCompiled = false;
    bool m_upper = true;
    QString m_am, m_pm;
    // Keyed by Julian day; it grows by one text for each different day and lasts as long as the
    // writer.
    QHash<qint64, QString> m_dates;
    LocalDayOffsets m_offsets;
};

ListDateTimeWriter::ListDateTimeWriter(const QLocale &locale) : d(std::make_unique<Private>(locale))
{
}

ListDateTimeWriter::~ListDateTimeWriter() = default;

QString ListDateTimeWriter::text(const QDateTime &value)
{
    return d->text(value);
}

QByteArray ListDateTimeWriter::stamp(const QDateTime &value)
{
    return d->stamp(value);
}

} // namespace fm
