#pragma once

// For tests built with FM_EXAMPLE_LANG (the example language file): each case
// runs once in English and once with that file in a fresh program folder.

#include "base/Paths.h"
#include "tests/common/FreshStart.h"

#include <QFile>
#include <QtTest>

namespace fm {

inline void addLanguageRows()
{
    QTest::addColumn<bool>("greek");
    QTest::newRow("English") << false;
    QTest::newRow("examples/lang.lng") << true;
}

// A fresh program folder; with greek, the example language file in it.
inline bool startInLanguage(std::unique_ptr<QTemporaryDir> &dir, bool greek)
{
    if (!startFresh(dir))
        return false;
    return !greek || QFile::copy(QStringLiteral(FM_EXAMPLE_LANG),
                                 pathIn(dir->path(), QStringLiteral("lang.lng")));
}

} // namespace fm
