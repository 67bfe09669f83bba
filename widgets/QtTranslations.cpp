/*
 * Keeps the one installed translator in a function-local static, so each call can remove the last
 * one first.
 */
#include "widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace fm {

bool loadQtTranslations(const QLocale &locale)
{
    static QTranslator *translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    // The earlier translator is already gone, so a failed load leaves none installed and the
    // pointer null for the next call.
    auto loaded = std::make_unique<QTranslator>();
    if (!loaded->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator = loaded.release();
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace fm
