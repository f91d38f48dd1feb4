// The QAM 4 in 1 output NIT tree rebuilt from a section of 80 streams (40
// cable, 40 satellite), each with a service list as long as the store's
// value size allows (40 services) and two private descriptors, plus a
// network name, private network descriptors and logical channels. Prints
// the builds per second.
#include "bench/MainWindowBench.h"
#include "hubdesk/nit/NitEditors.h"

namespace {

// Measures tree building inside a real main window, which the shared harness creates with the
// device Dev selected. The harness calls the setup function in main before any benchmark runs; it
// stores the window's services here and writes the device's settings, which the benchmark depends
// on. The pointer is good only while the harness keeps that window alive.
PageServices* g_frm = nullptr;

// Writes exactly slotCount comma-ended slots and then four backslashes. Missing items become empty
// slots: the items 1 and 2 with three slots give "1,2,," before the backslashes.
QString firstSection(const QStringList& items, int slotCount) {
    QString out;
    for (int i = 0; i < slotCount; ++i)
        out += items.value(i) + ",";
    return out + "\\\\\\\\";
}

void writeDevice(const QString& folder) {
    QStringList qam, qamNet, qpsk, qpskNet, ids, nets, lists, privates;
    // Cable streams get the ids 1 to 40 and satellite streams 41 to 80, so no id occurs twice.
    for (int i = 1; i <= 40; ++i) {
        qam << QString::number(i);
        qamNet << "0001";
        qpsk << QString::number(40 + i);
        qpskNet << "0002";
    }
    for (int i = 1; i <= 80; ++i) {
        ids << QString::number(i);
        nets << "0001";
        QString bytes;
        // Each service takes three hex bytes, its id in two and then 01. For i = 1 the list runs
        // from 00-00-01 to 00-27-01, and 40 services make the 120 bytes stated as the length
        // below; adding services means changing that number too.
        for (int s = 0; s < 40; ++s)
            bytes += QString("%1-%2-01-").arg((i >> 8) & 0xFF, 2, 16, QChar('0')).arg(s, 2, 16, QChar('0')).toUpper();
        lists << "65.120." + bytes + ".";
        privates << "254.2.00-01-.|5.1.07-.|";
    }
    TMyIniFile ini(folder + "/Setting.vqs");
    auto put = [&](const char* key, const QString& value) { ini.WriteString("Dev", key, value); };
    put("net_id", "0001\\\\\\\\");
    // Each descriptor is tag, length and hex bytes; tag 64 is the network name, here seven bytes
    // that spell "default".
    put("net_name", "64,7,64.65.66.61.75.6C.74.,|254,1,00.,|253,2,00.01.,|\\\\\\\\");
    put("net_lcn_des", "1,1,1,|2,1,2,|3,1,3,|\\\\\\\\");
    put("qam_ts_id", firstSection(qam, 40));
    put("qam_net_id", firstSection(qamNet, 40));
    put("qpsk_ts_id", firstSection(qpsk, 40));
    put("qpsk_net_id", firstSection(qpskNet, 40));
    put("service_list_ts_id", firstSection(ids, 80));
    put("service_list_net_id", firstSection(nets, 80));
    put("service_list", firstSection(lists, 80));
    put("private_des_ts_id", firstSection(ids, 80));
    put("private_des_net_id", firstSection(nets, 80));
    put("private_des", firstSection(privates, 80));
}

void BM_BuildQam4OutputTree(benchmark::State& state) {
    NitEditors& nit = g_frm->parts.nit();
    for (auto _ : state) {
        nit.editor(NitPage::Qam4).BuildNitTree(1);
        benchmark::DoNotOptimize(nit.TreeView12->Items.Count());
    }
    // Read once after the loop, so it is the size of the tree the last build left and not a sum
    // over iterations.
    state.counters["nodes"] = double(nit.TreeView12->Items.Count());
    state.counters["builds/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildQam4OutputTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::RunWithMainWindow(argc, argv, "QAM Modulator(4in1)", [](PageServices& frm, const QString& folder) {
        g_frm = &frm;
        writeDevice(folder);
    });
}
