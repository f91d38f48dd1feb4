#pragma once
// The DVB-T modulator's parameters as plain functions: the class 0x0D set
// frame built from the nine-field value text (";"-ended fields, "." as the
// decimal point whatever the locale), the corrections the page makes to
// what it sends, and the device's codes as list items. A text that is not a
// number of its kind throws frames::BadValue naming it, before any byte is
// built.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dvbt {

// The output frequency every send carries, in kHz.
inline constexpr int kCentreFrequencyKhz = 35000;

// 60 bytes: head, the nine items of address 0x00 (constellation, alpha,
// code rate, guard interval, carrier mode, bandwidth, centre and RF
// frequency in kHz, gain in tenths of a dB) and the CRC.
QByteArray ParametersFrame(const QString& text);
// kHz kept within 48000..862000 and floored to a multiple of 250 (a
// fraction of a kHz dropped first).
QString FitRfFrequency(const QString& khz);
// "3.5" dB as "35" tenths.
QString GainTenths(const QString& gain);
// The device's value divided by `divisor` as an item of a list of `count`
// items; -1 for a value outside it or not a number.
int ListItem(const QString& value, int divisor, int count);
// "0", "0.5" .. "20": the gain list, refilled on every read.
QStringList GainItems();

} // namespace dvbt
