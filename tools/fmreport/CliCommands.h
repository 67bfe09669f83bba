#pragma once

#include <QStringList>

namespace fm {

struct CliContext;

// One function per command; Commands.cpp lists them.
int runTestCli(CliContext &cx, const QStringList &args);
// detail|summary --name NAME (--z FROM TO | --date DDMMYY DDMMYY) [--read-only]
//                [--retry-interval MS] [--retry-count N]
int runDetailCli(CliContext &cx, const QStringList &args);
int runSummaryCli(CliContext &cx, const QStringList &args);
// archive [--drive DRIVE] [--no-verify] FILE... | archive --list [--drive DRIVE]
int runArchiveCli(CliContext &cx, const QStringList &args);

} // namespace fm
