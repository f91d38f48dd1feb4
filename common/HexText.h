#pragma once
// Hex and decimal texts as the programs type, store and send them: upper-case
// hex, two digits a byte. The readers here are strict: a text with any other
// character, or with more digits than the value holds, is refused rather than
// cut or wrapped.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace hd {

// Upper-case hex, two digits a byte.
QString BytesToHex(QByteArrayView bytes);

// value as exactly `digits` upper-case hex digits (higher digits dropped by
// the caller's choice of width, never here: the value must fit).
QString ToHex(quint64 value, int digits);

// 1 to maxDigits hex digits (either case), nothing else.
std::optional<quint64> ParseHex(QStringView text, int maxDigits);

// Hex digits (either case) whose value fits 32 bits; leading zeros carry no
// value. Nothing for the empty text, any other character or a larger value.
std::optional<quint32> ParseHexWord(QStringView text);

// Two typed numbers (program numbers, PIDs) name one number: hex texts of
// one value whatever their letter case or leading zeros; a text that is no
// hex number is the same only as itself.
bool SameHexNumber(QStringView a, QStringView b);

// An even number of hex digits, nothing else; the empty text gives no bytes.
std::optional<QByteArray> HexToByteArray(QStringView text);

// 1 or more decimal digits (leading zeros allowed, no sign, no blanks) whose
// value is at most maxValue.
std::optional<quint64> ParseDecimal(QStringView text, quint64 maxValue);

// A MAC address text: six pairs of hex digits (either case) in 17
// characters, one character between the pairs; that character must be
// `separator` unless it is null.
bool IsMacText(QStringView text, QChar separator = QChar());

// A dotted IPv4 address as the devices take it: eight upper-case hex digits,
// first octet first. Nothing for a text that is not four decimal octets of
// 0 to 255 (such as the "255" an address edit gives while a field is bad).
std::optional<QString> IpAddressHex(QStringView dotted);

} // namespace hd
