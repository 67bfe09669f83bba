#include "jobs/FindRegister.h"

#include "base/ProgressSink.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/Defs.h"
#include "link/PortHolders.h"
#include "link/RegisterLink.h"

#include <cstring>

namespace fm {

namespace {

int baudIndexOf(int rate)
{
    for (int i = 0; i < 5; ++i) {
        if (RegisterLink::baudRates[i] == rate)
            return i;
    }
    return -1;
}

PortProbe probe(RegisterLink &bus, const QString &device)
{
    PortProbe p;
    p.device = device;
    bus.commName = device;
    // Nothing is sent to a line another program has open, whether or not
    // that program locked it.
    const QList<PortHolder> holders = portHolders(portDeviceFor(device));
    if (!holders.isEmpty()) {
        p.outcome = PortProbe::Busy;
        p.heldBy = holdersText(holders);
        return p;
    }
    if (!bus.openPort()) {
        p.detail = bus.port()->errorString();
        switch (bus.port()->openError()) {
        case SerialPort::InUse:
            p.outcome = PortProbe::Busy;
            break;
        case SerialPort::PermissionDenied:
            p.outcome = PortProbe::Permission;
            break;
        case SerialPort::OpenCancelled:
            p.outcome = PortProbe::Cancelled;
            break;
        default:
            p.outcome = PortProbe::OpenFailed;
            break;
        }
        return p;
    }
    p.outcome = PortProbe::NoAnswer;
    if (bus.connectRegister(kRegisterNumber, false)) {
        p.outcome = PortProbe::Found;
        p.rate = bus.handshakeRate;
        p.baudIndex = baudIndexOf(p.rate);
        p.registerInfo = QByteArray(reinterpret_cast<const char *>(bus.registerInfo.data()),
                                    int(bus.registerInfo.size()));
        p.model = bus.modelName().trimmed();
        bus.disconnectRegister(kRegisterNumber, kDisconnectDone);
    }
    bus.setActive(false);
    return p;
}
} // namespace

QString PortProbe::describe() const
{
    const auto &t = texts().findTexts;
    switch (outcome) {
    case Found:
        return formatText(
            t[FindText::RegisterAt],
            {model.isEmpty() ? t[FindText::NoModelName] : model, QString::number(rate)});
    case NoAnswer:
        return t[FindText::NoAnswer];
    case Busy:
        if (!heldBy.isEmpty())
            return formatText(t[FindText::BusyHeldBy], {heldBy});
        return t[FindText::Busy];
    case Permission:
        return formatText(t[FindText::NoPermission], {detail});
    case OpenFailed:
        return formatText(t[FindText::CannotOpen], {detail});
    case Cancelled:
        break;
    }
    return t[FindText::NotTried];
}

QList<PortProbe> findRegisterOnPorts(RegisterLink &bus, ProgressSink &sink,
                                     const QStringList &devices)
{
    const QString commName = bus.commName;
    QList<PortProbe> probes;
    sink.show();
    sink.setMargin(int(devices.size()));
    for (const QString &device : devices) {
        if (sink.progressState() == ProgressState::Closed)
            break;
        sink.showStatus(false, formatText(texts().findTexts[FindText::Searching], {device}));
        PortProbe p = probe(bus, device);
        // A cancel during the handshake ends it like a silent line: say so instead.
        if (p.outcome == PortProbe::NoAnswer && sink.progressState() == ProgressState::Closed)
            p.outcome = PortProbe::Cancelled;
        probes.append(p);
        sink.setProgress(int(probes.size()));
    }
    for (qsizetype i = probes.size(); i < devices.size(); ++i) {
        PortProbe p;
        p.device = devices.at(i);
        probes.append(p);
    }
    bus.commName = commName;
    sink.close();
    return probes;
}

QString findSummary(const QList<PortProbe> &probes)
{
    const auto &t = texts().findTexts;
    int found = 0;
    for (const PortProbe &p : probes)
        found += p.outcome == PortProbe::Found;
    const bool one = probes.size() == 1;
    const QString ports = QString::number(probes.size());
    if (found == 0)
        return formatText(t[one ? FindText::NoneFoundOne : FindText::NoneFound], {ports});
    return formatText(t[one ? FindText::FoundOne : FindText::Found],
                      {QString::number(found), ports});
}

} // namespace fm
