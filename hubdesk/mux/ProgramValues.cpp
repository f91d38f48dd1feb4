// The program and PID values of the selected device, read afresh from its
// section on every call, and the main window's output program numbers.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"

namespace pr = programrecords;

// With no device selected the value is empty, just as for a missing key, so callers see a list
// without entries in both cases.
QString MuxPrograms::ReadValue(const QString& key) const {
    const QString section = frm.link.DeviceSection();
    if (section.isEmpty())
        return QString();
    return TMyIniFile(frm.store.SettingsPath).ReadString(section, key, QString());
}

void MuxPrograms::WriteValue(const QString& key, const QString& value) {
    const QString section = frm.link.DeviceSection();
    if (!section.isEmpty())
        TMyIniFile(frm.store.SettingsPath).WriteString(section, key, value);
}

bool MuxPrograms::WriteChannelEntry(const QString& key, int c, const QString& entry) {
    const std::optional<QString> v = pr::WithChannelEntry(ReadValue(key), c, entry);
    // The store reads no more than its buffer holds: a longer value would
    // come back cut inside an item.
    if (!v || v->size() >= TMyIniFile::ValueBufferSize)
        return false;
    WriteValue(key, *v);
    return true;
}

// Works out and checks all new values before the first write, so a refusal leaves the section as
// it was. Two items for the same key build on each other: once program 1 of N_Pro_No is set,
// current() hands that pending text to the change for program 2. The whole values are appended
// last, so they win over an item write to the same key.
bool MuxPrograms::WriteProgramItems(const QList<ItemWrite>& items, const QList<QPair<QString, QString>>& values) {
    QList<QPair<QString, QString>> writes;
    auto current = [&](const QString& key) {
        for (const auto& w : writes)
            if (w.first == key)
                return w.second;
        return ReadValue(key);
    };
    for (const ItemWrite& w : items) {
        QString result;
        if (pr::BreaksList(w.item) || !SetListItem(current(w.key), w.item, result, w.n, w.c))
            return false;
        writes.removeIf([&](const auto& x) { return x.first == w.key; });
        writes.append({w.key, result});
    }
    writes += values;
    for (const auto& [key, value] : writes)
        if (value.size() >= TMyIniFile::ValueBufferSize)
            return false;
    plat::IniBatch batch(frm.store.SettingsPath);
    for (const auto& [key, value] : writes)
        WriteValue(key, value);
    return true;
}

QString MuxPrograms::ProgramValue(const QString& key, int c, int n) const {
    return pr::Item(ReadValue(key), c, n);
}

QStringList MuxPrograms::ProgramSubValues(const QString& key, int c, int n) const {
    return pr::SubItems(ReadValue(key), c, n);
}

bool MuxPrograms::IsProgramSelected(int c, int p) const {
    // Without the upper limit, program 71 of channel 1 would read position 71, which belongs to
    // program 1 of channel 2.
    if (c < 1 || p < 1 || p > pr::FlagsPerChannel)
        return false;
    const QString flags = ReadValue(QStringLiteral("o_mux_info"));
    const int at = pr::SelectionFlagPosition(c, p) - 1;
    return at < flags.size() && flags[at] == QLatin1Char('1');
}

QList<MuxPrograms::OutputProgram> MuxPrograms::OutputProgramList() const {
    QList<OutputProgram> out;
    const QStringList channels = pr::Items(ReadValue(QStringLiteral("o_i_td")));
    const QStringList programs = pr::Items(ReadValue(QStringLiteral("o_i_pg")));
    for (int k = 0; k < channels.size() && k < programs.size(); ++k) {
        bool okC = false, okP = false;
        const int c = channels[k].toInt(&okC);
        const int p = programs[k].toInt(&okP);
        // Stopping here, instead of skipping the pair, keeps entry k of the result equal to pair k
        // of the stored lists.
        if (!okC || !okP || c < 0 || p < 0)
            break;
        // Stored numbers count from 0, the result from 1: o_i_td 0, with o_i_pg 2, is channel 1,
        // program 3.
        out.append({c + 1, p + 1});
    }
    return out;
}

bool MuxPrograms::TakeOutputProgramNumber(const QString& number) {
    QStringList& table = frm.state.OutputProgramNumberTable;
    // The table does not grow here: a number goes into the first slot holding "0", and false means
    // there is none.
    const qsizetype slot = table.indexOf(QStringLiteral("0"));
    if (slot < 0)
        return false;
    table[slot] = number;
    return true;
}

void MuxPrograms::FreeOutputProgramNumber(const QString& number) {
    QStringList& table = frm.state.OutputProgramNumberTable;
    // Matched by text, so the number has to be spelled as it was when taken; an unknown one
    // changes nothing.
    const qsizetype slot = table.indexOf(number);
    if (slot >= 0)
        table[slot] = QStringLiteral("0");
}

bool MuxPrograms::IsOutputProgramNumberTaken(const QString& number) const {
    // Compared by value, unlike in FreeOutputProgramNumber, so 1a and 001A are the same number.
    const int64_t v = SettingsStore::HexToInt(number);
    for (const QString& slot : frm.state.OutputProgramNumberTable)
        if (SettingsStore::HexToInt(slot) == v)
            return true;
    return false;
}
