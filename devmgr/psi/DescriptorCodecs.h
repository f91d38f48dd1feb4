#pragma once
// Descriptor payloads to the texts and small integers the editors show, and
// back; names of descriptor tags and stream types.
//
// Decoders return false and leave every out argument as it was when the
// descriptor is null or shorter than its layout. Encoders return false and
// leave the descriptor as it was when a text is not in its form or a value does
// not fit its bits; the caller then shows its own message. No routine tests the
// tag: the caller chooses the routine by the tag.
#include "sectora/PsiRecords.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace psi {

// Delivery system descriptors: 11 payload bytes, descriptor_length set by the
// caller. Encoders write over the first descriptor_length bytes (11 at most)
// and leave descriptor_length alone.

// Cable (0x44): frequency "0800.0000" (MHz, 8 BCD digits), symbol rate
// "006.8750" (Msymbol/s, 7 BCD digits).
bool DecodeCableDelivery(const TDescriptorInfo* d, QString& frequency, QString& symbolRate,
                         int& fecOuter, int& modulation, int& fecInner);
bool EncodeCableDelivery(TDescriptorInfo* d, const QString& frequency, const QString& symbolRate,
                         int fecOuter, int modulation, int fecInner);

// Satellite (0x43): frequency "000.80000" (GHz), orbital position "000.0",
// symbol rate "027.0000".
bool DecodeSatelliteDelivery(const TDescriptorInfo* d, QString& frequency,
                             QString& orbitalPosition, QString& symbolRate, int& westEastFlag,
                             int& polarization, int& modulation, int& fecInner);
bool EncodeSatelliteDelivery(TDescriptorInfo* d, const QString& frequency,
                             const QString& orbitalPosition, const QString& symbolRate,
                             int westEastFlag, int polarization, int modulation, int fecInner);

// Terrestrial (0x5A): centre frequency as decimal text of 10 Hz units.
bool DecodeTerrestrialDelivery(const TDescriptorInfo* d, QString& centreFrequency, int& bandwidth,
                               int& constellation, int& hierarchy, int& codeRateHp,
                               int& codeRateLp, int& guardInterval, int& transmissionMode,
                               int& otherFrequencyFlag);
bool EncodeTerrestrialDelivery(TDescriptorInfo* d, const QString& centreFrequency, int bandwidth,
                               int constellation, int hierarchy, int codeRateHp, int codeRateLp,
                               int guardInterval, int transmissionMode, int otherFrequencyFlag);

// Service list (0x41): lines "service_id|service_type" in decimal. The
// encoder sets descriptor_length (at most 85 lines fit).
bool DecodeServiceList(const TDescriptorInfo* d, QStringList& lines);
bool EncodeServiceList(TDescriptorInfo* d, const QStringList& lines);

// Logical channels (0x81, 0x83, 0x87): lines "service_id|visible|number" in
// decimal, visible "0" or "1", number 0..1023 (at most 63 lines fit).
bool DecodeLogicalChannels(const TDescriptorInfo* d, QStringList& lines);
bool EncodeLogicalChannels(TDescriptorInfo* d, const QStringList& lines);

// Service descriptor (0x48), decode only. Both names as DvbNameText.
bool DecodeServiceDescriptor(const TDescriptorInfo* d, QString& serviceName,
                             QString& providerName, int& serviceType);

// The type byte of a service's first service descriptor; -1 without one.
int ServiceTypeOf(const TServiceInfo* service);

// Raw views of the payload; a null descriptor gives the empty text. The text
// view is how a network name is shown, so it reads the payload as DvbNameText.
QString DescriptorToHex(const TDescriptorInfo* d);
QString DescriptorToText(const TDescriptorInfo* d);

// CA descriptor (0x09). Texts are upper-case hex: CA_system_id 4 digits, CA
// PID 4 digits (13 bits), private data two digits a byte.
bool SplitCaDescriptor(const TDescriptorInfo* d, QString& caSystemId, QString& caPid,
                       QString& privateData);
// CA_system_id 1..4 hex digits, CA PID 1..4 hex digits up to 1FFF, private
// data an even number of hex digits (at most 251 bytes). Sets
// descriptor_length.
bool SetCaDescriptorData(TDescriptorInfo* d, const QString& caSystemId, const QString& caPid,
                         const QString& privateData);
// Payload bytes 2 and 3 become the given bytes (needs 4 payload bytes).
bool SetCaDescriptorPid(TDescriptorInfo* d, uint8_t high, uint8_t low);
// The CA PID of a CA descriptor with 4 payload bytes or more, else "".
QString CaDescriptorPidHex(const TDescriptorInfo* d);

QString DescriptorTagName(int tag);
QString StreamTypeName(int streamType);

// Bytes of a descriptor as text of the program's code page (936).
QString CodePageText(QByteArrayView bytes);

// A name as DVB carries it (service, provider, network): a first byte below
// 0x20 selects the character table (0x01-0x0B ISO/IEC 8859-5 to -15, 0x10 and
// two bytes ISO/IEC 8859-n, 0x11 UCS-2 big-endian, 0x12 KS X 1001, 0x13
// GB2312, 0x14 Big5, 0x15 UTF-8) and is not part of the text; a reserved
// selector is dropped and the rest read as code page 936. A name without
// one is code page 936, as the devices write it.
QString DvbNameText(QByteArrayView bytes);

} // namespace psi
