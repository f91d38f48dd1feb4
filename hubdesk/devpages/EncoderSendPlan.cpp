#include "hubdesk/devpages/EncoderSendPlan.h"
#include <vector>
#include <cstdint>
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mux/MuxPrograms.h"

namespace encodersend {

namespace {
constexpr int kPidsPerChannel = 4;
enum PidKind { Pmt, Video, Audio, Pcr };
const QString kNone = QStringLiteral("0000");
bool judges(const Judged& judged, qsizetype i) {
    return judged.empty() || (std::size_t(i) < judged.size() && judged[std::size_t(i)]);
}
} // namespace

QStringList NormalisePids(const QStringList& texts) {
    QStringList out;
    out.reserve(texts.size());
    for (const QString& t : texts)
        out << HexTo4Digits(t);
    return out;
}

int FirstPidOutOfRange(const QStringList& normalised, const Judged& judged) {
    for (qsizetype i = 0; i < normalised.size(); ++i)
        if (judges(judged, i) && IsPidOutOfRange(normalised[i]))
            return int(i);
    return -1;
}

int FirstRepeatedChannel(const QStringList& pids, const Judged& judged) {
    const int n = int(pids.size());
    auto kind = [](int i) { return i % kPidsPerChannel; };
    for (int i = 0; i < n; ++i) {
        if (kind(i) != Pmt && kind(i) != Audio)
            continue;
        for (int j = 0; j < n; ++j)
            if (j != i && pids[i] == pids[j] && pids[i] != kNone && (judges(judged, i) || judges(judged, j)))
                return i / kPidsPerChannel;
    }
    // Video and PCR PIDs may be shared: the device carries one stream's
    // PCR on another's video PID.
    return -1;
}

bool SameProgramNumber(const QString& a, const QString& b) {
    if (a == b)
        return true;
    if (a.isEmpty() || b.isEmpty())
        return false;
    const qint64 v = SettingsStore::HexToInt(a);
    return v >= 0 && v == SettingsStore::HexToInt(b);
}

void ParameterRequest::set(int flag, int valueAt, int32_t value) {
    flags[std::size_t(flag)] = 1;
    values[std::size_t(valueAt)] = value;
}

void ParameterRequest::setBytes(int flag, int firstValueAt, const uint8_t* bytes, int count) {
    flags[std::size_t(flag)] = 1;
    for (int i = 0; i < count; ++i)
        values[std::size_t(firstValueAt + i)] = bytes[i];
}

QStringList PidBatch(const std::vector<PidChange>& changes, QStringList& inUse) {
    auto entry = [](int reg, const QString& pid) { return QString::number(reg + 1) + QLatin1Char('\\') + pid + QLatin1Char('\\'); };
    QStringList temporary, final;
    for (const PidChange& c : changes) {
        const QString free = MuxPrograms::FindFreePid(inUse);
        inUse << free;
        temporary << entry(c.reg, free);
        final << entry(c.reg, c.text);
    }
    return temporary + final;
}

} // namespace encodersend
