// The single-channel multiplexer's output tables built from a device's
// values, as "Send Setting" builds them: a full one-section NIT, and
// the PAT, a PMT, the SDT and the CAT of eight programs. The counter
// "tables/s" is the rate of tables built per second (each binds the section
// library by name, as the program does).
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/ServedWindow.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/AppFolder.h"
#include "platform/Application.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times how fast a SingleMux builds its output sections from one device's settings. main writes a
// device tree and a settings file into a temporary application folder, creates the window on top
// of them, selects the device S and sets the lists that are not written to the file. Only then
// does it publish the window in g_frm, through which run reaches the multiplexer for both
// benchmarks. The files must therefore exist before the window does, and g_frm must be set before
// the benchmarks start.
PageServices* g_frm = nullptr;

// Half cable, half terrestrial, each with its service list: the most
// transport streams one 1024-byte NIT section holds with these descriptors.
constexpr int Streams = 36;

// Eighty slots, the first n from make(i), i from 1.
QString slotList(int n, const std::function<QString(int)>& make) {
    QString s;
    // Every slot ends in a comma, the empty ones too, so there are 80 commas whatever n is: with n
    // = 18, the 18 entries are followed by 62 bare commas and the backslash. An entry must not
    // contain a comma itself.
    for (int i = 1; i <= 80; ++i)
        s += (i <= n ? make(i) : QString()) + u',';
    return s + u'\\';
}

void writeDevice(TMyIniFile& ini) {
    const QString s = QStringLiteral("S");
    ini.WriteString(s, "net_id", "00A1\\");
    // In the descriptors written here, the number before the bytes is their count, here 7. Change
    // both together.
    ini.WriteString(s, "net_name", "64,7,48.75.62.64.65.73.6B.,|\\");
    ini.WriteString(s, "net_lcn_des", "1,1,1,|2,1,2,|3,1,3,|\\");
    const auto id = [](int i) { return QString::number(i); };
    // The inner lambda copies offset, because it is called after cable has returned.
    const auto cable = [&](int offset) { return [offset](int i) { return QString::number(i + offset); }; };
    ini.WriteString(s, "qam_ts_id", slotList(Streams / 2, id));
    ini.WriteString(s, "qam_net_id", slotList(Streams / 2, [](int) { return QStringLiteral("00A1"); }));
    ini.WriteString(s, "qam_rf", slotList(Streams / 2, [](int) { return QStringLiteral("211.125"); }));
    ini.WriteString(s, "qam_FEC_outer", slotList(Streams / 2, [](int) { return QStringLiteral("RS(204/188)"); }));
    ini.WriteString(s, "qam_parameter", slotList(Streams / 2, [](int) { return QStringLiteral("QAM64"); }));
    ini.WriteString(s, "qam_symbol_rate", slotList(Streams / 2, [](int) { return QStringLiteral("6.875"); }));
    ini.WriteString(s, "qam_FEC_inner", slotList(Streams / 2, [](int) { return QStringLiteral("Not FEC_inner"); }));
    // Continues the numbering of the cable half: 18 slots with offset 18 give 19 to 36.
    // service_list_ts_id below runs from 1 to 36, so each stream of either half has its service
    // list.
    ini.WriteString(s, "cofdm_ts_id", slotList(Streams / 2, cable(Streams / 2)));
    ini.WriteString(s, "cofdm_net_id", slotList(Streams / 2, [](int) { return QStringLiteral("00A1"); }));
    ini.WriteString(s, "cofdm_rf", slotList(Streams / 2, [](int) { return QStringLiteral("474000"); }));
    for (const auto& [key, text] : {std::pair{"cofdm_width", "8MHz"}, std::pair{"cofdm_constellation", "QAM64"},
                                    std::pair{"cofdm_rate", "2/3"}, std::pair{"cofdm_interval", "1/8"},
                                    std::pair{"cofdm_mode", "8k"}, std::pair{"cofdm_other", "0"}})
        ini.WriteString(s, key, slotList(Streams / 2, [text](int) { return QString::fromLatin1(text); }));
    ini.WriteString(s, "service_list_ts_id", slotList(Streams, id));
    ini.WriteString(s, "service_list_net_id", slotList(Streams, [](int) { return QStringLiteral("00A1"); }));
    ini.WriteString(s, "service_list", slotList(Streams, [](int) { return QStringLiteral("65.6.00-01-01-00-02-01-."); }));

    ini.WriteString(s, "OUT_SDT_INFO", "1,00A1,");
    // The program lists are parallel, and a position stands for the same program in each: the
    // third has service id 3, PMT PID 0300 and PCR PID 0301. Adding a program means extending them
    // all, along with the descriptor and stream records that are repeated eight times.
    ini.WriteString(s, "o_i_td", "0,0,0,0,0,0,0,0,");
    ini.WriteString(s, "o_i_pg", "0,1,2,3,4,5,6,7,");
    ini.WriteString(s, "N_Service_Id", "1,2,3,4,5,6,7,8,\\");
    ini.WriteString(s, "N_pmt_pid", "0100,0200,0300,0400,0500,0600,0700,0800,\\");
    ini.WriteString(s, "N_pcr_pid", "0101,0201,0301,0401,0501,0601,0701,0801,\\");
    // Two CA entries, again matched by position. The first has no private data (length 0), the
    // second has two bytes.
    ini.WriteString(s, "n_ca_sys_id", "2816,1802,\\");
    ini.WriteString(s, "N_EMM_PID", "0050,0051,\\");
    ini.WriteString(s, "private_data", "0-,2-1-2-,\\");
    QString pdes;
    for (int i = 1; i <= 8; ++i)
        pdes += QStringLiteral("%1,0,-1,4,0,72.9.1-2-86-81-5-84-101-115-116-.,|").arg(i);
    ini.WriteString("Mux_Descriptor", "pdes", pdes + "\\");
    ini.WriteString("Mux_Descriptor", "Descriptor", QString("9,4,11.0.225.0.,;|").repeated(8) + "\\");
}

// Setup stays outside the timed loop, and all iterations hand the same block to build. A false
// result from build marks the benchmark as failed.
void run(benchmark::State& state, const std::function<bool(SingleMux&, QByteArray&)>& build) {
    SingleMux& mux = g_frm->parts.singleMux();
    QByteArray block;
    int64_t tables = 0;
    for (auto _ : state) {
        if (!build(mux, block))
            state.SkipWithError("a table was not built");
        ++tables;
    }
    state.counters["tables/s"] = benchmark::Counter(double(tables), benchmark::Counter::kIsRate);
}

void BM_NitFullSection(benchmark::State& state) {
    run(state, [](SingleMux& m, QByteArray& b) { return m.BuildNit(0, 1, 0, b); });
}
BENCHMARK(BM_NitFullSection)->Unit(benchmark::kMicrosecond);

void BM_PatPmtSdtCat(benchmark::State& state) {
    run(state, [](SingleMux& m, QByteArray& b) {
        // The four builds share one block, and the first that fails stops the rest.
        return m.BuildPat(b, m.OutputPrograms()) && m.BuildPmt(1, 1, b) && m.BuildSdt(b, m.OutputPrograms()) &&
               m.BuildCat(b);
    });
}
BENCHMARK(BM_PatPmtSdtCat)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, since Qt picks its platform plugin when that is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::TApplication app(argc, argv);
    // Declared before the window, so the folder is removed only after the window has been
    // destroyed.
    QTemporaryDir dir;
    plat::setAppFolderOverride(dir.path());
    QFile tree(dir.filePath("syspar.dll"));
    if (!tree.open(QIODevice::WriteOnly))
        return 1;
    // The tabs give the depth in the tree. The leaf S must match the section name used in
    // writeDevice and the text looked up below.
    tree.write("F\r\n\tsingle channel Mux\r\n\t\tS\r\n");
    tree.close();
    {
        // The enclosing block destroys ini before the window is created on the same folder.
        TMyIniFile ini(dir.filePath("Setting.vqs"));
        writeDevice(ini);
    }
    const ServedWindow window = NewServedWindow();
    PageServices& frm = *window;
    for (plat::TTreeNode* n : frm.tree.TreeView1->Items)
        if (n->Text() == QLatin1String("S"))
            frm.tree.TreeView1->SetSelected(n);
    frm.parts.singleMux().DescriptorListsDevice = QStringLiteral("S");
    // One record per program, ended by a bar. Each holds two streams ended by semicolons, the
    // second with a descriptor of 4 bytes.
    frm.parts.singleMux().PmtStreamList = QString("2,257,;4,258,10.4.101-110-103-0-.,;|").repeated(8) + "\\";
    g_frm = &frm;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
