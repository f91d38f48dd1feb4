// Small pure helpers of the main window: CRC, hex text, list fields.
#include "hubdesk/mainwin/SettingsStore.h"

#include "common/Crc32Mpeg2.h"
#include "common/HexText.h"

uint32_t SettingsStore::Crc32Mpeg2(const uint8_t* data, int n) {
    if (n <= 0 || !data)
        return 0xFFFFFFFFu;
    return hd::Crc32Mpeg2(data, std::size_t(n));
}

bool SettingsStore::IsNotDecimalText(const QString& text) {
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return true;
    return false;
}

int64_t SettingsStore::HexToInt(const QString& text) {
    if (text.isEmpty())
        return 0;
    // Leading zeros carry no value; more than eight digits after them do not
    // fit 32 bits and are refused instead of wrapping to a small number.
    qsizetype start = 0;
    while (start < text.size() - 1 && text[start] == QLatin1Char('0'))
        ++start;
    const auto v = hd::ParseHex(QStringView(text).mid(start), 8);
    return v ? int64_t(*v) : -1;
}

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

QString SettingsStore::DeleteListField(const QString& text, int n) {
    const QString comma = QStringLiteral(",");
    const int a = FindNthSeparator(text, comma, n);
    const int b = FindNthSeparator(text, comma, n - 1);
    return text.left(b) + text.mid(a);
}
