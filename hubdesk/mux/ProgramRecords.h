#pragma once
// The program and PID values of the multiplexing devices as plain text
// functions. A value is a list of channel entries, each ended by "\"; an
// entry a list of items, each ended by ","; an item may be a list of
// sub-items, each ended by ".". Channels, items and sub-items count from 1.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace programrecords {

inline constexpr QChar EntryEnd{u'\\'};
inline constexpr QChar ItemEnd{u','};
inline constexpr QChar SubItemEnd{u'.'};

// A text that would end an item or a channel entry of its own.
inline bool BreaksList(const QString& text) { return text.contains(ItemEnd) || text.contains(EntryEnd); }

// The channel entry that holds the programs added by hand.
inline constexpr int AddedByHandChannel = 9;

// The device kinds the PID bookkeeping tells apart.
enum PidDeviceKind {
    QpskDemod6 = 1,        // six-channel QPSK demodulator (6B too)
    Demod7In1 = 2,         // seven-in-one demodulator
    SingleChannelMux = 3,  // single-channel multiplexer
    ScramblingMux = 4,     // scrambling multiplexer
    LowRateEncoderMux = 5, // low-rate encoder multiplexer
};

struct KindChannels {
    int outputPid = 0;  // channel entries of o_pid the bookkeeping walks
    int programs = 0;   // channel entries of the program keys
    int flags = 0;      // length of o_mux_info
    int sharing = 0;    // channels the PID sharing tests look at
};
// All zero for a kind outside 1..5.
KindChannels ChannelsOf(int kind);

inline constexpr int FlagsPerChannel = 70;
// Character (1-based) of o_mux_info that selects program p of channel c.
inline int SelectionFlagPosition(int c, int p) { return (c - 1) * FlagsPerChannel + p; }

// Entry c without its "\" (the text after the last "\" for the entry it
// would end); empty when the value does not reach it.
QString ChannelEntry(const QString& value, int c);
// True when the value ends entry c.
bool HasChannelEntry(const QString& value, int c);
// The value with entry c replaced, every other byte kept; none when the
// value does not end entry c.
std::optional<QString> WithChannelEntry(const QString& value, int c, const QString& entry);

// The ended items of a list (a text after the last separator is no item).
QStringList Items(const QString& list, QChar end = ItemEnd);
// Each item followed by the separator.
QString JoinItems(const QStringList& items, QChar end = ItemEnd);
// Item n of entry c; empty when missing.
QString Item(const QString& value, int c, int n);
// The "."-ended sub-items of item n of entry c.
QStringList SubItems(const QString& value, int c, int n);
// Programs of channel c as this list counts them: the "," of its entry.
int ProgramCount(const QString& value, int c);

// A decimal item (blanks around it allowed) as a 32-bit word; none when it
// is no number or too large (the stream state items).
std::optional<uint32_t> DecimalWord(const QString& text);

// The first of `tries` candidates from start on (one up each time, a
// candidate at 1FFF or above replaced by restart) that refused() lets
// through; none when it refuses them all.
std::optional<int> FirstFreePid(int start, int restart, int tries, const std::function<bool(int)>& refused);

} // namespace programrecords
