// The application object's text conversions. They need no window and no
// settings, and the section helpers of this library use them for their bit
// strings, so they are compiled here; TGlobClass is declared in core/Glob.h.
#include "devmgr/core/Glob.h"

#include "common/HexText.h"

#include <QRegularExpression>

#include <cctype>

bool TGlobClass::IsHex(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7F || !std::isxdigit(c.unicode()))
            return false;
    return true;
}

bool TGlobClass::IsInteger(const QString& text) {
    return IntegerValue(text).has_value();
}

std::optional<qint64> TGlobClass::IntegerValue(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([+-]?)(?:(\\d+)|\\$([0-9A-Fa-f]{1,16}))$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    if (m.capturedLength(3) > 0) {
        // Up to 16 hex digits fill the 64 bits, as two's complement.
        const qint64 v = qint64(m.captured(3).toULongLong(&ok, 16));
        return m.captured(1) == QLatin1String("-") ? qint64(0 - quint64(v)) : v;
    }
    const qint64 v = (m.captured(1) + m.captured(2)).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString TGlobClass::IntToBin(qint64 value, int width) {
    QString digits;
    for (quint64 v = value > 0 ? quint64(value) : 0; v != 0; v >>= 1)
        digits.prepend(QLatin1Char(v & 1 ? '1' : '0'));
    return ZeroPadLeft(digits, width);
}

int TGlobClass::BinToInt(const QString& text) {
    // 32-bit arithmetic that wraps, without validation of the digits.
    quint32 result = 0;
    for (const QChar c : text.toUpper())
        result = result * 2 + quint32(c.unicode() - 48);
    return int(result);
}

QString TGlobClass::BinToHex(const QString& binary, int digits) {
    return ZeroPadLeft(QString::number(quint32(BinToInt(binary)), 16).toUpper(), digits);
}

QString TGlobClass::BufToHex(const unsigned char* bytes, int count) {
    if (!bytes || count <= 0)
        return QString();
    return hd::BytesToHex(QByteArrayView(bytes, count));
}

QString TGlobClass::ZeroPadLeft(const QString& text, int length) {
    return text.size() >= length ? text : QString(length - text.size(), QLatin1Char('0')) + text;
}

QString TGlobClass::ZeroPadHex(const QString& text, int length, bool atRight) {
    QString padded = text;
    if (padded.size() < length) {
        const QString zeros(length - padded.size(), QLatin1Char('0'));
        padded = atRight ? padded + zeros : zeros + padded;
    }
    return padded.toUpper();
}
