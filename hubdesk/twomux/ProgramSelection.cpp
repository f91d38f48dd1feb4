// "Select" of the "CH Data" tab: an input program moved into an output with
// a free position, program number and PIDs there. Everything is settled in
// memory first; the keys are written in one go and the nodes added only
// when nothing was refused.
#include "common/HexText.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/IniFile.h"

#include <optional>

using namespace twomux;

namespace {

// A refusal of the selection, with its message in both languages.
struct SelectRefused {
    QString english;
    QString chinese;
};

int64_t pidValue(const QString& text, const char* key) {
    const std::optional<quint32> v = hd::ParseHexWord(text);
    if (!v)
        throw ValueError(QStringLiteral("The PID \"%1\" of %2 is not hexadecimal!").arg(text, QLatin1String(key)),
                         QStringLiteral("%2 的PID“%1”不是十六进制数!").arg(text, QLatin1String(key)));
    return *v;
}

// The input programs of one channel as the shared-stream rule compares them.
struct ChannelStreams {
    QStringList pcr, video;
    QList<QStringList> audio;

    bool inAnyAudio(const QString& pid) const {
        for (const QStringList& a : audio)
            if (a.contains(pid))
                return true;
        return false;
    }
    bool inOtherAudio(const QString& pid, int self) const {
        for (int q = 0; q < audio.size(); ++q)
            if (q != self && audio[q].contains(pid))
                return true;
        return false;
    }
    static bool inOther(const QStringList& list, const QString& pid, int self) {
        for (int q = 0; q < list.size(); ++q)
            if (q != self && list[q] == pid)
                return true;
        return false;
    }
    bool pcrShared(const QString& pid, int self) const {
        return inOther(pcr, pid, self) || video.contains(pid) || inAnyAudio(pid);
    }
    bool videoShared(const QString& pid, int self) const {
        return inOther(video, pid, self) || pcr.contains(pid) || inAnyAudio(pid);
    }
    bool audioShared(const QString& pid, int self) const {
        return inOtherAudio(pid, self) || video.contains(pid) || pcr.contains(pid);
    }
};

// An input PID of the channel and the output PID it went out as, by value.
using PidPair = std::pair<int64_t, int64_t>;

// What the channel's programs already in the output carry: each stream's
// (input PID, output PID), the PCR, video and audio streams apart from the
// ECM PIDs.
struct OutputMappings {
    QList<PidPair> streams, ecms;
};

OutputMappings outputMappings(TwoOutputMux& mux, const ChannelStreams& input, const QString& inputEcms, int c,
                              int output) {
    const auto entry = [&](const char* key) {
        return Elements(Field(mux.ReadMuxValue(QString::fromLatin1(key)), EntryEnd, output), ItemEnd);
    };
    const QStringList td = entry("o_i_td"), pg = entry("o_i_pg"), pcr = entry("o_pcr_pid"),
                      video = entry("o_video_pid"), audio = entry("o_audio_pid"), ecm = entry("o_ecm_pid");
    const auto pair = [](const QString& in, const QString& out) {
        return PidPair{SettingsStore::HexToInt(in), SettingsStore::HexToInt(out)};
    };
    const auto zipped = [&](QList<PidPair>& into, const QStringList& ins, const QStringList& outs) {
        for (qsizetype k = 0; k < std::min(ins.size(), outs.size()); ++k)
            into << pair(ins[k], outs[k]);
    };
    OutputMappings m;
    for (qsizetype slot = 0; slot < td.size(); ++slot) {
        bool ok = false;
        const int q = pg.value(slot).toInt(&ok);
        if (td[slot] != QString::number(c) || !ok || q < 0)
            continue;
        m.streams << pair(input.pcr.value(q), pcr.value(slot)) << pair(input.video.value(q), video.value(slot));
        zipped(m.streams, input.audio.value(q), Elements(audio.value(slot), SubItemEnd));
        zipped(m.ecms, Elements(Field(inputEcms, ItemEnd, q + 1), SubItemEnd), Elements(ecm.value(slot), SubItemEnd));
    }
    return m;
}

// The PIDs of one output as the selection books them: the output's PID
// list and the channel's shared-PID pairs of that output, grown in memory.
// A PID it gives out is free in the output, unless it is the output PID
// that the same input PID of the channel already has there.
class OutputPidBook {
public:
    OutputPidBook(const QString& pidEntry, const QString& sharedIn, const QString& sharedOut, int channelIndex,
                  const OutputMappings& mappings)
        : entry(pidEntry), sharedInputs(Elements(sharedIn, ItemEnd)), sharedOutputs(Elements(sharedOut, ItemEnd)),
          m_shift(16 * channelIndex), m_mappings(mappings) {
        for (const QString& item : Elements(pidEntry, ItemEnd))
            m_used << SettingsStore::HexToInt(item);
    }

    // Input value + 16 × channel index; past 0x1FFE the search starts at 0x0020.
    int64_t start(int64_t input) const {
        const int64_t v = input + m_shift;
        return v > 0x1FFE ? 0x0020 : v;
    }
    // The first free PID from start on, at most 8190 tries.
    std::optional<QString> search(int64_t candidate) const {
        for (int tries = 0; tries < 8190; ++tries) {
            if (candidate > 0x1FFE)
                candidate = 0x0020;
            if (!m_used.contains(candidate))
                return Hex4(unsigned(candidate));
            ++candidate;
        }
        return std::nullopt;
    }
    // The output PID of an input stream, by the shared-stream rule when
    // shared; nullopt when no PID is free.
    std::optional<QString> map(const QString& input, int64_t value, bool shared) {
        // Item k of the input-side list, when the input PID stands there.
        const QString listed = Joined(sharedInputs, ItemEnd);
        const qsizetype k = shared && ContainsPidText(input, listed, 4) ? ItemIndexOf(listed, input, ItemEnd) - 1 : -1;
        if (k >= 0 && !sharedOutputs.value(k).isEmpty()) {
            // A pair whose output PID went to another stream meanwhile (its
            // programs left the output) takes the PID the input PID has in
            // the output, else a free one.
            if (usable(m_mappings.streams, value, sharedOutputs[k]))
                return noted(m_mappings.streams, value, sharedOutputs[k]);
            std::optional<QString> out = existing(m_mappings.streams, value);
            if (!out)
                out = search(start(value));
            if (out) {
                sharedOutputs[k] = *out;
                sharedChanged = true;
            }
            return noted(m_mappings.streams, value, out);
        }
        const std::optional<QString> out = search(start(value));
        if (out && shared) {
            // Both lists keep their items paired.
            while (sharedOutputs.size() < sharedInputs.size())
                sharedOutputs << QString();
            sharedInputs << input;
            sharedOutputs << *out;
            sharedChanged = true;
        }
        return noted(m_mappings.streams, value, out);
    }
    // The output PID of an ECM PID: its start value when the channel lists
    // it and that PID is free or already this ECM's; when another stream
    // has it, the PID this ECM already has in the output, else the search.
    std::optional<QString> ecm(int64_t value, bool listed) {
        const QString at = Hex4(unsigned(start(value)));
        if (listed && usable(m_mappings.ecms, value, at))
            return noted(m_mappings.ecms, value, at);
        const std::optional<QString> shared = listed ? existing(m_mappings.ecms, value) : std::nullopt;
        return noted(m_mappings.ecms, value, shared ? shared : search(start(value)));
    }
    void take(const QString& pid) {
        entry += pid + ItemEnd;
        m_used << SettingsStore::HexToInt(pid);
    }

    QString entry;
    QStringList sharedInputs, sharedOutputs;
    bool sharedChanged = false;

private:
    bool usable(const QList<PidPair>& pairs, int64_t input, const QString& output) const {
        const std::optional<quint32> parsed = hd::ParseHexWord(output);
        if (!parsed)
            return false;
        const int64_t v = *parsed;
        return !m_used.contains(v) || pairs.contains(PidPair{input, v});
    }
    // The output PID the input PID already has in the output.
    static std::optional<QString> existing(const QList<PidPair>& pairs, int64_t input) {
        for (const PidPair& p : pairs)
            if (p.first == input && p.second >= 0 && p.second <= 0x1FFF)
                return Hex4(unsigned(p.second));
        return std::nullopt;
    }
    std::optional<QString> noted(QList<PidPair>& pairs, int64_t input, const std::optional<QString>& output) {
        if (output)
            pairs << PidPair{input, SettingsStore::HexToInt(*output)};
        return output;
    }

    QList<int64_t> m_used;
    int m_shift;
    OutputMappings m_mappings; // grows with what this selection gives out
};

} // namespace

void TwoOutputMux::Button6Click() {
    plat::TTreeNode* program = TreeView2->Selected();
    if (!program || program->Level() != 2) {
        frm.text.Say(QStringLiteral("You haven＇t Choosed program!"), QStringLiteral("请选择节目！"));
        return;
    }
    plat::TTreeNode* outputNode = TreeView3->Selected();
    if (!outputNode || outputNode->Level() != 1) {
        frm.text.Say(QStringLiteral("You haven＇t choosed Channel!"), QStringLiteral("You haven＇t choosed Channel!"));
        return;
    }
    const int c = program->Parent()->Index(); // input channel index
    const int p = program->Index() + 1;       // program position in it
    const int o = outputNode->Index();        // output index
    const int output = o + 1;
    // The slot after the output's last program: one before it without a
    // program number keeps its values, unless the last program stands in
    // slot 29; then the first slot without one is taken.
    int n = 1, gap = 0;
    const QString ids = Field(ReadMuxValue(QStringLiteral("oprogram_id")), EntryEnd, output);
    for (int s = 1; s <= 29; ++s) {
        if (!Field(ids, ItemEnd, s).isEmpty())
            n = s + 1;
        else if (gap == 0)
            gap = s;
    }
    if (n > 29 && gap > 0)
        n = gap;

    auto refuse = [](const QString& english, const QString& chinese) { throw SelectRefused{english, chinese}; };
    struct Written {
        QString key, value;
    };
    QList<Written> writes;
    QStringList details;
    QStringList audioNodes, ecmNodes;
    try {
        QString flags = ReadMuxValue(QStringLiteral("o_mux_info")).leftJustified(480, u'0');
        const qsizetype flagAt = qsizetype(c) * 60 + o * 30 + p - 1;
        if (IsChosen(flags, c + 1, output, p))
            refuse(QStringLiteral("program repeat!"), QStringLiteral("program repeat!"));
        if (n > 29)
            refuse(QStringLiteral("Exceed maximum program number!"), QStringLiteral("Exceed maximum program number!"));
        if (CountProgramPids(c + 1, p) + CountOutputPids(c) + 1 > 256)
            refuse(QStringLiteral("PID exceed maximum(256个)!"), QStringLiteral("PID exceed maximum(256个)!"));

        auto input = [&](const char* key) { return Item(ReadMuxValue(QString::fromLatin1(key)), c + 1, p); };
        const QString name = input("iprogram_name");
        const QString provider = input("i_program_provider_name");
        const int audioCount = Decimal(input("i_audio_number"), QStringLiteral("i_audio_number"));
        const int caCount = Decimal(input("i_ca_number"), QStringLiteral("i_ca_number"));

        // The number: input value + 16 × channel index, then the next free one.
        const int64_t v = pidValue(input("iprogram_id"), "iprogram_id") + 16 * c;
        QString number = v > 0xFFFF ? QStringLiteral("0001") : Hex4(unsigned(v));
        for (int tries = 1; tries < 65536 && IsOutputProgramNumberUsed(number, output) == 100; ++tries) {
            const int64_t next = SettingsStore::HexToInt(number) + 1;
            number = next > 0xFFFF ? QStringLiteral("0001") : Hex4(unsigned(next));
        }

        // The channel's streams, for the shared-stream rule.
        ChannelStreams streams;
        {
            const QString pcrs = Field(ReadMuxValue(QStringLiteral("i_pcr_pid")), EntryEnd, c + 1);
            const QString videos = Field(ReadMuxValue(QStringLiteral("i_video_pid")), EntryEnd, c + 1);
            const QString audios = Field(ReadMuxValue(QStringLiteral("i_audio_pid")), EntryEnd, c + 1);
            const int programs = int(Elements(Field(ReadMuxValue(QStringLiteral("iprogram_id")), EntryEnd, c + 1), ItemEnd).size());
            for (int q = 1; q <= std::max(programs, p); ++q) {
                streams.pcr << Field(pcrs, ItemEnd, q);
                streams.video << Field(videos, ItemEnd, q);
                streams.audio << Elements(Field(audios, ItemEnd, q), SubItemEnd);
            }
        }
        const QString sharedInKey = QStringLiteral("i_share_pid_%1").arg(output);
        const QString sharedOutKey = QStringLiteral("o_share_pid_%1").arg(output);
        const QString pidValueText = ReadMuxValue(QStringLiteral("o_pid"));
        // Eight channel entries, also where the keys are missing.
        auto eight = [](QString v) { return v + QString(std::max<qsizetype>(0, 8 - v.count(EntryEnd)), EntryEnd); };
        const QString sharedInValue = eight(ReadMuxValue(sharedInKey));
        const QString sharedOutValue = eight(ReadMuxValue(sharedOutKey));
        const QString inputEcms = Field(ReadMuxValue(QStringLiteral("i_ecm_pid")), EntryEnd, c + 1);
        OutputPidBook book(Field(pidValueText, EntryEnd, output), Field(sharedInValue, EntryEnd, c + 1),
                           Field(sharedOutValue, EntryEnd, c + 1), c,
                           outputMappings(*this, streams, inputEcms, c, output));
        auto noPid = [&] { refuse(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！")); };
        auto mapped = [&](const QString& in, const char* key, bool shared) {
            const std::optional<QString> out = book.map(in, pidValue(in, key), shared);
            if (!out)
                noPid();
            book.take(*out);
            return *out;
        };

        // PMT, never shared.
        const std::optional<QString> pmt = book.search(book.start(pidValue(input("i_pmt_pid"), "i_pmt_pid")));
        if (!pmt)
            noPid();
        book.take(*pmt);
        // PCR: only an input without PCR keeps "1FFF"; a shifted 0x1FFF is
        // searched for like every value past 0x1FFE.
        const QString pcrIn = input("i_pcr_pid");
        QString pcr = QStringLiteral("1FFF");
        if (pidValue(pcrIn, "i_pcr_pid") == 0x1FFF)
            book.take(pcr);
        else
            pcr = mapped(pcrIn, "i_pcr_pid", streams.pcrShared(pcrIn, p - 1));
        const QString videoIn = input("i_video_pid");
        QString video = QStringLiteral("1FFF");
        const bool hasVideo = pidValue(videoIn, "i_video_pid") != 0x1FFF;
        if (hasVideo)
            video = mapped(videoIn, "i_video_pid", streams.videoShared(videoIn, p - 1));
        else
            book.take(video);
        QString audioList;
        const QString audioItem = input("i_audio_pid");
        for (int k = 1; k <= audioCount; ++k) {
            const QString in = Field(audioItem, SubItemEnd, k);
            const QString out = mapped(in, "i_audio_pid", streams.audioShared(in, p - 1));
            audioNodes << out;
            audioList += out + SubItemEnd;
        }
        QString caList;
        const QString caItem = input("i_ca_system_id");
        for (int k = 1; k <= caCount; ++k) {
            const int64_t id = SettingsStore::HexToInt(Field(caItem, SubItemEnd, k));
            const QString text =
                id < 0 ? QStringLiteral("FFFFFFFF") : QString::number(id, 16).toUpper().rightJustified(4, u'0');
            caList += text + SubItemEnd;
            book.take(text);
        }
        QString ecmList;
        const QString ecmItem = input("i_ecm_pid");
        for (int k = 1; k <= caCount; ++k) {
            const QString in = Field(ecmItem, SubItemEnd, k);
            const std::optional<QString> out = book.ecm(pidValue(in, "i_ecm_pid"), IsInputEcmPid(c + 1, in));
            if (!out)
                noPid();
            book.take(*out);
            ecmNodes << *out;
            ecmList += *out + SubItemEnd;
        }

        const QString name9 = CutCp936(name, 9);
        const QString provider8 = CutCp936(provider, 8);
        flags[flagAt] = u'1';
        writes << Written{QStringLiteral("o_mux_info"), flags};
        auto item = [&](const char* key, const QString& value) {
            const QString k = QString::fromLatin1(key);
            writes << Written{k, WithOutputItem(ReadMuxValue(k), output, n, value)};
        };
        item("o_i_td", QString::number(c));
        item("o_i_pg", QString::number(p - 1));
        writes << Written{QStringLiteral("o_pid"), WithOutputEntry(pidValueText, output, book.entry)};
        if (book.sharedChanged) {
            writes << Written{sharedInKey, WithEntry(sharedInValue, c + 1, Joined(book.sharedInputs, ItemEnd))};
            writes << Written{sharedOutKey, WithEntry(sharedOutValue, c + 1, Joined(book.sharedOutputs, ItemEnd))};
        }
        item("oprogram_id", number);
        item("oprogram_name_ca_state", input("iprogram_name_ca_state"));
        item("o_pmt_pid", *pmt);
        item("o_pcr_pid", pcr);
        item("o_video_pid", video);
        item("o_audio_number", input("i_audio_number"));
        item("o_audio_pid", audioList);
        item("o_ca_number", input("i_ca_number"));
        item("o_ca_system_id", caList);
        item("o_ecm_pid", ecmList);
        item("oprogram_name", name9);
        item("o_program_provider_name", provider8);

        const QString colon = QStringLiteral(":");
        details << frm.text.ProgramNameCaption + colon + name9 << frm.text.ProgramNoCaption + colon + number
                << frm.text.ProviderCaption + colon + provider8 << QStringLiteral("PMT_PID:") + *pmt
                << QStringLiteral("PCR_PID:") + pcr;
        if (hasVideo)
            details << frm.text.VideoPidCaption + colon + video;
        details << name; // the program node's text, taken off below
        if (audioCount <= 0)
            audioNodes.clear();
        if (caCount <= 0)
            ecmNodes.clear();
    } catch (const SelectRefused& r) {
        frm.text.Say(r.english, r.chinese);
        return;
    } catch (const ValueError& e) {
        frm.text.Say(e.english, e.chinese);
        return;
    }

    {
        plat::IniBatch batch(frm.store.OpenSettings().FileName());
        for (const Written& w : writes)
            WriteMuxValue(w.value, w.key);
        batch.commit();
    }
    ForgetNamesFromDevice(output, c, p - 1);

    const QString fullName = details.takeLast();
    if (!program->Text().endsWith(u'*'))
        program->SetText(program->Text() + u'*');
    plat::TTreeNode* added =
        TreeView3->Items.AddChild(outputNode, frm.text.ProgramCaption + QString::number(outputNode->Count() + 1) + u' ' +
                                                  fullName);
    SetOutputSlot(added, n);
    for (const QString& d : details)
        TreeView3->Items.AddChild(added, d);
    plat::TTreeNode* audio = audioNodes.isEmpty() ? nullptr : TreeView3->Items.AddChild(added, frm.text.AudioPidCaption);
    plat::TTreeNode* ecm = ecmNodes.isEmpty() ? nullptr : TreeView3->Items.AddChild(added, QStringLiteral("ECM_PID"));
    for (const QString& pid : audioNodes)
        TreeView3->Items.AddChild(audio, pid);
    for (const QString& pid : ecmNodes)
        TreeView3->Items.AddChild(ecm, pid);
}
