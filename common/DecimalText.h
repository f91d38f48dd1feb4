#pragma once
// Decimal texts in exact integer arithmetic: values that stand for decimals
// (MHz, dB, Mbit/s) are kept as whole numbers of their smallest step, so a
// step of 5 Hz or 0.5 dB never drifts, and "." is the separator whatever the
// locale.
#include <QString>

#include <optional>

// value / 10^decimals in its shortest form ("474", "2.5", "-0.5").
QString ShortestDecimal(qint64 value, int decimals);
// value / 10^decimals with exactly `decimals` decimals ("450.000005").
QString FixedDecimal(qint64 value, int decimals);
// The text's value times 10^decimals when that is a whole number (blanks
// around, a sign and one "." allowed); none for any other text. With
// `truncate`, digits past the scale are cut off (toward zero) instead.
std::optional<qint64> ScaledDecimal(const QString& text, int decimals, bool truncate = false);
