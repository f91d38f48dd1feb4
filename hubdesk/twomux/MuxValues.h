#pragma once
// The two-output multiplexer's settings values as plain text functions.
// A value is a run of entries each ended by "\" (eight input channels or
// two outputs), an entry a run of items each ended by ",", an item a run of
// sub-items each ended by ".". Entries, items and sub-items count from 1.
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace twomux {

inline constexpr QChar EntryEnd{u'\\'};
inline constexpr QChar ItemEnd{u','};
inline constexpr QChar SubItemEnd{u'.'};

// A value that the device or the section cannot carry: the message names
// the key or says what to change, in both languages.
class ValueError : public std::runtime_error {
public:
    ValueError(const QString& english, const QString& chinese);
    QString english;
    QString chinese;
};

// A stored item read as a decimal number that is none.
class NotDecimalError : public ValueError {
public:
    using ValueError::ValueError;
};
// A section or table larger than its frame or the device takes.
class TooLarge : public ValueError {
public:
    using ValueError::ValueError;
};

// The twelve input program keys, in the order the input read writes them.
const QStringList& InputProgramKeys();
// The value a key reads as when it is absent (empty for most keys).
QString DefaultOf(const QString& key);

// Field n of a text cut at a separator (the text after the (n-1)-th up to
// the n-th; the last one runs to the end).
QString Field(const QString& text, QChar separator, int n);
// Item n of entry k.
QString Item(const QString& value, int k, int n);
// The ended elements of a list (a text after the last separator is none).
QStringList Elements(const QString& list, QChar end);
// Each element followed by the separator.
QString Joined(const QStringList& elements, QChar end);
// The value with entry k replaced and every other entry kept; entries the
// value lacks are added empty.
QString WithEntry(const QString& value, int k, const QString& entry);
// Entry k of a two-entry output value replaced, written as exactly two
// entries.
QString WithOutputEntry(const QString& value, int output, const QString& entry);

// Item n (from 1) of an output's entry replaced; the entry grows to n
// items, and to 29, when it holds fewer. Written as exactly two entries.
QString WithOutputItem(const QString& value, int output, int n, const QString& item);
// Item n of an output's entry removed and an empty item added at its end,
// so the entry keeps its number of items.
QString WithoutOutputItem(const QString& value, int output, int n);
// An entry of ","-ended items grown with empty items to count of them.
QString PaddedEntry(const QString& entry, int count = 29);
// The text cut to at most maxBytes bytes of code page 936, never inside a
// two-byte character.
QString CutCp936(const QString& text, int maxBytes);

// First 1-based position at which the width characters of text equal the
// pattern (every position tried, not only item starts); 0 when none.
int FindPidText(const QString& pattern, const QString& text, int width);
bool ContainsPidText(const QString& pattern, const QString& text, int width);
// 1-based position of the first element of a separator-ended list equal to
// the item (its callers test that it is there); 0 when none.
int ItemIndexOf(const QString& list, const QString& item, QChar separator);
// Sum of 2^(length - i) over the positions i (from 1) holding "1"; every
// other character counts as 0.
qint64 BitTextToInt(const QString& text);
// Four binary digits for each hexadecimal digit (either case), most
// significant first; other characters give nothing.
QString HexToBitText(const QString& text);
// The 30 flags of input c (1..8) whose program is chosen for output 1 or
// output 2: both halves of its "o_mux_info" block as numbers, or-ed, and
// turned back into flags (program 1 first).
QString ChosenInEitherOutput(const QString& flags, int c);

// Two columns of 8-digit PID pair records, each compacted on its own
// (FFFF dropped) and paired again, the shorter padded with FFFF.
QString PairPidColumns(const QString& text);
// The PIDs of an EMM entry of k five-character items (k 1..10); none for
// any other length.
QStringList EmmPidsOfEntry(const QString& entry);

// "o_mux_info": whether program p (1..30) of input c (1..8) is chosen for
// output o (1, 2); and the outputs that take programs of the channel
// (0 none, 1 output 1, 2 output 2, 3 both).
bool IsChosen(const QString& flags, int c, int o, int p);
int ChannelOutputUse(const QString& flags, int c);
// The flags an output's slots hold: each output keeps its first `places`
// chosen programs (by input, then program, as a read-back lists them), the
// flags of any later ones cleared.
QString FlagsWithinSlots(const QString& flags, int places = 29);

// A decimal number (optional sign, digits); throws NotDecimalError naming
// the key for anything else.
int Decimal(const QString& text, const QString& key);
// Four upper-case hexadecimal digits.
QString Hex4(unsigned value);

} // namespace twomux
