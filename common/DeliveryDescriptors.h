#pragma once
// The fields of the cable (0x44), satellite (0x43) and terrestrial (0x5A)
// delivery system descriptors as their 11 payload bytes carry them. Packed
// decimal fields come as the hex digits of their nibbles, so a nibble that is
// not a decimal digit shows as what it is; what a caller accepts is its own
// rule.
#include <QString>

#include <cstdint>

namespace hd {

inline constexpr int DeliveryPayloadLength = 11;

struct CableDeliveryFields {
    QString frequency;  // 8 digits, MHz with 4 decimals ("03120000")
    int fecOuter = 0;   // low 4 bits of byte 6
    int modulation = 0; // byte 7
    QString symbolRate; // 7 digits, Msymbol/s with 4 decimals ("0068750")
    int fecInner = 0;   // low 4 bits of byte 11
};

struct SatelliteDeliveryFields {
    QString frequency;       // 8 digits, GHz with 5 decimals
    QString orbitalPosition; // 4 digits, degrees with 1 decimal
    int westEastFlag = 0;
    int polarization = 0;
    int modulation = 0; // bits 4..0 of byte 7
    QString symbolRate; // 7 digits
    int fecInner = 0;
};

struct TerrestrialDeliveryFields {
    uint32_t centreFrequency = 0; // units of 10 Hz
    int bandwidth = 0;
    int constellation = 0;
    int hierarchy = 0;
    int codeRateHp = 0;
    int codeRateLp = 0;
    int guardInterval = 0;
    int transmissionMode = 0;
    int otherFrequencyFlag = 0;
};

// Each reads the 11 payload bytes at p.
CableDeliveryFields DecodeCableDeliveryFields(const uint8_t* p);
SatelliteDeliveryFields DecodeSatelliteDeliveryFields(const uint8_t* p);
TerrestrialDeliveryFields DecodeTerrestrialDeliveryFields(const uint8_t* p);

} // namespace hd
