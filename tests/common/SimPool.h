#pragma once

// The simulated registers a test case started. Clearing the pool stops them
// (each simulator stops when destroyed).
#include "tools/ecrsim/EcrSim.h"

#include <QString>

#include <memory>
#include <vector>

namespace fm {

class SimPool
{
public:
    // A running simulator; with a link path, also reachable under that name
    // (a stable device name as under /dev/serial/by-id).
    EcrSim &start(const SimOptions &options, const QString &linkPath = QString())
    {
        m_sims.push_back(std::make_unique<EcrSim>(options));
        EcrSim &sim = *m_sims.back();
        if (!linkPath.isEmpty())
            sim.setLinkPath(linkPath);
        QString error;
        if (!sim.start(&error))
            qFatal("simulator did not start: %s", qPrintable(error));
        return sim;
    }
    EcrSim &start(bool silent, int rateIndex = 0, const QString &linkPath = QString())
    {
        SimOptions o;
        o.silent = silent;
        o.rateIndex = rateIndex;
        return start(o, linkPath);
    }
    void clear() { m_sims.clear(); }

private:
    std::vector<std::unique_ptr<EcrSim>> m_sims;
};

} // namespace fm
