#pragma once
// The low-rate encoder's channel parameters (class 0x0B, command 0x0001) as
// plain functions: the read request, the 70-byte block as the 21-field
// channel text and back into the set frame, and the bit-rate list.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace lowrate {

inline constexpr int kChannelBlockBytes = 70;
inline constexpr int kChannelFields = 21;
// Where the program name and the provider lie in the block, 20 bytes each.
inline constexpr int kNameAt = 18, kProviderAt = 38, kNameBytes = 20;
// Bytes skipped between the reply header and the block.
inline constexpr int kChannelReplySkip = 9;

// 01 02 00 05 0B FF 00 01, channel.
QByteArray ChannelReadRequest(int channel);
// The 21 ";"-ended fields of a block (field 3 the rate in Mbit/s, "."
// decimal, fields 16 to 20 four upper-case hex digits, the names without
// their zero bytes and any ";", trimmed).
QString ChannelText(const QByteArray& block);
// The 79-byte set frame from a channel text (field 3 the rate code). Every
// field is checked first: one that is missing or does not fit its bytes
// throws frames::BadValue naming it, before anything is built. Names are
// cut at 20 bytes of code page 936, never inside a character; a name given
// in `deviceNames` (program name, provider) goes as those bytes instead.
QByteArray ChannelSetFrame(int channel, const QString& text,
                           const std::array<std::optional<QByteArray>, 2>& deviceNames = {});

// "1Mbps", "1.125Mbps" .. "15Mbps": 113 items, position = code - 8.
QStringList RateItems();
// The list position of a rate read in Mbit/s ("." or "," as separator);
// -1 when it is none of the list's.
int RatePosition(const QString& mbps);

// ---- Transport-stream settings (read 0x0008, set 0x0007), input interface
// (read 0x000A, set 0x000C) and network settings (0x0009).
QByteArray TsConfigRequest();
inline constexpr int kTsConfigBytes = 10;
// TS id and network id (four hex digits), rate, sampling code and version
// (100 x major + 10 x minor), each ";"-ended.
QString TsConfigText(const QByteArray& block);
// From the first four fields; ids above 16 bits or not hex, a rate above
// 24 bits or not a number and a code above a byte throw frames::BadValue.
QByteArray TsConfigFrame(const QString& text);
QByteArray InputInterfaceRequest();
// 0 CVBS, 1 SDI (a device's own other byte goes back as it came).
QByteArray InputInterfaceFrame(quint8 interface);
QByteArray NetConfigRequest();
inline constexpr int kNetConfigBytes = 30;
// Addresses dotted, the port decimal, the MACs as hex pairs joined by
// separator; ";"-ended.
QString NetConfigText(const QByteArray& block, QChar separator);

} // namespace lowrate
