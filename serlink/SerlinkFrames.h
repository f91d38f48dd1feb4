#pragma once
// The frames of the three device families the code sender addresses, as
// plain functions. Every builder checks its whole input first and raises
// ESerlinkError, so a frame is either complete and right or not built.
#include <QByteArray>
#include <QString>

#include <array>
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
QString bits(const QString& s);
// Hexadecimal letters A..F written as J..O; everything else stays.
QString letters(const QString& s);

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
QByteArray family1Frame(quint8 lead, const Family1Body& body);
// dev1_conuser: nine parameters and the command code three times. Raises
// for an Index or an Index-8 userid not in the table.
Family1Body userCommandBody(const QString& userid, int index);
// dev1_congroup: the three groups of boxid, the eight box values, 99.
Family1Body groupCommandBody(const QString& boxid, const std::array<int, 8>& boxes);
// The order dev1_conuser walks its table in; one delay after each entry.
const std::array<int, 29>& userCommandWalk();

// Families 2 and 3: one line of text, ending "E". Unknown codes raise.
QString dev2UserFrame(const QString& top, const QString& stat, int code);
QString dev2SendFpFrame(const QString& pindstr);
QString dev2CommonFrame(const QString& sedstr, int code);
QString dev3UserFrame(const QString& topid, int code, const QString& stat);
QString dev3CommonFrame(int code, const QString& area);

} // namespace serlink
