/*
 * Recognises network port names by scheme, ignoring case and outer blanks, and splits the
 * remainder into host and port with one regular expression. The result stays NotNetwork until the
 * checks have passed, so a caller sees either a complete name or none.
 */
#include "link/NetPortName.h"

#include <QRegularExpression>

namespace fm {

namespace {
const QLatin1String kRfc2217Scheme("rfc2217://");
const QLatin1String kTcpScheme("tcp://");
} // namespace

QString NetPortName::hostPort() const
{
    // A colon inside the host means IPv6, which needs brackets to keep the port apart.
    const QString h =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

bool isNetPortName(const QString &name)
{
    const QString n = name.trimmed();
    return n.startsWith(kRfc2217Scheme, Qt::CaseInsensitive) ||
           n.startsWith(kTcpScheme, Qt::CaseInsensitive);
}

NetPortName parseNetPortName(const QString &name, QString *error)
{
    NetPortName out;
    if (error)
        error->clear();
    const QString n = name.trimmed();
    NetPortName::Kind kind;
    QString rest;
    if (n.startsWith(kRfc2217Scheme, Qt::CaseInsensitive)) {
        kind = NetPortName::Rfc2217;
        rest = n.mid(kRfc2217Scheme.size());
    } else if (n.startsWith(kTcpScheme, Qt::CaseInsensitive)) {
        kind = NetPortName::RawTcp;
        rest = n.mid(kTcpScheme.size());
    } else {
        return out;
    }
    // [IPv6]:PORT or HOST:PORT; a trailing slash is forgiven.
    static const QRegularExpression form(QStringLiteral(
        "^(?:\\[([0-9A-Fa-f:.]+(?:%[A-Za-z0-9_.-]+)?)\\]|([A-Za-z0-9_.-]+)):(\\d{1,5})/?$"));
    const QRegularExpressionMatch m = form.match(rest);
    // Five digits at most, so toInt() cannot overflow; 99999 gets through the pattern and is
    // refused by the range check.
    const int port = m.hasMatch() ? m.captured(3).toInt() : 0;
    if (!m.hasMatch() || port < 1 || port > 65535) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a network port: write %2HOST:PORT, HOST a "
                                    "name or address ([::1] for IPv6), PORT 1 to 65535")
                         .arg(name, n.left(n.indexOf(QLatin1String("://")) + 3).toLower());
        return out;
    }
    out.kind = kind;
    // Just one of the two groups took part: "[::1]:2217" fills the first with ::1, "host:2217" the
    // second.
    out.host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    out.port = quint16(port);
    return out;
}

} // namespace fm
