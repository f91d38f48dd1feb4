// The seven-in-one demodulator's page: its controls and handlers over the
// empty twins of the device routines.
#include "hubdesk/demod/Demod7Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/mainwin/WindowText.h"
#include <array>
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodShared.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

// Lays out the six tabs of the seven-in-one page, wires their controls and answers them through
// the Demod7 routines of DemodPages. A click passes through Guarded to its handler; those that
// exchange data with the device under a BusyHold return early if the hold is not granted or the
// connection fails. Values watches the tuner controls alone, so range checks and tuner text draw
// on it while the transport stream fields are sent as they stand. ResetForNewDevice empties the
// views and then Values, and PageControl5Change decides when Timer8 may run.
Demod7Page::Demod7Page(const PageServices& f, const std::array<QBoxLayout*, 6>& tabs) : DevicePage(f) {
    auto button = [this](const char* name, const char* caption, void (Demod7Page::*handler)()) {
        auto* b = Named(new plat::TButton(QString::fromLatin1(caption)), name);
        // A null handler is allowed: the button is then built without a click action.
        if (handler)
            b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
        return b;
    };

    // "Tuner Parameter": six tuner channels, no 22K switch.
    auto* tuner = new QWidget;
    auto* grid = new QGridLayout(tuner);
    auto* channels = new QHBoxLayout;
    // The radios report their number from 1, so channel n finds its handler at index n - 1. The
    // table is static, which lets the lambda use it without a capture and after the constructor
    // has returned.
    static constexpr void (Demod7Page::*clicks[6])() = {&Demod7Page::ch71Click, &Demod7Page::ch72Click,
                                                         &Demod7Page::ch73Click, &Demod7Page::ch74Click,
                                                         &Demod7Page::ch75Click, &Demod7Page::ch76Click};
    ch7 = demod::ChannelRadios(channels, "ch7",
                               [this](int n) { frm.text.Guarded([this, n] { (this->*clicks[n - 1])(); }); });
    int row = 0;
    grid->addLayout(channels, row++, 0, 1, 3);
    const demod::TunerPanel t = demod::BuildTunerPanel(grid, row,
                                                       {"Shape17", "Frequency7", "rate7", "Local7", "mode7", "LBN7",
                                                        nullptr, nullptr, "Power7", "quality7",
                                                        {"vertical", "horizontal"}, true, "voltage for LBN"});
    Shape17 = t.lamp, Frequency7 = t.frequency, rate7 = t.rate, Local7 = t.local, mode7 = t.mode, LBN7 = t.lnb;
    Power7 = t.power, quality7 = t.quality;
    // Must follow the building of the panel, since it needs the finished controls. TunerRangesFit
    // and TunerText later consult the same Values.
    demod::WatchTunerPanel(Values, t);
    BitBtn51 = button("BitBtn51", "Get", &Demod7Page::BitBtn51Click);
    BitBtn52 = button("BitBtn52", "Set", &Demod7Page::BitBtn52Click);
    grid->addWidget(BitBtn51, row, 0);
    grid->addWidget(BitBtn52, row++, 1);
    tabs[0]->addWidget(tuner);

    // "Program": seven input channels.
    auto* program = new QGridLayout;
    TreeView271 = Named(new plat::TTreeView, "TreeView271");
    // One root with seven children: BitBtn58Click takes the channel from a child's index, and
    // ClearDeviceViews and PageControl5Change need the root to exist.
    plat::TTreeNode* root = TreeView271->Items.AddChild(nullptr, QStringLiteral("Input Programs Information"));
    for (int c = 1; c <= 7; ++c)
        TreeView271->Items.AddChild(root, QStringLiteral("CH%1").arg(c));
    TreeView271->OnClick = [this] { frm.text.Guarded([this] { TreeView271Click(); }); };
    TreeView371 = Named(new plat::TTreeView, "TreeView371");
    TreeView371->Items.AddChild(nullptr, QStringLiteral("Output Programs Information"));
    ListView571 = Named(new plat::TListView, "ListView571");
    ListView671 = Named(new plat::TListView, "ListView671");
    for (plat::TListView* v : {ListView571, ListView671})
        for (const char* caption : {"No.", "CA_ID", "EMM_PID"})
            v->Columns.Add(QString::fromLatin1(caption), 80);
    BitBtn53 = button("BitBtn53", "Read", nullptr);
    BitBtn54 = button("BitBtn54", "Select", &Demod7Page::BitBtn54Click);
    BitBtn55 = button("BitBtn55", "Read Out", &Demod7Page::BitBtn55Click);
    BitBtn55->setVisible(false);
    BitBtn56 = button("BitBtn56", "Send", &Demod7Page::BitBtn56Click);
    BitBtn57 = button("BitBtn57", "Delete", &Demod7Page::BitBtn57Click);
    BitBtn58 = button("BitBtn58", "Search", &Demod7Page::BitBtn58Click);
    ProgressBar5 = Named(new plat::TProgressBar, "ProgressBar5");
    // One step for each of the seven channels that a full search reads.
    ProgressBar5->SetMax(7);
    ProgressBar6 = Named(new plat::TProgressBar, "ProgressBar6");
    // Seven steps come from the channels in BitBtn56Click; the rest of the way to 10 is made at
    // once when the output has been applied.
    ProgressBar6->SetMax(10);
    auto* buttons = new QVBoxLayout;
    // This order decides what the user sees, and it differs from the order of creation: "Search"
    // stands second.
    for (plat::TButton* b : {BitBtn53, BitBtn58, BitBtn54, BitBtn57, BitBtn56, BitBtn55})
        buttons->addWidget(b);
    buttons->addStretch(1);
    program->addWidget(TreeView271, 0, 0);
    program->addLayout(buttons, 0, 1);
    program->addWidget(TreeView371, 0, 2);
    program->addWidget(ListView571, 1, 0);
    program->addWidget(ListView671, 1, 2);
    program->addWidget(ProgressBar5, 2, 0);
    program->addWidget(ProgressBar6, 2, 2);
    tabs[1]->addLayout(program);

    // "TS Data": no key filter; the ids limited to 4 characters.
    auto* ts = new QGridLayout;
    Edit44 = Named(new plat::TEdit, "Edit44");
    Edit45 = Named(new plat::TEdit, "Edit45");
    Edit46 = Named(new plat::TEdit, "Edit46");
    Edit44->SetMaxLength(4);
    Edit45->SetMaxLength(4);
    ts->addWidget(new QLabel(QStringLiteral("Transport Stream ID 0x:")), 0, 0);
    ts->addWidget(Edit44, 0, 1);
    ts->addWidget(new QLabel(QStringLiteral("Org_Net_ID 0x:")), 1, 0);
    ts->addWidget(Edit45, 1, 1);
    ts->addWidget(new QLabel(QStringLiteral("Output Bit Rate:")), 2, 0);
    ts->addWidget(Edit46, 2, 1);
    ts->addWidget(new QLabel(QStringLiteral("Kbps")), 2, 2);
    BitBtn59 = button("BitBtn59", "Read", &Demod7Page::BitBtn59Click);
    BitBtn60 = button("BitBtn60", "Set", &Demod7Page::BitBtn60Click);
    ts->addWidget(BitBtn59, 3, 0);
    ts->addWidget(BitBtn60, 3, 1);
    tabs[2]->addLayout(ts);

    // "PID": under the list and "Add" of DemodPages.
    auto* pid = new QHBoxLayout;
    BitBtn68 = button("BitBtn68", "Delete", &Demod7Page::BitBtn68Click);
    BitBtn69 = button("BitBtn69", "Clear", &Demod7Page::BitBtn69Click);
    BitBtn71 = button("BitBtn71", "FreeSend", &Demod7Page::BitBtn71Click);
    BitBtn70 = button("BitBtn70", "Acquire", nullptr);
    for (plat::TButton* b : {BitBtn68, BitBtn69, BitBtn71, BitBtn70})
        pid->addWidget(b);
    pid->addStretch(1);
    tabs[4]->addLayout(pid);

    Nit = demod::BuildNitTab(tabs[3], {"net_id_71", "net_name_71", "Listview371", "Listview471", "BitBtn61",
                                       "BitBtn65", "BitBtn62", "BitBtn63", "BitBtn64", "BitBtn66"});

    RealTime = demod::BuildRealTimeTab(tabs[5], {"Chart3", "Edit49", "Edit50", "Edit51"});
    Timer8 = new plat::TTimer(tuner, 1000, false);
    // PageControl5Change hands this timer to StartRateMonitor on the real-time tab and disables it
    // on the others.
    Timer8->OnTimer = [this] { frm.text.Guarded([this] { Timer8Timer(); }); };
}

// Empties what the previous device left on the page. ListView271 belongs to DemodPages but shows
// this device's PIDs, so it is cleared along with the page's own lists.
void Demod7Page::ResetForNewDevice() {
    const demod::TunerPanel tuner = Panel();
    demod::ClearDeviceViews({tuner, TreeView271, TreeView371, {Edit44, Edit45, Edit46},
                             {ListView571, ListView671, frm.parts.demod().ListView271}, {ProgressBar5, ProgressBar6},
                             RealTime});
    // Comes last, so that nothing the clearing of the controls may have caused in Values stays
    // behind.
    Values.Forget();
}

// Counts channels from 1, which leaves 0 free for "no radio checked"; the callers test for it and
// then do nothing.
int Demod7Page::CheckedChannel() const {
    for (int n = 0; n < 6; ++n)
        if (ch7[n]->Checked())
            return n + 1;
    return 0;
}

demod::TunerPanel Demod7Page::Panel() const {
    // The two null members match the two null names given to BuildTunerPanel. The order here is
    // that of the struct, not that of the name list in the constructor.
    return {Shape17, Frequency7, rate7, Local7, Power7, quality7, mode7, LBN7, nullptr, nullptr};
}

// Reads the tuner state of channel n, from 1 to 6, and shows it. The ch71Click family and "Get"
// both depend on this reading to fill the panel.
void Demod7Page::ChannelClick(int n) {
    const BusyHold hold(frm.link.DeviceBusy, [this, n] { ChannelClick(n); }, QStringLiteral("ChannelClick"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    DemodPages& link = frm.parts.demod();
    QString status, ts;
    link.ReadDemod7TunerStatus(n, status);
    // The transport stream data is read along with the first channel only. Its fourth field goes
    // to the equipment view as the hardware version, which BitBtn59Click does not do.
    if (n == 1) {
        link.ReadDemod7TsData(ts);
        Edit44->SetText(demod::Field(ts, 1));
        Edit45->SetText(demod::Field(ts, 2));
        Edit46->SetText(demod::Field(ts, 3));
        frm.tree.HardwareVersionText = demod::Field(ts, 4);
    }
    // Without a status the panel keeps what it shows; for channel 1 the transport stream fields
    // have been replaced by then.
    if (status.isEmpty())
        return;
    // Compared as text: the lamp goes on for exactly "245", and a missing field turns it off.
    Shape17->SetState(demod::Field(status, 6) == QLatin1String("245"));
    demod::ShowTunerFields(Panel(), status, Values);
    quality7->SetText(demod::Field(status, 8));
    Power7->SetText(demod::Field(status, 7));
}

void Demod7Page::BitBtn51Click() {
    // No BusyHold is taken here, because ChannelClick takes its own.
    if (const int n = CheckedChannel())
        ChannelClick(n);
}

void Demod7Page::BitBtn52Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn52Click(); }, QStringLiteral("BitBtn52Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // The ranges are checked after connecting, but still before anything is set; a refused value
    // ends the command with its message.
    if (!demod::TunerRangesFit(frm, Panel(), Values))
        return;
    // With no radio checked there is no target channel, and nothing is sent.
    if (const int n = CheckedChannel())
        frm.parts.demod().SetDemod7Tuner(n, demod::TunerText(Panel(), false, Values));
}

void Demod7Page::BitBtn55Click() {
    // The root is selected first, so that the list is filled with the selection at the top and not
    // on some program.
    TreeView371->SetSelected(TreeView371->Items.GetFirstNode());
    frm.parts.demod().ShowDemod7OutputPrograms();
}

// Sends the selected programs of seven channels, each between a begin and an end step, and applies
// the output once at the end. A failing step ends the whole command, so the output is not applied
// after a partial run.
void Demod7Page::BitBtn56Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn56Click(); }, QStringLiteral("BitBtn56Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    DemodPages& link = frm.parts.demod();
    // The selection comes from the settings, not from the tree: one character per program, 70 for
    // each channel, 490 in all.
    const QString flags =
        frm.store.OpenSettings().ReadString(frm.link.DeviceSection(), QStringLiteral("o_mux_info"), QString());
    // Lives until the method ends, so it also spans the early returns on an error.
    const demod::ButtonOff off(BitBtn56);
    // The twins take no output: the first begin step already fails.
    for (int i = 0; i < 7; ++i) {
        if (link.BeginDemod7ChannelSend(i) != 0)
            return ShowPlain(QStringLiteral("Error!"));
        link.SendDemod7EmmPids(i);
        // Program 5 of channel index 2 has its flag at 70 * 2 + 5 = 145. Past the end of a short
        // or absent text mid gives an empty string, so such programs count as not selected.
        for (int j = 0; j < 70; ++j)
            if (flags.mid(70 * i + j, 1) == QLatin1String("1"))
                link.SendDemod7Program(i, j);
        if (link.EndDemod7ChannelSend() != 0)
            return ShowPlain(QStringLiteral("Error!"));
        ProgressBar6->SetPosition(ProgressBar6->Position() + 1);
    }
    if (link.ApplyDemod7Output() != 0)
        return ShowPlain(QStringLiteral("Error!"));
    ProgressBar6->SetPosition(10);
    // Leaves the full bar in view for a moment before it drops back to 0.
    frm.link.WaitMs(300);
    ProgressBar6->SetPosition(0);
}

void Demod7Page::BitBtn57Click() {
    frm.text.Say(QStringLiteral("You haven＇t Choosed program!"), QStringLiteral("请选择节目！"));
}

// Searches one channel or, with the root selected, all seven. Nodes below the channels are
// programs and start no search.
void Demod7Page::BitBtn58Click() {
    plat::TTreeNode* selected = TreeView271->Selected();
    if (!selected || selected->Level() > 1)
        return;
    // Here 0 stands for all channels, so the first channel node, index 0, becomes 1. The device
    // routine counts from 0, hence the channel - 1 further down.
    const int channel = selected->Level() == 1 ? selected->Index() + 1 : 0;
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn58Click(); }, QStringLiteral("BitBtn58Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // The question comes before the reset of the program keys, so a refusal leaves the stored
    // selection as it was.
    if (!demod::SearchConfirmed(frm))
        return;
    DemodPages& link = frm.parts.demod();
    // Runs with the same arguments for a single channel as for all, which is why the question
    // speaks of all settings.
    link.ResetDemodProgramKeys(frm.link.DeviceSection(), 7);
    const demod::ButtonOff off(BitBtn58);
    QString text;
    if (channel > 0) {
        link.ReadDemod7ChannelInfo(channel - 1, 0, 1, text);
    } else {
        for (int i = 0; i < 7; ++i) {
            link.ReadDemod7ChannelInfo(i, 0, 0, text);
            ProgressBar5->SetPosition(ProgressBar5->Position() + 1);
        }
    }
    ProgressBar5->SetPosition(0);
}

void Demod7Page::TreeView271Click() {
    // The device lists no programs, so there are no EMM rows to show.
    ListView571->Items.Clear();
    ListView671->Items.Clear();
}

void Demod7Page::BitBtn59Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn59Click(); }, QStringLiteral("BitBtn59Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    QString ts;
    frm.parts.demod().ReadDemod7TsData(ts);
    Edit44->SetText(demod::Field(ts, 1));
    Edit45->SetText(demod::Field(ts, 2));
    Edit46->SetText(demod::Field(ts, 3));
}

void Demod7Page::BitBtn60Click() {
    // The rate always counts as typed on this page: its edits are not watched by Values, so no
    // device value could stand in for the text.
    if (!demod::TsDataChecked(frm, Edit44, Edit45, Edit46, true))
        return;
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn60Click(); }, QStringLiteral("BitBtn60Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // The texts go out unchanged, each closed by a semicolon, for example "0064;0001;38000;".
    // Fields that were empty hold "0" by now.
    frm.parts.demod().SetDemod7TsData(Edit44->Text() + QLatin1Char(';') + Edit45->Text() + QLatin1Char(';') +
                                Edit46->Text() + QLatin1Char(';'));
    twomux::SayFinished(frm, true);
}

void Demod7Page::BitBtn68Click() {
    frm.parts.demod().DeletePassPid(frm.parts.demod().ListView271);
}

void Demod7Page::BitBtn69Click() {
    frm.parts.demod().ClearPassPids(frm.parts.demod().ListView271, 7);
}

void Demod7Page::BitBtn71Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn71Click(); }, QStringLiteral("BitBtn71Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    DemodPages& link = frm.parts.demod();
    // All seven tables are cleared before the first is sent, so no old PID remains in a channel
    // whose new list is shorter.
    for (int i = 0; i < 7; ++i)
        link.ClearDemod7PassPids(i);
    for (int i = 0; i < 7; ++i)
        link.SendDemod7PassPids(i);
    twomux::SayFinished(frm, true);
}

void Demod7Page::PageControl5Change() {
    const int index = frm.parts.demod().PageControl5->ActivePageIndex();
    if (index == 1) {
        plat::TTreeNode* root = TreeView271->Items.GetFirstNode();
        // The root and its seven channels make eight nodes, so fewer than nine means that no
        // program is listed yet; the root is then opened to show the channels.
        if (TreeView271->Items.Count() < 9)
            root->SetExpanded(true);
        TreeView271->SetSelected(root);
    }
    if (index == 3)
        frm.parts.demod().LoadNitTab(Nit);
    // Stands after the other tabs' branches because it returns: moved up, it would keep the
    // program tree and the NIT tab from being prepared.
    if (index != 5) {
        Timer8->SetEnabled(false);
        return;
    }
    frm.parts.demod().StartRateMonitor(frm.parts.demod().PageControl5, Timer8);
}

void Demod7Page::Timer8Timer() {
    // The device reports no rate: every tick fails at its first rate and
    // switches the alarm poll off.
    frm.parts.demod().RateTick(RealTime, true, Timer8);
}
