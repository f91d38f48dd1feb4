// Small pure helpers of the main window: CRC, hex text, list fields.
#include "hubdesk/mainwin/SettingsStore.h"

#include "common/Crc32Mpeg2.h"
#include "common/HexText.h"

#include <QLocale>

uint32_t SettingsStore::Crc32Mpeg2(const uint8_t* data, int n) {
    // The value for no data is the start value of this CRC, which has no final XOR.
    if (n <= 0 || !data)
        return 0xFFFFFFFFu;
    return hd::Crc32Mpeg2(data, std::size_t(n));
}

// Signs, spaces and points count as non-decimal, so "-5" gives true; an empty text gives false.
bool SettingsStore::IsNotDecimalText(const QString& text) {
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return true;
    return false;
}

// Adds up the set bits of each digit: "1F" is 1+2+4+8 for the F plus 16 for the 1, so 31. A
// character that is no hex digit gives -1 wherever it stands, and so does "FFFFFFFF".
int32_t SettingsStore::HexToInt(const QString& text) {
    if (text.isEmpty())
        return 0;
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    uint32_t value = 0;
    const qsizetype last = text.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const qsizetype d = digits.indexOf(text[i].toUpper());
        if (d < 0)
            return -1;
        // Bit weights of 32 and above wrap to nothing: only the last eight
        // digits count.
        const qsizetype firstWeight = 4 * (last - i);
        for (int b = 0; b < 4; ++b)
            if ((d >> b) & 1 && firstWeight + b < 32)
                value += uint32_t(IntPower(2, int32_t(firstWeight + b)));
    }
    return int32_t(value);
}

int32_t SettingsStore::IntPower(int32_t a, int32_t b) {
    if (b == 0)
        return 1;
    // Repeated multiplication on 32 bits, wrapping as the integers do.
    uint32_t result = uint32_t(a);
    // Unsigned, because signed overflow is undefined; 2 to the 31st comes back as the lowest
    // int32_t, which HexToInt casts back to bit 31.
    for (int32_t i = 1; i < b; ++i)
        result *= uint32_t(a);
    return int32_t(result);
}

void SettingsStore::GetDecimalSeparator(QString& text) {
    // The separator is the second character of the locale's 0.5, as in "0,5".
    const QString half = QLocale().toString(0.5);
    text = half.size() > 1 ? half.mid(1, 1) : QStringLiteral(".");
}

// Returns the index just after the n-th separator: 4 for "a,b,c," and n = 2. With fewer separators
// it is the index after the last one found, or 0 if there is none.
int SettingsStore::FindNthSeparator(const QString& text, const QString& separator, int n) {
    if (n <= 0 || separator.isEmpty())
        return 0;
    int p = 0;
    for (int round = 0; round < n; ++round) {
        const int q = int(text.indexOf(separator, p));
        if (q < 0)
            break;
        p = q + 1;
    }
    return p;
}

// Cuts from the start of field n through its comma: "a,b,c," with n = 2 gives "a,c,". Past the
// last comma both positions are equal and the text stays whole.
QString SettingsStore::DeleteListField(const QString& text, int n) {
    const QString comma = QStringLiteral(",");
    const int a = FindNthSeparator(text, comma, n);
    const int b = FindNthSeparator(text, comma, n - 1);
    return text.left(b) + text.mid(a);
}
