// Reading and rewriting the delimiter-ended program and PID values.
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <functional>
#include <cstdint>

namespace programrecords {

KindChannels ChannelsOf(int kind) {
    switch (kind) {
    case QpskDemod6: return {6, 6, 6 * FlagsPerChannel, 6};
    case Demod7In1: return {7, 7, 7 * FlagsPerChannel, 7};
    // Nine program entries against eight channels elsewhere: the ninth is AddedByHandChannel.
    case SingleChannelMux: return {8, 9, 8 * FlagsPerChannel, 8};
    case ScramblingMux: return {2, 2, 2 * FlagsPerChannel, 2};
    case LowRateEncoderMux: return {5, 1, FlagsPerChannel, 1};
    default: return {};
    }
}

QString ChannelEntry(const QString& value, int c) {
    return c < 1 ? QString() : SettingsStore::GetField(value, EntryEnd, c);
}

bool HasChannelEntry(const QString& value, int c) {
    return c >= 1 && SettingsStore::FieldEndPos(value, EntryEnd, c) > 0;
}

std::optional<QString> WithChannelEntry(const QString& value, int c, const QString& entry) {
    if (!HasChannelEntry(value, c))
        return std::nullopt;
    const int start = c == 1 ? 0 : SettingsStore::FieldEndPos(value, EntryEnd, c - 1);
    const int end = SettingsStore::FieldEndPos(value, EntryEnd, c);
    return value.left(start) + entry + value.mid(end - 1);
}

QStringList Items(const QString& list, QChar end) {
    QStringList parts = list.split(end);
    // split yields at least one part, so removeLast has something to take and an empty text ends
    // as an empty list. The text a,b gives only a.
    parts.removeLast(); // what follows the last separator
    return parts;
}

QString JoinItems(const QStringList& items, QChar end) {
    QString out;
    for (const QString& i : items)
        out += i + end;
    return out;
}

QString Item(const QString& value, int c, int n) {
    return SettingsStore::GetField(ChannelEntry(value, c), ItemEnd, n);
}

QStringList SubItems(const QString& value, int c, int n) {
    return Items(Item(value, c, n), SubItemEnd);
}

int ProgramCount(const QString& value, int c) {
    // Counting separators means that an empty item is still a program: the entry ,, counts 2.
    return int(ChannelEntry(value, c).count(ItemEnd));
}

std::optional<uint32_t> DecimalWord(const QString& text) {
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return uint32_t(v);
}

std::optional<int> FirstFreePid(int start, int restart, int tries, const std::function<bool(int)>& refused) {
    int candidate = start;
    for (int k = 0; k < tries; ++k) {
        // When 1FFE is refused, the step to 1FFF lands on restart instead. The replacement uses up
        // no try of its own.
        if (candidate >= 0x1FFF)
            candidate = restart;
        if (!refused(candidate))
            return candidate;
        ++candidate;
    }
    return std::nullopt;
}

} // namespace programrecords
