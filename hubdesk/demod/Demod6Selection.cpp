// "Select" of the six-channel demodulator: an input program moved into the
// output with a free program number and free PIDs. The values are settled
// and written in one write of the settings; the trees change after.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "common/HexText.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/TreeView.h"

#include <algorithm>

using demod::Entry;
using demod::Hex4;
using demod::Items;

namespace {

// No free PID (or number) was found: nothing is written.
struct SelectionRefused {};

} // namespace

// Takes the selected input program into the output. It first turns down a program already flagged
// or one too many, then settles the program number and each PID by starting from the input value
// moved up by the channel's shift and stepping on to a free one. The order counts: a settled PID
// is handed to AddOutputPid before the next search, so that the search can take it into account,
// and PropagatePidChange passes it to programs sharing the input PID. A refusal leaves through an
// exception before the commit; the nodes are added once the batch is committed.
void Demod6Page::BitBtn36Click() {
    TreeView361->SetSelected(OutputRoot());
    plat::TTreeNode* selected = TreeView261->Selected();
    if (!selected || selected->Level() != 2) {
        frm.text.Say(QStringLiteral("You haven＇t Choosed program!"), QStringLiteral("请选择节目！"));
        return;
    }
    const int c = selected->Parent()->Index() + 1, p = selected->Index() + 1;
    const QString name = Section();
    TMyIniFile ini(frm.store.SettingsPath);
    auto value = [&](const char* key) { return ini.ReadString(name, QString::fromLatin1(key), QString()); };
    auto item = [&](const char* key) { return SettingsStore::GetField(Entry(value(key), c), QLatin1Char(','), p); };
    QString flags = value("o_mux_info");
    // The third program of channel 2 has flag 70 * 1 + 3 - 1 = 72.
    const int flagAt = 70 * (c - 1) + p - 1;
    // mid() gives an empty string past the end, so a short flag string is not taken for a repeat;
    // the size test below catches it.
    if (flags.mid(flagAt, 1) == QLatin1String("1")) {
        frm.text.Say(QStringLiteral("program repeat!"), QStringLiteral("节目重复！"));
        return;
    }
    // The place the new program will have in the output, counted from 1.
    const int n = OutputRoot()->Count() + 1;
    // A channel has 70 flags: a program past them cannot be marked.
    if (n > frm.parts.demod().DemodProgramLimit || p > 70 || flagAt >= flags.size()) {
        frm.text.Say(QStringLiteral("Exceed maximum program number!"), QStringLiteral("超过最大节目数！"));
        return;
    }
    const QString programName = item("Pro_Name"), provider = item("Provider");
    const QString inPmt = item("O_pmt_pid"), inPcr = item("O_pcr_pid"), inVideo = item("O_video_pid");
    const QString inAudio = item("O_audio_pid"), inPrivate = item("O_Pri_PID"), caIds = item("CA_Sys_ID"),
                  inEcm = item("O_ECM_PID");
    // Keeps equal values of different channels apart: channel 1 adds 0, channel 3 adds 32.
    const int shift = 16 * (c - 1);
    MuxPrograms& mux = frm.parts.mux();

    // Output program numbers already given, in tree order.
    QStringList numbers;
    const QString numberLabel = frm.text.ProgramNoCaption + QLatin1Char(':');
    // Relies on the number standing as exactly four characters after its label.
    for (plat::TTreeNode* node : TreeView361->Items)
        if (node->Level() == 2 && node->Text().size() >= 4 && node->Text().chopped(4) == numberLabel)
            numbers << node->Text().right(4);

    // The first PID from the candidate on that no other channel's (or, with
    // all, any channel's) output list holds and the stream test lets pass.
    auto search = [&](int64_t candidate, bool onlyList, int all) {
        for (int attempt = 0; attempt < 8190; ++attempt) {
            // 0x1FFF is the null packets' PID and is not given out. The search goes on from the
            // channel's own low start, 0x40 for channel 3, and the attempt limit ends it when
            // nothing is free.
            if (candidate > 0x1FFE)
                candidate = shift + 0x20;
            const QString pid = Hex4(int(candidate));
            if (mux.IsOutputPidUsed(1, c, all, pid) == 0 && !mux.IsOutputPidStale(onlyList, c, pid))
                return pid;
            ++candidate;
        }
        throw SelectionRefused{};
    };
    auto value16 = [](const QString& hex) { return SettingsStore::HexToInt(hex); };

    QString number, pmt, pcr, video;
    QStringList audio, privates, ecm;
    try {
        plat::IniBatch batch(frm.store.SettingsPath);
        // Item n of the two lists names the program's source, both parts counted from 0: the third
        // program of channel 2 is stored as 1 and 2.
        ini.WriteString(name, QStringLiteral("o_i_td"), demod::WithItem(value("o_i_td"), n, QString::number(c - 1)));
        ini.WriteString(name, QStringLiteral("o_i_pg"), demod::WithItem(value("o_i_pg"), n, QString::number(p - 1)));

        // The number moves on until no output program has it.
        int64_t v = value16(item("O_Pro_No")) + shift;
        // A sum past four hex digits falls back to the unshifted number: FFF8 in channel 2 would
        // be 10008, so FFF8 is tried.
        if (v >= 0x10000)
            v = value16(item("O_Pro_No"));
        // By value: an edited number may stand in lower case.
        auto taken = [&numbers](const QString& candidate) {
            return std::any_of(numbers.begin(), numbers.end(),
                               [&](const QString& n) { return hd::SameHexNumber(n, candidate); });
        };
        // The mask wraps FFFF to 0000, so the count lets every 16-bit number be tried before
        // giving up.
        for (int tries = 0; taken(Hex4(int(v))); ++tries) {
            if (tries > 0xFFFF)
                throw SelectionRefused{};
            v = (v + 1) & 0xFFFF;
        }
        number = Hex4(int(v));
        // The first argument picks the field: 3 the number, 4 PMT, 5 PCR, 6 video, 7 audio, 8
        // private and 9 ECM PIDs.
        frm.store.SetDeviceField(3, c, number, p);

        const int64_t pmtCandidate = value16(inPmt) + shift;
        if (n > 1) {
            pmt = search(pmtCandidate, true, mux.IsOldPidUnshared(1, c, p, 1, inPmt));
            frm.store.SetDeviceField(4, c, pmt, p);
            mux.AddOutputPid(c, pmt);
        }
        // An input PID that an output program already carries must keep one output PID, so it is
        // taken from the stored value instead of being searched again.
        if (mux.IsOldPidFree(c, inPcr))
            pcr = search(value16(inPcr) + shift, false, mux.IsOldPidUnshared(1, c, p, 2, inPcr));
        else
            pcr = item("N_pcr_pid");
        frm.store.SetDeviceField(5, c, pcr, p);
        mux.AddOutputPid(c, pcr);
        // Passed on before the video PID is settled: the PCR often travels on the video PID, and
        // both then need the same output PID.
        if (!inPcr.isEmpty())
            mux.PropagatePidChange(c, inPcr, pcr);

        if (mux.IsOldPidFree(c, inVideo)) {
            // A program without video keeps an empty PID, which is stored as such.
            if (!inVideo.isEmpty() && value16(inVideo) + shift != 0)
                video = search(value16(inVideo) + shift, false, mux.IsOldPidUnshared(1, c, p, 3, inVideo));
        } else {
            video = item("N_video_pid");
        }
        frm.store.SetDeviceField(6, c, video, p);
        if (!inVideo.isEmpty())
            mux.PropagatePidChange(c, inVideo, video);
        mux.AddOutputPid(c, video);

        // A list of PIDs: each input PID shared with a program in the output
        // takes that program's output PID, the others a free one.
        auto list = [&](const QString& inputs, int count, const char* outputKey, int kind, int code) {
            const QStringList in = Items(inputs, QLatin1Char('.'));
            const QString current = item(outputKey);
            QStringList out;
            QString text;
            for (int i = 0; i < count && i < in.size(); ++i) {
                QString pid;
                if (mux.IsOldPidFree(c, in[i]))
                    pid = search(value16(in[i]) + shift, false, mux.IsOldPidUnshared(1, c, p, kind, in[i]));
                else
                    pid = SettingsStore::GetField(current, QLatin1Char('.'), i + 1);
                mux.AddOutputPid(c, pid);
                mux.PropagatePidChange(c, in[i], pid);
                out << pid;
                // The closing dot stands after each PID, the last one too, because the number of
                // PIDs is taken by counting dots.
                text += pid + QLatin1Char('.');
            }
            frm.store.SetDeviceField(code, c, text, p);
            return out;
        };
        audio = list(inAudio, int(inAudio.count(QLatin1Char('.'))), "N_audio_pid", 4, 7);
        privates = list(inPrivate, int(inPrivate.count(QLatin1Char('.'))), "N_Pri_PID", 5, 8);
        // Counted by the CA ids, not by the ECM list's own dots, so that no more ECM PIDs are
        // taken than there are ids.
        ecm = list(inEcm, int(caIds.count(QLatin1Char('.'))), "N_ECM_PID", 6, 9);

        if (n == 1) {
            // The first program's PMT PID comes last, after its other PIDs.
            pmt = search(pmtCandidate, true, 0);
            frm.store.SetDeviceField(4, c, pmt, p);
            mux.AddOutputPid(c, pmt);
        }
        // The flag goes into the same batch as the PIDs, so a program is not marked as selected
        // without them.
        flags[flagAt] = QLatin1Char('1');
        ini.WriteString(name, QStringLiteral("o_mux_info"), flags);
        batch.commit();
    } catch (const SelectionRefused&) {
        frm.text.Say(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！"));
        return;
    }

    // The star marks an input program as taken; the test keeps a second one from being added.
    if (!selected->Text().endsWith(QLatin1Char('*')))
        selected->SetText(selected->Text() + QLatin1Char('*'));
    plat::TTreeNode* program =
        TreeView361->Items.AddChild(OutputRoot(), frm.text.ProgramCaption + QString::number(n) + QLatin1Char(' ') + programName);
    SetOutputSource(program, c, p);
    auto add = [&](const QString& text) { return TreeView361->Items.AddChild(program, text); };
    add(numberLabel + number);
    // The cut to 20 characters is for these rows; the program's own node shows the whole name.
    add(frm.text.ProgramNameCaption + QLatin1Char(':') + programName.left(20));
    add(frm.text.ProviderCaption + QLatin1Char(':') + provider.left(20));
    add(QStringLiteral("PMT_PID:") + pmt);
    add(QStringLiteral("PCR_PID:") + pcr);
    add(frm.text.VideoPidCaption + QLatin1Char(':') + video);
    auto group = [&](const QString& label, const QStringList& pids) {
        plat::TTreeNode* node = add(label);
        for (const QString& pid : pids)
            TreeView361->Items.AddChild(node, pid);
    };
    if (inAudio.contains(QLatin1Char('.')))
        group(frm.text.AudioPidCaption, audio);
    if (inPrivate.contains(QLatin1Char('.')))
        group(frm.text.PrivatePidCaption, privates);
    // The same test as in the input tree, so both trees show the CA and ECM groups for the same
    // programs.
    if (caIds.contains(QLatin1Char('.'))) {
        group(QStringLiteral("CA_SYSTEM_ID"), Items(caIds, QLatin1Char('.')));
        group(QStringLiteral("ECM_PID"), ecm);
    }
    // Only the first program is selected; after later ones the selection stays on the root, where
    // it was put at the start.
    if (OutputRoot()->Count() == 1)
        TreeView361->SetSelected(program);
}
