#pragma once
// The set frames of the TS-over-IP network settings: the low-rate encoder
// (class 0x0B, command 0x0009, a 30-byte block) and the scrambling
// multiplexer (class 0x0A, command 0x0012, the block and the scramble byte).
// The text's fields are ";"-ended: stream IP, netmask, gateway, stream MAC,
// destination IP, UDP port, target MAC (and the scramble flag, which may
// end the text without ";"). A field that does not fit throws
// frames::BadValue before any byte is built.
#include <QByteArray>
#include <QString>

namespace frames {

QByteArray EncoderMuxNetConfigFrame(const QString& text);
QByteArray ScramblerNetConfigFrame(const QString& text);

} // namespace frames
