#pragma once
// The frames of the three device families the code sender addresses, as
// plain functions. Every builder checks its whole input first and raises
// ESerlinkError, so a frame is either complete and right or not built.
#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace serlink {

class ESerlinkError : public std::runtime_error {
public:
    explicit ESerlinkError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Upper-case hexadecimal, at least two digits.
QString hh(int v);
// A text of binary digits as upper-case hexadecimal: the last character
// counts 1 unless it is "0", every other position its power of two when it
// is "1" ("1010" gives A, "" gives 1).
QString BitsToHexDigit(const QString& s);
// Hexadecimal letters A..F written as J..O; everything else stays.
QString HexToFrameLetters(const QString& s);
// Field n (from 1) of a text whose fields each end with ","; the text
// after the last "," is one more field; empty past the end.
QString NthField(const QString& text, int n);
// Field n of a text of decimal numbers as the byte of its low 8 bits.
char FieldToChar(const QString& text, int n);

// A decimal number (optional sign); `what` names it in the error.
int readDecimal(const QString& text, const QString& what);
// A decimal number that fits a byte.
int readByte(const QString& text, const QString& what);
int checkByte(int v, const QString& what);
// The decimal groups of a text in three-wide columns with one separator
// between (aaa bbb ccc dd); with four or seven groups the last is two wide.
std::vector<int> groups(const QString& text, int count, const QString& what);

// Family 1: 13 bytes, the lead byte (37 in the first sending, 82 in the
// second) and twelve more.
inline constexpr quint8 FirstLead = 37;
inline constexpr quint8 SecondLead = 82;
using Family1Body = std::array<quint8, 12>;
// The frame as text: 13 decimal numbers, each followed by ",".
QString family1Text(quint8 lead, const Family1Body& body);
// dev1_conuser: nine parameters and the command code three times; none for
// an Index or an Index-8 userid not in the table (nothing is sent then).
std::optional<Family1Body> userCommandBody(const QString& userid, int index);
// dev1_congroup: the three groups of boxid, the eight box values, 99.
Family1Body groupCommandBody(const QString& boxid, const std::array<int, 8>& boxes);
// The order dev1_conuser walks its table in; one delay after each entry.
const std::array<int, 29>& userCommandWalk();

// Families 2 and 3: one line of text, ending "E"; an empty text for a code
// that sends nothing.
QString dev2UserFrame(const QString& top, const QString& stat, int code);
QString dev2SendFpFrame(const QString& pindstr);
QString dev2CommonFrame(const QString& sedstr, int code);
QString dev3UserFrame(const QString& topid, int code, const QString& stat);
QString dev3CommonFrame(int code, const QString& area);

} // namespace serlink
