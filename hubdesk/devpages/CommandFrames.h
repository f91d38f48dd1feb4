#pragma once
// Command frames of the low-rate encoder multiplexer (class 0x0B), the H.264
// HD encoder (class 0x08) and the QPSK modulator's MAC (class 0x04), and the
// value readers every frame builder uses. Builders take the pages' texts and
// give the bytes to write; a value that is not in its form, or does not fit
// its field, throws BadValue before any byte is built, so nothing half-made
// ever reaches a device.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

namespace frames {

// A value a frame cannot carry: what it was for and the text given, and
// whether the text reads as no number at all (rather than one too large
// for its field).
class BadValue : public std::invalid_argument {
public:
    BadValue(const QString& field, const QString& text, bool notNumber = false);
    QString field;
    QString text;
    bool notNumber = false;
};

// ---- Value readers (throw BadValue, naming the field).
// A hex text (empty: 0) read as a number, so "100" is 0x0100; above FFFF refused.
uint16_t Hex16(const QString& text, const QString& field);
// Up to eight hex digits (empty: 0).
uint32_t Hex32(const QString& text, const QString& field);
// Decimal texts (blanks around allowed) no larger than the field holds.
uint8_t Dec8(const QString& text, const QString& field);
uint16_t Dec16(const QString& text, const QString& field);
uint32_t Dec32(const QString& text, const QString& field);
// Hex digits two a byte, at most maxBytes bytes.
QByteArray HexBytes(const QString& text, int maxBytes, const QString& field);
// Dotted decimal IPv4, one byte a part.
QByteArray Ipv4Bytes(const QString& text, const QString& field);
// The digit pairs at positions 1, 4, 7, 10, 13 and 16, whatever stands between.
QByteArray MacBytes(const QString& text, const QString& field);
// The text in code page 936, cut to at most width bytes at a whole
// character, then padded with pad up to width.
QByteArray FixedName(const QString& text, int width, char pad);

void AppendBe16(QByteArray& out, uint32_t v);
void AppendBe32(QByteArray& out, uint32_t v);
uint16_t Be16At(const QByteArray& b, int i);
uint32_t Be32At(const QByteArray& b, int i);
QString Hex4(uint32_t v);

// Item n (1-based) of a text whose items each end with end; empty when missing.
QString EndedItem(const QString& text, QChar end, int n);
// The ended items of a text (what follows the last end is no item).
QStringList EndedItems(const QString& text, QChar end);

// PID map replies: pairs of 16-bit old and new PIDs. A pair whose old PID
// has both bytes 0x00 or 0xFF is empty. Each other pair gives eight hex
// digits and ","; newPids gets each new PID as four hex digits.
QString PidMapPairsText(const QByteArray& pairs, QStringList& newPids);
// At most `pairs` items of eight hex digits ("," ended) as old/new pairs;
// the pairs no item fills are FF FF FF FF.
QByteArray PidMapPairs(const QString& items, int pairs);

// ---- Low-rate encoder multiplexer, class 0x0B.
// The item head: class, address and the 16-bit command.
QByteArray EncoderMuxItem(uint16_t command);
QByteArray EncoderMuxStatusRequest();
constexpr int kEncoderMuxStatusBytes = 9;
// Byte 0, bytes 1-4 and 5-8, each in decimal and ";".
QString EncoderMuxStatusText(const QByteArray& data);
QByteArray EncoderMuxNitRequest(uint8_t section);
QByteArray EncoderMuxPidMapRequest();
constexpr int kEncoderMuxPidPairs = 5;
// Entry 1 of the PID map text, at most five pairs.
QByteArray EncoderMuxPidMapFrame(const QString& pidMapText);
QByteArray EncoderMuxInputSearchRequest();
QByteArray EncoderMuxNitBlockFrame(uint8_t block, const QByteArray& data1024);

// The multiplexer's input programs and output programs (EncoderMuxFrames.cpp).
// A set command without data: 0x000A opens the output programs, 0x0008
// closes them, 0x000B follows the encoder channels.
QByteArray EncoderMuxCommand(uint16_t command);
// Get 3: the input summary, its reply's item head and data.
QByteArray EncoderMuxSummaryRequest();
constexpr int kEncoderMuxSummaryHead = 8;
constexpr int kEncoderMuxSummaryBytes = 63;
// Five ";"-ended fields: bytes 0-1 in hex, the program count, then the
// ten CA ids, input EMM PIDs and output EMM PIDs, each non-zero one as
// four hex digits and ",".
QString EncoderMuxSummaryText(const QByteArray& data);
// Get 4: input program p (0-based).
QByteArray EncoderMuxProgramRequest(uint8_t position);
constexpr int kEncoderMuxProgramHead = 9;
constexpr int kEncoderMuxProgramBytes = 151;
// The program's 20 ";"-ended fields: name, provider, type, CA state, CA
// ids, input and output program number, PMT, PCR and video PID (video
// empty when 0), audio, private and ECM PIDs (lists of "."-ended four hex
// digits, zeros left out), the output flag.
QString EncoderMuxProgramText(const QByteArray& data);
constexpr int kEncoderMuxProgramFields = 19;
// The program frame of input position p from its first 19 fields (the
// program keys' items in the same order); 160 bytes.
QByteArray EncoderMuxProgramFrame(int position, const QStringList& fields);
// The EMM PID frame from the ","-ended input EMM PIDs of a channel; its
// second half adds 16 x channel; 48 bytes.
QByteArray EncoderMuxEmmPidFrame(const QString& emmPids, int channel);
// A status rate as Mbit/s: value x 1504 / 1 000 000 cut (never rounded)
// to two fraction digits, "47." for a whole number, "0" below 1.
QString EncoderMuxRateText(uint32_t value);

// ---- H.264 HD encoder, class 0x08.
// The 140-byte parameter frame of 17 register items from the ";"-ended
// parameter text and the encoder's version number.
QByteArray H264ParameterFrame(const QString& text, int versionNumber);
// Destination IP; stream IP, gateway, netmask; UDP port; target and stream MAC.
QByteArray H264NetworkFrame(const QString& text);
QByteArray H264MacFrame(const QString& mac);
QByteArray H264BlockRequest();
constexpr int kH264BlockItemHead = 8;
constexpr int kH264BlockBytes = 101;
// The 26-field text of the 101-byte parameter block.
QString H264BlockText(const QByteArray& block, QChar macSeparator);

// ---- QPSK modulator MAC, class 0x04 (twelve hex digits).
QByteArray QpskModulatorMacFrame(const QString& twelveHexDigits);

} // namespace frames
