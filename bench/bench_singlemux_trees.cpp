// One full fill of the single-channel multiplexer's program trees, as a
// Read ends: eight input channels of 70 programs and 512 reported PIDs each
// (every channel node, its input NIT, the CAT branches), then the output
// tree of 40 programs with a PID map of every output stream and 232 passed
// PIDs a channel. Goal: one fill within 500 ms, so the window keeps
// answering.
#include "bench/MainWindowBench.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SingleMux.h"

namespace {

// Set in main's set-up callback, since a benchmark function is handed nothing but its state.
PageServices* g_frm = nullptr;
// Limits: word has four bits for the channel, the flags are padded to 70 programs, and kPids must
// be at least 4 + 4 * kPrograms, here 284.
constexpr int kChannels = 8, kPrograms = 70, kPids = 512, kOutputPerChannel = 5;

QString hex4(int v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

// The PIDs of program p (0-based) of channel c (0-based): PMT, video (also
// the PCR) and two audio PIDs.
int pidOf(int c, int p, int stream) {
    // Channels lie 0x400 apart and 70 programs use 280 PIDs, so channels cannot overlap. Channel
    // 1, program 2, stream 1 gives 0x509. The highest is 0x1E17, which still fits 13 bits after
    // the 0x10 added for new PIDs.
    return 0x100 + c * 0x400 + p * 4 + stream;
}

// Packs kind into bits 30 and 31, channel into 26 to 29, old PID into 13 to 25 and new PID into 0
// to 12, written in decimal. Nothing is masked, so a value too large spills into the next field.
// Kind 0, channel 1, 0x501 to 0x511 gives 77604113.
QString word(uint32_t kind, uint32_t channel, uint32_t oldPid, uint32_t newPid) {
    return QString::number((kind << 30) | (channel << 26) | (oldPid << 13) | newPid) + ",";
}

// Gathers one text per setting over all channels, then writes them to the settings file and to the
// fields of sm. In most of them a comma ends a program and a backslash ends a channel.
void writeDevice(const QString& folder, SingleMux& sm) {
    QString pmt, video, audio, pri, names, ids, nVideo, nAudio, vSch, aSch, caIds, emm, marks, allPids, outIds, pdes;
    QString sdt, tds, pgs, flags, words, pass, opid;
    for (int c = 0; c < kChannels; ++c) {
        QString reported;
        for (int p = 0; p < kPrograms; ++p) {
            pmt += hex4(pidOf(c, p, 0)) + ",";
            video += hex4(pidOf(c, p, 1)) + ",";
            // Two PIDs for one program: the dots end the PIDs, the comma ends the program.
            audio += hex4(pidOf(c, p, 2)) + "." + hex4(pidOf(c, p, 3)) + ".,";
            pri += ",";
            // New PIDs are the old ones plus 0x10; the map words below use the same offset, so
            // both must change together.
            nVideo += hex4(pidOf(c, p, 1) + 0x10) + ",";
            nAudio += hex4(pidOf(c, p, 2) + 0x10) + "." + hex4(pidOf(c, p, 3) + 0x10) + ".,";
            vSch += QString::number(c) + ",";
            aSch += QString::number(c) + "." + QString::number(c) + ".,";
            names += QStringLiteral("Program %1-%2,").arg(c + 1).arg(p + 1);
            // Ids stay unique across channels as long as a channel has at most 100 programs:
            // channel 1, program 2 gives 103.
            ids += QString::number(c * 100 + p + 1) + ",";
            pdes += QStringLiteral("%1,0,0,4,0,72.3.1-0-0-.254.2.0-0-.,|").arg(c * 100 + p + 1);
            for (int s = 0; s < 4; ++s)
                reported += QString::number(pidOf(c, p, s)) + ",";
            flags += p < kOutputPerChannel ? "1" : "0";
            // The first five programs of each of the eight channels make the 40 output programs.
            // Each adds three words, video and two audio; the PMT PID gets none.
            if (p < kOutputPerChannel) {
                tds += QString::number(c) + ",";
                pgs += QString::number(p) + ",";
                for (int s = 1; s <= 3; ++s)
                    words += word(0, uint32_t(c), uint32_t(pidOf(c, p, s)), uint32_t(pidOf(c, p, s) + 0x10));
            }
        }
        // The rest of the 512: SI and other PIDs, passed through.
        reported += "16,17,18,20,";
        // k starts at 284, the 280 program PIDs and four SI PIDs already reported, so a channel
        // reports exactly 512. The 228 added here each get a word of kind 1 with the old PID equal
        // to the new one.
        for (int k = 4 + kPrograms * 4; k < kPids; ++k) {
            const int pid = 0x1000 + c * 0x100 + k;
            reported += QString::number(pid) + ",";
            words += word(1, uint32_t(c), uint32_t(pid), uint32_t(pid));
        }
        allPids += reported + "\\";
        for (QString* entry : {&pmt, &video, &audio, &pri, &nVideo, &nAudio, &vSch, &aSch, &names, &ids, &pdes})
            *entry += "\\";
        caIds += "300,500,\\";
        emm += "0050,0051,\\";
        marks += "300,1FFF,\\";
        sdt += QStringLiteral("%1,00A1\\").arg(c + 1);
        pass += "\\";
        opid += "\\";
        // The flags have no separators, so every channel must fill exactly 70 digits; with 70
        // programs nothing is added.
        flags += QString(70 - kPrograms, '0');
    }
    TMyIniFile ini(folder + "/Setting.vqs");
    auto put = [&](const char* key, const QString& value) { ini.WriteString("Dev", key, value); };
    // Only the very first name changes, to "aProgram 1-1"; sm gets the plain names below.
    const QString guardNames = "a" + names;
    // The extra backslash adds one more, empty entry after the eight channels.
    put("O_pmt_pid", pmt + "\\");
    put("O_video_pid", video + "\\");
    put("O_pcr_pid", video + "\\");
    put("O_audio_pid", audio + "\\");
    put("O_Pri_PID", pri + "\\");
    put("N_video_pid", nVideo + "\\");
    put("N_pcr_pid", nVideo + "\\");
    put("N_audio_pid", nAudio + "\\");
    put("N_Pri_PID", pri + "\\");
    put("V_sch", vSch + "\\");
    put("PCR_sch", vSch + "\\");
    put("A_sch", aSch + "\\");
    put("P_sch", pri + "\\");
    put("O_Service_Id", ids + "\\");
    put("N_Service_Id", ids + "\\");
    put("O_Pro_Name", guardNames + "\\");
    put("Pro_Name", guardNames + "\\");
    put("o_mux_info", flags);
    put("o_i_td", tds);
    put("o_i_pg", pgs);
    put("o_ca_sys_id", caIds);
    put("n_emm_pid", emm);
    put("n_ca_sys_id", marks);
    put("OUT_CA_Sys_ID", "300,");
    put("OUT_EMM_PID", "0050,");
    put("OUT_SDT_INFO", "1,00A1");
    put("pass_pid", pass);
    put("o_pid", opid + "\\");
    put("net_id", "0001\\\\\\\\");
    put("net_name", "64,7,64.65.66.61.75.6C.74.,|\\\\\\\\");
    // Three values and 37 bare commas make 40 entries.
    put("qam_ts_id", "1,2,3," + QString(37, ',') + "\\\\\\\\");
    put("qam_net_id", "00A1,00A1,00A1," + QString(37, ',') + "\\\\\\\\");
    put("in_net_id", QString("00A1\\").repeated(kChannels));
    put("in_net_name", QString("64,3,41.42.43.,|\\").repeated(kChannels));
    put("in_qam_ts_id", QString("1,2,3," + QString(37, ',') + "\\").repeated(kChannels));
    put("in_qam_net_id", QString("00A1,00A1,00A1," + QString(37, ',') + "\\").repeated(kChannels));
    ini.WriteString("Mux_Descriptor", "pdes", pdes);
    sm.AllPidListText = allPids;
    sm.InputServiceIdText = ids;
    sm.InputProgramNameText = names;
    sm.InputCaSystemText = caIds;
    sm.InputSdtInfoText = sdt;
    // Bits 2 to 9 are set, eight in all, as many as kChannels.
    sm.CapturedChannelMask = 0x3FC;
    sm.MapWordText = words;
}

void BM_FillBothTrees(benchmark::State& state) {
    SingleMux& sm = g_frm->parts.singleMux();
    NitEditors& nit = g_frm->parts.nit();
    const QString channels = QString("\\").repeated(kChannels);
    for (auto _ : state) {
        // As a Read leaves them: no pass-through or output PIDs yet.
        state.PauseTiming();
        // The same texts writeDevice stored, put back so that each fill starts from empty lists;
        // the write is kept out of the timing.
        TMyIniFile ini(g_frm->store.SettingsPath);
        ini.WriteString("Dev", "pass_pid", channels);
        ini.WriteString("Dev", "o_pid", channels + "\\");
        state.ResumeTiming();
        // Channels count from 1 here but from 0 in writeDevice. The call with 0 follows once all
        // inputs are in, and the output tree comes last.
        for (int n = 1; n <= kChannels; ++n) {
            sm.BuildProgramTrees(n);
            nit.editor(NitPage::SingleMux).BuildInputNitTree(n);
        }
        sm.BuildProgramTrees(0);
        sm.BuildOutputTreeSingleMux();
        benchmark::DoNotOptimize(sm.TreeView6->Items.Count());
    }
    // Node counts after the last fill, which show that the trees were really filled.
    state.counters["input nodes"] = double(sm.TreeView5->Items.Count());
    state.counters["output nodes"] = double(sm.TreeView6->Items.Count());
}
BENCHMARK(BM_FillBothTrees)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::RunWithMainWindow(argc, argv, "single channel Mux", [](PageServices& frm, const QString& folder) {
        // Only the address is kept, so the services must outlive the benchmark runs.
        g_frm = &frm;
        writeDevice(folder, frm.parts.singleMux());
    });
}
