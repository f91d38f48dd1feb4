/*
 * Converts between bytes, numbers and their hex or decimal texts, and checks address texts. The
 * parsers go digit by digit and give up at the first bad character. ParseHexWord and IsMacText
 * build on ParseHex, SameHexNumber on ParseHexWord, and IpAddressHex joins ParseDecimal with
 * ToHex.
 */
#include "common/HexText.h"

#include <QList>

namespace hd {

namespace {
int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}
constexpr char kDigits[] = "0123456789ABCDEF";
} // namespace

QString BytesToHex(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size() * 2);
    for (char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out.append(QLatin1Char(kDigits[v >> 4]));
        out.append(QLatin1Char(kDigits[v & 0x0F]));
    }
    return out;
}

QString ToHex(quint64 value, int digits) {
    QString out(digits, QLatin1Char('0'));
    // Fills from the right, so 0x1F with 4 digits gives "001F".
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QLatin1Char(kDigits[value & 0x0F]);
        value >>= 4;
    }
    return out;
}

std::optional<quint64> ParseHex(QStringView text, int maxDigits) {
    // Sixteen digits are all that 64 bits hold, so a larger maxDigits is refused whatever the
    // text.
    if (text.isEmpty() || text.size() > maxDigits || maxDigits > 16)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const int d = hexDigitValue(c);
        if (d < 0) return std::nullopt;
        value = (value << 4) | static_cast<quint64>(d);
    }
    return value;
}

std::optional<quint32> ParseHexWord(QStringView text) {
    qsizetype start = 0;
    // Stops before the last character, so "000" keeps one zero to parse. The zeros skipped do not
    // count towards the 8 digits.
    while (start < text.size() - 1 && text[start] == QLatin1Char('0'))
        ++start;
    const std::optional<quint64> v = ParseHex(text.mid(start), 8);
    return v ? std::optional<quint32>(quint32(*v)) : std::nullopt;
}

bool SameHexNumber(QStringView a, QStringView b) {
    const std::optional<quint32> x = ParseHexWord(a), y = ParseHexWord(b);
    return x && y ? *x == *y : a == b;
}

std::optional<QByteArray> HexToByteArray(QStringView text) {
    if (text.size() % 2 != 0) return std::nullopt;
    QByteArray out(text.size() / 2, '\0');
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexDigitValue(text[2 * i]);
        const int lo = hexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<char>((hi << 4) | lo);
    }
    return out;
}

std::optional<quint64> ParseDecimal(QStringView text, quint64 maxValue) {
    if (text.isEmpty()) return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < '0' || u > '9') return std::nullopt;
        const quint64 d = u - '0';
        // Tested before the multiplication so that value cannot wrap. With maxValue 255 and value
        // 25, digit 5 passes because (255 - 5) / 10 is 25, and digit 6 fails because the limit
        // falls to 24. The first test keeps maxValue - d from wrapping below zero.
        if (d > maxValue || value > (maxValue - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

std::optional<QString> IpAddressHex(QStringView dotted) {
    const QList<QStringView> parts = dotted.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    QString out;
    for (QStringView part : parts) {
        const auto octet = ParseDecimal(part, 255);
        if (!octet)
            return std::nullopt;
        out += ToHex(*octet, 2);
    }
    return out;
}

bool IsMacText(QStringView text, QChar separator) {
    if (text.size() != 17)
        return false;
    for (int i = 0; i < 17; ++i) {
        // Positions 2, 5, 8, 11 and 14 hold the separators. With a null separator they are not
        // looked at, so they may even differ from each other.
        if (i % 3 == 2) {
            if (!separator.isNull() && text[i] != separator)
                return false;
        } else if (!ParseHex(text.mid(i, 1), 1)) {
            return false;
        }
    }
    return true;
}

} // namespace hd
