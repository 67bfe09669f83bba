// Systems without a recording service the recorder drives: optical drives
// are found and written through libburn there.
#include "archive/RecordingService.h"

namespace fm {
namespace recordingService {

QString mediumProblem(const QString &, const Medium &)
{
    return QString();
}

QList<Writer> writers(QString *)
{
    return {};
}

bool queryMedium(const QString &, Medium *, QString *error)
{
    *error = QStringLiteral("No recording service on this system");
    return false;
}

QString write(const QString &, qint64, const Pull &, const WriteHooks &)
{
    return QStringLiteral("No recording service on this system");
}

QString eject(const QString &)
{
    return QStringLiteral("No recording service on this system");
}

MediumReader volumeReader(const QString &)
{
    return [](qint64, char *, qint64, QString *error) {
        *error = QStringLiteral("No recording service on this system");
        return false;
    };
}

} // namespace recordingService
} // namespace fm
