/*
 * Splits the payload bytes of three delivery descriptors into raw fields with shifts and masks.
 * Packed decimals pass through nibbles as text, while flags and codes stay plain numbers. No value
 * is checked or refused, and p must point to the full payload.
 */
#include "common/DeliveryDescriptors.h"

#include "common/HexText.h"

#include <QByteArrayView>

namespace hd {

namespace {

// The first nDigits nibbles from p as hex digits.
QString nibbles(const uint8_t* p, int nDigits) {
    // An odd count reads its last byte whole and drops the low nibble: 7 digits take 4 bytes, and
    // the spare nibble is what the callers read as fecInner.
    return BytesToHex(QByteArrayView(p, (nDigits + 1) / 2)).left(nDigits);
}

} // namespace

CableDeliveryFields DecodeCableDeliveryFields(const uint8_t* p) {
    CableDeliveryFields f;
    f.frequency = nibbles(p, 8);
    f.fecOuter = p[5] & 0x0F;
    f.modulation = p[6];
    f.symbolRate = nibbles(p + 7, 7);
    f.fecInner = p[10] & 0x0F;
    return f;
}

SatelliteDeliveryFields DecodeSatelliteDeliveryFields(const uint8_t* p) {
    SatelliteDeliveryFields f;
    f.frequency = nibbles(p, 8);
    f.orbitalPosition = nibbles(p + 4, 4);
    f.westEastFlag = p[6] >> 7;
    f.polarization = (p[6] >> 5) & 0x03;
    f.modulation = p[6] & 0x1F;
    f.symbolRate = nibbles(p + 7, 7);
    f.fecInner = p[10] & 0x0F;
    return f;
}

TerrestrialDeliveryFields DecodeTerrestrialDeliveryFields(const uint8_t* p) {
    TerrestrialDeliveryFields f;
    f.centreFrequency = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    f.bandwidth = p[4] >> 5;
    f.constellation = p[5] >> 6;
    f.hierarchy = (p[5] >> 3) & 0x07;
    f.codeRateHp = p[5] & 0x07;
    f.codeRateLp = p[6] >> 5;
    f.guardInterval = (p[6] >> 3) & 0x03;
    f.transmissionMode = (p[6] >> 1) & 0x03;
    f.otherFrequencyFlag = p[6] & 0x01;
    return f;
}

} // namespace hd
