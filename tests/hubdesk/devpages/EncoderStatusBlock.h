#pragma once
// An MPEG-2 encoder's status block as the fake encoders serve it.
#include "tests/support/FakeRules.h"

#include <QByteArray>

#include <cstdint>

namespace encoderstatus {

// v as `length` bytes, high byte first.
inline QByteArray be(uint32_t v, int length) {
    QByteArray out;
    for (int i = length - 1; i >= 0; --i)
        out.append(char(v >> (8 * i)));
    return out;
}

// A status block of n bytes (n >= 336 holds the version at 333): channel c
// (1..4) with PAL, 48K, IBBP, picture values, hue 5, D1, Layer2, 256Kbps,
// 4000 kbit/s, Stereo; PMT PID 002F + c, video and PCR c00, audio c01;
// names "CH<c>" and "Prov<c>", program number c.
inline QByteArray fixtureBlock(int n, const char* versionBcd) {
    QByteArray b(n, '\0');
    auto put = [&b](int at, const QByteArray& bytes) { b.replace(at, bytes.size(), bytes); };
    for (int i = 0; i < 4; ++i) {
        b[i] = 1;
        b[4 + i] = 2;
        b[8 + i] = 3;
        b[12 + i] = char(128);
        b[16 + i] = 100;
        b[20 + i] = 90;
        put(24 + 4 * i, be(5, 4));
        b[44 + i] = 1;
        b[48 + i] = 1;
        put(52 + 4 * i, be(4000, 4));
        put(72 + 4 * i, be(0x30 + i, 4));
        put(88 + 4 * i, be(0x100 * (i + 1), 4));
        put(104 + 4 * i, be(0x100 * (i + 1) + 1, 4));
        put(120 + 4 * i, be(0x100 * (i + 1), 4));
        put(136 + 20 * i, QByteArray("CH" + QByteArray::number(i + 1)).leftJustified(20, ' '));
        put(222 + 20 * i, QByteArray("Prov" + QByteArray::number(i + 1)).leftJustified(20, ' '));
        put(323 + 2 * i, be(uint32_t(i + 1), 2));
    }
    put(217, be(20000, 4));
    b[221] = 15;
    put(321, testsupport::hexBytes("12 34"));
    if (n >= 336) {
        put(331, testsupport::hexBytes("00 01"));
        put(333, testsupport::hexBytes(versionBcd));
    }
    return b;
}

} // namespace encoderstatus
