// The stream kinds of an input channel's PIDs.
#include "hubdesk/singlemux/InputPidClasses.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <functional>
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"

namespace pr = programrecords;

// Sorts one channel's PIDs into stream kinds. The constructor reads each O_ key once through value
// and keeps the PIDs as text sets; Classify answers from those alone, so a later change of the
// settings shows only in a new object.
InputPidClasses::InputPidClasses(const std::function<QString(const QString&)>& value, int channel) {
    const auto items = [&](const char* key) {
        return pr::Items(pr::ChannelEntry(value(QLatin1String(key)), channel));
    };
    // Items that each hold several "."-ended PIDs.
    const auto subItems = [&](const char* key) {
        QStringList pids;
        for (const QString& item : items(key))
            pids += pr::Items(item, pr::SubItemEnd);
        return pids;
    };
    const auto set = [](const QStringList& list) { return QSet<QString>(list.begin(), list.end()); };
    m_pcr = set(items("O_pcr_pid"));
    m_video = set(items("O_video_pid"));
    m_audio = set(subItems("O_audio_pid"));
    m_tables = set(items("O_EMM_PID") + items("O_pmt_pid") + subItems("O_ECM_PID"));
    m_private = set(subItems("O_Pri_PID"));
}

uint32_t InputPidClasses::Classify(const QString& pid) const {
    // Cut to 13 bits so that the PID cannot run into the kind bits above it.
    const uint32_t value = uint32_t(SettingsStore::HexToInt(pid)) & 0x1FFF;
    static const QStringList si{"0010", "0011", "0012", "0013", "0014"};
    constexpr uint32_t kSiStart = 0xFFFFFFFF;
    constexpr uint32_t kNone = 0x100000;
    uint32_t code = si.contains(pid) ? kSiStart : kNone;
    bool pcr = false;
    if (m_pcr.contains(pid)) {
        code = 0x4000 + value;
        pcr = true;
    }
    // Video replaces a PCR code, and audio replaces either when the PID is also a PCR: 0100 as PCR
    // and video goes from 0x4100 to 0x6100.
    if ((pcr || code == kNone) && m_video.contains(pid))
        code = 0x6000 + value;
    if ((pcr || code == kNone) && m_audio.contains(pid))
        code = 0x8000 + value;
    // Tables override every kind so far, and private overrides tables too.
    if (m_tables.contains(pid))
        code = 0;
    if (m_private.contains(pid))
        code = 0xA000 + value;
    // The marker survives only if no set claimed the PID: 0011 then gives 0x2011.
    return code == kSiStart ? 0x2000 + value : code;
}
