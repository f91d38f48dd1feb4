// The end of "Read": the settings image the device runs, read back into the
// output keys (output NIT, which input programs go out in which order, their
// output service ids and PIDs, the output CAT and SDT, the map words).
#include "hubdesk/nit/NitSections.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <QMainWindow>
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <vector>
#include <cstdint>
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/ReadTables.h"
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <memory>

namespace {

constexpr int kImageFilterInput = 112800;
constexpr int kServiceMapRecord = 11;

bool sectionIntact(const QByteArray& s) {
    return s.size() <= 3 ||
           SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), int(s.size())) == 0;
}

QString pidText(int pid) {
    return QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
}

// Sections joined behind each other that pass the section buffer are not
// parsed: the record stays as it was.
bool placeSection(const PageServices& frm, const QByteArray& s) {
    frm.sections.SectionBuffer.fill(0);
    if (s.size() > int(frm.sections.SectionBuffer.size()))
        return false;
    std::copy(s.begin(), s.end(), frm.sections.SectionBuffer.begin());
    return true;
}

} // namespace

bool SingleMux::ReadBackSettingsImage(const QString& device) {
    frm.sections.NitVersion = frm.sections.PatVersion = frm.sections.PmtVersion = frm.sections.SdtVersion = frm.sections.CatVersion = 0;
    TMyIniFile ini(frm.store.SettingsPath);
    const auto value = [&](const char* key) { return ini.ReadString(device, QLatin1String(key), QString()); };
    const auto write = [&](const char* key, const QString& v) { ini.WriteString(device, QLatin1String(key), v); };
    const auto fail = [&] {
        plat::messageBox(QStringLiteral("Error!"), QCoreApplication::applicationName(), plat::MsgIcon::None,
                         plat::MsgButtons::OK, &frm.window);
        return false;
    };

    QByteArray capture;
    // An image that never came is no image without a service map: the
    // capture has said "Error" and nothing is read back.
    if (!ReadCaptureBuffer(capture))
        return false;
    const QByteArray input = capture.left(std::min(int(frm.sections.LastLength), kImageFilterInput));
    const int count = int(input.size());
    if (count > 9)
        write("max_ts", QString::number(uint8_t(input[9])));
    ProgressBar9->setValue(std::min(ProgressBar9->value() + 1, ProgressBar9->maximum()));

    // Output NIT, later sections' loops joined behind the first. Only the
    // last section read decides the stop; an earlier one whose CRC does not
    // check is used all the same, with a log line.
    const QByteArray nit = TakeSection(input, count, 0x0010, 0x40, 0, 0);
    QByteArray last = nit;
    nitsections::MergedSection merged;
    nitsections::NitMerge merge(merged);
    if (nit.size() > 3) {
        merge.Add(nit);
        for (int s = 1, lastNumber = singlemux::LastSectionNumber(nit); s <= lastNumber; ++s) {
            if (!sectionIntact(last))
                qWarning().noquote() << "settings image of" << device << ": output NIT section" << s - 1
                                     << "fails its CRC; used";
            last = TakeSection(input, count, 0x0010, 0x40, s, 0);
            if (last.size() > 3)
                merge.Add(last);
        }
    }
    if (!sectionIntact(last))
        return fail();
    // The joined section carries its own CRC, so the section library reads
    // it. A NIT that came but does not fit, parse or go into the keys is a
    // reply gone wrong, like one whose CRC fails: the output NIT the Read
    // emptied would otherwise be stored empty.
    if (nit.size() > 3) {
        frm.sections.NitRecord = NIT();
        if (!merge.Finish() || !ParseNitSection(merged.data(), frm.sections.NitRecord) ||
            !frm.parts.nit().StoreNitRecord())
            return fail();
    }

    // Service map: which input program is the k-th output program.
    const QByteArray map = TakeSection(input, count, 0x1FFF, 0x01, 1, 0);
    if (map.size() <= 3)
        return true;
    QString muxInfo = value("o_mux_info").leftJustified(560, QLatin1Char('0'), true);
    const QString inputIds = value("O_Service_Id");
    QString td, pg;
    int added = 0;
    const QByteArray records = map.mid(8, map.size() - 12);
    for (int r = 0; r + kServiceMapRecord <= records.size(); r += kServiceMapRecord) {
        const auto* b = reinterpret_cast<const uint8_t*>(records.constData() + r);
        const int c = b[2];
        if (c == 8) {
            td += QStringLiteral("8,");
            pg += QString::number(added++) + ',';
            continue;
        }
        if (c > 8)
            return fail(); // names no channel of this device: a garbled map
        const QString id = QString::number((b[5] << 8) | b[6]);
        const QString entry = SettingsStore::GetField(inputIds, QLatin1Char('\\'), c + 1);
        const QStringList items = entry.split(QLatin1Char(','));
        int p = int(items.indexOf(id)) + 1;
        if (p == 0 || p > int(items.size()) - 1)
            p = int(entry.count(QLatin1Char(','))) + 1;
        if (70 * c + p - 1 < muxInfo.size())
            muxInfo[70 * c + p - 1] = QLatin1Char('1');
        td += QString::number(c) + ',';
        pg += QString::number(p - 1) + ',';
    }
    write("o_mux_info", muxInfo);
    write("o_i_td", td);
    write("o_i_pg", pg);

    // Map words.
    const QByteArray words = TakeSection(input, count, 0x1FFF, 0x00, 0, 0);
    if (words.size() > 4)
        write("max_ts", QString::number(uint8_t(words[4])));
    MapWordText = DecodeMapWordTable(words, int(words.size()));

    // Output PAT and its programs' PMTs.
    const QByteArray patSection = TakeSection(input, count, 0x0000, 0x00, 0, 0);
    if (!sectionIntact(patSection))
        return fail();
    auto pat = std::make_unique<mux_pat_table>();
    if (placeSection(frm, patSection))
        ParsePatSection(*pat);
    MuxPrograms& mux = frm.parts.mux();
    struct Slot {
        int c, n;
    };
    std::vector<Slot> programs;
    for (const PAT& entry : *pat) {
        if (entry.program_number.isEmpty() || entry.program_number == QLatin1String("0"))
            continue;
        const int k = int(programs.size()) + 1;
        if (k <= frm.state.OutputProgramNumberTable.size())
            frm.state.OutputProgramNumberTable[k - 1] = entry.program_number;
        bool okC = false, okN = false;
        const int c = SettingsStore::GetField(td, QLatin1Char(','), k).toInt(&okC);
        const int n = SettingsStore::GetField(pg, QLatin1Char(','), k).toInt(&okN);
        programs.push_back({okC && okN ? c : -1, n});
        if (!okC || !okN)
            continue; // the service map names no input for it
        const int e = c + 1, item = n + 1;
        frm.store.SetDeviceField(0, e, entry.program_number, item);
        frm.store.SetDeviceField(4, e, entry.PID, item);
        if (c == 8) {
            frm.store.SetDeviceField(100, e, entry.program_number, item);
            frm.store.SetDeviceField(101, e, entry.PID, item);
        }
        mux.AddOutputPid(e, entry.PID);

        const QByteArray pmtSection =
            TakeSection(input, count, int(SettingsStore::HexToInt(entry.PID)), 0x02, 0, 0);
        if (!sectionIntact(pmtSection))
            return fail();
        PMT pmt;
        if (placeSection(frm, pmtSection))
            ParsePmtSection(pmt);
        // The input PID of the program's item in an O_ key, the j-th of a
        // "."-list when j > 0.
        const auto inputPid = [&](const char* key, int j) {
            return SettingsStore::GetField(
                SettingsStore::GetField(SettingsStore::GetField(value(key), QLatin1Char('\\'), e), QLatin1Char(','),
                                        item),
                QLatin1Char('.'), std::max(j, 1));
        };
        // A program without that input PID (an added one) has nothing to
        // pass on: an empty PID would match every empty item.
        const auto propagate = [&](const QString& oldPid, const QString& newPid) {
            if (!oldPid.isEmpty())
                mux.PropagatePidChange(e, oldPid, newPid);
        };
        frm.store.SetDeviceField(5, e, pmt.PCR_PID, item);
        mux.AddOutputPid(e, pmt.PCR_PID);
        propagate(inputPid("O_pcr_pid", 0), pmt.PCR_PID);
        QString audio, other;
        int audioCount = 0, otherCount = 0;
        for (const QString& stream : pmt.streams) {
            const QString type = SettingsStore::GetField(stream, QLatin1Char(','), 1);
            if (type.isEmpty() || type == QLatin1String("0") || type == QLatin1String("9"))
                continue;
            const QString pid = pidText(SettingsStore::GetField(stream, QLatin1Char(','), 2).toInt());
            mux.AddOutputPid(e, pid);
            if (type == QLatin1String("2") || type == QLatin1String("1")) {
                frm.store.SetDeviceField(6, e, pid, item);
                propagate(inputPid("O_video_pid", 0), pid);
            } else if (type == QLatin1String("4") || type == QLatin1String("3")) {
                audio += pid + '.';
                propagate(inputPid("O_audio_pid", ++audioCount), pid);
            } else {
                other += pid + '.';
                propagate(inputPid("O_Pri_PID", ++otherCount), pid);
            }
        }
        if (!audio.isEmpty())
            frm.store.SetDeviceField(7, e, audio, item);
        if (!other.isEmpty())
            frm.store.SetDeviceField(8, e, other, item);
        QString ecm;
        int j = 0;
        for (const auto& [pid, id] : readcommand::ProgramEcms(pmt)) {
            mux.AddOutputPid(e, pid);
            propagate(inputPid("O_ECM_PID", ++j), pid);
            ecm += pid + '.';
        }
        const QString streamEcms = readcommand::StreamEcms(pmt);
        for (const QString& pid : streamEcms.split(QLatin1Char('.'), Qt::SkipEmptyParts))
            mux.AddOutputPid(e, pid);
        ecm += streamEcms;
        if (!ecm.isEmpty())
            frm.store.SetDeviceField(9, e, ecm, item);
        QString descriptors, streams;
        for (const QString& d : pmt.descriptors)
            if (!d.isEmpty())
                descriptors += d + ';';
        for (const QString& s : pmt.streams)
            if (!s.isEmpty())
                streams += s + ';';
        if (!descriptors.isEmpty())
            SetDescriptorListItem(1, e, item, descriptors);
        if (!streams.isEmpty())
            SetDescriptorListItem(2, e, item, streams);
    }

    // Output CAT.
    const QByteArray catSection = TakeSection(input, count, 0x0001, 0x01, 0, 0);
    QString caIds, emmPids;
    if (catSection.size() > 12 && placeSection(frm, catSection)) {
        auto cat = std::make_unique<mux_cat_table>();
        if (ParseCatSection(*cat))
            for (const CAT& entry : *cat) {
                if (entry.CA_system_id.isEmpty())
                    continue;
                caIds += entry.CA_system_id + ',';
                emmPids += entry.CA_PID + ',';
                mux.MarkInputCaSelectedSingleMux(entry.CA_system_id, entry.CA_PID);
            }
    }
    write("OUT_CA_Sys_ID", caIds);
    write("OUT_EMM_PID", emmPids);

    // Output SDT: its services in PAT order.
    if (programs.empty())
        return true;
    QByteArray sdt = TakeSection(input, count, 0x0011, 0x42, 0, 0);
    if (sdt.size() > 7)
        for (int s = 1, last = uint8_t(sdt[7]); s <= last; ++s)
            sdt += TakeSection(input, count, 0x0011, 0x42, s, 0);
    auto record = std::make_unique<SDT>();
    if (sdt.size() <= int(frm.sections.SectionBuffer.size()))
        ParseJoinedSdt(sdt, *record);
    write("OUT_SDT_INFO", record->transport_stream_id.isEmpty()
                              ? QString()
                              : record->transport_stream_id + ',' + record->original_network_id + ',');
    for (int k = 0; k < int(programs.size()) && k < int(record->services.size()); ++k) {
        const QString& text = record->services[k];
        const auto [c, n] = programs[k];
        if (text.isEmpty() || c < 0)
            continue;
        const int e = c + 1, item = n + 1;
        for (int f = 0; f < 4; ++f)
            frm.store.SetDeviceField(10 + f, e, SettingsStore::GetField(text, QLatin1Char(','), f + 2), item);
        const readcommand::ServiceInfo info = readcommand::DecodeService(text, false);
        frm.store.SetDeviceField(14, e, info.type, item);
        if (info.named) {
            const QString prefix = c == 0 && n == 0 ? QStringLiteral("a") : QString();
            frm.store.SetDeviceField(2, e, prefix + info.provider, item);
            frm.store.SetDeviceField(1, e, prefix + info.name, item);
        }
        SetDescriptorListItem(0, e, item, text);
    }
    return true;
}
