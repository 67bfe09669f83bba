#pragma once

#include <QStringList>

namespace fm {

struct CliContext;

// One function per command; Commands.cpp lists them.
int runTestCli(CliContext &cx, const QStringList &args);

} // namespace fm
