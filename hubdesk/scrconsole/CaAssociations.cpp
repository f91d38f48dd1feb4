// The program-to-AC associations of the scrambling multiplexer page.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/scrconsole/ProgramAcDialog.h"

#include <QSet>

void ScramblerConsole::PruneProgramCaEntries() {
    const MuxPrograms& mux = frm.mux();
    std::array<QSet<QString>, 2> selected;
    for (int c = 1; c <= 2; ++c)
        for (int j : MuxPrograms::SelectedPositions(frm.SelectionFlagsText, c))
            selected[std::size_t(c - 1)].insert(mux.ProgramValue(QStringLiteral("O_Pro_No"), c, j));
    const int on = frm.devPages().scramblerMuxPage().GetCaEnableMask();
    for (int ca = 0; ca < 4; ++ca) {
        QString& text = frm.CaAssociationText[std::size_t(ca)];
        QString kept;
        for (int c = 1; c <= 2; ++c) {
            const QString part = frames::EndedItem(text, QLatin1Char('\\'), c);
            // A program selected twice on a channel keeps its entry once.
            for (const QString& entry : frames::EndedItems(part, QLatin1Char(',')))
                if (selected[std::size_t(c - 1)].contains(SettingsStore::GetField(entry, QLatin1Char('.'), 1)))
                    kept += entry + QLatin1Char(',');
            kept += QLatin1Char('\\');
        }
        text = (on & (8 >> ca)) ? kept : QStringLiteral("\\\\");
    }
}

void ScramblerConsole::FillAcAssocCombos(TForm16& dialog) const {
    const QStringList entries = frames::EndedItems(frm.AcListText, QLatin1Char('\\'));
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

QString ScramblerConsole::GetProgramCaField(int ca, int channel, int field, const QString& program) const {
    if (ca < 1 || ca > 4)
        return QString();
    const QString part = frames::EndedItem(frm.CaAssociationText[std::size_t(ca - 1)], QLatin1Char('\\'), channel);
    const int64_t wanted = SettingsStore::HexToInt(program);
    QString out;
    for (const QString& entry : frames::EndedItems(part, QLatin1Char(',')))
        if (SettingsStore::HexToInt(SettingsStore::GetField(entry, QLatin1Char('.'), 1)) == wanted)
            out = SettingsStore::GetField(entry, QLatin1Char('.'), field == 1 ? 2 : 4);
    return out;
}
