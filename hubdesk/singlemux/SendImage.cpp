// "Send Setting" of the single-channel multiplexer: once the device has
// answered its hello, the whole settings image is made from the device's
// keys and only then uploaded. A key that is no number ends the send on the
// command's error path; a number too large for its field refuses the image.
// The image's plan decides which programs go: one whose PMT cannot be built,
// or for whose map words or service record the private tables have no room,
// goes nowhere in the image, so no table names what another left out.
#include "common/ContinuityCounters.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include <vector>
#include <cstdint>
#include "common/SectionLimit.h"
#include "common/UploadPlan.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/singlemux/ConfigImage.h"
#include "common/MuxControlTables.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/singlemux/TableBuilding.h"
#include "hubdesk/nit/NitValues.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

namespace {

using singlemux::ImageRefusal;

struct ImageRefused {
    ImageRefusal why;
};

[[noreturn]] void refuseImage(const QString& english, const QString& chinese) {
    throw ImageRefused{{english + QStringLiteral(" Nothing was sent."), chinese + QStringLiteral("未发送。")}};
}

// A key that is no number: the send's error path.
[[noreturn]] void notANumber(const QString& key, const QString& text) {
    throw nitvalues::EConvertError(key + QStringLiteral(": \"") + text + u'"');
}

// One of the format's limits: what holds too much, in both languages.
struct ImageLimit {
    const char* what;
    const char* whatChinese;
    const char* unit;
    const char* unitChinese;
    int allowed;
};

// What the limit says, in both languages.
ImageRefusal limitText(const ImageLimit& limit, int found) {
    return {QStringLiteral("The settings image does not fit the device: %1 holds %2 %3, at most %4.")
                .arg(QLatin1String(limit.what))
                .arg(found)
                .arg(QLatin1String(limit.unit))
                .arg(limit.allowed),
            QStringLiteral("配置数据超出设备的限制：%1有 %2 %3，最多 %4 %3。")
                .arg(QString::fromUtf8(limit.whatChinese))
                .arg(found)
                .arg(QString::fromUtf8(limit.unitChinese))
                .arg(limit.allowed)};
}

void checkImageLimit(const ImageLimit& limit, int found) {
    if (found <= limit.allowed)
        return;
    const ImageRefusal why = limitText(limit, found);
    refuseImage(why.english, why.chinese);
}

const ImageLimit kControlTableLimit{"the control table", "控制表", "map words", "个映射字", singlemux::kMaxControlWords};
const ImageLimit kEmmRecordLimit{"the EMM table", "EMM 表", "records", "条记录",
                                 singlemux::kMaxRecordBytes / singlemux::EmmMapRecord::kSize};
const ImageLimit kServiceRecordLimit{"the service map table", "节目映射表", "programs", "个节目",
                                     singlemux::kMaxRecordBytes / singlemux::kServiceMapRecordSize};
const ImageLimit kImageLimit{"the image", "配置数据", "bytes", "字节", singlemux::kMaxImageBytes};

// The map words of the programs: none twice, none 0.
void addProgramWord(std::vector<uint32_t>& words, const singlemux::MuxMapWord& word) {
    const uint32_t w = *word.Packed();
    if (w != 0 && std::find(words.begin(), words.end(), w) == words.end())
        words.push_back(w);
}

// The values of one selected program, each checked as it is read; a value
// that cannot be read refuses the image, naming the key and the program.
class SelectedProgram {
public:
    SelectedProgram(std::function<QString(const QString&)> value, int index, int c, int p)
        : m_value(std::move(value)), m_index(index), m_c(c), m_p(p) {}

    int channel() const { return m_c; }
    int position() const { return m_p; }
    QString item(const char* key) const {
        return programrecords::Item(m_value(QLatin1String(key)), m_c + 1, m_p + 1);
    }
    QStringList list(const char* key) const { return singlemux::DotItems(item(key)); }

    uint32_t decimal(const char* key, const QString& text, uint32_t max) const {
        if (!isDigits(text))
            notANumber(QLatin1String(key), text);
        const auto v = singlemux::KeyDecimal(text, max);
        if (!v)
            bad(key, text, QStringLiteral("is not a decimal number up to %1").arg(max),
                QStringLiteral("不是不大于 %1 的十进制数").arg(max));
        return *v;
    }
    // A source channel: it fills four bits of a map word.
    int sourceChannel(const char* key, const QString& text) const { return int(decimal(key, text, 15)); }
    int pid(const char* key, const QString& text) const {
        static const QRegularExpression hex4(QStringLiteral("^[0-9A-Fa-f]{4}$"));
        if (!hex4.match(text).hasMatch())
            notANumber(QLatin1String(key), text);
        const auto v = singlemux::KeyPid(text);
        if (!v)
            bad(key, text, QStringLiteral("is not a PID of four hexadecimal digits"),
                QStringLiteral("不是四位十六进制的 PID"));
        return *v;
    }

private:
    static bool isDigits(const QString& text) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        return digits.match(text).hasMatch();
    }
    [[noreturn]] void bad(const char* key, const QString& text, const QString& why, const QString& whyChinese) const {
        refuseImage(QStringLiteral("Output program %1 (input channel %2, program %3): %4 \"%5\" %6.")
                        .arg(m_index + 1)
                        .arg(m_c + 1)
                        .arg(m_p + 1)
                        .arg(QLatin1String(key), text, why),
                    QStringLiteral("输出节目 %1（输入通道 %2，节目 %3）：%4 的值\"%5\"%6，")
                        .arg(m_index + 1)
                        .arg(m_c + 1)
                        .arg(m_p + 1)
                        .arg(QLatin1String(key), text, whyChinese));
    }

    std::function<QString(const QString&)> m_value;
    int m_index;
    int m_c;
    int m_p;
};

} // namespace

SingleMux::ConfigImageBuild SingleMux::BuildMuxConfigImage() {
    ConfigImageBuild build;
    // The descriptor edits are this image's own: a second send without a
    // new Read edits the lists as composed, not as the last send left them.
    const QString composedStreams = PmtStreamList;
    m_workingProgramDescriptors = DescriptorList(1);
    const auto restore = qScopeGuard([&] {
        PmtStreamList = composedStreams;
        m_workingProgramDescriptors.reset();
    });
    try {
        build.image = singlemux::MuxConfigImage{ComposeConfigImage(frm.link.DeviceSection())};
    } catch (const ImageRefused& r) {
        build.refusal = r.why;
    }
    return build;
}

QByteArray SingleMux::ComposeConfigImage(const QString& name) {
    // Every key read once for this image.
    const auto value = DeviceValueReader();
    TMyIniFile& ini = frm.store.OpenSettings();
    const bool nitOn = ini.ReadString(name, QStringLiteral("nitsw"), QStringLiteral("0")) != QLatin1String("0");
    const bool sdtOn = ini.ReadString(name, QStringLiteral("sdtsw"), QStringLiteral("1")) != QLatin1String("0");
    const QString maxTsText = value(QStringLiteral("max_ts"));
    if (!singlemux::KeyDecimal(maxTsText, 0xFFFFFFFF))
        notANumber(QStringLiteral("max_ts"), maxTsText);
    const auto maxTs = singlemux::ReadMaxTs(maxTsText);
    if (!maxTs)
        refuseImage(QStringLiteral("Invalid value for max_ts: \"%1\" (a decimal number below %2 is needed).")
                        .arg(maxTsText)
                        .arg(singlemux::kMaxTsLimit),
                    QStringLiteral("max_ts 的值无效：\"%1\"（须为小于 %2 的十进制数），").arg(maxTsText).arg(singlemux::kMaxTsLimit));

    // A value the builders cannot take: a number too large for its field
    // refuses the image, any other the send's error path.
    const auto buildFailed = [&](const QString& what) {
        if (LastBuildFailure == BuildFailure::Overflow || LastBuildFailure == BuildFailure::Refused)
            refuseImage(QStringLiteral("The %1 could not be built (%2).").arg(what, LastBuildError),
                        QStringLiteral("%1无法生成（%2），").arg(what, LastBuildError));
        throw nitvalues::EConvertError(LastBuildError);
    };

    std::vector<std::pair<int, int>> selection;
    try {
        selection = OutputPrograms();
    } catch (const singlemux::BuildError& e) {
        if (e.kind != singlemux::BuildError::Kind::Overflow)
            notANumber(e.key, e.value);
        refuseImage(QStringLiteral("The list of output programs is not valid: %1.").arg(e.Describe()),
                    QStringLiteral("输出节目列表无效：%1，").arg(e.Describe()));
    }
    std::vector<SelectedProgram> programs;
    for (std::size_t i = 0; i < selection.size(); ++i)
        programs.emplace_back(value, int(i), selection[i].first, selection[i].second);

    std::vector<QByteArray> serviceRecords;
    for (const SelectedProgram& pr : programs) {
        serviceRecords.push_back(PackServiceMapRecord(uint8_t(pr.channel()),
                                           uint16_t(pr.decimal("N_Service_Id", pr.item("N_Service_Id"), 0xFFFF)),
                                           uint16_t(pr.decimal("O_Service_Id", pr.item("O_Service_Id"), 0xFFFF)),
                                           pr.decimal("SrcCmpParamter", pr.item("SrcCmpParamter"), 0xFFFFFFFF)));
    }
    if (programs.empty())
        return singlemux::EmptyOutputImage(*maxTs);

    // A table the library refuses for its length is left out alone; the
    // rest of the image goes. A table the library does not build adds
    // nothing.
    const auto table = [&](const QString& what, bool built, QByteArray& packets) {
        if (built)
            return;
        packets.clear();
        if (LastBuildFailure == BuildFailure::TooLong) {
            const hd::SectionMessage m = hd::SectionTooLongMessage(what, LastRefusedSize);
            frm.text.Say(m.english + QStringLiteral(" It was left out."), m.chinese + QStringLiteral("已略去。"));
        } else if (LastBuildFailure != BuildFailure::NoTable) {
            buildFailed(what);
        }
    };

    // Each program's map words and PMT; a PMT too long for its section is
    // the plan's to leave out, with its program.
    std::vector<std::vector<uint32_t>> wordsOf(programs.size());
    std::vector<QByteArray> pmtOf(programs.size());
    std::vector<int> refusedSize(programs.size(), 0);
    for (const SelectedProgram& pr : programs) {
        std::vector<uint32_t>& programWords = wordsOf[std::size_t(&pr - programs.data())];
        const int c = pr.channel() + 1;
        const int p = pr.position() + 1;
        const QString video = pr.item("N_video_pid");
        if (!singlemux::IsNoStream(video)) {
            SetDescriptorPid(c, p, 1, 2, video);
            addProgramWord(programWords, {0, pr.sourceChannel("V_sch", pr.item("V_sch")),
                                          pr.pid("O_video_pid", pr.item("O_video_pid")), pr.pid("N_video_pid", video)});
        } else {
            RemoveStreamDescriptor(c, p, 1, 2);
        }
        // Audio, then private data: a stream removed moves the later ones
        // of its kind up one place.
        const auto streams = [&](const char* newKey, const char* oldKey, const char* channelKey, int kind) {
            const QStringList pids = pr.list(newKey);
            const QStringList olds = pr.list(oldKey);
            const QStringList sources = pr.list(channelKey);
            int removed = 0;
            for (int x = 1; x <= int(pids.size()); ++x) {
                const QString pid = pids[x - 1];
                if (singlemux::IsNoStream(pid)) {
                    RemoveStreamDescriptor(c, p, x - removed, kind);
                    ++removed;
                    continue;
                }
                SetDescriptorPid(c, p, x - removed, kind, pid);
                addProgramWord(programWords, {0, pr.sourceChannel(channelKey, sources.value(x - 1)),
                                              pr.pid(oldKey, olds.value(x - 1)), pr.pid(newKey, pid)});
            }
        };
        streams("N_audio_pid", "O_audio_pid", "A_sch", 3);
        streams("N_Pri_PID", "O_Pri_PID", "P_sch", 4);
        const QStringList newEcms = pr.list("N_ECM_PID");
        const QStringList oldEcms = pr.list("O_ECM_PID");
        for (int x = 0; x < int(newEcms.size()); ++x) {
            if (newEcms[x].isEmpty())
                continue;
            const int newPid = pr.pid("N_ECM_PID", newEcms[x]);
            const int oldPid = pr.pid("O_ECM_PID", oldEcms.value(x));
            if (oldEcms.value(x) != newEcms[x])
                ReplaceCaDescriptorPid(c, p, oldEcms.value(x), newEcms[x]);
            addProgramWord(programWords, {3, pr.channel(), oldPid, newPid});
        }
        const QString oldPcr = pr.item("O_pcr_pid");
        if (!singlemux::IsNoStream(oldPcr))
            addProgramWord(programWords, {0, pr.sourceChannel("PCR_sch", pr.item("PCR_sch")), pr.pid("O_pcr_pid", oldPcr),
                                          pr.pid("N_pcr_pid", pr.item("N_pcr_pid"))});
        const QString oldPmt = pr.item("O_pmt_pid");
        if (!oldPmt.isEmpty())
            addProgramWord(programWords,
                           {2, pr.channel(), pr.pid("O_pmt_pid", oldPmt), pr.pid("N_pmt_pid", pr.item("N_pmt_pid"))});
        QByteArray& pmt = pmtOf[std::size_t(&pr - programs.data())];
        if (!BuildPmt(c, p, pmt)) {
            pmt.clear();
            if (LastBuildFailure == BuildFailure::TooLong)
                refusedSize[std::size_t(&pr - programs.data())] = LastRefusedSize;
            else if (LastBuildFailure != BuildFailure::NoTable)
                buildFailed(QStringLiteral("PMT"));
        }
    }

    // The words of no program: the EMM map's and the pass-through map's.
    // Without room for them, or for the EMM records the CAT goes with, no
    // choice of programs makes the image whole.
    QByteArray emmRecords;
    if (!BuildEmmPidMap(emmRecords))
        buildFailed(QStringLiteral("EMM map"));
    QString passText;
    if (!BuildPassPidMap(passText))
        buildFailed(QStringLiteral("pass-through map"));
    std::vector<uint32_t> sharedWords = EmmMapWords;
    for (const QString& w : programrecords::Items(passText))
        sharedWords.push_back(w.toUInt());
    checkImageLimit(kEmmRecordLimit, int(emmRecords.size()) / singlemux::EmmMapRecord::kSize);
    checkImageLimit(kControlTableLimit, int(sharedWords.size()));

    // The image's plan: a program whose PMT could not be built is left out
    // of its PAT, SDT, service map and map words too; while the control
    // table or the service map has no room, the last program goes, until
    // both fit. The others keep their order.
    int wordsFound = 0, recordsFound = 0;
    const hd::TUploadPlan plan = hd::PlanUpload(programs.size(), [&](const std::vector<std::size_t>& trying) {
        hd::TPlanTrial trial;
        std::set<uint32_t> words;
        int records = 0;
        std::optional<std::size_t> last;
        for (std::size_t k : trying) {
            if (refusedSize[k] > 0) {
                trial.neverFit.push_back(k);
                continue;
            }
            words.insert(wordsOf[k].begin(), wordsOf[k].end());
            ++records;
            last = k;
        }
        const int controlWords = int(words.size() + sharedWords.size());
        if (controlWords > kControlTableLimit.allowed && wordsFound == 0)
            wordsFound = controlWords;
        if (records > kServiceRecordLimit.allowed && recordsFound == 0)
            recordsFound = records;
        if (controlWords > kControlTableLimit.allowed || records > kServiceRecordLimit.allowed)
            trial.lastWithoutRoom = last;
        return trial;
    });
    std::vector<std::pair<int, int>> sent;
    std::vector<uint32_t> programWords;
    QByteArray pmts, serviceMap;
    for (std::size_t k : plan.sent) {
        sent.push_back(selection[k]);
        for (uint32_t w : wordsOf[k])
            if (std::find(programWords.begin(), programWords.end(), w) == programWords.end())
                programWords.push_back(w);
        pmts += pmtOf[k];
        serviceMap += serviceRecords[k];
    }
    if (!plan.leftOut.empty()) {
        QStringList english, chinese, names;
        for (std::size_t k : plan.leftOut) {
            if (refusedSize[k] > 0) {
                const hd::SectionMessage m = hd::SectionTooLongMessage(QStringLiteral("PMT"), refusedSize[k]);
                english << m.english;
                chinese << m.chinese;
            }
            names << QStringLiteral("%1 (CH%2)")
                         .arg(programs[k].item("N_Service_Id"))
                         .arg(programs[k].channel() + 1);
        }
        english.removeDuplicates();
        chinese.removeDuplicates();
        for (const auto& [limit, found] : {std::pair{&kControlTableLimit, wordsFound},
                                           std::pair{&kServiceRecordLimit, recordsFound}})
            if (found > 0) {
                const ImageRefusal why = limitText(*limit, found);
                english << why.english;
                chinese << why.chinese;
            }
        const hd::SectionMessage line = hd::ProgramsLeftOutMessage(names);
        frm.text.Say((english << line.english).join(u'\n'), (chinese << line.chinese).join(u'\n'));
    }

    std::vector<uint32_t> controlWords = programWords;
    controlWords.insert(controlWords.end(), sharedWords.begin(), sharedWords.end());

    QByteArray pat, cat, sdt, nit;
    table(QStringLiteral("PAT"), BuildPat(pat, sent), pat);
    table(QStringLiteral("CAT"), BuildCat(cat), cat);
    table(QStringLiteral("SDT"), BuildSdt(sdt, sent), sdt);
    table(QStringLiteral("NIT"), BuildNit(0, 1, 0, nit), nit);

    // The switches only mark the control table: SDT and NIT always go.
    const uint16_t extension = uint16_t((nitOn ? 0x8000 : 0) | (sdtOn ? 0x4000 : 0) | *maxTs);
    hd::ContinuityCounters counters;
    QByteArray image;
    // The plan left each private table within its five packets.
    const auto section = [&](const QByteArray& bytes) {
        image += PacketizeSection(bytes, int(bytes.size()), 0x1FFF, counters);
    };
    const auto tables = [&](QByteArray packets) {
        counters.Stamp(packets);
        image += packets;
    };
    section(BuildWordTableSection(extension, 1, 0, 0, controlWords));
    section(BuildByteTableSection(1, 0, 1, emmRecords));
    tables(pat);
    tables(cat);
    tables(sdt);
    tables(pmts);
    section(BuildByteTableSection(1, 1, 1, serviceMap));
    tables(nit);
    checkImageLimit(kImageLimit, int(image.size()));
    return image;
}

SingleMux::SendOutcome SingleMux::SendMuxConfigImage(const QString& name) {
    // A Read or Search of the page would turn the socket elsewhere.
    const PageCommand command(*this);
    if (!command.started())
        return SendOutcome::Stopped;
    // Without an address nobody would receive the image.
    if (frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString()).isEmpty()) {
        frm.udp.ReportUdpDeviceUnreachable(name, QString());
        return SendOutcome::Stopped;
    }
    // The hello first; the socket closes however the send ends.
    const auto close = qScopeGuard([this] { frm.udp.CloseUdpSocket(); });
    if (frm.udp.ConnectUdpDevice(name) != 0)
        return SendOutcome::Stopped;
    const ConfigImageBuild build = BuildMuxConfigImage();
    if (!build.image) {
        frm.text.Say(build.refusal.english, build.refusal.chinese);
        return SendOutcome::Stopped;
    }
    const QByteArray& image = build.image->packets;
    const int result = UploadImage(image, int(image.size()));
    if (result != 0)
        return SendOutcome::Failed;
    frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    return SendOutcome::Finished;
}
