#pragma once
// Continuity counters of transport-stream packets joined into one entry or one
// stream. The section library numbers the packets of each build from 0; a
// demultiplexer takes a packet whose counter repeats the last one of its PID
// as a duplicate and drops it, so sections built apart and sent back to back
// on one PID (three PMTs, two PAT versions) would reach the decoder as the
// first alone. Whoever joins packets renumbers them here: each PID's counter
// runs on modulo 16 over everything one object has stamped.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace hd {

class ContinuityCounters {
public:
    // The counter of the next packet of pid that carries a payload; advances it.
    int Next(int pid);

    // Renumbers whole 188-byte packets in place, in order: a packet with a
    // payload takes its PID's next counter, one without repeats the last (the
    // counter only counts payloads). Null packets (PID 0x1FFF), bytes that do
    // not start with the sync byte and a trailing part packet are left alone.
    void Stamp(uint8_t* packets, std::size_t size);
    void Stamp(QByteArray& packets);
    // The same on the upper-case hex text of whole packets (376 digits each).
    void StampHex(QString& text);

private:
    int stampHeader(int pid, bool payload, int old);

    std::array<uint8_t, 0x2000> next_{};
};

} // namespace hd
