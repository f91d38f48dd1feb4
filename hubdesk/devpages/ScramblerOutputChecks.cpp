// Before the scrambling multiplexer's settings are sent: which CAs are on,
// whether every selected program is associated with each of them, and the
// associations put into the order of the selected programs.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"

namespace {

// The ","-ended items of channel c's "\"-ended entry.
QStringList channelItems(const QString& text, int c) {
    return frames::EndedItems(frames::EndedItem(text, QLatin1Char('\\'), c), QLatin1Char(','));
}

// The program comes first in an item, ahead of the first "."; both checks below match on it alone.
QString programOf(const QString& item) {
    return SettingsStore::GetField(item, QLatin1Char('.'), 1);
}

} // namespace

// Item index 0 of a switch counts as on. The first CA takes bit 8 and the fourth bit 1, so the
// first and third on give 8 | 2 = 10.
int ScramblerMuxPage::GetCaEnableMask() const {
    int mask = 0;
    for (std::size_t i = 0; i < CaSwitches.size(); ++i)
        if (CaSwitches[i]->ItemIndex() == 0)
            mask |= 8 >> i;
    return mask;
}

// Leaves in text the first selected program that some enabled CA has no association for, channel 1
// before channel 2. Empty text means nothing is lacking, which is also the result when no CA is
// on.
void ScramblerMuxPage::FindProgramWithoutAc(QString& text) const {
    const MuxPrograms& mux = frm.parts.mux();
    const int on = GetCaEnableMask();
    text.clear();
    for (int c = 1; c <= 2; ++c) {
        for (int j : MuxPrograms::SelectedPositions(frm.state.SelectionFlagsText, c)) {
            const QString program = mux.ProgramValue(QStringLiteral("O_Pro_No"), c, j);
            bool lacking = false;
            for (int k = 0; k < 4 && !lacking; ++k) {
                if (!(on & (8 >> k)))
                    continue;
                // An enabled CA with no items for this channel makes none_of true, so the
                // channel's first selected program is already reported.
                const QStringList items = channelItems(frm.state.CaAssociationText[std::size_t(k)], c);
                lacking = std::none_of(items.begin(), items.end(),
                                       [&](const QString& item) { return programOf(item) == program; });
            }
            if (lacking) {
                text = mux.ProgramValue(QStringLiteral("N_Pro_Name"), c, j);
                // An empty text would read as "nothing lacking", so a program without a name is
                // reported by its number.
                if (text.isEmpty())
                    text = mux.ProgramValue(QStringLiteral("N_Pro_No"), c, j);
                return;
            }
        }
    }
}

// Rebuilds one CA's associations in the order of the selected programs; those of unselected
// programs drop out. With 7 then 5 selected in channel 1, "5.1,7.2,\" becomes "7.2,5.1,\" plus
// channel 2's entry. The two arguments must be different strings, since text is cleared before
// associations is read.
void ScramblerMuxPage::FilterAcListByOutput(const QString& associations, QString& text) const {
    const MuxPrograms& mux = frm.parts.mux();
    const QString flags = mux.ReadValue(QStringLiteral("o_mux_info"));
    text.clear();
    for (int c = 1; c <= 2; ++c) {
        const QStringList items = channelItems(associations, c);
        for (int j : MuxPrograms::SelectedPositions(flags, c)) {
            const QString program = mux.ProgramValue(QStringLiteral("O_Pro_No"), c, j);
            const auto found = std::find_if(items.begin(), items.end(),
                                            [&](const QString& item) { return programOf(item) == program; });
            if (found != items.end())
                text += *found + QLatin1Char(',');
        }
        // Written even for a channel with no match, so that channel 2 stays the second entry when
        // channelItems splits the text again.
        text += QLatin1Char('\\');
    }
}
