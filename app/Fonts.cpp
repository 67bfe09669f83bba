#include "app/Fonts.h"

#include <QFont>
#include <QStringList>

namespace fm {

void installFontSubstitutes()
{
    // Liberation has the widths of Arial, Times New Roman and Courier New;
    // MS Sans Serif and System were drawn to about Arial's widths. DejaVu
    // (wider) only where Liberation is missing.
    const QString sans = QStringLiteral("Liberation Sans");
    const QString serif = QStringLiteral("Liberation Serif");
    const QString mono = QStringLiteral("Liberation Mono");
    const struct
    {
        const char *family;
        QStringList faces;
    } map[] = {
        {"MS Sans Serif", {sans, QStringLiteral("DejaVu Sans")}},
        {"Microsoft Sans Serif", {sans, QStringLiteral("DejaVu Sans")}},
        {"System", {sans, QStringLiteral("DejaVu Sans")}},
        {"Arial", {sans, QStringLiteral("DejaVu Sans")}},
        {"Times New Roman", {serif, QStringLiteral("DejaVu Serif")}},
        {"Courier New", {mono, QStringLiteral("DejaVu Sans Mono")}},
    };
    for (const auto &m : map) {
        const QString family = QString::fromLatin1(m.family);
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, m.faces);
    }
}

} // namespace fm
