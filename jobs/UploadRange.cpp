#include "jobs/UploadRange.h"

#include "base/CodePage.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "store/ReportList.h"

#include <QDir>
#include <QFile>

namespace fm {

bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

int32_t rangeNumber(const QString &typed)
{
    // The edits hold at most 6 characters, but pasted text is not filtered.
    const QString text = typed.trimmed();
    if (text.size() > 9 || !allDigits(text))
        return 0;
    return text.toInt();
}

QString makeReportFileName(const QString &name, const QString &from, const QString &to)
{
    return name + QLatin1Char('_') + from + QLatin1Char('_') + to + QStringLiteral(".txt");
}

QString reportNameProblem(const QString &labelCaption, const QString &name,
                          const QString &reportFileName)
{
    const QString prefix = labelCaption + QLatin1Char(' ');
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return prefix + QStringLiteral("must not be \".\" or \"..\".");
    // The range texts go into the file name too, and pasted text is not filtered.
    for (const QChar c : reportFileName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return prefix + QStringLiteral("must not contain \"/\" or \"\\\".");
        if (c.unicode() < 32 || c.unicode() == 127)
            return prefix + QStringLiteral("must not contain control characters.");
#ifdef Q_OS_WIN
        if (QStringLiteral("<>:\"|?*").contains(c))
            return prefix + QStringLiteral("must not contain any of < > : \" | ? *.");
#endif
    }
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter() &&
        name.at(0).unicode() < 128)
        return prefix + QStringLiteral("must not begin with a drive name.");
        // 255 is the longest file name (bytes on Linux, UTF-16 units on Windows).
#ifdef Q_OS_WIN
    const qsizetype length = reportFileName.size();
#else
    const qsizetype length = QFile::encodeName(reportFileName).size();
#endif
    if (length > 255)
        return prefix + QStringLiteral("is too long.");
    // The list keeps the name in its code page: a character it cannot hold
    // would give an entry pointing at no file (and two such names one caption).
    if (CodePage::decode(CodePage::encode(reportFileName)) != reportFileName)
        return prefix + QStringLiteral("\"%1\" has characters the report list's code page "
                                       "%2 cannot hold.")
                            .arg(quotedPrefix(name), QString::fromLatin1(CodePage::name()));
    return listEntryProblem(prefix, reportFileName);
}

QString listEntryProblem(const QString &prefix, const QString &reportFileName)
{
    // The list keeps the path and the caption in its code page, each cut to its
    // field's width: an entry must find its file, and a later report of the
    // same name its entry, again.
    const QString path = QDir::toNativeSeparators(reportDir() + reportFileName);
    const QByteArray pathBytes = CodePage::encode(path);
    if (CodePage::decode(pathBytes) != path)
        return QStringLiteral("The report folder %1 has characters the report list's code page "
                              "%2 cannot hold.")
            .arg(QDir::toNativeSeparators(reportDir()), QString::fromLatin1(CodePage::name()));
    const int pathWidth = ReportList::fieldWidth(FileName);
    if (pathBytes.size() > pathWidth)
        return prefix + QStringLiteral("is too long for the report list: the path %1 takes %2 "
                                       "bytes, the list holds %3.")
                            .arg(path)
                            .arg(pathBytes.size())
                            .arg(pathWidth);
    const qsizetype captionBytes = CodePage::encode(reportFileName).size();
    const int captionWidth = ReportList::fieldWidth(Caption);
    if (captionBytes > captionWidth)
        return prefix + QStringLiteral("is too long for the report list: %1 takes %2 bytes, "
                                       "the list holds %3.")
                            .arg(reportFileName)
                            .arg(captionBytes)
                            .arg(captionWidth);
    return QString();
}

} // namespace fm
