/*
 * Turns scaled whole numbers into decimal text and back without floating point. FixedDecimal
 * splits the value by a power of ten, ShortestDecimal trims what FixedDecimal returns, and
 * ScaledDecimal goes the other way, checking the characters before it rebuilds the number from its
 * whole and fraction digits.
 */
#include "common/DecimalText.h"

namespace {
qint64 powerOfTen(int n) {
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}
} // namespace

QString FixedDecimal(qint64 value, int decimals) {
    const qint64 scale = powerOfTen(decimals);
    // Unsigned subtraction gives the lowest qint64 a magnitude too, where negating it as signed
    // would overflow.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    QString text = QString::number(magnitude / quint64(scale));
    if (decimals > 0)
        text += QLatin1Char('.') + QString::number(magnitude % quint64(scale)).rightJustified(decimals, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString ShortestDecimal(qint64 value, int decimals) {
    QString text = FixedDecimal(value, decimals);
    // Without decimals the end zeros belong to the number: 100 must not become 1.
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

std::optional<qint64> ScaledDecimal(const QString& text, int decimals, bool truncate) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? t : t.left(point);
    QString fraction = point < 0 ? QString() : t.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    for (const QString* part : {&whole, &fraction})
        for (QChar c : *part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
    // Digits past the scale must be zeros for the value to stay whole.
    if (truncate)
        fraction.truncate(decimals);
    while (fraction.size() > decimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // Twelve whole digits, leading zeros counted, fit 64 bits with up to 6 decimals.
    if (fraction.size() > decimals || whole.size() > 12)
        return std::nullopt;
    // Padding on the right gives the fraction its scale: "2.5" with 3 decimals is 2 * 1000 + 500 =
    // 2500.
    const qint64 value = (whole.isEmpty() ? 0 : whole.toLongLong()) * powerOfTen(decimals) +
                         (fraction.isEmpty() ? 0 : fraction.leftJustified(decimals, QLatin1Char('0')).toLongLong());
    return negative ? -value : value;
}
