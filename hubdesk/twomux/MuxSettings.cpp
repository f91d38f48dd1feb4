// The two-output multiplexer's settings values: reads, searches and the
// rewrites the page makes after an edit of an output PID.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "common/HexText.h"
#include <functional>
#include <cstdint>
#include "hubdesk/twomux/TwoOutputMux.h"

using namespace twomux;

namespace {

// Builds the per-output key by appending the number: "o_share_pid_" with output 2 gives
// "o_share_pid_2".
QString outputKey(const char* base, int output) {
    return QString::fromLatin1(base) + QString::number(output);
}

} // namespace

QString TwoOutputMux::Section() const {
    return frm.link.DeviceSection();
}

// Runs the writes inside one batch on the settings file. commit() is reached only if writes()
// returns normally, so an exception skips it; a plain return from the callback still commits what
// was written before it.
void TwoOutputMux::WriteAllOrNone(const std::function<void()>& writes) {
    plat::IniBatch batch(frm.store.OpenSettings().FileName());
    writes();
    batch.commit();
}

// A key missing from the device's section reads as DefaultOf(key), so callers can split the value
// without testing for its presence.
QString TwoOutputMux::ReadMuxValue(const QString& key) {
    return frm.store.OpenSettings().ReadString(Section(), key, DefaultOf(key));
}

void TwoOutputMux::WriteMuxValue(const QString& value, const QString& key) {
    frm.store.OpenSettings().WriteString(Section(), key, value);
}

QString TwoOutputMux::SelectionFlags(bool withinSlots) {
    const QString flags = ReadMuxValue(QStringLiteral("o_mux_info"));
    return withinSlots ? FlagsWithinSlots(flags) : flags;
}

int TwoOutputMux::GetChannelOutputUse(int channel, bool withinSlots) {
    return ChannelOutputUse(SelectionFlags(withinSlots), channel);
}

// True if one of programs 1 to 30 of the channel has the state "1" and is also selected in at
// least one output. The flags are indexed from 0, the programs from 1, and at() needs its index in
// range, so the flags must reach as far as any program with state "1".
bool TwoOutputMux::HasSelectedScrambledProgram(int channel, bool withinSlots) {
    const QString chosen = ChosenInEitherOutput(SelectionFlags(withinSlots), channel);
    const QString states = ReadMuxValue(QStringLiteral("iprogram_name_ca_state"));
    for (int p = 1; p <= 30; ++p)
        if (Item(states, channel, p) == QLatin1String("1") && chosen.at(p - 1) == QLatin1Char('1'))
            return true;
    return false;
}

// Compares by numeric value, so case or leading zeros in the stored text make no difference.
// RemoveChannelPid, by contrast, matches the exact text.
int TwoOutputMux::IsPidInChannelList(int output, const QString& pid) {
    const int64_t want = SettingsStore::HexToInt(pid);
    // Without this exit, a PID that converts to a negative value could match a stored item
    // converting to the same value.
    if (want < 0)
        return 0;
    for (const QString& item : Elements(Field(ReadMuxValue(QStringLiteral("o_pid")), EntryEnd, output), ItemEnd))
        if (SettingsStore::HexToInt(item) == want)
            return 1;
    return 0;
}

// Gives 100 for a number already used in that output's entry and 0 otherwise, including for an
// output other than 1 or 2.
int TwoOutputMux::IsOutputProgramNumberUsed(const QString& number, int output) {
    if (output < 1 || output > 2)
        return 0;
    const QString entry = Field(ReadMuxValue(QStringLiteral("oprogram_id")), EntryEnd, output);
    for (const QString& item : Elements(entry, ItemEnd))
        if (hd::SameHexNumber(item, number))
            return 100;
    return 0;
}

// An empty section means the current device's own; a name given there lets the same test run on
// another section. An output with no PIDs counts as free.
bool TwoOutputMux::IsOutputPidFree(const QString& pid, int output, const QString& section) {
    const QString name = section.isEmpty() ? Section() : section;
    const QString pids = frm.store.OpenSettings().ReadString(name, QStringLiteral("o_pid"), DefaultOf(QStringLiteral("o_pid")));
    for (const QString& item : Elements(Field(pids, EntryEnd, output), ItemEnd))
        if (hd::SameHexNumber(item, pid))
            return false;
    return true;
}

bool TwoOutputMux::IsPidFreeInMuxSection(const QString& pid, int output) {
    return IsOutputPidFree(pid, output, QStringLiteral("Multiplexer"));
}

// Adds the PID with its own ItemEnd at the end of the output's entry and leaves the other output's
// entry to WithOutputEntry. Duplicates are not looked for here.
bool TwoOutputMux::AppendChannelPid(int output, const QString& pid) {
    const QString value = ReadMuxValue(QStringLiteral("o_pid"));
    WriteMuxValue(WithOutputEntry(value, output, Field(value, EntryEnd, output) + pid + ItemEnd),
                  QStringLiteral("o_pid"));
    return false;
}

// Drops each item whose text equals the PID, repeated ones included, and writes only if something
// was removed. The match is case-sensitive: "1ff0" does not remove "1FF0".
bool TwoOutputMux::RemoveChannelPid(int output, const QString& pid) {
    const QString value = ReadMuxValue(QStringLiteral("o_pid"));
    QStringList items = Elements(Field(value, EntryEnd, output), ItemEnd);
    if (items.removeAll(pid) > 0)
        WriteMuxValue(WithOutputEntry(value, output, Joined(items, ItemEnd)), QStringLiteral("o_pid"));
    return false;
}

// Takes oldPid out of the output's o_pid list, then puts newPid in its place in the PCR, video and
// audio entries. newPid is not added to o_pid here. PidChangeCount grows by one per replacement in
// those three keys, not for the removal.
void TwoOutputMux::ReplaceOutputStreamPid(int output, const QString& oldPid, const QString& newPid) {
    WriteAllOrNone([&] {
        RemoveChannelPid(output, oldPid);
        for (const char* key : {"o_pcr_pid", "o_video_pid", "o_audio_pid"}) {
            const QString name = QString::fromLatin1(key);
            const QString value = ReadMuxValue(name);
            const QString entry = Field(value, EntryEnd, output);
            // This return leaves the whole callback, not just this key: the keys after it stay
            // untouched, while the writes already made still go to the commit.
            if (entry.isEmpty())
                return;
            const bool audio = name == QLatin1String("o_audio_pid");
            QStringList items;
            // Items are read by position, so an empty one keeps its place and the following ones
            // do not shift. The entry is rebuilt from positions 1 to 29.
            for (int s = 1; s <= 29; ++s) {
                QString item = Field(entry, ItemEnd, s);
                if (!audio) {
                    if (!item.isEmpty() && item == oldPid) {
                        item = newPid;
                        ++PidChangeCount;
                    }
                } else if (!item.isEmpty()) {
                    // An audio item can hold several PIDs, each closed by SubItemEnd, so the
                    // comparison is made per sub-item instead of on the whole item.
                    QStringList subs = Elements(item, SubItemEnd);
                    for (QString& sub : subs)
                        if (sub == oldPid) {
                            sub = newPid;
                            ++PidChangeCount;
                        }
                    item = Joined(subs, SubItemEnd);
                }
                items << item;
            }
            WriteMuxValue(WithOutputEntry(value, output, Joined(items, ItemEnd)), name);
        }
    });
}

void TwoOutputMux::ReplaceOutputEcmPid(int output, const QString& oldPid, const QString& newPid) {
    // An oldPid that is empty or made only of spaces and control characters changes nothing;
    // otherwise it could match blank sub-items and fill them with newPid.
    bool blank = true;
    for (QChar ch : oldPid)
        blank = blank && ch.unicode() <= 0x20;
    if (blank)
        return;
    const QString value = ReadMuxValue(QStringLiteral("o_ecm_pid"));
    QStringList items = Elements(Field(value, EntryEnd, output), ItemEnd);
    for (QString& item : items) {
        // Text after the last SubItemEnd is kept apart and put back unchanged, so a PID standing
        // there is not replaced. With no SubItemEnd, lastIndexOf gives -1 and the tail is the
        // whole item.
        const QString tail = item.mid(item.lastIndexOf(SubItemEnd) + 1);
        QStringList subs = Elements(item, SubItemEnd);
        for (QString& sub : subs)
            if (sub == oldPid)
                sub = newPid;
        item = Joined(subs, SubItemEnd) + tail;
    }
    WriteMuxValue(WithOutputEntry(value, output, Joined(items, ItemEnd)), QStringLiteral("o_ecm_pid"));
}

// The output list runs parallel to the input list of the same channel, whose item count sets the
// length written. With three input PIDs, positions 1 to 3 are rewritten and a fourth output item
// is not carried over.
void TwoOutputMux::ReplaceSharedOutputPid(int channel, int output, const QString& oldPid, const QString& newPid) {
    const int n = int(Elements(Field(ReadMuxValue(outputKey("i_share_pid_", output)), EntryEnd, channel), ItemEnd)
                          .size());
    const QString key = outputKey("o_share_pid_", output);
    const QString value = ReadMuxValue(key);
    const QString entry = Field(value, EntryEnd, channel);
    QStringList items;
    for (int j = 1; j <= n; ++j) {
        const QString item = Field(entry, ItemEnd, j);
        items << (item == oldPid ? newPid : item);
    }
    WriteMuxValue(WithEntry(value, channel, Joined(items, ItemEnd)), key);
}

// Works on windows of four characters, not on split items. Returns false without writing if both
// PIDs are the same text or oldPid is not found in the shared list; true means all four keys were
// rewritten.
bool TwoOutputMux::ReplaceSharedPid(int output, const QString& oldPid, const QString& newPid, const QString& section) {
    const QString name = section.isEmpty() ? Section() : section;
    const QString sharedKey = outputKey("o_share_pid_", output);
    const QString shared = frm.store.OpenSettings().ReadString(name, sharedKey, DefaultOf(sharedKey));
    if (oldPid == newPid || !ContainsPidText(oldPid, shared, 4))
        return false;
    // Every window of old replaced, the first one first (a replacement that
    // makes a new window across an item boundary cannot loop on).
    auto replaced = [&](QString text, bool all) {
        // Caps the replacements at the text's length, since each search starts again from the
        // beginning and newPid could itself produce another match.
        qsizetype rounds = text.size();
        // FindPidText positions count from 1, with 0 for no match: a hit at 6 replaces the four
        // characters from index 5. With all false, the loop stops after one replacement.
        for (int p = FindPidText(oldPid, text, 4); p > 0 && rounds-- > 0; p = all ? FindPidText(oldPid, text, 4) : 0)
            text.replace(p - 1, 4, newPid.left(4));
        return text;
    };
    WriteAllOrNone([&] {
        for (const char* key : {"o_pcr_pid", "o_video_pid", "o_pid"}) {
            const QString k = QString::fromLatin1(key);
            const QString value = frm.store.OpenSettings().ReadString(name, k, DefaultOf(k));
            frm.store.OpenSettings().WriteString(
                name, k, WithOutputEntry(value, output, replaced(Field(value, EntryEnd, output), true)));
        }
        // The shared list was read before the batch and loses only its first match, whereas the
        // output's PCR, video and PID entries have each match replaced.
        frm.store.OpenSettings().WriteString(name, sharedKey, replaced(shared, false));
    });
    return true;
}

bool TwoOutputMux::RenameSharedPidInMuxSection(int output, const QString& oldPid, const QString& newPid) {
    return ReplaceSharedPid(output, oldPid, newPid, QStringLiteral("Multiplexer"));
}

bool TwoOutputMux::IsInputEcmPid(int channel, const QString& pid) {
    for (const QString& item : Elements(Field(ReadMuxValue(QStringLiteral("i_ecm_pid")), EntryEnd, channel), ItemEnd))
        if (Elements(item, SubItemEnd).contains(pid))
            return true;
    return false;
}

// Joins one record per EMM PID with no separator: the zero-based channel, then the PID. Channel 3
// puts Hex4(2) before each PID.
QString TwoOutputMux::GetInputEmmRecords(int channel) {
    QString out;
    for (const QString& pid : Elements(Field(ReadMuxValue(QStringLiteral("i_emm_pid")), EntryEnd, channel), ItemEnd))
        out += Hex4(unsigned(channel - 1)) + pid;
    return out;
}

// Each PID is written twice, as both halves of its record: "0100" gives "01000100".
QString TwoOutputMux::GetOutputEmmRecords(int channel) {
    QString out;
    for (const QString& pid : Elements(Field(ReadMuxValue(QStringLiteral("o_emm_pid")), EntryEnd, channel), ItemEnd))
        out += pid + pid;
    return out;
}

namespace {

// The count value serves only as a sign that a table was stored: without an EntryEnd in it the
// list is empty, whatever the PID key holds. The index counts from 0 while Field counts entries
// from 1, hence the added one.
QStringList emmPids(TMyIniFile& ini, const QString& section, const char* countKey, const char* pidKey, int index) {
    if (!ini.ReadString(section, QString::fromLatin1(countKey), QString()).contains(EntryEnd))
        return {};
    return EmmPidsOfEntry(Field(ini.ReadString(section, QString::fromLatin1(pidKey), QString()), EntryEnd, index + 1));
}

} // namespace

QStringList TwoOutputMux::ListInputEmmPids(const QString& section, int index) {
    return emmPids(frm.store.OpenSettings(), section, "i_emm_pid_count", "i_emm_pid", index);
}

QStringList TwoOutputMux::ListOutputEmmPids(const QString& section, int index) {
    return emmPids(frm.store.OpenSettings(), section, "o_emm_pid_Count", "o_emm_pid", index);
}

// The namespace qualifier is needed: inside the class the bare name would find this method and
// call itself without end.
QString TwoOutputMux::PairPidColumns(const QString& text) {
    return twomux::PairPidColumns(text);
}

