// The scrambling multiplexer page's tabs and small handlers: what a tab
// change fetches from the device, the CA tabs' lamps and settings, the EMM
// PID edits, the NIT version switch, the output NIT's "Add Section" and
// "Add TS", and the key filters of the page's fields.
#include "common/IPEdit.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDebug>
#include <QFormLayout>
#include <QLabel>


namespace {

// Connects the page's tabs, buttons and edits to the device and the shared tables. A tab that
// needs the device goes through TabExchange, which takes the link, connects and runs the reads
// given to it, or waits until the link is free. The AC table and the PID map each exist twice, as
// a text in the shared state and as a grid, and the handlers keep the two in step. Add, Delete and
// Clear work on these two alone; Get reads from the device and Set sends to it.
constexpr int kParameterTab = 0, kInputTab = 1, kOutputTab = 2, kAcTab = 3, kPidTab = 4, kProgramAcTab = 5;
// jrjtsClick adds no further stream to a loop that has this many.
constexpr int kMaxStreams = 80;
// Row limits handed to DeleteGridRow for the AC grid and the PID grid.
constexpr int kAcRows = 200, kPidRows = 32;

// A key filter: the characters the test lets through, and Backspace.
std::function<void(QChar&)> Accepting(const std::function<bool(QChar)>& ok) {
    // A key is refused by setting its character to the null QChar. The test is captured by value,
    // since the filter lives on after the function that made the test has returned.
    return [ok](QChar& c) {
        if (c != QChar(0x08) && !ok(c))
            c = QChar();
    };
}

} // namespace

// Needs the CA tabs' EMM PID edits, so BuildReadControls must have run before it.
void ScramblerMuxPage::BuildTabHandlers() {
    MuxPrograms& mux = frm.parts.mux();
    // The transport stream fields of the "Parameter" tab.
    CAP1 = Named(new plat::TEdit, "CAP1");
    CAP2 = Named(new plat::TEdit, "CAP2");
    CAP3 = Named(new plat::TEdit, "CAP3");
    CAP4 = Named(new plat::TEdit, "CAP4");
    CAP5 = Named(new plat::TCheckBox(QStringLiteral("Insert TDT")), "CAP5");
    CAP6 = Named(new plat::TCheckBox(QStringLiteral("Insert TOT")), "CAP6");
    CAP1->setMaxLength(4);
    CAP3->setMaxLength(4);
    CAP4->setMaxLength(6);
    Values.Watch(kTsId, {CAP1});
    Values.Watch(kNetworkId, {CAP2});
    Values.Watch(kRate, {CAP4});
    Values.Watch(kTdt, {CAP5});
    Values.Watch(kTot, {CAP6});
    Values.Watch(kCryptoPeriod, {CAP3});
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Transport Stream ID 0x:"), CAP1);
    form->addRow(QStringLiteral("original net ID 0x:"), CAP2);
    form->addRow(QStringLiteral("Crypto Period:"), CAP3);
    form->addRow(QStringLiteral("Output Bit Rate:"), CAP4);
    form->addRow(CAP5);
    form->addRow(CAP6);
    form->addRow(QStringLiteral("Time difference"), mux.tdttime);
    mux.ScramblerTab(kParameterTab)->insertLayout(0, form);
    auto digits = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    CAP3->OnKeyPress = Accepting(digits);
    CAP4->OnKeyPress = Accepting(digits);
    // The test sees one character at a time, so a minus sign or a point passes wherever it is
    // typed.
    mux.tdttime->OnKeyPress =
        Accepting([digits](QChar c) { return digits(c) || c == QLatin1Char('-') || c == QLatin1Char('.'); });
    // An emptied field goes back to 0 on leaving, so a later reader of the time difference finds a
    // number there.
    mux.tdttime->OnExit = [&mux] {
        if (mux.tdttime->Text().isEmpty())
            mux.tdttime->SetText(QStringLiteral("0"));
    };

    // The AC table's and the PID map's buttons.
    auto button = [this](const char* name, const char* english, const char* chinese,
                         void (ScramblerMuxPage::*handler)()) {
        // The object name also makes the language key: acadd gives Scmacadd. A name must therefore
        // be unique among the keys as well.
        auto* b = Named(new plat::TButton, name);
        const QString key = QStringLiteral("Scm") + QString::fromLatin1(name);
        frm.text.Lang.add(key, QString::fromUtf8(english), QString::fromUtf8(chinese));
        frm.text.Lang.bind(b, key);
        b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
        return b;
    };
    acadd = button("acadd", "Add", "增加", &ScramblerMuxPage::acaddClick);
    acdel = button("acdel", "Delete", "删除", &ScramblerMuxPage::acdelClick);
    acclea = button("acclea", "Clear", "清除", &ScramblerMuxPage::accleaClick);
    acget = button("acget", "Get", "获取", &ScramblerMuxPage::acgetClick);
    frm.text.Lang.add(QStringLiteral("Scmacset"), QStringLiteral("Set"), QStringLiteral("设置"));
    frm.text.Lang.bind(mux.acset, QStringLiteral("Scmacset"));
    // This button belongs to MuxPrograms, so the helper above, which makes a new one, does not
    // fit. Only its captions and its click are set here, under a key of the same form.
    mux.acset->OnClick = [this] { frm.text.Guarded([this] { acsetClick(); }); };
    piddel = button("piddel", "Delete", "删除", &ScramblerMuxPage::piddelClick);
    pidclea = button("pidclea", "Clear", "清除", &ScramblerMuxPage::pidcleaClick);
    pidget = button("pidget", "Get", "获取", &ScramblerMuxPage::pidgetClick);
    pidset = button("pidset", "Set", "设置", &ScramblerMuxPage::pidsetClick);
    auto* acRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{acadd, acdel, acclea, acget, mux.acset})
        acRow->addWidget(w);
    mux.ScramblerTab(kAcTab)->addLayout(acRow);
    auto* pidRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{piddel, pidclea, pidget, pidset})
        pidRow->addWidget(w);
    mux.ScramblerTab(kPidTab)->addLayout(pidRow);

    mux.PageControl7->OnChange = [this] { frm.text.Guarded([this] { PageControl7Change(); }); };
    mux.PageControl8->OnChange = [this] { frm.text.Guarded([this] { PageControl8Change(); }); };
    mux.TreeView8->OnKeyDown = [this](int& key, Qt::KeyboardModifiers) {
        // key refers to the caller's variable, so its value is copied before it goes into the
        // guarded call.
        const int pressed = key;
        frm.text.Guarded([this, pressed] { TreeView8KeyDown(pressed); });
    };
    auto wire = [this](QAction* action, void (ScramblerMuxPage::*handler)()) {
        QObject::connect(action, &QAction::triggered, action,
                         [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); });
    };
    wire(mux.jrjSection, &ScramblerMuxPage::jrjSectionClick);
    wire(mux.jrjts, &ScramblerMuxPage::jrjtsClick);
    for (int n = 1; n <= 4; ++n) {
        plat::TEdit* edit = CaTabs[std::size_t(n - 1)].emmPid;
        // One member serves all four edits: entering an edit overwrites it, and EmmPidExit
        // compares with it on leaving that edit.
        edit->OnEnter = [this, edit] { EmmPidBeforeEdit = edit->Text(); };
        edit->OnExit = [this, n] { frm.text.Guarded([this, n] { EmmPidExit(n); }); };
    }
}

// Takes the current page as the one just opened. The input and output tabs read from the device
// through exchange. The AC, PID and program AC tabs show what is already held, and the parameter
// tab falls to the default case, which leaves the NIT items as they were.
void ScramblerMuxPage::PageControl7Change() {
    MuxPrograms& mux = frm.parts.mux();
    const int i = mux.PageControl7->currentIndex();
    frm.frame.ReadButton->setEnabled(i == kParameterTab);
    // Leaving "Output" keeps what its boxes say.
    if (i != kOutputTab)
        mux.CollectOutputSelectionScrambler();
    auto nitItems = [this](bool on) {
        frm.frame.Nit1->setVisible(on);
        frm.frame.Nit2->setVisible(on);
    };
    // TabExchange may keep the reads and run them after this method has returned. They may use the
    // page and its parts, but no value that lives only in this call.
    auto exchange = [&](const std::function<void()>& reads) { TabExchange(mux.PageControl7, i, reads); };
    switch (i) {
    case kAcTab:
        frm.parts.scrConsole().ShowAcTable();
        nitItems(false);
        break;
    case kOutputTab:
        nitItems(true);
        exchange([&] {
            // top is used again after the tree is built, so the build has to keep the first root
            // node. Its child count is asked anew in each loop, as the build may change it.
            plat::TTreeNode* top = mux.RzCheckTree1->Items.GetFirstNode();
            for (int k = 0; top && k < top->Count(); ++k)
                top->Item(k)->Collapse(false);
            mux.BuildPmtCatTreeScrambler();
            for (int k = 0; top && k < top->Count(); ++k)
                top->Item(k)->Expand(false);
            // Comes last, so a rate read that throws leaves the tree built and the former rate
            // text in place.
            scs_out_rate->setText(QStringLiteral("  Rate: ") + QString::number(ReadScramblerRate(0)) +
                                  QStringLiteral(" Mbps"));
        });
        break;
    case kPidTab: {
        nitItems(false);
        frm.parts.scrConsole().ShowPidHeadings();
        break;
    }
    case kProgramAcTab: {
        // Entries are pruned only when the mask differs from the one seen on the last visit.
        // ResetForNewDevice sets the kept mask to 0, so with a new device any non-zero mask prunes
        // on the first visit.
        const int mask = GetCaEnableMask();
        if (mask != LastCaEnableMask) {
            LastCaEnableMask = mask;
            frm.parts.scrConsole().PruneProgramCaEntries();
        }
        mux.BuildPmtCatTreeScrambler();
        frm.parts.scrConsole().FillProgramAcList();
        nitItems(false);
        break;
    }
    case kInputTab:
        nitItems(false);
        exchange([this] {
            // ReadChannelRates handles a failed read itself, so the selection below moves to the
            // first output node either way.
            ReadChannelRates();
            plat::TCheckTree* tree = frm.parts.mux().RzCheckTree1;
            if (plat::TTreeNode* top = tree->Items.GetFirstNode())
                tree->SetSelected(top);
        });
        break;
    default:
        break;
    }
}

void ScramblerMuxPage::PageControl8Change() {
    // With no current page the index is -1 and n becomes 0, which the range test stops. Valid
    // values are 1 to 4, as FillCaTab counts the tabs.
    const int n = frm.parts.mux().PageControl8->currentIndex() + 1;
    if (n < 1 || n > 4)
        return;
    TabExchange(frm.parts.mux().PageControl8, n - 1, [this, n] {
        // The lamps are asked for on each visit, the settings only while the tab's flag is 0.
        // ResetForNewDevice clears the flags, so each tab is read again for the next device.
        ShowCaLamps(n);
        if (CaTabLoaded[std::size_t(n - 1)] == 0) {
            FillCaTab(n, Refusal::GivesNothing);
            // Set only after FillCaTab has returned: if it throws, the flag stays 0 and the next
            // visit tries again. A refused read gives empty fields here and does count as loaded.
            CaTabLoaded[std::size_t(n - 1)] = 1;
        }
    });
}

// Runs the reads with the link held and the device connected. The waiting call holds copies of its
// arguments and is filed under the page control's object name. A failure goes to the log and not
// to a message box, unlike the Get buttons.
void ScramblerMuxPage::TabExchange(plat::TPageControl* tabs, int tab, const std::function<void()>& reads) {
    // Another exchange has the link: the tab reads once it ends, if it is
    // still the one shown.
    const BusyHold link(
        frm.link.DeviceBusy,
        [this, tabs, tab, reads] {
            if (tabs->currentIndex() == tab)
                TabExchange(tabs, tab, reads);
        },
        tabs->objectName());
    if (!link.held() || !ConnectExchangeDevice())
        return;
    try {
        reads();
    } catch (const std::exception& e) {
        // The tab keeps what it had.
        qWarning().noquote() << tabs->objectName() << "read failed:" << e.what();
    }
}

void ScramblerMuxPage::TreeView8KeyDown(int key) {
    if (key != Qt::Key_F8)
        return;
    TMyIniFile ini = frm.store.OpenSettings();
    // The key is an off switch: 0, also the default for a missing key, means automatic, and any
    // other text means off. With no key stored, the question offers to disable; Yes then writes 1
    // and sets NitVersionAutoOff to 1.
    const bool automatic = ini.ReadString(QStringLiteral("System"), QStringLiteral("nit_ver_auto"),
                                          QStringLiteral("0")) == QLatin1String("0");
    // Asked in English in both languages.
    const plat::MsgResult answer = plat::messageBox(
        automatic ? QStringLiteral("disable nit version number autoincrement(Y/N)?")
                  : QStringLiteral("enable nit version number autoincrement(Y/N)?"),
        QCoreApplication::applicationName(), plat::MsgIcon::Information, plat::MsgButtons::YesNo, &frm.window);
    if (answer != plat::MsgResult::Yes)
        return;
    // The state in memory and the key in the file carry the same value, 1 for off, and have to
    // change together.
    frm.state.NitVersionAutoOff = automatic ? 1 : 0;
    ini.WriteString(QStringLiteral("System"), QStringLiteral("nit_ver_auto"), automatic ? QStringLiteral("1")
                                                                                         : QStringLiteral("0"));
    MuxPrograms& mux = frm.parts.mux();
    if (plat::TTreeNode* top = mux.RzCheckTree1->Items.GetFirstNode())
        mux.RzCheckTree1->SetSelected(top);
}

// Gives a NIT node without children its first section. The nodes are added only once the store has
// taken the field, so the tree shows no section that was not stored. The check states are cleared
// whether or not anything was added.
void ScramblerMuxPage::jrjSectionClick() {
    MuxPrograms& mux = frm.parts.mux();
    plat::TTreeNode* nit = mux.RzCheckTree1->Selected();
    if (nit && nit->Level() == 1 && nit->Text() == QLatin1String("NIT") && !nit->HasChildren() &&
        frm.tree.DeviceNodeSelected()) {
        // The network of section 1, then its nodes.
        if (frm.store.SetDeviceField(15, 1, QStringLiteral("0001"), 0)) {
            // jrjtsClick finds its place by the exact text transport_stream_loop, so the child
            // text here and the comparison there must stay equal.
            plat::TTreeNode* section = mux.RzCheckTree1->Items.AddChild(nit, QStringLiteral("section:0"));
            for (const char* child : {"network_id:0001", "network_descriptor", "transport_stream_loop"})
                mux.RzCheckTree1->Items.AddChild(section, QString::fromLatin1(child));
            nit->Expand(true);
        }
    }
    frm.parts.nit().editor(NitPage::Scrambler).ClearNitCheckStates();
}

// Adds one stream, with its original network ID, under the selected loop node. A refused call
// changes nothing, the check states included.
void ScramblerMuxPage::jrjtsClick() {
    MuxPrograms& mux = frm.parts.mux();
    plat::TTreeNode* loop = mux.RzCheckTree1->Selected();
    // With a kind node or frequency point selected the counter would start
    // from a section that is no device's.
    if (!loop || loop->Text() != QLatin1String("transport_stream_loop") || loop->Count() >= kMaxStreams ||
        !frm.tree.DeviceNodeSelected())
        return;
    // 0 means the counter has not started yet. With a highest ID of 5 the first stream added gets
    // 6 and the next 7, without MaxTsId being asked again.
    if (frm.state.NextTsId == 0)
        frm.state.NextTsId = frm.parts.nit().MaxTsId() + 1;
    plat::TTreeNode* ts =
        mux.RzCheckTree1->Items.AddChild(loop, QStringLiteral("transport_stream_id:%1").arg(frm.state.NextTsId));
    ++frm.state.NextTsId;
    mux.RzCheckTree1->Items.AddChild(ts, QStringLiteral("original_network_id:0001"));
    loop->Expand(true);
    frm.parts.nit().editor(NitPage::Scrambler).ClearNitCheckStates();
}

// Replaces the tab's old EMM PID by the new one in the output list. An unchanged text and 0000
// leave the list alone. The comparison is by text, so 64 and 0064 count as different.
void ScramblerMuxPage::EmmPidExit(int ca) {
    plat::TEdit* edit = CaTabs[std::size_t(ca - 1)].emmPid;
    const QString now = edit->Text();
    const QString before = EmmPidBeforeEdit;
    if (now == before || now == QLatin1String("0000"))
        return;
    MuxPrograms& mux = frm.parts.mux();
    // Checked before the list is touched. On a repeat the edit gets back the text it had when it
    // was entered, and the list stays as it was.
    if (mux.IsOutputPidUsed(4, 2, 1, now)) {
        frm.text.Say(QStringLiteral("PID repeat!"), QStringLiteral("PID 重复！"));
        edit->SetText(before);
        return;
    }
    // Both writes or, for a text that would break the list, neither.
    plat::IniBatch batch(frm.store.SettingsPath);
    // The order counts: the old PID is removed only after the new one was taken, and a failure of
    // either discards both. Going from 0064 to 0065 adds 0065 and then removes 0064.
    if (mux.AddOutputPid(2, now) && mux.RemoveOutputPid(2, before))
        batch.commit();
    else
        batch.discard();
}

// ----- The AC table and the PID map -------------------------------------------------------

void ScramblerMuxPage::SendAndSay(const std::function<void()>& sends) {
    // Each record the device does not take has said "Error!" and the next
    // goes out; a lost link ends the sends with nothing more shown.
    try {
        sends();
    } catch (const std::exception&) {
        // A plain return, so the callers still reach the lines that enable their buttons again.
        return;
    }
    frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
}

// Collects first, because ShowAcTable draws the grid from the text and rows typed since the last
// collect would be lost.
void ScramblerMuxPage::acaddClick() {
    ScramblerConsole& console = frm.parts.scrConsole();
    console.CollectAcTable();
    console.AddEmptyAcEntry();
    console.ShowAcTable();
}

// Here the grid is changed first and the text taken from it; the redraw then shows the rows as
// they were collected.
void ScramblerMuxPage::acdelClick() {
    ScramblerConsole& console = frm.parts.scrConsole();
    ScramblerConsole::DeleteGridRow(console.StringGrid1, console.StringGrid1->Row(), kAcRows);
    console.CollectAcTable();
    console.ShowAcTable();
}

// Empties the text and draws the grid from it. Nothing is sent here; acsetClick does that.
void ScramblerMuxPage::accleaClick() {
    frm.state.AcListText.clear();
    frm.parts.scrConsole().ShowAcTable();
}

// The hold sits in a block without early returns, so the link is released before the button is
// enabled again, and the button also comes back when the request was only put off.
void ScramblerMuxPage::acgetClick() {
    acget->setEnabled(false);
    {
        // Another exchange running: this one waits for it.
        const BusyHold link(frm.link.DeviceBusy, [this] { acgetClick(); }, QStringLiteral("acget"));
        if (link.held() && ConnectExchangeDevice()) {
            try {
                frm.parts.scrConsole().ReadScramblerAcTable();
                frm.parts.scrConsole().ShowAcTable();
            } catch (const std::exception&) {
                frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误！"));
            }
            // Reached after a failed read too, so the bar does not stay part-way.
            frm.parts.mux().ProgressBar12->setValue(0);
        }
    }
    acget->setEnabled(true);
}

// The table is collected only once the link is held and the device connected, so a postponed Set
// sends the grid as it is when its turn comes.
void ScramblerMuxPage::acsetClick() {
    MuxPrograms& mux = frm.parts.mux();
    const BusyHold link(frm.link.DeviceBusy, [this] { acsetClick(); }, QStringLiteral("acset"));
    if (!link.held() || !ConnectExchangeDevice())
        return;
    // A repeated index is said and the table as it was before goes out.
    const QString repeated = frm.parts.scrConsole().CollectAcTable();
    if (!repeated.isEmpty())
        frm.text.Say(QStringLiteral("AC Index Repeat:") + repeated, QStringLiteral("AC Index 重复:") + repeated);
    frm.frame.SendButton->setEnabled(false);
    mux.acset->setEnabled(false);
    SendAndSay([this] {
        // The clear goes out before the records, as it would otherwise wipe those just sent. An
        // entry is sent only if its second comma-separated field has text: "1,0B00" goes out, "1,"
        // is skipped.
        ClearScramblerAcTable();
        for (const QString& entry : frm.state.AcListText.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
            if (!entry.section(QLatin1Char(','), 1, 1).isEmpty())
                SendScramblerAcRecord(entry);
    });
    frm.frame.SendButton->setEnabled(true);
    mux.acset->setEnabled(true);
}

// The map is collected from the grid right after the row is deleted, so PidMapText follows what is
// shown.
void ScramblerMuxPage::piddelClick() {
    ScramblerConsole& console = frm.parts.scrConsole();
    ScramblerConsole::DeleteGridRow(console.StringGrid2, console.StringGrid2->Row(), kPidRows);
    console.CollectScramblerPidMap();
}

void ScramblerMuxPage::pidcleaClick() {
    frm.state.PidMapText.clear();
    frm.parts.scrConsole().ClearPidGrid();
}

void ScramblerMuxPage::pidgetClick() {
    const BusyHold link(frm.link.DeviceBusy, [this] { pidgetClick(); }, QStringLiteral("pidget"));
    if (!link.held() || !ConnectExchangeDevice())
        return;
    try {
        // The PIDs of a map read whole join the output list, or none.
        plat::IniBatch batch(frm.store.SettingsPath);
        // If this throws, the commit is not reached. The batch is local to the try block, so it
        // has ended uncommitted before the message is shown.
        frm.parts.scrConsole().ShowScramblerPidMap();
        batch.commit();
    } catch (const std::exception&) {
        frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误！"));
    }
}

void ScramblerMuxPage::pidsetClick() {
    const BusyHold link(frm.link.DeviceBusy, [this] { pidsetClick(); }, QStringLiteral("pidset"));
    if (!link.held() || !ConnectExchangeDevice())
        return;
    frm.frame.SendButton->setEnabled(false);
    // A non-zero result ends the command before anything is sent. This path has to enable the send
    // button itself, as it does not reach the last line.
    if (frm.parts.scrConsole().CollectScramblerPidMap() != 0) {
        frm.frame.SendButton->setEnabled(true);
        return;
    }
    // Each channel's frame has room for so many pairs: the first go out.
    QStringList leftOut;
    // EndedItem is asked for items counted from 1, hence channel + 1: channel 0 is item 1 and is
    // named CH1. The pairs that do not fit are told before the sends start.
    for (int channel = 0; channel < 2; ++channel)
        leftOut << PidPairsBeyond(frames::EndedItem(frm.state.PidMapText, QLatin1Char('\\'), channel + 1),
                                  frames::kScramblerPidPairs, QStringLiteral("CH%1 ").arg(channel + 1));
    SayPidPairsLeftOut(frames::kScramblerPidPairs, leftOut);
    // Both maps go out in one call, so "Finish" is said once, and a link lost on channel 0 keeps
    // channel 1 from being tried.
    SendAndSay([this] {
        for (int channel = 0; channel < 2; ++channel)
            SendScramblerPidMap(channel);
    });
    frm.frame.SendButton->setEnabled(true);
}
