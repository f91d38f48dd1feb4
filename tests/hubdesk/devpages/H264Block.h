#pragma once
// The H.264 HD encoder's 101-byte parameter block as the fakes serve it.
#include "hubdesk/devpages/CommandFrames.h"
#include "tests/support/FakeRules.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>

namespace h264block {

using testsupport::hexBytes;

inline QByteArray padded(const char* text, int width) {
    QByteArray b(text);
    return b + QByteArray(width - int(b.size()), '\0');
}

// The encoder's 101-byte parameter block.
inline QByteArray block(uint8_t input, uint8_t version, uint8_t alarm) {
    QByteArray b;
    b += char(input);
    b += hexBytes("02 01  00 00 1F 40  03  01 00 01 01 01 02 01 03  00  00 07  00 21  00 31  00 00 27 10");
    b += padded("Provider A", 20);
    b += padded("Channel One", 20);
    b += hexBytes("01 23");
    b += char(version);
    b += char(alarm);
    b += hexBytes("EF 01 02 03  C0 A8 01 32  C0 A8 01 01  FF FF FF 00  04 D2");
    b += hexBytes("00 1A 2B 3C 4D 5E  00 11 22 33 44 55");
    EXPECT_EQ(b.size(), frames::kH264BlockBytes);
    return b;
}

} // namespace h264block
