// The descriptor lists of the single-channel multiplexer: service entries
// ([Mux_Descriptor] pdes), program descriptors ([Mux_Descriptor] Descriptor)
// and elementary streams (PmtStreamList); one "\"-ended entry per input
// channel, one "|"-ended item per program.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <optional>

namespace {

const QString kDescriptorSection = QStringLiteral("Mux_Descriptor");
constexpr QChar kItemEnd = u'|';
constexpr QChar kStreamEnd = u';';

// Stream kinds by stream_type: 2 video, 3 audio, 4 other.
int streamKind(const QString& type) {
    if (type == QLatin1String("1") || type == QLatin1String("2"))
        return 2;
    if (type == QLatin1String("3") || type == QLatin1String("4"))
        return 3;
    return type.isEmpty() || type == QLatin1String("9") ? 0 : 4;
}

// The list with item p of entry c replaced; none when the list lacks them.
std::optional<QString> withItem(const QString& list, int c, int p, const QString& text) {
    if (c < 1 || p < 1 || !programrecords::HasChannelEntry(list, c))
        return std::nullopt;
    const QString entry = programrecords::ChannelEntry(list, c);
    QString changed;
    if (!text.isEmpty()) {
        if (!MuxPrograms::SetBarItem(entry, text, changed, p))
            return std::nullopt;
        return programrecords::WithChannelEntry(list, c, changed);
    }
    // An emptied program keeps its item, so the programs after it keep
    // their places.
    const int end = SettingsStore::FieldEndPos(entry, kItemEnd, p);
    if (end == 0)
        return std::nullopt;
    const int start = p == 1 ? 0 : SettingsStore::FieldEndPos(entry, kItemEnd, p - 1);
    return programrecords::WithChannelEntry(list, c, entry.left(start) + entry.mid(end - 1));
}

QString itemOf(const QString& list, int c, int p) {
    return SettingsStore::GetField(SettingsStore::GetField(list, u'\\', c), kItemEnd, p);
}

// The CA_PID of two byte texts as 4 hex digits. A text that is empty or not
// decimal throws: the descriptor cannot be read.
QString caPidText(const QString& high, const QString& low) {
    const int h = nitvalues::DecimalValue(high);
    const int l = nitvalues::DecimalValue(low);
    return QStringLiteral("%1").arg(((h & 0x1F) << 8) | (l & 0xFF), 4, 16, QLatin1Char('0')).toUpper();
}

// A PID is stored as typed: "01a0" is the CA_PID written 01A0.
bool sameCaPid(const QString& caPid, const QString& pid) {
    return caPid.compare(pid, Qt::CaseInsensitive) == 0;
}

// Item p ("|") of entry e ("\") of a stream list; none when missing.
std::optional<QString> programStreams(const QString& list, int e, int p) {
    const QString entry = programrecords::ChannelEntry(list, e);
    if (!programrecords::HasChannelEntry(list, e) || p < 1 || p > entry.count(kItemEnd))
        return std::nullopt;
    return SettingsStore::GetField(entry, kItemEnd, p);
}

} // namespace

QString SingleMux::DescriptorList(int list) const {
    if (list == 2)
        return PmtStreamList;
    if (list == 1 && m_workingProgramDescriptors)
        return *m_workingProgramDescriptors;
    return frm.store.OpenSettings().ReadString(kDescriptorSection, list == 0 ? QStringLiteral("pdes") : QStringLiteral("Descriptor"),
                                         QString());
}

bool SingleMux::SetDescriptorListItem(int list, int c, int p, const QString& text) {
    if (list < 0 || list > 2)
        return false;
    // The streams in memory belong to the device they were read from; a
    // change made for another device would reach that device's PMT.
    if (list == 2 && !DescriptorListsDevice.isEmpty() && DescriptorListsDevice != frm.link.DeviceSection())
        return false;
    const auto changed = withItem(DescriptorList(list), c, p, text);
    // A value longer than the store reads back would come back cut.
    if (!changed || (list != 2 && changed->size() >= TMyIniFile::ValueBufferSize))
        return false;
    if (list == 2)
        PmtStreamList = *changed;
    else if (list == 1 && m_workingProgramDescriptors)
        m_workingProgramDescriptors = *changed;
    else
        frm.store.OpenSettings().WriteString(kDescriptorSection, list == 0 ? QStringLiteral("pdes") : QStringLiteral("Descriptor"),
                                       *changed);
    return true;
}

int SingleMux::FindStream(const QString& program, int n, int kind) const {
    const int streams = int(program.count(kStreamEnd));
    int seen = 0;
    for (int i = 1; i <= streams; ++i) {
        const QString stream = SettingsStore::GetField(program, kStreamEnd, i);
        if (streamKind(SettingsStore::GetField(stream, u',', 1)) != kind)
            continue;
        if (kind == 2 || ++seen == n)
            return i;
    }
    return 0;
}

void SingleMux::RemoveStreamDescriptor(int c, int p, int n, int kind) {
    const QString program = itemOf(PmtStreamList, c, p);
    const int at = FindStream(program, n, kind);
    QString result;
    if (at > 0 && MuxPrograms::SetSemicolonItem(program, QString(), result, at))
        SetDescriptorListItem(2, c, p, result);
}

void SingleMux::SetDescriptorPid(int c, int p, int n, int kind, const QString& pid) {
    const int64_t value = SettingsStore::HexToInt(pid);
    // A PID that is no hex number leaves the stream as it was.
    if (value < 0 || pid.isEmpty())
        return;
    const QString program = itemOf(PmtStreamList, c, p);
    const int at = FindStream(program, n, kind);
    if (at == 0)
        return;
    const QString stream = SettingsStore::GetField(program, kStreamEnd, at);
    const int first = SettingsStore::FieldEndPos(stream, u',', 1);
    const int second = SettingsStore::FieldEndPos(stream, u',', 2);
    if (first == 0 || second == 0)
        return;
    QString result;
    if (MuxPrograms::SetSemicolonItem(program, stream.left(first) + QString::number(value) + stream.mid(second - 1), result, at))
        SetDescriptorListItem(2, c, p, result);
}

void SingleMux::ReplaceCaDescriptorPid(int c, int p, const QString& oldPid, const QString& newPid) {
    const int64_t value = SettingsStore::HexToInt(newPid);
    if (value < 0 || value > 0x1FFF || newPid.isEmpty())
        return;
    const QString high = QString::number((value >> 8) | 0xE0);
    const QString low = QString::number(value & 0xFF);

    // Program level: the first CA descriptor carrying the old PID.
    const QString program = itemOf(DescriptorList(1), c, p);
    const int descriptors = int(program.count(kStreamEnd));
    for (int i = 1; i <= descriptors; ++i) {
        const QString d = SettingsStore::GetField(program, kStreamEnd, i);
        if (SettingsStore::GetField(d, u',', 1) != QLatin1String("9"))
            continue;
        const QString bytes = SettingsStore::GetField(d, u',', 3);
        if (!sameCaPid(caPidText(SettingsStore::GetField(bytes, u'.', 3), SettingsStore::GetField(bytes, u'.', 4)), oldPid))
            continue;
        QString withHigh;
        QString changed;
        QString updated;
        if (!MuxPrograms::SetSubItem(bytes, high, withHigh, true, 3) || !MuxPrograms::SetSubItem(withHigh, low, changed, true, 4))
            return;
        const int second = SettingsStore::FieldEndPos(d, u',', 2);
        const int third = SettingsStore::FieldEndPos(d, u',', 3);
        if (MuxPrograms::SetSemicolonItem(program, d.left(second) + changed + d.mid(third - 1), updated, i))
            SetDescriptorListItem(1, c, p, updated);
        return;
    }

    // Stream level: every CA descriptor of every stream carrying it takes the
    // new CA_PID; its length and the private bytes after the PID stay (they
    // are the CA system's own data).
    const QString streams = itemOf(PmtStreamList, c, p);
    const int count = int(streams.count(kStreamEnd));
    QString rebuilt;
    bool matched = false;
    for (int i = 1; i <= count; ++i) {
        const QString stream = SettingsStore::GetField(streams, kStreamEnd, i);
        const int items = int(stream.count(u','));
        rebuilt += SettingsStore::GetField(stream, u',', 1) + u',' + SettingsStore::GetField(stream, u',', 2) + u',';
        for (int k = 3; k <= items; ++k) {
            QString d = SettingsStore::GetField(stream, u',', k);
            const QString bytes = SettingsStore::GetField(d, u'.', 3);
            auto byte = [&](int n) { return SettingsStore::GetField(bytes, u'-', n); };
            if (SettingsStore::GetField(d, u'.', 1) == QLatin1String("9") && sameCaPid(caPidText(byte(3), byte(4)), oldPid)) {
                QStringList items = bytes.split(u'-');
                items[2] = high;
                items[3] = low;
                d = QStringLiteral("9.") + SettingsStore::GetField(d, u'.', 2) + u'.' + items.join(u'-') + u'.';
                matched = true;
            }
            rebuilt += d + u',';
        }
        rebuilt += kStreamEnd;
    }
    if (matched)
        SetDescriptorListItem(2, c, p, rebuilt);
}

bool SingleMux::CopyProgramDescriptorItemSingleMux(int e, int p) {
    const std::optional<QString> saved = programStreams(SavedPmtStreamList, e, p);
    return saved && SetDescriptorListItem(2, e, p, *saved);
}

bool SingleMux::AddStreamEntrySingleMux(int e, int p, int streamType) {
    const std::optional<QString> streams = programStreams(PmtStreamList, e, p);
    if (!streams || streamType < 1)
        return false;
    // The PID is set at Send, before the PMT is built.
    const QString entry = QString::number(streamType) + QStringLiteral(",8191,");
    QString item;
    if (streamType <= 2) {
        for (const QString& stream : programrecords::Items(*streams, kStreamEnd)) {
            const QString type = stream.section(programrecords::ItemEnd, 0, 0);
            item += (type == QLatin1String("1") || type == QLatin1String("2") ? entry : stream) + kStreamEnd;
        }
    } else {
        item = *streams + entry + kStreamEnd;
    }
    return SetDescriptorListItem(2, e, p, item);
}
