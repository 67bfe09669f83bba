#pragma once

#include "link/RegisterLink.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

// What the register heard of `requests` disconnect requests, each with `code`.
// A request is heard once, or again when its acknowledgement came later than
// the link waits for it (a busy machine), up to the link's tries; never fewer
// requests, never another code. Empty when so, else what differs.
inline QString disconnectsMismatch(const QList<int> &heard, int code, int requests)
{
    const bool countOk =
        heard.size() >= requests && heard.size() <= requests * fm::RegisterLink::kDisconnectTries;
    const bool codesOk =
        std::all_of(heard.begin(), heard.end(), [code](int c) { return c == code; });
    if (countOk && codesOk)
        return {};
    QStringList codes;
    for (int c : heard)
        codes << QString::number(c);
    return QStringLiteral("heard end codes [%1], expected %2 request(s) with code %3")
        .arg(codes.join(QStringLiteral(", ")))
        .arg(requests)
        .arg(code);
}

#define VERIFY_DISCONNECTS(heard, code, requests)                                                  \
    do {                                                                                           \
        const QString why_ = disconnectsMismatch((heard), (code), (requests));                     \
        QVERIFY2(why_.isEmpty(), qPrintable(why_));                                                \
    } while (false)
