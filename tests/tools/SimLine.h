/*
 * Builds request frames, writes them to a serial port and waits for the answers in blocking loops
 * with time limits, so no event loop is needed. waitControl and waitFrame take bytes one by one
 * from a shared buffer, so whatever follows a control byte in the same chunk is still there for
 * the next call. readFor bypasses that buffer and returns only what it reads from the port itself.
 * The port must be opened first, and clearPending drops leftovers between exchanges.
 */
#pragma once

// A bare serial line to the simulator for its own tests: QSerialPort and the
// frame codec, without the link driver, so that what the simulator does on
// the wire is checked directly.

#include "link/FrameCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSerialPort>

#include <cstring>

class SimLine
{
public:
    bool open(const QString &device, int rate = 9600)
    {
        m_port.setPortName(device);
        if (!m_port.open(QIODevice::ReadWrite))
            return false;
        return m_port.setBaudRate(rate);
    }
    void close() { m_port.close(); }
    bool setRate(int rate) { return m_port.setBaudRate(rate); }
    QSerialPort &port() { return m_port; }

    // The parameter goes low byte first: 0x1234 becomes 0x34, 0x12. Data longer than kDataSize is
    // cut, and shorter data leaves zeros behind it. The checksum is set once the block is filled,
    // and before encoding.
    static QByteArray frameOf(uint8_t command, uint16_t parameter, const QByteArray &data)
    {
        uint8_t block[fm::kBlockSize] = {};
        block[0] = command;
        block[1] = uint8_t(parameter & 0xFF);
        block[2] = uint8_t(parameter >> 8);
        std::memcpy(block + 3, data.constData(), size_t(std::min<int>(data.size(), fm::kDataSize)));
        fm::setBlockChecksum(block);
        uint8_t frame[fm::kFrameSize];
        fm::encodeFrame(block, frame);
        return QByteArray(reinterpret_cast<const char *>(frame), fm::kFrameSize);
    }

    void send(const QByteArray &bytes)
    {
        m_port.write(bytes);
        // Without an event loop, this wait is what gets the bytes out.
        m_port.waitForBytesWritten(1000);
    }
    void sendRequest(uint8_t command, uint16_t parameter, const QByteArray &data = QByteArray(),
                     bool trailer = true)
    {
        send(frameOf(command, parameter, data) +
             (trailer ? QByteArray(1, char(0xFF)) : QByteArray()));
    }

    // Everything that arrives within ms milliseconds.
    QByteArray readFor(int ms)
    {
        QByteArray all;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // The time left can reach zero or less between the two clock readings, and Qt takes -1
            // as waiting without limit, hence the minimum of 1. The other loops do the same.
            if (m_port.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed()))))
                all += m_port.readAll();
        }
        return all + m_port.readAll();
    }

    // The first control byte (0x02, 0x05, 0x55) within ms; -1 on a time-out.
    int waitControl(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Bytes that are not control bytes are dropped; those after the one returned stay in
            // m_pending.
            while (!m_pending.isEmpty()) {
                const uint8_t b = uint8_t(m_pending[0]);
                m_pending.remove(0, 1);
                if (b == fm::kAck || b == fm::kNak || b == fm::kBusy)
                    return b;
            }
            if (m_port.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed()))))
                m_pending += m_port.readAll();
        }
        return -1;
    }

    // Collects a reply frame as the link does (header must repeat the
    // request's). Returns 2 for a frame (block filled, checksumError set when
    // it fails its checksum), 4 for 0x05, -2 on a time-out.
    int waitFrame(uint8_t command, uint16_t parameter, int ms, uint8_t block[fm::kBlockSize],
                  bool *checksumError, int *chunks = nullptr)
    {
        // Only bytes 1 to 3 of this frame are compared with the reply, so its data can be empty.
        const QByteArray request = frameOf(command, parameter, QByteArray());
        uint8_t frame[fm::kFrameSize];
        int pos = 0;
        QElapsedTimer t;
        t.start();
        if (chunks)
            *chunks = 0;
        for (;;) {
            while (!m_pending.isEmpty()) {
                const uint8_t b = uint8_t(m_pending[0]);
                m_pending.remove(0, 1);
                // Tested before the frame position, so this byte ends the wait even halfway
                // through a frame.
                if (b == fm::kNak)
                    return 4;
                // Position 0 is the start byte, 1 to 3 the repeated header, 4 to 299 bytes with
                // the top bit set, and 300 the end byte: 301 bytes, which kFrameSize must hold.
                bool ok = (pos == 0 && b == fm::kFrameStart) ||
                          (pos >= 1 && pos <= 3 && b == uint8_t(request[pos])) ||
                          (pos >= 4 && pos <= 299 && b >= 0x80) ||
                          (pos == 300 && b == fm::kFrameEnd);
                if (ok) {
                    frame[pos] = b;
                    if (pos == 300) {
                        bool bad = false;
                        fm::decodeFrame(frame, block, bad);
                        *checksumError = bad;
                        return 2;
                    }
                    ++pos;
                } else {
                    // A byte that does not fit discards what was collected, but if it is a start
                    // byte it already opens the next attempt.
                    pos = 0;
                    if (b == fm::kFrameStart) {
                        frame[0] = b;
                        pos = 1;
                    }
                }
            }
            // The time is checked only after the buffer is drained, so a frame already waiting
            // there is found even with ms at 0.
            if (t.elapsed() >= ms)
                return -2;
            if (m_port.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed())))) {
                m_pending += m_port.readAll();
                // Counts reads from the port, not bytes; a frame already complete in m_pending
                // gives 0.
                if (chunks)
                    ++*chunks;
            }
        }
    }

    void clearPending()
    {
        // Both places must be emptied: bytes already taken from the port, and those still in its
        // own buffers.
        m_pending.clear();
        m_port.clear();
    }

private:
    QSerialPort m_port;
    QByteArray m_pending;
};
