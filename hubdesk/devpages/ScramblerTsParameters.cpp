// Which stream of a scrambling multiplexer's channel owns an output PID: the
// output PID allocation asks before it hands a listed PID to another stream.
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"

#include <algorithm>

namespace pr = programrecords;

bool ScramblerMuxPage::IsPidTakenByOther(int c, const QString& source, const QString& pid) const {
    const MuxPrograms& mux = frm.mux();
    const int64_t value = SettingsStore::HexToInt(pid);
    auto same = [](const QString& a, int64_t b) { return SettingsStore::HexToInt(a) == b; };
    const QStringList listed = pr::Items(pr::ChannelEntry(mux.ReadValue(QStringLiteral("o_pid")), c));
    if (std::none_of(listed.begin(), listed.end(), [&](const QString& p) { return same(p, value); }))
        return false;
    const int64_t sourceValue = SettingsStore::HexToInt(source);
    for (const auto& [newKey, oldKey] : {std::pair{"N_pmt_pid", "O_pmt_pid"}, std::pair{"N_pcr_pid", "O_pcr_pid"},
                                         std::pair{"N_video_pid", "O_video_pid"}}) {
        const QStringList news = pr::Items(pr::ChannelEntry(mux.ReadValue(QLatin1String(newKey)), c));
        const QStringList olds = pr::Items(pr::ChannelEntry(mux.ReadValue(QLatin1String(oldKey)), c));
        const auto at = std::find_if(news.begin(), news.end(), [&](const QString& p) { return same(p, value); });
        const qsizetype i = at - news.begin();
        if (at != news.end() && i < olds.size() && same(olds[i], sourceValue))
            return false;
    }
    for (const auto& [newKey, oldKey] : {std::pair{"N_audio_pid", "O_audio_pid"}, std::pair{"N_Pri_PID", "O_Pri_PID"}}) {
        const QString news = mux.ReadValue(QLatin1String(newKey));
        const QString olds = mux.ReadValue(QLatin1String(oldKey));
        const int programs = pr::ProgramCount(news, c);
        for (int p = 1; p <= programs; ++p) {
            const QStringList newPids = pr::SubItems(news, c, p);
            const QStringList oldPids = pr::SubItems(olds, c, p);
            const auto at =
                std::find_if(newPids.begin(), newPids.end(), [&](const QString& x) { return same(x, value); });
            const qsizetype i = at - newPids.begin();
            if (at != newPids.end() && i < oldPids.size() && same(oldPids[i], sourceValue))
                return false;
        }
    }
    return true;
}
