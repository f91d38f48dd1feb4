#pragma once
// The four-channel QAM modulator's numbers, the same in both programs: a
// value in thousandths travels as its whole part and its thousandths (the
// "000.000" text split at the point, 16 bits each), and the five frequency
// modes place the four channels on four of five positions a channel
// spacing apart. Exact decimal arithmetic on the texts ("." whatever the
// locale).
#include <QString>

#include <optional>
#include <vector>

namespace hd {

struct WholeThousandths {
    quint32 whole = 0;
    quint32 thousandths = 0;
};

// The text's value split at the point: none for a text that is no number,
// is negative, or is not a whole number of thousandths.
std::optional<WholeThousandths> SplitThousandths(const QString& text);
// whole + thousandths / 1000 as "0.000" ("800.125", "6.875").
QString ThousandthsText(quint32 whole, quint32 thousandths);
// The text's value rounded to the thousandth when it is a number within
// low..high thousandths (inclusive); none otherwise.
std::optional<qint64> ThousandthsWithin(const QString& text, qint64 low, qint64 high);
// The positions start + j × spacing (j = 0..4), in thousandths; mode 1..5
// leaves out position mode − 1, any other mode none.
std::vector<qint64> ChannelFrequencyPlan(qint64 startThousandths, int spacingMhz, int mode);

} // namespace hd
