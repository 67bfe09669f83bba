#pragma once

#include "link/RegisterLink.h"

namespace fm {

// Closes the link's port (which writes DEBUG.LOG) when it goes out of scope:
// on every way out of a job that opened it, exceptions included.
class PortCloser
{
public:
    explicit PortCloser(RegisterLink &bus) : m_bus(bus) {}
    ~PortCloser() { m_bus.setActive(false); }
    PortCloser(const PortCloser &) = delete;
    PortCloser &operator=(const PortCloser &) = delete;

private:
    RegisterLink &m_bus;
};

} // namespace fm
