#pragma once
// The QAM modulator 4 in 1's output and channel parameters as plain
// functions: the checksummed get and set frames of class 0x0E, the value
// texts the page exchanges with them (";"-ended fields, "." as the decimal
// point whatever the locale), the corrections "Send Setting" makes to the
// output edits and the channel frequencies of the "Freq Mode" list. All
// arithmetic on the texts is exact decimal arithmetic; a text that is not a
// number of its kind throws frames::BadValue naming it, before any byte is
// built.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qam4 {

// ---- Get requests and their replies.
QByteArray OutputValuesRequest();  // 27 bytes: the nine common values
QByteArray ChannelValuesRequest(); // 65 bytes: seven values of each channel
// Data bytes (after the block head) the readers take: the class byte and
// the items in request order.
int OutputDataBytes();
int ChannelDataBytes();
// The reply data as value texts: 9 fields (start frequency, constellation
// code, symbol rate, bandwidth code, gain, mode code, three versions) and
// 28 fields (per channel: on, gain, overflow, lock, two rates, NIT flag).
// Data shorter than the readers take gives an empty text.
QString OutputValuesText(const QByteArray& data);
QString ChannelValuesText(const QByteArray& data);

// ---- Set frames from value texts (6 and 12 fields).
// The device's own numbers of the fields a set writes, each its bytes read
// big-endian: start frequency, constellation, symbol rate, bandwidth, gain,
// mode; per channel 1-4 on, gain, NIT output.
using OutputRaw = std::array<qint64, 6>;
using ChannelRaw = std::array<qint64, 12>;
OutputRaw OutputRawValues(const QByteArray& data);
ChannelRaw ChannelRawValues(const QByteArray& data);
// The set frames from the value texts; a field `device` holds goes out as
// those bytes instead of its text.
using OutputKept = std::array<std::optional<qint64>, 6>;
using ChannelKept = std::array<std::optional<qint64>, 12>;
QByteArray OutputValuesFrame(const QString& text, const OutputKept& device = {});  // 46 bytes
QByteArray ChannelValuesFrame(const QString& text, const ChannelKept& device = {}); // 73 bytes

// ---- Codes of the page's lists; -1 for a device value outside the list.
// Constellation 1, 2, 4, 8, 16 is item 0..4.
int ConstellationItem(const QString& code);
// Bandwidth 1 is "6MHz" (item 0), 0 "8MHz" (item 1).
int BandwidthItem(const QString& code);
// A gain text "integer.fraction" as an item of a 0.5 dB list of `items`.
int GainItem(const QString& gain, int items);
// Frequency mode 1, 2, 4, 8, 16 is mode1..mode5 (0..4).
int ModeIndex(const QString& code);
// The gain lists: "0", "0.5" .. up to maxDb.
QStringList GainItems(int maxDb);

// ---- Corrections of "Send Setting" to the output edits, in their order.
// Above the bandwidth's cap (7 for "8MHz", 5.217 for "6MHz") the cap.
QString CapSymbolRate(const QString& rate, bool eightMhz);
// A trailing "." dropped; the fraction taken as thousandths (its first
// three digits) and floored to a multiple of 125 ("800.300" → "800.250",
// a fraction below 125 → "800.0").
QString FloorStartFrequency(const QString& start);
// The four channels' band kept within 860 MHz at the top (span 3 or 4
// bandwidths, 3 with mode5) and 48 MHz at the bottom (48 less one
// bandwidth with mode1); an integer text when moved, else the text given.
// mode is 1..5, 0 when none is chosen.
QString FitStartToBand(const QString& start, int bandwidthMhz, int mode);

// ---- The five channel frequencies: start + (i - 1) × spacing, the
// spacing the bandwidth text less its last three characters ("8MHz" → 8).
std::array<QString, 5> ChannelFrequencies(const QString& start, const QString& bandwidth);

// ---- A NIT value of four "\"-ended sections (one per channel) with section
// s replaced by the text; sections it lacks are added empty.
QString WithSection(const QString& value, int s, const QString& section);

} // namespace qam4
