/*
 * Converts fault selectors between text and SimSelector, decides whether a request falls under
 * one, and maps rate indexes to bit/s. parse() and toString() both rely on simRequestName(), so
 * the names it returns are also the words accepted as input. The text form matters beyond display,
 * since SimFaultRule compares selectors through it. matches() looks at kind and page but not at
 * times, so the caller has to count the hits.
 */
#include "tools/ecrsim/SimOptions.h"

namespace fm {

int SimOptions::lineRate(int rateIndex)
{
    static const int rates[] = {9600, 19200, 38400, 57600, 115200};
    return rateIndex >= 0 && rateIndex < 5 ? rates[rateIndex] : 0;
}

// Names must stay in lower case, because parse() lowers its text before comparing.
QString simRequestName(SimRequest kind)
{
    switch (kind) {
    case SimRequest::Handshake:
        return QStringLiteral("handshake");
    case SimRequest::Info:
        return QStringLiteral("info");
    case SimRequest::Status:
        return QStringLiteral("status");
    case SimRequest::Report:
        return QStringLiteral("report");
    case SimRequest::Page:
        return QStringLiteral("page");
    case SimRequest::Disconnect:
        return QStringLiteral("disconnect");
    case SimRequest::Other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

bool SimSelector::matches(SimRequest request, uint32_t pageNo) const
{
    if (any)
        return true;
    if (request != kind)
        return false;
    return kind != SimRequest::Page || page == 0 || page == pageNo;
}

QString SimSelector::toString() const
{
    QString s = any ? QStringLiteral("any") : simRequestName(kind);
    if (!any && kind == SimRequest::Page && page > 0)
        s += QLatin1Char(':') + QString::number(page);
    // A count of 0 is written as "*0" and parse() accepts it; only a negative count, meaning no
    // limit, is left out.
    if (times >= 0)
        s += QLatin1Char('*') + QString::number(times);
    return s;
}

bool SimSelector::parse(const QString &text, SimSelector *out, QString *error)
{
    // Filled in locally, so *out keeps its old value when parsing fails.
    SimSelector sel;
    QString rest = text.trimmed().toLower();
    // The count is cut off before the page: "page:3*2" gives times 2 and leaves "page:3", which
    // then splits into kind "page" and page 3.
    const int star = rest.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        bool ok = false;
        sel.times = rest.mid(star + 1).toInt(&ok);
        if (!ok || sel.times < 0) {
            if (error)
                *error = QStringLiteral("bad count in \"%1\"").arg(text);
            return false;
        }
        rest = rest.left(star);
    }
    const int colon = rest.indexOf(QLatin1Char(':'));
    QString pagePart;
    if (colon >= 0) {
        pagePart = rest.mid(colon + 1);
        rest = rest.left(colon);
    }
    if (rest == QLatin1String("any")) {
        sel.any = true;
    } else {
        bool found = false;
        for (SimRequest k :
             {SimRequest::Handshake, SimRequest::Info, SimRequest::Status, SimRequest::Report,
              SimRequest::Page, SimRequest::Disconnect, SimRequest::Other}) {
            if (rest == simRequestName(k)) {
                sel.kind = k;
                found = true;
            }
        }
        if (!found) {
            if (error)
                *error =
                    QStringLiteral("unknown request \"%1\" (handshake, info, status, report, page, "
                                   "disconnect, other, any)")
                        .arg(rest);
            return false;
        }
    }
    if (!pagePart.isEmpty()) {
        bool ok = false;
        sel.page = pagePart.toUInt(&ok);
        // "page:0" is refused because 0 is the stored mark for every page.
        if (!ok || sel.any || sel.kind != SimRequest::Page || sel.page == 0) {
            if (error)
                *error = QStringLiteral("a page number goes only with page: \"%1\"").arg(text);
            return false;
        }
    }
    *out = sel;
    return true;
}

} // namespace fm
