#pragma once
// The time offset section that the two-output multiplexers insert into
// their outputs: plain functions over a time and a difference in hours.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace timetables {

// Hours of the page's time difference: the decimal value of the text (0
// when empty); a value above 24 counts back from 24 (25 is -1, 30 is -6).
// Nothing for a text that is no whole number.
std::optional<int> TimeDifferenceHours(const QString& text);

// Modified Julian Date of the day of t.
int ModifiedJulianDate(const QDate& day);

// The 14 bytes of the section for the time t: table_id 0x73, section_length
// 11, MJD and BCD time, no descriptors, CRC-32/MPEG-2.
QByteArray TimeOffsetSection(const QDateTime& t);

// Whether the target list ("IP,TDT1,TDT2,;" entries) switches output 1 and
// output 2 of the multiplexer at `ip` on ("0") in any of its entries.
std::pair<bool, bool> ListedOutputs(const QString& list, const QString& ip);

} // namespace timetables
