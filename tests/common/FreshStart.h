#pragma once

// Every test case starts as a first run of the program: an empty program
// folder, the built-in texts, no message boxes recorded, read-only mode off,
// the default code page.

#include "base/CodePage.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"

#include <QTemporaryDir>
#include <memory>

namespace fm {

inline bool startFresh(std::unique_ptr<QTemporaryDir> &dir)
{
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        return false;
    setAppDir(dir->path());
    resetTexts();
    Messages::clear();
    CodePage::setName("windows-1253");
    return true;
}

} // namespace fm
