/*
 * Builds the command frames of three device families from texts and numbers. One family uses a
 * body of byte values, written as decimal text with commas; the others use hexadecimal text whose
 * letters are shifted and which ends in E. Numeric fields go through readDecimal and checkByte,
 * which throw ESerlinkError on bad input, while an unknown command code gives an empty result
 * instead. The functions share no changing state, so they may be called in any order.
 */
#include "serlink/SerlinkFrames.h"

#include <QStringList>

namespace serlink {
namespace {

// "001.002.003" gives "010203".
QString threeBytes(const QString& text, const QString& what) {
    const std::vector<int> g = groups(text, 3, what);
    return hh(g[0]) + hh(g[1]) + hh(g[2]);
}

// BitsToHexDigit() of a status text, which must stay one hexadecimal digit.
QString statDigit(const QString& stat) {
    // Four positions at most can matter: "1111" gives F, while "10000" gives 10 and is refused.
    // Leading zeros do no harm, and an empty text gives 1.
    const QString digit = BitsToHexDigit(stat);
    if (digit.size() != 1)
        throw ESerlinkError(QStringLiteral("stat \"%1\" gives %2, more than one hexadecimal digit").arg(stat, digit));
    return digit;
}

} // namespace

// The text is stored as UTF-8, which is how SerlinkControl::Invoke reads it back.
ESerlinkError::ESerlinkError(const QString& message) : std::runtime_error(message.toStdString()) {}

// Pads to two digits but does not cut: 5 gives "05" and 256 would give "100", so callers check the
// range first.
QString hh(int v) {
    return QStringLiteral("%1").arg(quint32(v), 2, 16, QLatin1Char('0')).toUpper();
}

// Reads the text as binary, leftmost position highest. The last position counts as 1 for anything
// but "0", the others only for "1": "101" gives 5, and "1x" gives 2 + 1 = 3.
QString BitsToHexDigit(const QString& s) {
    // An empty text has no last character equal to "0".
    if (s.isEmpty())
        return QStringLiteral("1");
    quint64 value = 0;
    const int n = int(s.size());
    for (int i = 0; i < n; ++i) {
        const int power = n - 1 - i;
        if (power == 0) {
            if (s[i] != QLatin1Char('0'))
                value += 1;
        } else if (s[i] == QLatin1Char('1')) {
            // Past 63 positions the value is long out of any frame's reach.
            value += power < 64 ? (quint64(1) << power) : (quint64(1) << 63);
        }
    }
    return QString::number(value, 16).toUpper();
}

// A to F become J to O, so "FE59" turns into "ON59". No hexadecimal E is left in the data, and the
// E that closes a frame stays distinct. Lower-case letters pass unchanged.
QString HexToFrameLetters(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            c = QChar(c.unicode() - 'A' + 'J');
    }
    return out;
}

int readDecimal(const QString& text, const QString& what) {
    // Leading blanks and a sign are allowed, as the original's reader did.
    QString t = text;
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    // The characters are tested first because toInt alone would also accept trailing blanks. " 12"
    // gives 12; "12 ", a lone sign and an empty text throw, as does a number too large for an int.
    bool valid = !t.isEmpty();
    for (int i = 0; valid && i < t.size(); ++i) {
        const QChar c = t[i];
        valid = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (i == 0 && t.size() > 1 && (c == QLatin1Char('-') || c == QLatin1Char('+')));
    }
    bool ok = false;
    const int v = valid ? t.toInt(&ok) : 0;
    if (!ok)
        throw ESerlinkError(QStringLiteral("%1: '%2' is not a valid integer value").arg(what, text));
    return v;
}

int checkByte(int v, const QString& what) {
    if (v < 0 || v > 255)
        throw ESerlinkError(QStringLiteral("%1: %2 does not fit in a byte (0 to 255)").arg(what).arg(v));
    return v;
}

int readByte(const QString& text, const QString& what) {
    return checkByte(readDecimal(text, what), what);
}

std::vector<int> groups(const QString& text, int count, const QString& what) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        const int width = (i == count - 1 && count != 3) ? 2 : 3;
        out.push_back(readByte(text.mid(4 * i, width), QStringLiteral("%1 group %2").arg(what).arg(i + 1)));
    }
    return out;
}

// Fields count from 1. The guard is needed because section() takes a negative index as counting
// from the end.
QString NthField(const QString& text, int n) {
    return n < 1 ? QString() : text.section(QLatin1Char(','), n - 1, n - 1);
}

// A missing or empty field throws, while a number beyond a byte keeps its low eight bits: 300
// gives 44.
char FieldToChar(const QString& text, int n) {
    return char(readDecimal(NthField(text, n), QStringLiteral("frame byte %1").arg(n)) & 0xFF);
}

// The lead is field 1 for NthField, so body byte i is field i + 2.
QString family1Text(quint8 lead, const Family1Body& body) {
    QString text = QString::number(lead) + QLatin1Char(',');
    for (quint8 b : body)
        text += QString::number(b) + QLatin1Char(',');
    return text;
}

// Each index here has a case in userCommandBody; 3, 9 and 19 have none and are left out. The order
// is not numeric, so keep it when adding an index.
const std::array<int, 29>& userCommandWalk() {
    static const std::array<int, 29> walk{0,  1,  2,  7,  8,  6,  4,  5,  20, 21, 22, 23, 24, 25, 26,
                                          27, 28, 29, 30, 31, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    return walk;
}

std::optional<Family1Body> userCommandBody(const QString& userid, int index) {
    std::array<int, 9> p{};
    int code = 0;
    const QString what = QStringLiteral("userid");
    // Parsing waits until a case asks for it, so the cases that never use userid accept any text.
    auto four = [&] { return groups(userid, 4, what); };
    auto whole = [&] { return readByte(userid, what); };
    switch (index) {
    case 0: case 1: case 2: case 4: case 5: {
        const auto g = four();
        p = {g[0], g[1], g[2], g[3]};
        code = index == 0 ? 35 : index == 1 ? 33 : index == 2 ? 34 : index == 4 ? 53 : 54;
        break;
    }
    case 6:
        p = {whole()};
        code = 55;
        break;
    case 7: {
        const auto g = groups(userid, 7, what);
        // The constant 1 takes byte 3, which moves the fourth group to byte 4.
        p = {g[0], g[1], g[2], 1, g[3], g[4], g[5], g[6]};
        code = 36;
        break;
    }
    case 8: {
        static const QStringList ids{"01", "02", "03", "04", "05"};
        static const int rows[5][4] = {{15, 15, 15, 127}, {15, 14, 15, 127}, {14, 10, 15, 127}, {14, 127, 15, 127}, {14, 126, 15, 127}};
        // The row number ties ids to rows, so both must keep the same order. The match is exact:
        // "02" gives 15, 14, 15, 127, while "2" gives nullopt rather than an error.
        const int row = int(ids.indexOf(userid));
        if (row < 0)
            return std::nullopt;
        p = {rows[row][0], rows[row][1], rows[row][2], rows[row][3]};
        code = 57;
        break;
    }
    case 10: case 11: case 12: {
        const auto g = four();
        // The fourth group is sent three times, in bytes 3 to 5.
        p = {g[0], g[1], g[2], g[3], g[3], g[3]};
        code = index == 10 ? 39 : index == 11 ? 45 : 43;
        break;
    }
    case 13: case 14: case 15: case 16: case 17: case 18: {
        static const int marks[] = {58, 87, 63, 65, 69, 67};
        const auto g = four();
        // marks follows the case order from 13, so index 15 puts 63 in byte 3 and moves the fourth
        // group to byte 4.
        p = {g[0], g[1], g[2], marks[index - 13], g[3]};
        code = 47;
        break;
    }
    case 20: case 21: {
        const auto g = groups(userid, 3, what);
        p = {g[0], g[1], g[2], index == 20 ? 38 : 47};
        code = 47;
        break;
    }
    case 22: case 23: case 26: case 27: {
        const int m = index == 22 ? 88 : index == 23 ? 89 : index == 26 ? 86 : 87;
        p = {0, 0, 0, m, m, m};
        code = 58;
        break;
    }
    case 24: case 25: case 28: case 29: case 30: case 31: {
        const int m = index == 24 ? 84 : index == 25 ? 85 : index == 28 ? 95 : index == 29 ? 97 : index == 30 ? 75 : 77;
        // Same layout as the cases above, with the whole userid as one number in byte 6.
        p = {0, 0, 0, m, m, m, whole()};
        code = 58;
        break;
    }
    default:
        return std::nullopt;
    }
    Family1Body body{};
    // The cast loses nothing: each value is a checked byte or a small constant.
    for (int i = 0; i < 9; ++i)
        body[i] = quint8(p[i]);
    body[9] = body[10] = body[11] = quint8(code);
    return body;
}

// Unlike the user commands, the code stands in byte 11 alone, because the eight boxes take bytes 3
// to 10. names must follow the order of boxes, or an error would blame the wrong one.
Family1Body groupCommandBody(const QString& boxid, const std::array<int, 8>& boxes) {
    static const char* const names[] = {"box7", "box7_b", "box14", "box14_b", "box21", "box21_b", "box24", "box24_b"};
    const auto g = groups(boxid, 3, QStringLiteral("boxid"));
    Family1Body body{};
    body[0] = quint8(g[0]);
    body[1] = quint8(g[1]);
    body[2] = quint8(g[2]);
    for (int i = 0; i < 8; ++i)
        body[3 + i] = quint8(checkByte(boxes[i], QLatin1String(names[i])));
    body[11] = 99;
    return body;
}

// Top "001.002.003" with stat "101" and code 1 gives "US01020355E". Codes 2 and 3 ignore stat, and
// an unknown code returns before top is read.
QString dev2UserFrame(const QString& top, const QString& stat, int code) {
    QString payload;
    switch (code) {
    case 1: payload = QStringLiteral("5") + statDigit(stat); break;
    case 2: payload = QStringLiteral("66"); break;
    case 3: payload = QStringLiteral("6B"); break;
    default: return QString();
    }
    return QStringLiteral("US") + HexToFrameLetters(threeBytes(top, QStringLiteral("top")) + payload) + QStringLiteral("E");
}

QString dev2SendFpFrame(const QString& pindstr) {
    // The prefix stays outside the conversion, which would turn its F into O. The text itself is
    // not checked.
    return QStringLiteral("FL") + HexToFrameLetters(pindstr) + QStringLiteral("E");
}

QString dev2CommonFrame(const QString& sedstr, int code) {
    const QString what = QStringLiteral("sedstr");
    auto us = [](const QString& payload) { return QStringLiteral("US") + HexToFrameLetters(payload) + QStringLiteral("E"); };
    switch (code) {
    // For "10" the payload FE590A9B is sent as "USON590J9KE".
    case 1: return us(QStringLiteral("FE59") + hh(readByte(sedstr, what)) + QStringLiteral("9B"));
    case 2: return us(QStringLiteral("FE4A") + hh(readByte(sedstr, what)) + QStringLiteral("9B"));
    case 3: return us(QStringLiteral("FE3C") + hh(readByte(sedstr, what)) + QStringLiteral("9B"));
    case 4: return HexToFrameLetters(QStringLiteral("25C7FACE68828280807F7F00FF")) + QStringLiteral("E");
    case 0: return HexToFrameLetters(QStringLiteral("25C7FACE6882824040BFBF00FF")) + QStringLiteral("E");
    case 5: {
        // "12,34" gives the bytes 0C and 22; a missing field throws.
        const int x = readByte(NthField(sedstr, 1), QStringLiteral("sedstr x"));
        const int y = readByte(NthField(sedstr, 2), QStringLiteral("sedstr y"));
        return us(QStringLiteral("FD") + hh(x) + hh(y) + QStringLiteral("9B"));
    }
    case 6: return us(QStringLiteral("FE59FF9B"));
    default: return QString();
    }
}

QString dev3UserFrame(const QString& topid, int code, const QString& stat) {
    if (code != 1)
        return QString();
    // The S may go through the conversion because it lies outside A to F.
    return HexToFrameLetters(QStringLiteral("S22") + threeBytes(topid, QStringLiteral("topid")) + QStringLiteral("0") + statDigit(stat))
        + QStringLiteral("E");
}

QString dev3CommonFrame(int code, const QString& area) {
    switch (code) {
    case 1: case 3: {
        const int v = readByte(area, QStringLiteral("area"));
        // The value is followed by its complement to 255: "10" gives 0A and F5, so code 1 sends
        // "S88J6590JO5E".
        return HexToFrameLetters(QLatin1String(code == 1 ? "S88A659" : "S88C33C") + hh(v) + hh(255 - v)) + QStringLiteral("E");
    }
    // The same frame as code 1 with 255, but area is not read.
    case 2: return HexToFrameLetters(QStringLiteral("S88A659FF00")) + QStringLiteral("E");
    default: return QString();
    }
}

} // namespace serlink
