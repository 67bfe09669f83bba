// What the register answers: requests told apart, chosen faults applied, and
// the answer to each kind of request.

#include "tools/ecrsim/EcrSimPrivate.h"

#include "base/ReadMode.h"
#include "link/Defs.h"

#include <algorithm>
#include <cstring>

namespace fm {

namespace {

// Pads to two digits, so 5 gives 0x05; only the digits are put in upper case, not the x.
QString hexByte(uint8_t b)
{
    return QStringLiteral("0x") +
           QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

// Why the simulated register refuses a report request; the program takes any
// value but kReportAccepted as a refusal.
constexpr uint8_t kRefusedBadRequest = 0x02;
// The request could be parsed, but the memory does not accept its range.
constexpr uint8_t kRefusedOutOfRange = 0x03;
// A read-only mode was asked for while the memory is not closed.
constexpr uint8_t kRefusedMemoryOpen = 0x04;

// Four bytes of packed decimal digits, lowest pair first: 78 56 34 12 (hex) gives 12345678.
uint32_t registerNumberOf(const uint8_t *field)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v * 100 + uint32_t((field[i] >> 4) * 10 + (field[i] & 0x0F));
    return v;
}

} // namespace

// Tells requests apart by command and parameter. Report and page requests share their read modes,
// so those also need the data bytes and the report session. The session is only read here, so a
// request that is later refused or ignored leaves it as it was.
bool EcrSim::Private::classify(const uint8_t *block, SimRequest *kind, uint32_t *pageNo)
{
    const uint8_t cmd = block[0];
    const uint16_t param = parameterOf(block);
    const uint8_t *data = block + 3;
    *pageNo = 0;
    ReportKind reportKind;
    if (cmd == kRegisterCommand && param == kHandshakeParameter)
        *kind = SimRequest::Handshake;
    else if (cmd == kRegisterCommand && param == kInfoParameter)
        *kind = SimRequest::Info;
    else if (cmd == kRegisterCommand && param == kDisconnectParameter)
        *kind = SimRequest::Disconnect;
    else if (cmd == kStatusCommand && param == kStatusParameter)
        *kind = SimRequest::Status;
    else if (cmd == kRegisterCommand && FiscalMemory::kindOfReadMode(param, &reportKind)) {
        // Low byte first: 0x2C 0x01 is page 300.
        const uint16_t wire = uint16_t(data[0] | (data[1] << 8));
        // A 0 on the wire may be page 65536 or the start of a report request. Only when the
        // remaining data bytes are zero too can it be taken for a page.
        bool restZero = true;
        for (int i = 2; i < kDataSize && restZero; ++i)
            restZero = data[i] == 0;
        if (report.active) {
            // Page numbers travel as their low 16 bits: count on from the
            // last page served, so that page 65536 (sent as 0) is still a page.
            const uint32_t next = report.lastPage + 1;
            // The cases are tried in order: the next page, a repeat of the last one, a new report,
            // then another page near the next. After page 65536, a wire value of 1 gives 65537, 0
            // with zeros behind it repeats 65536, and 5 gives 65541.
            if (wire == (next & 0xFFFF) && (wire != 0 || restZero)) {
                *kind = SimRequest::Page;
                *pageNo = next;
            } else if (report.lastPage > 0 && wire == (report.lastPage & 0xFFFF) &&
                       (wire != 0 || restZero)) {
                *kind = SimRequest::Page;
                *pageNo = report.lastPage;
            } else if (wire == 0) {
                *kind = SimRequest::Report;
            } else {
                *kind = SimRequest::Page;
                *pageNo = (next & 0xFFFF0000u) | wire;
            }
        } else {
            *kind = wire == 0 ? SimRequest::Report : SimRequest::Page;
            *pageNo = wire;
        }
    } else {
        *kind = SimRequest::Other;
    }
    return true;
}

// Runs before silence and faults are looked at, so requests that get no answer are counted as
// well.
void EcrSim::Private::countRequest(const Pending &p, SimRequest kind)
{
    const uint8_t cmd = p.block[0];
    withStats([&](SimStats &s) {
        ++s.requestsByCommand[cmd];
        ++s.requestsByKind[kind];
        s.lastRequest = QByteArray(reinterpret_cast<const char *>(p.block), kBlockSize);
        if (kind == SimRequest::Handshake) {
            ++s.handshakes;
            s.lastHandshake = s.lastRequest;
            s.lastHandshakeLineRate = p.lineRate;
        } else if (kind == SimRequest::Disconnect) {
            ++s.disconnects;
            // The end code is data byte 4, behind three bytes of command and parameter.
            s.endCodes.append(p.block[3 + 4]);
        }
    });
    // Counted before answerHandshake() compares it, so the first handshake is attempt 1: with
    // firstAnswerAttempt at 3, attempts 1 and 2 go unanswered.
    if (kind == SimRequest::Handshake)
        ++handshakeAttempts;
}

// The first rule that matches and has uses left, counted as used; -1 for none.
int EcrSim::Private::takeFaultRule(SimRequest kind, uint32_t pageNo)
{
    // ruleUses runs parallel to rules. A negative times means no limit; a rule with times 2 serves
    // two matching requests, and the third falls through to later rules. As a lookup spends a use,
    // it must happen once per request.
    for (int i = 0; i < rules.size(); ++i) {
        const SimSelector &w = rules[i].when;
        if (w.matches(kind, pageNo) && (w.times < 0 || ruleUses[i] < w.times)) {
            ++ruleUses[i];
            return i;
        }
    }
    return -1;
}

// A fault that comes after the answer: the reply lost or damaged on its way.
void EcrSim::Private::spoilReply(SimFault fault, Reply *reply, QString *note)
{
    switch (fault) {
    case SimFault::Drop:
        // answer() has already run, so the register has moved on although the PC hears nothing.
        reply->type = Reply::None;
        *note += QStringLiteral(" (dropped)");
        break;
    case SimFault::BadChecksum:
        if (reply->type == Reply::Frame) {
            // Flipped after the checksum was set, so frame and checksum no longer agree. Control
            // bytes carry no checksum and stay as they are.
            reply->block[259] ^= 0x01;
            *note += QStringLiteral(" (bad checksum)");
        }
        break;
    case SimFault::WrongHeader:
        if (reply->type == Reply::Frame) {
            reply->block[0] ^= 0x01;
            // Made anew so that the checksum fits and the wrong command byte is the only thing
            // amiss.
            setBlockChecksum(reply->block);
            *note += QStringLiteral(" (wrong header)");
        }
        break;
    // Nak and Busy do not get here: handle() sends them in place of an answer.
    default:
        break;
    }
}

// Takes one received block through classifying, counting, silence, faults and the answer, and
// queues the reply with send().
void EcrSim::Private::handle(const Pending &p, Clock::time_point now)
{
    SimRequest kind;
    uint32_t pageNo;
    classify(p.block, &kind, &pageNo);
    countRequest(p, kind);

    const QString what =
        kind == SimRequest::Page ? QStringLiteral("page %1").arg(pageNo) : simRequestName(kind);
    // Checked before takeFaultRule(), so an ignored request spends no rule.
    if (opt.silent || silenced) {
        log(QStringLiteral("%1: silent").arg(what));
        return;
    }

    // Chosen faults: the first rule that matches. A refusal (0x05, 0x55)
    // leaves the register's state alone; a lost or damaged reply does not.
    const int fault = takeFaultRule(kind, pageNo);
    Reply reply;
    if (fault >= 0 &&
        (rules[fault].fault == SimFault::Nak || rules[fault].fault == SimFault::Busy)) {
        // answer() is skipped, so neither the report session nor the line rate changes and the PC
        // can repeat the request.
        reply.type = Reply::Control;
        reply.control = rules[fault].fault == SimFault::Nak ? kNak : kBusy;
        withStats([](SimStats &s) { ++s.faultsApplied; });
    } else if (roll(opt.nakRate)) {
        reply.type = Reply::Control;
        reply.control = kNak;
        withStats([](SimStats &s) { ++s.faultsApplied; });
    } else {
        QString note;
        // answerHandshake() may switch currentRate before the reply is queued, so the old rate is
        // kept for sending it.
        const int rateBefore = currentRate;
        answer(kind, pageNo, p.block, &reply, &note);
        if (fault >= 0) {
            withStats([](SimStats &s) { ++s.faultsApplied; });
            spoilReply(rules[fault].fault, &reply, &note);
        }
        log(QStringLiteral("%1: %2").arg(what, note));
        // The 0x02 of a handshake still goes out at the old rate.
        send(reply, std::max(p.ready, now), rateBefore);
        return;
    }
    // Counts only the refusals chosen here; answerPage() counts its own, and that path has
    // returned above.
    if (reply.control == kNak)
        withStats([](SimStats &s) { ++s.naksSent; });
    log(QStringLiteral("%1: %2").arg(what, hexByte(reply.control)));
    // The reply starts no earlier than the request's ready time, which may still lie ahead when a
    // port close flushes the pending requests.
    send(reply, std::max(p.ready, now), currentRate);
}

// A frame that repeats the request's command and parameter around replyData.
void EcrSim::Private::frameReply(const uint8_t *request, const QByteArray &replyData, Reply *reply)
{
    // replyData must hold at least kDataSize bytes, since the copy does not check. The checksum
    // comes last because it covers what was just copied.
    reply->type = Reply::Frame;
    std::memcpy(reply->block, request, 3);
    std::memcpy(reply->block + 3, replyData.constData(), kDataSize);
    setBlockChecksum(reply->block);
}

void EcrSim::Private::controlReply(uint8_t byte, Reply *reply, QString *note)
{
    // The note is replaced, not extended, so callers with a fuller text set it after this call.
    reply->type = Reply::Control;
    reply->control = byte;
    *note = hexByte(byte);
}

void EcrSim::Private::answer(SimRequest kind, uint32_t pageNo, const uint8_t *block, Reply *reply,
                             QString *note)
{
    const uint8_t *data = block + 3;
    switch (kind) {
    case SimRequest::Handshake:
        answerHandshake(data, reply, note);
        return;
    case SimRequest::Info:
        frameReply(block, FiscalMemory::infoData(opt.modelName, opt.infoValue), reply);
        *note = QStringLiteral("model %1").arg(QString::fromLatin1(opt.modelName));
        return;
    case SimRequest::Status:
        frameReply(block, memory.statusData(opt.memoryClosed), reply);
        *note = opt.memoryClosed ? QStringLiteral("memory closed") : QStringLiteral("memory open");
        return;
    case SimRequest::Report:
        answerReport(block, reply, note);
        return;
    case SimRequest::Page:
        answerPage(pageNo, block, reply, note);
        return;
    case SimRequest::Disconnect:
        // Done even when the disconnect goes unanswered: later page requests find no report, and
        // handshake attempts count from 1 again. The line rate stays.
        report = ReportSession();
        handshakeAttempts = 0;
        if (opt.silentDisconnect) {
            *note = QStringLiteral("end code %1, not answered").arg(data[4]);
            return;
        }
        controlReply(kAck, reply, note);
        *note = QStringLiteral("end code %1: 0x02").arg(data[4]);
        return;
    case SimRequest::Other:
        frameReply(block, QByteArray(reinterpret_cast<const char *>(data), kDataSize), reply);
        *note =
            QStringLiteral("command %1 parameter %2 echoed").arg(block[0]).arg(parameterOf(block));
        return;
    }
}

// Reads the register number from data bytes 0 to 3, date and time from 4 to 9, the rate from 10
// and the mode from 11. Each early return comes before the rate switch, so a handshake that is
// ignored or answered busy leaves the line at its old rate for the next attempt.
void EcrSim::Private::answerHandshake(const uint8_t *data, Reply *reply, QString *note)
{
    const uint32_t number = registerNumberOf(data);
    const uint8_t mode = data[11];
    // Only the low seven bits choose the rate; a result of 0 leaves the current rate in place
    // below.
    const int newRate = SimOptions::lineRate(data[10] & 0x7F);
    // A zero on either side matches any register.
    if (opt.registerNumber != 0 && number != 0 && number != opt.registerNumber) {
        *note = QStringLiteral("for register %1, not this one").arg(number);
        return;
    }
    if (handshakeAttempts < opt.firstAnswerAttempt) {
        *note = QStringLiteral("attempt %1 not answered").arg(handshakeAttempts);
        return;
    }
    if (opt.busyHandshake) {
        controlReply(kBusy, reply, note);
        return;
    }
    // Any mode but 1 is a broadcast: it gets no reply, yet still switches the rate.
    const bool broadcast = mode != 1;
    if (!broadcast) {
        controlReply(kAck, reply, note);
        withStats([](SimStats &s) { ++s.handshakesAnswered; });
    } else {
        *note = QStringLiteral("broadcast, no answer");
    }
    if (newRate) {
        currentRate = newRate;
        withStats([this](SimStats &s) { s.currentRate = currentRate; });
    }
    *note += QStringLiteral(", date %1-%2-%3 %4:%5:%6, rate now %7")
                 .arg(data[4], 2, 16, QLatin1Char('0'))
                 .arg(data[5], 2, 16, QLatin1Char('0'))
                 .arg(data[6], 2, 16, QLatin1Char('0'))
                 .arg(data[7], 2, 16, QLatin1Char('0'))
                 .arg(data[8], 2, 16, QLatin1Char('0'))
                 .arg(data[9], 2, 16, QLatin1Char('0'))
                 .arg(currentRate);
}

// Accepts or refuses a report request; an accepted one starts a report
// session and answers with the page count.
void EcrSim::Private::answerReport(const uint8_t *block, Reply *reply, QString *note)
{
    const uint8_t *data = block + 3;
    const uint16_t readMode = parameterOf(block);
    ReportKind reportKind = ReportKind::Detail;
    // The result can be ignored, as classify() has already matched this parameter to a report
    // kind.
    FiscalMemory::kindOfReadMode(readMode, &reportKind);
    ReportRange range;
    // The first check that fails decides the code, so a malformed request gets 0x02 even when the
    // memory is open too. accepts() needs the range that parseRequest() fills in, hence their
    // order.
    uint8_t code = kReportAccepted;
    if (opt.refuseReports)
        code = opt.refuseCode;
    else if (!FiscalMemory::parseRequest(data, &range))
        code = kRefusedBadRequest;
    else if (!memory.accepts(range))
        code = kRefusedOutOfRange;
    else if (isReadOnlyMode(readMode) && !opt.memoryClosed)
        code = kRefusedMemoryOpen;
    QByteArray out(kDataSize, '\0');
    out[0] = char(code);
    // The old session ends whatever the outcome; after a refusal, page requests get 0x05 until a
    // report is accepted.
    report = ReportSession();
    if (code == kReportAccepted) {
        report.active = true;
        report.kind = reportKind;
        report.range = range;
        report.pages = memory.pageCount(reportKind, range);
        // The page count goes into bytes 1 to 4, low byte first: 300 is sent as 2C 01 00 00 (hex).
        for (int i = 0; i < 4; ++i)
            out[1 + i] = char((report.pages >> (8 * i)) & 0xFF);
        *note = QStringLiteral("%1 %2 %3-%4%5 accepted, %6 pages")
                    .arg(reportKind == ReportKind::Detail ? QStringLiteral("Detail")
                                                          : QStringLiteral("Summary"))
                    .arg(range.type == kRangeByZ ? QStringLiteral("Z") : QStringLiteral("date"))
                    .arg(range.from)
                    .arg(range.toEnd ? QStringLiteral("end") : QString::number(range.to))
                    .arg(isReadOnlyMode(readMode) ? QStringLiteral(" (read-only)") : QString())
                    .arg(report.pages);
    } else {
        *note = QStringLiteral("refused with %1").arg(hexByte(code));
    }
    withStats([&](SimStats &s) {
        s.lastReadMode = readMode;
        if (code == kReportAccepted)
            ++s.reportsAccepted;
        else
            ++s.reportsRefused;
    });
    // A refusal travels in a normal frame too, with the code in data byte 0 and zeros after it.
    frameReply(block, out, reply);
}

void EcrSim::Private::answerPage(uint32_t pageNo, const uint8_t *block, Reply *reply, QString *note)
{
    const uint8_t *data = block + 3;
    // neverLastPage lifts only the upper limit; page 0 or a page without an accepted report is
    // still refused. A refusal leaves lastPage alone, so the expected next page stays the same.
    if (!report.active || pageNo < 1 || (pageNo > report.pages && !opt.neverLastPage)) {
        controlReply(kNak, reply, note);
        withStats([](SimStats &s) { ++s.naksSent; });
        *note = QStringLiteral("no such page: 0x05");
        return;
    }
    // With 3 pages, page 4 shows page 1 again and page 6 shows page 3; a report without pages
    // shows page 1.
    if (opt.neverLastPage) {
        // The report's pages over and over, the last one without its mark.
        const uint32_t shown = report.pages > 0 ? (pageNo - 1) % report.pages + 1 : 1;
        QByteArray page = memory.page(report.kind, report.range, shown);
        if (FiscalMemory::isLastPage(page)) {
            page[254] = 0;
            page[255] = 0;
        }
        frameReply(block, page, reply);
    } else {
        frameReply(block, memory.page(report.kind, report.range, pageNo), reply);
    }
    // Set even if spoilReply() then loses the reply; classify() recognises the repeated request by
    // it and the same page is served again.
    report.lastPage = pageNo;
    // The number as the PC sent it, which differs from pageNo past 65535: page 65537 arrives as 1.
    const uint16_t wire = uint16_t(data[0] | (data[1] << 8));
    withStats([&](SimStats &s) {
        ++s.pagesServed;
        s.lastPage = pageNo;
        s.lastPageWire = wire;
    });
    *note = pageNo == report.pages ? QStringLiteral("last page") : QStringLiteral("served");
    // The page that reaches the limit is still answered; silence starts with the next request, of
    // whatever kind, and lasts until resetSession(). A limit of 0 turns this off.
    if (opt.silentAfterPage > 0 && int64_t(pageNo) >= opt.silentAfterPage) {
        silenced = true;
        *note += QStringLiteral(", silent from now on");
    }
}

} // namespace fm
