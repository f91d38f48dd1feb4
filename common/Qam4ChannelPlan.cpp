/*
 * Works in integer thousandths: texts are scaled on the way in, and channel positions are computed
 * in the same unit.
 */
#include "common/Qam4ChannelPlan.h"

#include "common/DecimalText.h"

namespace hd {

std::optional<WholeThousandths> SplitThousandths(const QString& text) {
    const std::optional<qint64> value = ScaledDecimal(text, 3);
    // The whole part must fit 32 bits, or the cast below would drop its high bits. "800.125"
    // scales to 800125 and splits into 800 and 125.
    if (!value || *value < 0 || *value / 1000 > 0xFFFFFFFFLL)
        return std::nullopt;
    return WholeThousandths{quint32(*value / 1000), quint32(*value % 1000)};
}

QString ThousandthsText(quint32 whole, quint32 thousandths) {
    return FixedDecimal(qint64(whole) * 1000 + qint64(thousandths), 3);
}

std::optional<qint64> ThousandthsWithin(const QString& text, qint64 low, qint64 high) {
    // Checked in billionths, so a typed 860.0004 still counts as in range.
    constexpr int decimals = 9;
    constexpr qint64 perThousandth = 1000000;
    const std::optional<qint64> value = ScaledDecimal(text, decimals, true);
    if (!value || *value < low * perThousandth || *value > high * perThousandth)
        return std::nullopt;
    // Adding half a thousandth first makes the division round: 6.8755 gives 6876, 6.8754 gives
    // 6875.
    return (*value + perThousandth / 2) / perThousandth;
}

std::vector<qint64> ChannelFrequencyPlan(qint64 startThousandths, int spacingMhz, int mode) {
    std::vector<qint64> out;
    // Start 474000, spacing 8 and mode 2 give 474000, 490000, 498000 and 506000.
    for (int j = 0; j < 5; ++j)
        if (j != mode - 1)
            out.push_back(startThousandths + qint64(j) * spacingMhz * 1000);
    return out;
}

} // namespace hd
