// "Read" of the input tree's menu: the eight input captures parsed into the
// device's program keys, the settings image read back, the trees rebuilt.
// The keys are gathered in one batch of the settings store that reaches the
// file only when the whole Read worked.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/nit/NitSections.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include <vector>
#include <cstdint>
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/ReadTables.h"
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SectionBuffers.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/Codepage.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Limit in bytes on the part of a capture that is parsed; a longer capture is cut to its
// beginning.
constexpr int kFilterInput = 112800;
constexpr int kInputChannels = 8;
// Stream slots looked at per program. The loops index pmt.streams up to this count without asking
// for its size, so the array must hold at least as many; the same goes for kProgramDescriptorsUsed
// and pmt.descriptors.
constexpr int kStreamsUsed = 30;
constexpr int kProgramDescriptorsUsed = 30;
// Services per channel that get a "|"-ended slot in pdes and a default SDT entry. SDT::services
// must hold at least this many.
constexpr int kServices = 70;

// The program keys in the order they are written; each carries the ninth
// entry of added programs.
const QStringList& ProgramKeys() {
    // ReadInputChannel and WriteChannelValues repeat some of these names as literals,
    // "SrcCmpParamter" among them. A name changed only here would leave the values gathered under
    // a key that is not written.
    static const QStringList keys{"O_Service_Id", "N_Service_Id", "O_pmt_pid", "N_pmt_pid", "O_pcr_pid", "PCR_sch",
                                  "N_pcr_pid", "O_video_pid", "V_sch", "N_video_pid", "O_audio_pid", "A_sch",
                                  "N_audio_pid", "O_Pri_PID", "P_sch", "N_Pri_PID", "O_ECM_PID", "N_ECM_PID",
                                  "CA_Sys_ID", "SrcCmpParamter"};
    return keys;
}
// The keys filled from the SDT, one item per program.
const QStringList& ServiceKeys() {
    // The order is fixed by ReadInputChannel, which pairs entry f with serviceItems[f]: four SDT
    // fields, then the type, the provider and the name twice.
    static const QStringList keys{"EIT_schedule_flag", "EIT_present_following_flag", "running_status",
                                  "free_CA_mode", "Service_Type", "Provider", "Pro_Name", "O_Pro_Name"};
    return keys;
}
const QStringList& CatKeys() {
    static const QStringList keys{"o_ca_sys_id", "n_ca_sys_id", "o_emm_pid", "n_emm_pid", "private_data"};
    return keys;
}

QString hex4(int64_t v) {
    return QStringLiteral("%1").arg(qulonglong(v), 4, 16, QLatin1Char('0')).toUpper();
}

// The CRC-32 of MPEG sections run over a whole section, its own CRC bytes included, comes to 0
// when the section is intact.
bool crcChecks(const QByteArray& s) {
    return SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), int(s.size())) == 0;
}

// The "."-ended decimal bytes of a descriptor text "tag,length,b.b.…" (a
// program descriptor) or "tag.length.b-b-…-." (a stream or service one).
struct DescriptorBytes {
    // Stays -1 when the text has fewer than three fields, so a comparison with a real tag fails.
    int tag = -1;
    std::vector<int> bytes;
};
// Fields split by field, bytes by byte.
DescriptorBytes SplitDescriptor(const QString& text, QChar field, QChar byte) {
    // The length field is not used; the bytes present decide. "9,4,6.0.225.0." split by comma and
    // dot gives tag 9 and the bytes 6, 0, 225, 0.
    DescriptorBytes d;
    const QStringList parts = text.split(field);
    if (parts.size() < 3)
        return d;
    d.tag = parts[0].toInt();
    // Every byte ends in its separator, which leaves an empty last part; skipping empty parts
    // keeps it from becoming a byte 0.
    for (const QString& b : parts[2].split(byte, Qt::SkipEmptyParts))
        d.bytes.push_back(b.toInt());
    return d;
}
DescriptorBytes ProgramDescriptor(const QString& text) {
    return SplitDescriptor(text, QLatin1Char(','), QLatin1Char('.'));
}
// Stream and service texts use commas between their own fields, so a descriptor inside them is
// parted by dots and dashes instead.
DescriptorBytes StreamDescriptor(const QString& text) {
    return SplitDescriptor(text, QLatin1Char('.'), QLatin1Char('-'));
}

// The stream-level ECM PIDs of a program (descriptors 3 to 20 of each of its
// streams), each once, "."-ended.
QString StreamEcmPids(const PMT& pmt) {
    QStringList pids;
    for (int s = 0; s < kStreamsUsed; ++s)
        for (int k = 3; k <= 20 && pids.size() < 30; ++k) {
            const DescriptorBytes d = StreamDescriptor(SettingsStore::GetField(pmt.streams[s], QLatin1Char(','), k));
            // Tag 9 is the CA descriptor: two bytes of CA_system_id, then a 13-bit PID below three
            // reserved bits. The mask drops those bits, so 225 and 0 (0xE100) give "0100".
            if (d.tag == 9 && d.bytes.size() >= 4) {
                const QString pid = hex4((d.bytes[2] * 256 + d.bytes[3]) & 0x1FFF);
                if (!pids.contains(pid))
                    pids << pid;
            }
        }
    QString out;
    for (const QString& p : pids)
        out += p + QLatin1Char('.');
    return out;
}

// The CAT entry as its whole CA descriptor text: byte count, tag 9, length,
// CA_system_id, CA_PID and the private bytes, each decimal and "-"-ended.
QString WholeCaDescriptor(const CAT& e) {
    // The first item of private_data is left out and only the bytes after it are used. With
    // CA_system_id 1536, CA_PID "0100" and private_data "2-10-20-" the result is
    // "8-9-6-6-0-225-0-10-20-": eight bytes, tag 9, length 6, then the content.
    const QStringList priv = e.private_data.split(QLatin1Char('-'), Qt::SkipEmptyParts).mid(1);
    const int id = e.CA_system_id.toInt();
    const int pid = int(SettingsStore::HexToInt(e.CA_PID));
    QStringList bytes{"9", QString::number(4 + priv.size()), QString::number(id >> 8), QString::number(id & 0xFF),
                      QString::number(0xE0 | (pid >> 8)), QString::number(pid & 0xFF)};
    bytes += priv;
    return QString::number(bytes.size()) + '-' + bytes.join(QLatin1Char('-')) + '-';
}

} // namespace

namespace readcommand {

// The program-level CA descriptors: ECM PID ("."-ended) and CA_system_id.
std::vector<std::pair<QString, QString>> ProgramEcms(const PMT& pmt) {
    std::vector<std::pair<QString, QString>> out;
    for (int i = 0; i < kProgramDescriptorsUsed; ++i) {
        const DescriptorBytes d = ProgramDescriptor(pmt.descriptors[i]);
        // One pair per descriptor, repeats included, so the n-th id belongs to the n-th PID.
        // "9,4,6.0.225.0." gives PID "0100." once ended by the caller, and the id 1536 in decimal.
        if (d.tag == 9 && d.bytes.size() >= 4)
            out.push_back({hex4((d.bytes[2] & 0x1F) * 256 + d.bytes[3]), QString::number(d.bytes[0] * 256 + d.bytes[1])});
    }
    return out;
}

QString StreamEcms(const PMT& pmt) {
    return StreamEcmPids(pmt);
}

// Reads the service descriptor from field 6 of the service text. The type is reported whenever
// there are bytes, but the names are decoded only for types 1 to 12 and 193; named tells the
// caller which case it is.
ServiceInfo DecodeService(const QString& serviceText, bool lengthFFMeansNone) {
    ServiceInfo info;
    const DescriptorBytes d = StreamDescriptor(SettingsStore::GetField(serviceText, QLatin1Char(','), 6));
    if (d.bytes.empty())
        return info;
    const int type = d.bytes[0];
    info.type = QString::number(type);
    if (!((type >= 1 && type <= 12) || type == 193))
        return info;
    info.named = true;
    std::size_t at = 1;
    // Both calls share the position, so the provider must be read before the name. The bytes
    // 1-0-7-117-110-107-110-111-119-110 give type 1, an empty provider and the name "unknown".
    const auto text = [&] {
        QByteArray raw;
        if (at >= d.bytes.size())
            return QString();
        const int n = d.bytes[at++];
        // A length of 255 then stands for an absent text: just the length byte is consumed, and
        // the next text starts right behind it.
        if (lengthFFMeansNone && n == 255)
            return QString();
        // Stops at the end of the bytes when the length claims more. Zero bytes count towards the
        // length but are left out of the text.
        for (int i = 0; i < n && at < d.bytes.size(); ++i, ++at)
            if (d.bytes[at] != 0)
                raw += char(d.bytes[at]);
        return plat::fromCp936(raw);
    };
    info.provider = text();
    info.name = text();
    return info;
}

// Copies every section out of the joined bytes, so that the PAT and SDT steps can load them into
// the shared section buffer one at a time.
QList<QByteArray> SplitSections(const QByteArray& joined) {
    QList<QByteArray> out;
    for (QByteArrayView section :
         singlemux::ReadSections(singlemux::SectionBuffer::JoinedSections, joined).WholeSections())
        out << section.toByteArray();
    return out;
}

} // namespace readcommand

// Every value the channel steps gather: the whole value so far, channel
// entries "\"-ended.
struct SingleMux::ReadValues {
    QString allPids;
    std::map<QString, QString> program; // ProgramKeys
    std::map<QString, QString> service; // ServiceKeys, without the "a"
    std::map<QString, QString> cat;     // CatKeys
    // Descriptors and streams nest three levels: items end in ";", programs in "|", channels in
    // "\". In pdes each service has one "|"-ended slot.
    QString sdtInfo, pdes, descriptors, streams;
};

// Picks the packets of one section out of the capture and puts them together. Callers judge by the
// size of the result whether a section was found.
QByteArray SingleMux::TakeSection(const QByteArray& input, int count, int pid, int tableId, int sectionNumber,
                                  int tableIdExtension) {
    QByteArray packets, section;
    const int n = FilterTsSection(input, count, pid, tableId, sectionNumber, tableIdExtension, packets);
    const int length = AssembleSection(packets, n, section);
    return section.left(length);
}

// Runs the whole Read: greet the device, remember the page's state, clear the old values, parse
// the channels in turn into one ReadValues, read the settings image back and rebuild the trees.
// Only when all of that worked is the batch committed; on any other way out the batch is discarded
// and the remembered state is put back.
void SingleMux::Read1Click() {
    const PageCommand command(*this, [this] { Read1Click(); }, QStringLiteral("Read1Click"));
    if (!command.started())
        return;
    TreeView5->SetSelected(TreeView5->Items.GetFirstNode());
    const QString device = frm.link.DeviceSection();
    if (device.isEmpty())
        return;
    // The hello comes first: a device that does not answer keeps its values.
    if (frm.udp.ConnectUdpDevice(device) != 0) {
        frm.udp.CloseUdpSocket();
        return;
    }
    // The page's own state as it was, given back when the Read stops.
    const auto kept = std::make_tuple(CapturedChannelMask, frm.state.OutputProgramNumberTable, MapWordText, PmtStreamList,
                                      SavedPmtStreamList, DescriptorListsDevice, AllPidListText, InputServiceIdText,
                                      InputProgramNameText, InputCaSystemText, InputSdtInfoText, frm.tree.TablesDeviceName);
    // The order must match the tuple above exactly. Many neighbours are plain strings, so two
    // swapped names would still compile and restore the wrong texts.
    const auto restore = [&] {
        std::tie(CapturedChannelMask, frm.state.OutputProgramNumberTable, MapWordText, PmtStreamList, SavedPmtStreamList,
                 DescriptorListsDevice, AllPidListText, InputServiceIdText, InputProgramNameText, InputCaSystemText,
                 InputSdtInfoText, frm.tree.TablesDeviceName) = kept;
    };
    plat::IniBatch batch(frm.store.SettingsPath);
    bool done = false;
    try {
        // ReadInputChannel only sets bits in the mask, so those of an earlier Read must go first.
        CapturedChannelMask = 0;
        frm.parts.nit().ResetSingleMuxTables();
        frm.sections.LastLength = 0;
        TMyIniFile ini(frm.store.SettingsPath);
        ini.WriteString(device, QStringLiteral("OUT_CA_Sys_ID"), QString());
        ini.WriteString(device, QStringLiteral("OUT_EMM_PID"), QString());
        // Thirty commas make thirty empty items.
        ini.WriteString(device, QStringLiteral("o_i_td"), QString(30, QLatin1Char(',')));
        ini.WriteString(device, QStringLiteral("o_i_pg"), QString(30, QLatin1Char(',')));
        ini.WriteString(QStringLiteral("Mux_Descriptor"), QStringLiteral("pdes"), QString());
        MapWordText.clear();

        // The page now holds this device's tables: selecting another hands
        // them over, and "Add TS" counts the streams it reads afresh.
        frm.tree.TablesDeviceName = device;
        frm.state.NextTsId = 0;
        frm.udp.CloseUdpSocket();
        frm.udp.OpenUdpSocket(frm.udp.UdpDeviceAddress, frm.udp.UdpDevicePort.toInt());
        frm.state.OutputProgramNumberTable = QStringList(40, QStringLiteral("0"));

        ReadValues v;
        // Indexing creates the key with an empty value. The channel steps end every entry by
        // walking the map, and WriteChannelValues uses at(), which throws on a key that was not
        // created here.
        for (const QString& k : ProgramKeys())
            v.program[k];
        for (const QString& k : ServiceKeys())
            v.service[k];
        for (const QString& k : CatKeys())
            v.cat[k];
        ChannelRead channels = ChannelRead::Read;
        // The first channel that does not come back as Read ends the loop; the later ones are not
        // attempted.
        for (int c = 0; c < kInputChannels && channels == ChannelRead::Read; ++c)
            channels = ReadInputChannel(c, device, v);
        // Only a signal error is announced here; a lost capture falls through without a message
        // from this method.
        if (channels == ChannelRead::SignalError) {
            frm.text.Say(QStringLiteral("Input signal error,Please searched again!"),
                    QStringLiteral("输入信号错误，请重新搜索！"));
        } else if (channels == ChannelRead::Read && ReadBackSettingsImage(device)) {
            RebuildTreesAfterRead();
            done = true;
        }
    } catch (...) {
        // The exception is passed on, but not before the gathered keys are dropped, the page's
        // state is restored and the socket is closed.
        batch.discard();
        restore();
        frm.udp.CloseUdpSocket();
        throw;
    }
    if (done) {
        batch.commit();
    } else {
        batch.discard();
        restore();
        ProgressBar9->setValue(0);
    }
    frm.udp.CloseUdpSocket();
}

// Adds one channel's share to v. Whatever the channel holds, every value must gain exactly one
// "\"-ended entry, because an entry's position is its channel number. The service ids found
// through the PAT and PMTs decide the item order of the SDT values, so those steps have to come
// first.
SingleMux::ChannelRead SingleMux::ReadInputChannel(int c, const QString& device, ReadValues& v) {
    QByteArray capture;
    // A capture that never came is no channel without data: the image maps
    // output programs onto this channel's programs, which were not read.
    if (!ReadChannelCapture(c, capture))
        return ChannelRead::CaptureLost;
    // Taken at once, because LastLength is shared and is set back to 0 further down.
    const int captured = frm.sections.LastLength;
    // Channels 2 to 7 make six steps here and RebuildTreesAfterRead up to six more, which fills
    // the bar's range of 12.
    if (c >= 2)
        ProgressBar9->setValue(std::min(ProgressBar9->value() + 1, ProgressBar9->maximum()));
    const QString bs = QStringLiteral("\\");
    // Counts from 0, so the source channel written into the keys is "0" for CH1, while calls to
    // the other subsystems pass c + 1.
    const QString chText = QString::number(c);
    // A channel without data still gets its empty entry everywhere, and pdes its full row of
    // slots; otherwise the entries of later channels would move one place forward.
    if (captured <= 3) {
        v.allPids += bs;
        for (auto& [k, value] : v.program)
            value += bs;
        for (auto& [k, value] : v.service)
            value += bs;
        for (auto& [k, value] : v.cat)
            value += bs;
        v.sdtInfo += bs;
        v.pdes += QString(kServices, QLatin1Char('|')) + bs;
        v.descriptors += bs;
        v.streams += bs;
        SavedPmtStreamList = v.streams;
        PmtStreamList = v.streams + QString(40, QLatin1Char('|')) + bs;
        DescriptorListsDevice = device;
        WriteChannelValues(device, v);
        return ChannelRead::Read;
    }
    const QByteArray input = capture.left(std::min(captured, kFilterInput));
    const int count = int(input.size());

    // PID list.
    const QByteArray pidTable = TakeSection(input, count, 0x1FFF, 0x00, 0, 0);
    const QStringList pids = DecodeInputPidList(pidTable, int(pidTable.size()));
    // Channel 0 sets bit 9 (0x200) and channel 7 bit 2 (0x004). A channel with an empty PID list
    // leaves its bit clear.
    if (!pids.isEmpty())
        CapturedChannelMask |= 1u << (9 - c);
    for (const QString& p : pids)
        v.allPids += p + QLatin1Char(',');
    v.allPids += bs;

    // PAT, its later sections joined behind the first.
    QByteArray pat = TakeSection(input, count, 0x0000, 0x00, 0, 0);
    QByteArray last = pat;
    // Byte 7 of a section is last_section_number. It is read as unsigned, since a plain char may
    // be signed and a high number would then end the loop at once.
    if (pat.size() > 7)
        for (int s = 1; s <= uint8_t(pat[7]); ++s) {
            last = TakeSection(input, count, 0x0000, 0x00, s, 0);
            pat += last;
        }
    // A PAT of three bytes or fewer counts as absent and leads to a channel without programs. A
    // failed checksum on the section fetched last ends the whole Read.
    if (last.size() > 3 && !crcChecks(last))
        return ChannelRead::SignalError;
    // Sections that together pass the section buffer are a bad PAT: no
    // programs. The section library reads one section: each is parsed on its
    // own, the entries of the later ones behind the earlier ones'.
    auto patTable = std::make_unique<mux_pat_table>();
    if (pat.size() <= int(frm.sections.SectionBuffer.size())) {
        std::size_t kept = 0;
        for (const QByteArray& section : readcommand::SplitSections(pat)) {
            auto part = std::make_unique<mux_pat_table>();
            // The parser takes its input from this shared buffer, so the buffer is loaded before
            // each call. Clearing it first removes the tail of a longer section before it; the
            // size test above makes sure the copy fits.
            frm.sections.SectionBuffer.fill(0);
            std::copy(section.begin(), section.end(), frm.sections.SectionBuffer.begin());
            if (ParsePatSection(*part))
                for (const PAT& entry : *part)
                    if (!entry.program_number.isEmpty() && kept < patTable->size())
                        (*patTable)[kept++] = entry;
        }
    }

    // Programs, in PAT order; several PMT sections on one PID each a program.
    auto& P = v.program;
    QStringList serviceIds;
    QString descriptors, streams;
    for (const PAT& entry : *patTable) {
        // Program number 0 in a PAT points to the network PID and is not a program.
        if (entry.program_number.isEmpty() || entry.program_number == QLatin1String("0"))
            continue;
        const int pmtPid = int(SettingsStore::HexToInt(entry.PID));
        QByteArray packets, run;
        const int n = FilterTsSection(input, count, pmtPid, 0x02, 0, entry.program_number.toInt(), packets);
        // SectionCount, SectionLengthList and SectionProgramList describe the run just assembled.
        // They are members, so no other PMT assembly may come between this call and the loop that
        // reads them.
        const int gathered = AssemblePmtSections(packets, n, run);
        if (gathered <= 3 || SectionCount < 1)
            continue;
        int offset = 0;
        for (int i = 1; i <= SectionCount; ++i) {
            // Lengths "60,45," cut the run into bytes 0 to 59 and 60 to 104. The program number
            // comes from the matching list, not from the PAT entry, as one run can hold several
            // programs.
            const int length = SettingsStore::GetField(SectionLengthList, QLatin1Char(','), i).toInt();
            const QByteArray section = run.mid(offset, length);
            offset += length;
            const QString programNumber = SettingsStore::GetField(SectionProgramList, QLatin1Char(','), i);
            serviceIds << programNumber;
            // Each key gains one ","-ended item per program, even an empty one, so the same
            // position means the same program in all keys. Service id, PMT, PCR and ECM PIDs start
            // with equal O_ and N_ values.
            P["O_Service_Id"] += programNumber + ',';
            P["N_Service_Id"] += programNumber + ',';
            P["O_pmt_pid"] += entry.PID + ',';
            P["N_pmt_pid"] += entry.PID + ',';

            frm.sections.SectionBuffer.fill(0);
            std::copy(section.begin(), section.end(), frm.sections.SectionBuffer.begin());
            P["SrcCmpParamter"] += QString::number(ComputeSourceCompareParameter(
                                       reinterpret_cast<const uint8_t*>(section.constData()), int(section.size()))) +
                                   ',';
            PMT pmt;
            ParsePmtSection(pmt);
            P["O_pcr_pid"] += pmt.PCR_PID + ',';
            P["N_pcr_pid"] += pmt.PCR_PID + ',';
            P["PCR_sch"] += chText + ',';

            QString video;
            // The three strings of a group run in parallel: PID, new PID, source channel. Audio
            // PIDs 0101 and 0102 on channel 2 give "0101.0102.", "1FFF.1FFF." and "2.2.".
            QString audio[3], other[3];
            for (int s = 0; s < kStreamsUsed; ++s) {
                const QString type = SettingsStore::GetField(pmt.streams[s], QLatin1Char(','), 1);
                const QString pid = hex4(SettingsStore::GetField(pmt.streams[s], QLatin1Char(','), 2).toInt());
                if (type == QLatin1String("2") || type == QLatin1String("1")) {
                    // The first video stream names the program's video.
                    if (video.isEmpty())
                        video = pid;
                } else if (type == QLatin1String("4") || type == QLatin1String("3")) {
                    audio[0] += pid + '.';
                    audio[1] += QStringLiteral("1FFF.");
                    audio[2] += chText + '.';
                } else if (!type.isEmpty() && type != QLatin1String("0") && type != QLatin1String("9")) {
                    // Unused slots have an empty type and are passed over, as are types 0 and 9.
                    // Video streams after the first enter none of the groups.
                    other[0] += pid + '.';
                    other[1] += QStringLiteral("1FFF.");
                    other[2] += chText + '.';
                }
            }
            P["O_video_pid"] += video + ',';
            // A program without video gets an empty new PID as well, so the pair agrees.
            P["N_video_pid"] += (video.isEmpty() ? QString() : QStringLiteral("1FFF")) + ',';
            P["V_sch"] += chText + ',';
            P["O_audio_pid"] += audio[0] + ',';
            P["N_audio_pid"] += audio[1] + ',';
            P["A_sch"] += audio[2] + ',';
            P["O_Pri_PID"] += other[0] + ',';
            P["N_Pri_PID"] += other[1] + ',';
            P["P_sch"] += other[2] + ',';

            QString ecm, caIds;
            for (const auto& [pid, id] : readcommand::ProgramEcms(pmt)) {
                ecm += pid + '.';
                caIds += id + '.';
            }
            // Stream-level PIDs go behind the program-level ones and bring no id along, so
            // CA_Sys_ID still lines up with the beginning of the PID list.
            ecm += StreamEcmPids(pmt);
            P["O_ECM_PID"] += ecm + ',';
            P["N_ECM_PID"] += ecm + ',';
            P["CA_Sys_ID"] += caIds + ',';

            for (int d = 0; d < kProgramDescriptorsUsed; ++d)
                if (!pmt.descriptors[d].isEmpty())
                    descriptors += pmt.descriptors[d] + ';';
            // The bar is added even when the program has no descriptors, which keeps the slots in
            // step with the programs.
            descriptors += '|';
            for (int s = 0; s < kStreamsUsed; ++s)
                if (!pmt.streams[s].isEmpty())
                    streams += pmt.streams[s] + ';';
            streams += '|';
        }
    }
    for (auto& [k, value] : P)
        value += bs;
    v.descriptors += descriptors + bs;
    v.streams += streams + bs;
    // SavedPmtStreamList holds the channels alone, while PmtStreamList also carries a last entry
    // of forty empty slots for added programs.
    SavedPmtStreamList = v.streams;
    PmtStreamList = v.streams + QString(40, QLatin1Char('|')) + bs;
    DescriptorListsDevice = device;
    frm.sections.LastLength = 0;

    // CAT: the EMM PIDs the output gives each channel its own of.
    const QByteArray catSection = TakeSection(input, count, 0x0001, 0x01, 0, 0);
    // A CAT with no descriptors is 12 bytes long, 8 of header and 4 of CRC, so only a longer one
    // has entries.
    if (catSection.size() > 12) {
        frm.sections.SectionBuffer.fill(0);
        std::copy(catSection.begin(), catSection.end(), frm.sections.SectionBuffer.begin());
        auto cat = std::make_unique<mux_cat_table>();
        if (ParseCatSection(*cat))
            for (const CAT& e : *cat) {
                if (e.CA_system_id.isEmpty())
                    continue;
                // The shift by 16 per channel keeps equal EMM PIDs of different channels apart:
                // "0100" stays 0100 on channel 0 and becomes 0120 on channel 2.
                const int newPid = int(SettingsStore::HexToInt(e.CA_PID) + 16 * c);
                v.cat["o_ca_sys_id"] += e.CA_system_id + ',';
                v.cat["n_ca_sys_id"] += QStringLiteral("1FFF,");
                v.cat["o_emm_pid"] += e.CA_PID + ',';
                v.cat["n_emm_pid"] += hex4(newPid) + ',';
                // The stored descriptor already names the new PID, in line with n_emm_pid. Its
                // bytes are joined by dashes, so the comma can end the item.
                v.cat["private_data"] += MuxPrograms::SetCaPidInDescriptorText(WholeCaDescriptor(e), newPid) + ',';
                frm.parts.mux().AddOutputPid(c + 1, hex4(newPid));
            }
    }
    for (auto& [k, value] : v.cat)
        value += bs;

    // SDT: "unknown" services for the programs it does not describe.
    QStringList serviceItems[8];
    for (auto& items : serviceItems)
        items = QStringList(int(serviceIds.size()));
    // The channel's pdes entry: one "|"-ended slot per service.
    QString pdesEntry(kServices, QLatin1Char('|'));
    // Without programs there is nothing to match services to, so the SDT is not fetched and the
    // channel's entry stays empty.
    if (!serviceIds.isEmpty()) {
        QByteArray sdt = TakeSection(input, count, 0x0011, 0x42, 0, 0);
        if (sdt.size() > 7)
            for (int s = 1, lastSection = uint8_t(sdt[7]); s <= lastSection; ++s)
                sdt += TakeSection(input, count, 0x0011, 0x42, s, 0);
        // The defaults serve when no SDT section parses: running status 4 and a service descriptor
        // (tag 72) of type 1 named "unknown". Its length 10 is one type byte, two length bytes and
        // seven letters. A parsed SDT replaces the whole record, defaults included.
        auto record = std::make_unique<SDT>();
        record->transport_stream_id = QStringLiteral("1");
        record->original_network_id = QStringLiteral("0001");
        for (int k = 0; k < int(serviceIds.size()) && k < kServices; ++k)
            record->services[k] = serviceIds[k] + QStringLiteral(",0,0,4,0,72.10.1-0-7-117-110-107-110-111-119-110-.,");
        // Sections that pass the section buffer leave the default SDT.
        if (sdt.size() > 3 && sdt.size() <= int(frm.sections.SectionBuffer.size()))
            ParseJoinedSdt(sdt, *record);
        v.sdtInfo += record->transport_stream_id + ',' + record->original_network_id;
        for (const QString& text : record->services) {
            if (text.isEmpty())
                continue;
            // Services are placed by their id at the position of the program in PAT order; one
            // whose id no program has is skipped.
            const int p = int(serviceIds.indexOf(SettingsStore::GetField(text, QLatin1Char(','), 1)));
            if (p < 0)
                continue;
            // Fields 2 to 5 of the service text fill the first four ServiceKeys in order.
            for (int f = 0; f < 4; ++f)
                serviceItems[f][p] = SettingsStore::GetField(text, QLatin1Char(','), f + 2);
            const readcommand::ServiceInfo info = readcommand::DecodeService(text, true);
            serviceItems[4][p] = info.type;
            if (info.named) {
                serviceItems[5][p] = info.provider;
                serviceItems[6][p] = info.name;
                serviceItems[7][p] = info.name;
            }
            if (p < kServices)
                MuxPrograms::SetBarItem(pdesEntry, text, pdesEntry, p + 1);
        }
    }
    v.sdtInfo += bs;
    for (int f = 0; f < 8; ++f) {
        QString entry;
        // Items that were never filled still add their comma, so position p keeps meaning program
        // p.
        for (const QString& item : serviceItems[f])
            entry += item + ',';
        v.service[ServiceKeys()[f]] += entry + bs;
    }
    v.pdes += pdesEntry + bs;

    // The input NIT, its sections joined into one.
    if (ReadCapturedNit(input, count, true, frm.sections.NitRecord))
        frm.parts.nit().StoreInputNitRecord(c + 1);
    WriteChannelValues(device, v);
    return ChannelRead::Read;
}

// Merges the NIT sections and parses them as one; with allSections false only section 0 is used.
// It is all or nothing: a missing section, a bad checksum or a failed parse returns false and
// leaves out as it was.
bool SingleMux::ReadCapturedNit(const QByteArray& input, int count, bool allSections, NIT& out) {
    const QByteArray first = TakeSection(input, count, 0x0010, 0x40, 0, 0);
    if (first.size() <= 3 || !crcChecks(first))
        return false;
    nitsections::MergedSection merged;
    nitsections::NitMerge merge(merged);
    merge.Add(first);
    for (int s = 1, lastSection = allSections ? singlemux::LastSectionNumber(first) : 0; s <= lastSection; ++s) {
        const QByteArray next = TakeSection(input, count, 0x0010, 0x40, s, 0);
        if (next.size() <= 3 || !crcChecks(next))
            return false;
        merge.Add(next);
    }
    if (!merge.Finish())
        return false;
    // Parsing into a separate record is what keeps a failure from leaving out half filled.
    auto record = std::make_unique<NIT>();
    if (!ParseNitSection(merged.data(), *record))
        return false;
    out = *record;
    return true;
}

// Parses the sections one by one: the first that parses supplies the whole record, and later ones
// only add their services. If none parses, the result is false and record keeps what the caller
// put there.
bool SingleMux::ParseJoinedSdt(const QByteArray& joined, SDT& record) {
    bool parsed = false;
    std::size_t kept = 0;
    for (const QByteArray& section : readcommand::SplitSections(joined)) {
        auto part = std::make_unique<SDT>();
        frm.sections.SectionBuffer.fill(0);
        std::copy(section.begin(), section.begin() + std::min<qsizetype>(section.size(), 4096),
                  frm.sections.SectionBuffer.begin());
        if (!ParseSdtSection(*part))
            continue;
        if (!parsed) {
            record = *part;
            kept = 0;
            // Counts the services up to the first empty slot, which is where the next section's
            // go: after three, they start at index 3. Services that no longer fit are dropped.
            while (kept < record.services.size() && !record.services[kept].isEmpty())
                ++kept;
            parsed = true;
            continue;
        }
        for (const QString& text : part->services)
            if (!text.isEmpty() && kept < record.services.size())
                record.services[kept++] = text;
    }
    return parsed;
}

// Runs after every channel and rewrites each key in full from the values so far. The closing entry
// for added programs is put on at writing time and never into v, since the next channel's entry
// must follow directly behind the last one.
void SingleMux::WriteChannelValues(const QString& device, const ReadValues& v) {
    TMyIniFile ini(frm.store.SettingsPath);
    const QString bs = QStringLiteral("\\");
    const QString added = QString(40, QLatin1Char(',')) + bs;
    ini.WriteString(device, QStringLiteral("allpidlist"), v.allPids + bs);
    // The forty added-program slots are empty for most keys, but hold "0" for SrcCmpParamter.
    for (const QString& k : ProgramKeys())
        ini.WriteString(device, k,
                        v.program.at(k) + (k == QLatin1String("SrcCmpParamter") ? QStringLiteral("0,").repeated(40) + bs
                                                                                : added));
    for (const QString& k : CatKeys())
        ini.WriteString(device, k, v.cat.at(k));
    ini.WriteString(device, QStringLiteral("SDT_INFO"), v.sdtInfo);
    for (const QString& k : ServiceKeys()) {
        // Three keys get the leading "a": Provider, Pro_Name and O_Pro_Name. It exists only in the
        // stored value, not in InputProgramNameText.
        const bool prefixed = k == QLatin1String("Provider") || k.contains(QLatin1String("Pro_Name"));
        ini.WriteString(device, k, (prefixed ? QStringLiteral("a") : QString()) + v.service.at(k) + added);
    }
    const QString tail = QString(40, QLatin1Char('|')) + bs;
    ini.WriteString(QStringLiteral("Mux_Descriptor"), QStringLiteral("pdes"), v.pdes + tail);
    ini.WriteString(QStringLiteral("Mux_Descriptor"), QStringLiteral("Descriptor"), v.descriptors + tail);

    // The page keeps the texts without the closing entry, so they list the input channels alone.
    AllPidListText = v.allPids;
    InputServiceIdText = v.program.at(QStringLiteral("O_Service_Id"));
    InputProgramNameText = v.service.at(QStringLiteral("Pro_Name"));
    InputCaSystemText = v.cat.at(QStringLiteral("o_ca_sys_id"));
    InputSdtInfoText = v.sdtInfo;
}

// Runs before the batch is committed, so an exception while building still lets Read1Click discard
// the keys and restore the page's state.
void SingleMux::RebuildTreesAfterRead() {
    const auto step = [this] { ProgressBar9->setValue(std::min(ProgressBar9->value() + 1, ProgressBar9->maximum())); };
    for (int ch = 1; ch <= kInputChannels; ++ch) {
        BuildProgramTrees(ch);
        frm.parts.nit().BuildInputNitTreeSingleMux(ch);
        // One step for every second channel makes four; the two builds after the loop add one
        // each.
        if (ch % 2 == 0)
            step();
    }
    BuildProgramTrees(0);
    step();
    BuildOutputProgramTreeSingleMux();
    step();
    // The bar goes to its end and then back to 0, however many steps were counted before.
    ProgressBar9->setValue(12);
    ProgressBar9->setValue(0);
}
