/*
 * Builds little-endian replies with values that differ by program and channel, so a field read
 * from the wrong record shows up in a test. Callers put a six-byte header before the program
 * records, while the configuration reply is complete as returned.
 */
#pragma once
// Replies of a standalone scrambler, as the tests' fake sends them.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>

namespace {

// Each pair is a stream type and its PID. Eight fit, with types at 6 to 13 and PIDs at 14 to 29; a
// ninth type would overwrite the first PID.
QByteArray entry(quint16 number, QList<QPair<quint8, quint16>> streams, const QByteArray& name) {
    QByteArray e(46, char(0));
    qToLittleEndian(number, e.data());
    qToLittleEndian(quint16(0x100 + number), e.data() + 2);
    qToLittleEndian(quint16(0x200 + number), e.data() + 4);
    for (int s = 0; s < streams.size(); ++s) {
        e[6 + s] = char(streams[s].first);
        qToLittleEndian(streams[s].second, e.data() + 14 + 2 * s);
    }
    // Replaces as many bytes as it inserts, keeping the record at 46; "News" leaves 12 zero bytes.
    e.replace(30, qMin<qsizetype>(16, name.size()), name.left(16));
    return e;
}

// A configuration reply with every field set and odd values where the
// write normalises them.
QByteArray configReply() {
    QByteArray d(523, char(0));
    d[0] = char(0x55);
    d[1] = char(0x40);
    d[2] = char(0x03);
    // A record takes 22 + 64 + 32 = 118 bytes. The wider gap before 283 holds the fields shared by
    // the channels.
    const int offsets[4] = {3, 123, 283, 403};
    for (int c = 0; c < 4; ++c) {
        const int at = offsets[c];
        d[at] = char(192);
        d[at + 1] = char(168);
        d[at + 2] = char(c);
        d[at + 3] = char(10 + c);
        qToLittleEndian(quint32(0x4ADE0000u + c), d.data() + at + 4);
        qToLittleEndian(quint16(6000 + c), d.data() + at + 8);
        qToLittleEndian(quint16(300 + c), d.data() + at + 10);
        qToLittleEndian(quint16(0x1FF0 + c), d.data() + at + 12);
        qToLittleEndian(quint16(7000 + c), d.data() + at + 14);
        qToLittleEndian(quint32(0xDEADBEEFu), d.data() + at + 16);
        d[at + 20] = char(c == 3 ? 5 : c % 2); // mode "05" on channel 4
        d[at + 21] = char(c == 2 ? 0 : 7);
        for (int i = 0; i < 32; ++i) {
            qToLittleEndian(quint16(0x1A00 + 0x10 * c + i), d.data() + at + 22 + 2 * i);
            d[at + 86 + i] = char(i + c);
        }
    }
    // One byte per program, one bit per stream shown: 0x03 ticks both, 0x02 only the second.
    d[243] = char(0x03);
    d[244] = char(0x02);
    qToLittleEndian(quint32(38500), d.data() + 275);
    qToLittleEndian(quint32(60), d.data() + 279);
    return d;
}

} // namespace
