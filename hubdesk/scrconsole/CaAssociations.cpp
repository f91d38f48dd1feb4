// The program-to-AC associations of the scrambling multiplexer page.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <array>
#include <functional>
#include <cstdint>
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/scrconsole/ProgramAcDialog.h"

#include <QSet>

// Rewrites the four CA texts so that they hold entries for the currently selected programs only. A
// CA text has two parts, one per channel, each ended by "\"; a part is a run of entries ended by
// ",", and an entry is "program.AC index.CA ID.ECM PID.". The other methods here read and edit
// that same text.
void ScramblerConsole::PruneProgramCaEntries() {
    const MuxPrograms& mux = frm.parts.mux();
    std::array<QSet<QString>, 2> selected;
    // The selected program numbers are gathered per channel, because the same number may stand on
    // both channels and be selected on only one. They are compared with the entries as text here,
    // not as hex numbers.
    for (int c = 1; c <= 2; ++c)
        for (int j : MuxPrograms::SelectedPositions(frm.state.SelectionFlagsText, c))
            selected[std::size_t(c - 1)].insert(mux.ProgramValue(QStringLiteral("O_Pro_No"), c, j));
    const int on = frm.parts.devPages().scramblerMuxPage().GetCaEnableMask();
    for (int ca = 0; ca < 4; ++ca) {
        QString& text = frm.state.CaAssociationText[std::size_t(ca)];
        QString kept;
        for (int c = 1; c <= 2; ++c) {
            const QString part = frames::EndedItem(text, QLatin1Char('\\'), c);
            // A program selected twice on a channel keeps its entry once.
            for (const QString& entry : frames::EndedItems(part, QLatin1Char(',')))
                if (selected[std::size_t(c - 1)].contains(SettingsStore::GetField(entry, QLatin1Char('.'), 1)))
                    kept += entry + QLatin1Char(',');
            kept += QLatin1Char('\\');
        }
        // The enable mask runs from the high bit down: 8 is the first CA and 1 the fourth, so a
        // mask of 10 keeps the first and third. A CA that is off gets two empty parts, which keeps
        // the text in the two-channel layout.
        text = (on & (8 >> ca)) ? kept : QStringLiteral("\\\\");
    }
}

// The four rows share one list of AC indexes, the first field of each AC record, but each row
// draws its ECM PIDs from its own pool and leaves out those flagged "1".
void ScramblerConsole::FillAcAssocCombos(TForm16& dialog) const {
    const QStringList entries = frames::EndedItems(frm.state.AcListText, QLatin1Char('\\'));
    for (int n = 0; n < 4; ++n) {
        dialog.ac[n]->Items.Clear();
        for (const QString& entry : entries)
            dialog.ac[n]->Items.Add(SettingsStore::GetField(entry, QLatin1Char(','), 1));
        dialog.ecm[n]->Items.Clear();
        for (const QString& entry : EcmPidTable[n])
            if (SettingsStore::GetField(entry, QLatin1Char(';'), 2) != QLatin1String("1"))
                dialog.ecm[n]->Items.Add(SettingsStore::GetField(entry, QLatin1Char(';'), 1));
    }
}

// Field 1 asks for the AC index (second place in the entry), any other value for the ECM PID
// (fourth place). A program without an entry gives an empty string, which TForm16 uses to tell a
// new association from an existing one. Should a program have several entries, the last one
// counts.
QString ScramblerConsole::GetProgramCaField(int ca, int channel, int field, const QString& program) const {
    if (ca < 1 || ca > 4)
        return QString();
    const QString part = frames::EndedItem(frm.state.CaAssociationText[std::size_t(ca - 1)], QLatin1Char('\\'), channel);
    const int64_t wanted = SettingsStore::HexToInt(program);
    QString out;
    for (const QString& entry : frames::EndedItems(part, QLatin1Char(',')))
        if (SettingsStore::HexToInt(SettingsStore::GetField(entry, QLatin1Char('.'), 1)) == wanted)
            out = SettingsStore::GetField(entry, QLatin1Char('.'), field == 1 ? 2 : 4);
    return out;
}

namespace {

// The entry with field `field` (1..4) replaced.
QString withField(const QString& entry, int field, const QString& value) {
    // The entry is built anew from its first four fields, with the closing "." and "," put back.
    // Setting field 2 of "0001.5.1234.1A01." to 7 gives "0001.7.1234.1A01.,".
    QStringList f;
    for (int i = 1; i <= 4; ++i)
        f << (i == field ? value : SettingsStore::GetField(entry, QLatin1Char('.'), i));
    return f.join(QLatin1Char('.')) + QStringLiteral(".,");
}

std::array<QString, 2> caParts(const QString& text) {
    return {frames::EndedItem(text, QLatin1Char('\\'), 1), frames::EndedItem(text, QLatin1Char('\\'), 2)};
}

// Both ends are written even for empty parts, so the second channel can still be found when the
// first has no entries.
QString joinCaParts(const std::array<QString, 2>& parts) {
    return parts[0] + QLatin1Char('\\') + parts[1] + QLatin1Char('\\');
}

// Rebuilds one channel's part of a CA text: edit gives each entry's new
// text (with its ","), or nothing to drop it.
void editPart(QString& text, int channel, const std::function<QString(const QString& entry)>& edit) {
    // The entries reach edit without their ",", so edit has to add it to whatever it keeps. The
    // other channel's part is carried over as it was.
    std::array<QString, 2> parts = caParts(text);
    QString rebuilt;
    for (const QString& entry : frames::EndedItems(parts[std::size_t(channel - 1)], QLatin1Char(',')))
        rebuilt += edit(entry);
    parts[std::size_t(channel - 1)] = rebuilt;
    text = joinCaParts(parts);
}

// Program numbers are compared as hex values, so "1" and "0001" are the same program.
bool sameProgram(const QString& entry, const QString& program) {
    return SettingsStore::HexToInt(SettingsStore::GetField(entry, QLatin1Char('.'), 1)) ==
           SettingsStore::HexToInt(program);
}

} // namespace

// Appends without looking for an existing entry of the program; the caller checks that first with
// GetProgramCaField. The entry comes with its closing "." but without the ",".
void ScramblerConsole::AddProgramCaEntry(int ca, int channel, const QString& entry) {
    if (ca < 1 || ca > 4 || channel < 1 || channel > 2)
        return;
    QString& text = frm.state.CaAssociationText[std::size_t(ca - 1)];
    std::array<QString, 2> parts = caParts(text);
    parts[std::size_t(channel - 1)] += entry + QLatin1Char(',');
    text = joinCaParts(parts);
}

void ScramblerConsole::SetProgramAcIndex(int ca, int channel, const QString& program, const QString& acIndex) {
    if (ca < 1 || ca > 4 || channel < 1 || channel > 2)
        return;
    QString& text = frm.state.CaAssociationText[std::size_t(ca - 1)];
    // The new index is stored first and the entries with 255 are swept out afterwards, so passing
    // "255" is how a caller deletes an association.
    editPart(text, channel, [&](const QString& e) {
        return sameProgram(e, program) ? withField(e, 2, acIndex) : e + QLatin1Char(',');
    });
    // AC index 255: not scrambled under this CA.
    for (int c = 1; c <= 2; ++c)
        editPart(text, c, [](const QString& e) {
            return SettingsStore::GetField(e, QLatin1Char('.'), 2) == QLatin1String("255") ? QString()
                                                                                          : e + QLatin1Char(',');
        });
}

void ScramblerConsole::SetProgramEcmPid(int ca, int channel, const QString& program, const QString& pid) {
    if (ca < 1 || ca > 4 || channel < 1 || channel > 2)
        return;
    editPart(frm.state.CaAssociationText[std::size_t(ca - 1)], channel, [&](const QString& e) {
        return sameProgram(e, program) ? withField(e, 4, HexTo4Digits(pid)) : e + QLatin1Char(',');
    });
}

// Gives the entries of one CA that carry the old ID the new one, on both channels. IDs are
// compared as hex values, and an old ID that reads as negative changes nothing.
void ScramblerConsole::ReplaceCaEntryId(int ca, const QString& oldId, const QString& newId) {
    const int64_t old = SettingsStore::HexToInt(oldId);
    if (ca < 1 || ca > 4 || old < 0)
        return;
    for (int c = 1; c <= 2; ++c)
        editPart(frm.state.CaAssociationText[std::size_t(ca - 1)], c, [&](const QString& e) {
            if (SettingsStore::HexToInt(SettingsStore::GetField(e, QLatin1Char('.'), 3)) != old)
                return e + QLatin1Char(',');
            // The split keeps the empty piece after the last ".", so the join puts the closing "."
            // back: "0001.5.1234.1A01." becomes five pieces, of which the third is replaced.
            QStringList fields = e.split(QLatin1Char('.'));
            if (fields.size() > 2)
                fields[2] = newId;
            return fields.join(QLatin1Char('.')) + QLatin1Char(',');
        });
}
