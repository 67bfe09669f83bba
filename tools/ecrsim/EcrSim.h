#pragma once

#include "tools/ecrsim/FiscalMemory.h"
#include "tools/ecrsim/SimOptions.h"

#include <QString>

#include <functional>
#include <memory>

namespace fm {

// A cash register at the frame level, behind a pseudo-terminal. The PC side
// opens devicePath() like any serial port. The simulator serves the line on a
// thread of its own, so a test may drive the link on its main thread in the
// same process; options may be changed and counters read at any time.
//
//   fm::EcrSim sim(options);
//   if (!sim.start(&error)) ...;
//   port.setPortName(sim.devicePath());
//   ... sim.setOptions(...); sim.stats(); ...
//   sim.stop();
class EcrSim
{
public:
    explicit EcrSim(const SimOptions &options = SimOptions());
    ~EcrSim();
    EcrSim(const EcrSim &) = delete;
    EcrSim &operator=(const EcrSim &) = delete;

    // Opens the pseudo-terminal (and the symlink, when one is asked for) and
    // starts the thread. False with a reason in *error when that fails.
    bool start(QString *error = nullptr);
    // Closes the device; under an open port this is a pulled USB adapter to
    // the PC (its reads fail). start() again gives a fresh device.
    void stop();
    bool isRunning() const;

    // A stable name for the device: a symlink made at start, replacing an
    // earlier symlink (never a regular file) of that name; removed at stop.
    void setLinkPath(const QString &path);
    QString linkPath() const;
    QString devicePath() const;

    SimOptions options() const;
    void setOptions(const SimOptions &options);
    // Changes a copy of the options under the lock: sim.update([](SimOptions &o) { o.silent = true;
    // });
    void update(const std::function<void(SimOptions &)> &change);

    SimStats stats() const;
    void resetStats();

    // Called on the simulator's thread with a line about every request and answer.
    void setLogger(std::function<void(const QString &)> logger);

    // The fiscal memory the current options describe.
    FiscalMemory memory() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace fm
