#pragma once

#include <QStringList>

class QTextStream;

namespace fm {

struct CliContext;
struct DetectedPort;

// One function per command; Commands.cpp lists them.
int runTestCli(CliContext &cx, const QStringList &args);
// detail|summary --name NAME (--z FROM TO | --date DDMMYY DDMMYY) [--read-only]
//                [--retry-interval MS] [--retry-count N]
int runDetailCli(CliContext &cx, const QStringList &args);
int runSummaryCli(CliContext &cx, const QStringList &args);
// archive [--drive DRIVE] [--no-verify] FILE... | archive --list [--drive DRIVE]
int runArchiveCli(CliContext &cx, const QStringList &args);
// ports [--by-id DIR]
int runPortsCli(CliContext &cx, const QStringList &args);
// find [--port DEVICE ...] [--by-id DIR] [--handshake-wait MS] [--retry-interval MS]
//      [--retry-count N]
int runFindCli(CliContext &cx, const QStringList &args);

// The listing of ports: one block per port, or a line saying there are none.
int printPorts(const QList<DetectedPort> &ports, QTextStream &out);

} // namespace fm
