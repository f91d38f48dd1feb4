// The two-output multiplexer's page, its fixed tree nodes and the temporary
// program keys its page reads afresh.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <array>

#include <QBoxLayout>
#include <QLabel>

#include <tuple>

namespace {

const QString kBs = QStringLiteral("\\");

// Each of these keys holds one entry per input channel, so its empty value is eight end marks.
const QStringList kTwoMuxInputKeys{"iprogram_id",    "iprogram_name_ca_state", "i_pmt_pid",     "i_pcr_pid",
                                   "i_video_pid",    "i_audio_number",         "i_audio_pid",   "i_ca_number",
                                   "i_ca_system_id", "i_ecm_pid",              "iprogram_name", "i_program_provider_name",
                                   "pass_pid"};
// Kept apart from the input keys because WriteTwoMuxProgramKeys resets them only on request.
const QStringList kTwoMuxEmmKeys{"i_emm_pid", "i_emm_pid_count", "o_emm_pid", "o_emm_pid_count"};
// These keys hold one entry per output with one item per slot. Their empty value differs from that
// of the input keys, so a key must stand in the right list.
const QStringList kTwoMuxOutputKeys{"o_i_td",       "o_i_pg",         "oprogram_id",    "oprogram_name_ca_state",
                                    "o_pmt_pid",    "o_pcr_pid",      "o_video_pid",    "o_audio_number",
                                    "o_audio_pid",  "o_ca_number",    "o_ca_system_id", "o_ecm_pid",
                                    "oprogram_name", "o_program_provider_name"};

// Node 1 of a page's program tree selected, the tree expanded when it has
// exactly the channel nodes of a new device.
void selectFirstAndExpand(plat::TTreeView* tree, int fullCount) {
    // Node 0 is the root, which makes node 1 the first channel.
    if (plat::TTreeNode* n = tree->Items.Item(1))
        tree->SetSelected(n);
    if (tree->Items.Count() == fullCount)
        tree->FullExpand();
}

} // namespace

// The tab order is fixed by use: layouts[i] belongs to tabs[i], and ResetForNewDevice knows the
// NIT tab by its index 3. Moving a tab means changing both.
TwoOutputMux::TwoOutputMux(const PageServices& f) : Subsystem(f) {
    PageControl2 = Named(new plat::TPageControl, "PageControl2");
    frm.frame.PageLayout(QStringLiteral("TabSheet2"))->addWidget(PageControl2);
    static const char* const tabs[5][3] = {
        {"TabSheet8", "CH Data", "通道数据"},
        {"TabSheet9", "Remote Data", "远程数据"},
        {"TabSheet10", "Real Time Data", "实时数据"},
        {"TabSheet11", "NIT Parameters", "NIT参数"},
        {"TabSheet12", "PID", "PID"},
    };
    std::array<QBoxLayout*, 5> layouts{};
    for (int i = 0; i < 5; ++i) {
        auto* tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(tabs[i][0]));
        PageControl2->addTab(tab, QString());
        const QString key = QStringLiteral("TwoMuxTab") + QString::fromLatin1(tabs[i][1]);
        frm.text.Lang.add(key, QString::fromUtf8(tabs[i][1]), QString::fromUtf8(tabs[i][2]));
        frm.text.Lang.bindTab(PageControl2, tab, key);
        layouts[i] = new QVBoxLayout(tab);
        layouts[i]->setAlignment(Qt::AlignTop);
    }
    // The time-table sender sends nothing while "Real Time Data" is shown.
    QObject::connect(PageControl2, &QTabWidget::currentChanged, PageControl2, [this] {
        // Runs outside the guarded call and before it, so an error in the page's own handler
        // cannot keep the snapshot from being renewed. The signal is connected after the tabs are
        // added, because Qt emits it for the first tab and the widgets used by the handler do not
        // exist yet.
        frm.tdt.RefreshTdtSnapshot();
        frm.text.Guarded([this] { PageControl2Change(); });
    });

    TreeView2 = Named(new plat::TTreeView, "TreeView2");
    TreeView3 = Named(new plat::TTreeView, "TreeView3");
    layouts[0]->addWidget(TreeView2);
    layouts[0]->addWidget(TreeView3);
    Bar2 = Named(new plat::TProgressBar, "Bar2");
    Bar2->SetMax(29);
    layouts[0]->addWidget(Bar2);
    Bar1 = Named(new plat::TProgressBar, "Bar1");
    Bar1->SetMax(8);
    layouts[0]->addWidget(Bar1);
    auto* buttons = new QHBoxLayout;
    auto button = [&](plat::TButton*& b, const char* name, const char* caption, void (TwoOutputMux::*handler)()) {
        b = Named(new plat::TButton(QString::fromLatin1(caption)), name);
        b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
        buttons->addWidget(b);
    };
    // As on the PID tab, names and handlers differ in places: BitBtn6 runs Button6Click and
    // BitBtn8 runs Button9Click.
    button(Button4, "Button4", "Search input", &TwoOutputMux::Button4Click);
    button(BitBtn2, "BitBtn2", "Read out input", &TwoOutputMux::BitBtn2Click);
    button(BitBtn6, "BitBtn6", "Select", &TwoOutputMux::Button6Click);
    button(BitBtn8, "BitBtn8", "Delete", &TwoOutputMux::Button9Click);
    button(Button7, "Button7", "Refresh Output", &TwoOutputMux::Button7Click);
    button(Button34, "Button34", "Send", &TwoOutputMux::Button34Click);
    buttons->addStretch(1);
    layouts[0]->addLayout(buttons);
    // A channel's EMM PIDs as the device reported them and as they leave it.
    auto* emm = new QHBoxLayout;
    // The tuples hold the addresses of the two members, so the loop sets ListView5 and ListView6
    // themselves and not copies.
    for (auto [list, name, caption] : {std::tuple{&ListView5, "ListView5", "CH Originality EMM_PID Table"},
                                       std::tuple{&ListView6, "ListView6", "CH New EMM_PID Table"}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QString::fromLatin1(caption)));
        *list = Named(new plat::TListView, name);
        (*list)->Columns.Add(QStringLiteral("EMM_PID ID"), 80);
        (*list)->Columns.Add(QStringLiteral("EMM_PID"), 80);
        column->addWidget(*list);
        emm->addLayout(column);
    }
    layouts[0]->addLayout(emm);
    TreeView2->OnClick = [this] { frm.text.Guarded([this] { TreeView2Click(); }); };
    TreeView3->OnDblClick = [this] { frm.text.Guarded([this] { TreeView3DblClick(); }); };
    // The fixed nodes: a root and its channel nodes (eight inputs, two outputs).
    static const char* const roots[2][3] = {
        {"TwoMuxInputRoot", "Input Programs Information", "输入节目信息"},
        {"TwoMuxOutputRoot", "Output Programs Information", "输出节目信息"},
    };
    // The input tree gets a root and 8 channels, the output tree a root and 2.
    // SelectTwoMuxProgramNodes compares against these totals of 9 and 3.
    for (int t = 0; t < 2; ++t) {
        plat::TTreeView* tree = t == 0 ? TreeView2 : TreeView3;
        plat::TTreeNode* root = tree->Items.AddChild(nullptr, QString::fromLatin1(roots[t][1]));
        for (int c = 1; c <= (t == 0 ? 8 : 2); ++c)
            tree->Items.AddChild(root, QStringLiteral("CH%1").arg(c));
        const QString key = QString::fromLatin1(roots[t][0]);
        frm.text.Lang.add(key, QString::fromUtf8(roots[t][1]), QString::fromUtf8(roots[t][2]));
        // The binding keeps a bare pointer to the root for later language changes, so clearing a
        // tree must leave its root node in place.
        frm.text.Lang.bind([root](const QString& text) { root->SetText(text); }, key, tree);
    }

    auto* timeDifference = new QHBoxLayout;
    auto* label = new QLabel;
    frm.text.Lang.bind(label, QStringLiteral("TimeDifference"));
    timeDifference->addWidget(label);
    // The time difference control belongs to the frame and is only placed here; adding it to this
    // layout makes the tab its Qt parent.
    timeDifference->addWidget(frm.frame.mux_t);
    timeDifference->addStretch(1);
    layouts[3]->addLayout(timeDifference);

    // The variable byte of the NIT's linkage descriptor, from [system] pgver.
    auto* linkage = new QHBoxLayout;
    auto* pgverLabel = new QLabel(QStringLiteral("program ver:"));
    pgver = Named(new plat::TEdit, "pgver");
    linkage->addWidget(pgverLabel);
    linkage->addWidget(pgver);
    linkage->addStretch(1);
    layouts[3]->addLayout(linkage);

    // Called after the two rows above were added to the same layout, so what it appends stands
    // below them.
    BuildNitTab(layouts[3]);
    BuildRemoteDataTab(layouts[1]);
    BuildRealTimeTab(layouts[2]);
    BuildPidTab(layouts[4]);
}

void TwoOutputMux::SelectTwoMuxProgramNodes() {
    // 9 is the root with eight inputs and 3 the root with two outputs. Once programs hang below
    // the channels the totals are higher and the tree keeps its folding.
    selectFirstAndExpand(TreeView2, 9);
    selectFirstAndExpand(TreeView3, 3);
}

// Clears what the page shows and holds in memory, but writes no settings itself; NewDeviceValues
// supplies the matching stored values.
void TwoOutputMux::ResetForNewDevice() {
    // Records held from the previous device would otherwise be sent to the new one whenever a slot
    // and its text happen to agree.
    NamesFromDevice.clear();
    ClearInputTree(0);
    ClearOutputTree();
    for (plat::TListView* list : {ListView5, ListView6, ListView2})
        list->Items.Clear();
    // "input" goes back to "1" with the program keys: nothing to send freely.
    Button25->setEnabled(false);
    for (plat::TEdit* edit : RemoteEdits)
        edit->SetText(QString());
    Series1->Clear();
    Series2->Clear();
    for (plat::TEdit* edit : {Edit30, Edit31, edt291, edt311})
        edit->SetText(QString());
    RadioButton7->SetChecked(false);
    RadioButton8->SetChecked(false);
    // The chart data is emptied together with the drawn series, so that no old points remain
    // behind the cleared chart.
    frm.state.RateChart = {};
    RateChart2 = {};
    // If the NIT tab is already in front no tab change will follow, so its values are loaded here.
    if (PageControl2->ActivePageIndex() == 3)
        EnterNitTab();
}

void TwoOutputMux::ResetTwoMuxPrograms(const QString& name) {
    // Trees and stored keys are reset together, because the page would otherwise show programs
    // that the settings no longer hold. The EMM lists are included.
    ClearInputTree(0);
    ClearOutputTree();
    WriteTwoMuxProgramKeys(name, true);
}

// Returns the values and leaves the writing to the caller. The program keys must match what
// WriteTwoMuxProgramKeys writes, but the sets differ: the shared PID keys are only here, the EMM
// keys and "input" only there.
QList<QPair<QString, QString>> TwoOutputMux::NewDeviceValues() {
    QList<QPair<QString, QString>> out;
    auto put = [&out](const QStringList& keys, const QString& value) {
        for (const QString& k : keys)
            out.append({k, value});
    };
    // One output with 29 empty items, the number of slots readSlots walks, and it is used twice
    // for the two outputs. readSlots stops at the first empty item, so this value means no slots.
    const QString empty29 = QString(29, QLatin1Char(',')) + kBs;
    put(kTwoMuxInputKeys, kBs.repeated(8)); // pass_pid among them
    put(kTwoMuxOutputKeys, empty29 + empty29);
    put({"o_pid"}, kBs.repeated(2));
    // 480 flags are 8 channels by 2 outputs by 30 programs, the three numbers IsChosen is asked
    // with. All "0" means that nothing is selected.
    put({"o_mux_info"}, QString(480, QLatin1Char('0')));
    put({"out"}, QStringLiteral("1"));
    put({"i_share_pid_1", "o_share_pid_1", "i_share_pid_2", "o_share_pid_2"}, kBs.repeated(8));
    return out;
}

// Writes the empty state straight into the given section. With emmLists false the EMM keys keep
// their values, so a caller can reset the programs alone.
void TwoOutputMux::WriteTwoMuxProgramKeys(const QString& name, bool emmLists) {
    TMyIniFile& ini = frm.store.OpenSettings();
    const QString empty29 = QString(29, QLatin1Char(',')) + kBs;
    WriteKeys(ini, name, kTwoMuxInputKeys, kBs.repeated(8));
    if (emmLists)
        WriteKeys(ini, name, kTwoMuxEmmKeys, kBs.repeated(8));
    WriteKeys(ini, name, kTwoMuxOutputKeys, empty29 + empty29);
    ini.WriteString(name, QStringLiteral("o_pid"), kBs.repeated(2));
    ini.WriteString(name, QStringLiteral("o_mux_info"), QString(480, QLatin1Char('0')));
    // Button27Click refuses to read the pass-through PIDs while this is "1".
    ini.WriteString(name, QStringLiteral("out"), QStringLiteral("1"));
    ini.WriteString(name, QStringLiteral("input"), QStringLiteral("1"));
}
