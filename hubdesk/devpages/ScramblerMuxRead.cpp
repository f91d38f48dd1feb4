// The scrambling multiplexer page's reads of the device: "Read" and "Read
// last times info" (both channels' programs, CA entries, rates, NITs and the
// CA tabs), "Search" of the input channels, and the "Parameter" tab's two
// buttons. A read gathers its keys in one batch of the settings store and
// writes them at its end, or not at all when the device stops answering.
#include "common/IPEdit.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <QAction>
#include <array>
#include <vector>
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Dialogs.h"

#include <tuple>

#include <QCoreApplication>
#include <QDebug>
#include <QFormLayout>
#include <QLabel>

#include <functional>
#include <optional>
#include <stdexcept>

namespace {

// Fills the scrambling multiplexer page and the settings file from the device. Each command takes
// a BusyHold on the link first. The two full reads pass their steps to ReadExchange, which copies
// the shared tables, the CA tabs and the rates, runs the steps in one settings batch, and then
// either commits or puts everything back. A search ends by offering the full read. The steps
// report a failed read by throwing, so a step that swallowed the exception would let a partial
// read be committed.
constexpr int kChannels = 2;
constexpr int kProgramsPerChannel = 70;
// Command codes handed to the channel and program reads. The last times pair runs through the same
// code as the normal pair; ReadScramblerInputPrograms picks one pair by lastTime.
constexpr int kChannelRead = 0x02, kProgramRead = 0x03, kLastChannelRead = 0x0E, kLastProgramRead = 0x0F;

// The program keys a read stores and the record field each takes, in the
// order they are written.
struct KeyField {
    const char* key;
    int field;
};
// The numbers are positions in the semicolon-separated program record, so a changed number stores
// another value under the key. Fields 13, 16 and 30 have no row and are not kept. Field 31 is also
// read directly in ReadScramblerInputPrograms to decide whether a program is output, so the two
// places must agree.
constexpr KeyField kRecordKeys[] = {
    {"O_Pro_Name", 1},    {"N_Pro_Name", 2},     {"Provider", 8},       {"EIT_schedule_flag", 3},
    {"EIT_present_following_flag", 4},           {"running_status", 5}, {"Pro_Type", 6},
    {"CA_State", 7},      {"CA_Sys_ID", 26},     {"O_Pro_No", 9},       {"N_Pro_No", 10},
    {"O_pmt_pid", 11},    {"N_pmt_pid", 12},     {"O_pcr_pid", 14},     {"N_pcr_pid", 15},
    {"O_video_pid", 17},  {"N_video_pid", 18},   {"O_audio_pid", 20},   {"N_audio_pid", 21},
    {"O_Pri_PID", 23},    {"N_Pri_PID", 24},     {"O_ECM_PID", 27},     {"N_ECM_PID", 28},
    {"video_pid_stat", 19}, {"audio_pid_stat", 22}, {"Pri_PID_stat", 25}, {"ECM_PID_stat", 29},
    {"ena_out", 31},
};

// The order is that of the channel info items 4 to 7: item 4 goes to CA_ID, item 7 to sf_flag.
// They are paired by index alone, so a key moved here would take another item's text.
const char* const kChannelKeys[] = {"CA_ID", "O_EMM_PID", "N_EMM_PID", "sf_flag"};

QString field(const QString& text, int n) {
    return SettingsStore::GetField(text, QLatin1Char(';'), n);
}

// Text that is no decimal number, the empty text included, counts as 0. A program count that
// cannot be parsed therefore reads no programs.
int number(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// Must run before BuildTabHandlers, which hooks the EMM PID edits made here, and after CaSwitches
// is filled, since each tab takes its state box from there.
void ScramblerMuxPage::BuildReadControls() {
    MuxPrograms& mux = frm.parts.mux();
    const char* labels[] = {"CA Stat",       "ECMG IP",       "ECMG Port",    "ECM_ChannelID",
                            "SuperCASID(HEX)", "EMM Mode",    "EMMG TCP Port", "EMMG UDP Port",
                            "EMM PID(HEX)",  "EMM Descriprot(HEX)"};
    for (int n = 0; n < 4; ++n) {
        CaTab& t = CaTabs[std::size_t(n)];
        // CA, the tab counted from 1, and one character for the field: index 0 with '2' gives
        // CA12. The tenth field uses 'A', which keeps the name at four characters.
        auto name = [n](char last) { return QStringLiteral("CA%1%2").arg(n + 1).arg(QLatin1Char(last)); };
        auto edit = [&](char last) {
            auto* e = new plat::TEdit;
            e->setObjectName(name(last));
            return e;
        };
        t.stat = CaSwitches[std::size_t(n)];
        t.ecmgIp = new TIPEdit;
        t.ecmgIp->setObjectName(name('2'));
        t.ecmgPort = edit('3');
        t.channelId = edit('4');
        t.superCasId = edit('5');
        t.emmMode = new plat::TComboBox;
        t.emmMode->setObjectName(name('6'));
        // The item order matters: FillCaTab selects index 0 for an EMM mode below 1 and index 1
        // for anything higher.
        t.emmMode->Items.AddStrings({QStringLiteral("TCP"), QStringLiteral("UDP+TCP")});
        t.emmMode->SetItemIndex(0);
        t.emmgTcpPort = edit('7');
        t.emmgUdpPort = edit('8');
        t.emmPid = edit('9');
        t.emmDescriptor = edit('A');
        // 1, 6 and 9 are field numbers of the CA settings text, the same ones FillCaTab passes to
        // Values.Take.
        Values.Watch(CaField(n, 1), {t.stat});
        Values.Watch(CaField(n, 6), {t.emmMode});
        Values.Watch(CaField(n, 9), {t.emmPid});
        auto* form = new QFormLayout;
        // Same order as labels, since the rows are paired by index.
        const QList<QWidget*> controls{t.stat,     t.ecmgIp,      t.ecmgPort,    t.channelId, t.superCasId,
                                       t.emmMode,  t.emmgTcpPort, t.emmgUdpPort, t.emmPid,    t.emmDescriptor};
        for (int i = 0; i < controls.size(); ++i)
            form->addRow(QString::fromLatin1(labels[i]), controls[i]);
        // The cast is unchecked, so each of these pages must already have a box layout. Index 0
        // puts the form above whatever the page holds.
        static_cast<QBoxLayout*>(mux.PageControl8->widget(n)->layout())->insertLayout(0, form);
    }
    btn1 = Named(new plat::TButton, "btn1");
    btn2 = Named(new plat::TButton, "btn2");
    frm.text.Lang.add(QStringLiteral("ScmSearch"), QStringLiteral("Search"), QStringLiteral("搜索节目"));
    frm.text.Lang.add(QStringLiteral("ScmRead"), QStringLiteral("Read"), QStringLiteral("读取节目"));
    frm.text.Lang.bind(btn1, QStringLiteral("ScmSearch"));
    frm.text.Lang.bind(btn2, QStringLiteral("ScmRead"));
    btn1->OnClick = [this] { frm.text.Guarded([this] { btn1Click(); }); };
    btn2->OnClick = [this] { frm.text.Guarded([this] { btn2Click(); }); };
    scs_rate = Named(new QLabel, "scs_rate");
    for (QWidget* w : std::initializer_list<QWidget*>{btn1, btn2, scs_rate})
        mux.ScramblerTab(0)->addWidget(w);

    // The action is its own context object, so Qt drops the connection when the action is
    // destroyed.
    auto wire = [this](QAction* action, void (ScramblerMuxPage::*handler)()) {
        QObject::connect(action, &QAction::triggered, action,
                         [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); });
    };
    wire(mux.Readjrj, &ScramblerMuxPage::ReadjrjClick);
    wire(mux.Readlasttimeinfo1, &ScramblerMuxPage::Readlasttimeinfo1Click);
    wire(mux.Searchjrj, &ScramblerMuxPage::SearchjrjClick);
}

// ConnectTcpDevice reports success as 0. Callers take a BusyHold first and give up without a
// message on false.
bool ScramblerMuxPage::ConnectExchangeDevice() {
    return frm.link.ConnectTcpDevice(frm.link.DeviceSection()) == 0;
}

// Appends rather than replaces: each call adds one item, ended by a backslash, to each of the four
// lists. The lists must be empty at the start and the channels read in the order 0, 1, because an
// item's position is all that tells its channel.
void ScramblerMuxPage::ReadChannelAssociations(int channel) {
    for (int ca = 0; ca < 4; ++ca) {
        QString text;
        ReadScramblerCaAssociations(channel, ca, text);
        frm.state.CaAssociationText[std::size_t(ca)] += text + QLatin1Char('\\');
    }
}

// Stores both channels' programs as settings keys, then builds the trees. The device is read only
// when nothing, the root or a channel is selected in the input tree. Exceptions pass through to
// ReadExchange, whose batch takes back the keys written so far.
void ScramblerMuxPage::ReadScramblerInputPrograms(bool lastTime) {
    MuxPrograms& mux = frm.parts.mux();
    const plat::TTreeNode* selected = mux.TreeView8->Selected();
    std::array<QString, 4> channelTexts;
    if (!selected || selected->Level() < 2) {
        const int channelRead = lastTime ? kLastChannelRead : kChannelRead;
        const int programRead = lastTime ? kLastProgramRead : kProgramRead;
        frm.parts.scrConsole().FillEcmPidTables();
        frm.state.OutputProgramNumberTable = QStringList(40, QStringLiteral("0"));
        // One character per program slot, 2 x 70 = 140 in all. Program p, from 0, of channel ch,
        // from 1, sits at (ch - 1) * 70 + p, so program 5 of channel 2 is at 75.
        QString flags = QStringLiteral("0").repeated(kChannels * kProgramsPerChannel);
        mux.WriteValue(QStringLiteral("o_mux_info"), flags);
        // Leaves only the two end marks. The EMM PIDs shown on the CA tabs are added again right
        // after, as this write drops them.
        mux.WriteValue(QStringLiteral("o_pid"), QStringLiteral("\\\\"));
        for (const CaTab& t : CaTabs)
            if (!t.emmPid->Text().isEmpty())
                mux.AddOutputPid(2, t.emmPid->Text());
        for (QString& text : frm.state.CaAssociationText)
            text.clear();
        ChannelRateText.clear();
        QString outputChannels, outputPrograms;
        const QString name = frm.link.DeviceSection();

        for (int ch = 1; ch <= kChannels; ++ch) {
            ReadChannelAssociations(ch - 1);
            QString text;
            // Items 4 to 7 land in channelTexts 0 to 3, one ended item per channel, and are
            // written after both channels are through.
            for (int item = 4; item <= 7; ++item) {
                text.clear();
                ReadScramblerChannelInfo(ch - 1, item, text, channelRead);
                channelTexts[std::size_t(item - 4)] += text + QLatin1Char('\\');
            }
            text.clear();
            ReadScramblerChannelInfo(ch - 1, 2, text, channelRead);
            int count = number(text);
            if (count > kProgramsPerChannel) {
                // More would spill into the other channel's flags.
                frm.alarms.AddAlarmRow(name, frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString()),
                                QStringLiteral("CH%1: the device reported %2 programs; the first %3 were read")
                                    .arg(ch)
                                    .arg(count)
                                    .arg(kProgramsPerChannel));
                count = kProgramsPerChannel;
            }
            text.clear();
            ReadScramblerChannelInfo(ch - 1, 3, text, channelRead);
            ChannelRateText += text + QLatin1Char('\\');
            StepBar(mux.ProgressBar12);

            // One column per key, started anew for each channel. Each program adds its field and a
            // comma to every column, so items at the same position belong to the same program. An
            // empty field must still add its comma.
            std::vector<QString> keyTexts(std::size(kRecordKeys));
            for (int p = 0; p < count; ++p) {
                QString record;
                ReadScramblerProgramRecord(ch - 1, p, record, programRead);
                for (std::size_t k = 0; k < std::size(kRecordKeys); ++k)
                    keyTexts[k] += field(record, kRecordKeys[k].field) + QLatin1Char(',');
                if (field(record, 31) == QLatin1String("1")) {
                    // The flags and the two lists say the same in different forms. With program 3
                    // of channel 1 and program 0 of channel 2 output, characters 3 and 70 are 1,
                    // o_i_td becomes "0,1," and o_i_pg "3,0,", paired by position.
                    flags[(ch - 1) * kProgramsPerChannel + p] = QLatin1Char('1');
                    outputChannels += QString::number(ch - 1) + QLatin1Char(',');
                    outputPrograms += QString::number(p) + QLatin1Char(',');
                }
            }
            mux.WriteValue(QStringLiteral("o_mux_info"), flags);
            mux.WriteValue(QStringLiteral("o_i_td"), outputChannels);
            mux.WriteValue(QStringLiteral("o_i_pg"), outputPrograms);
            for (std::size_t k = 0; k < std::size(kRecordKeys); ++k)
                mux.WriteChannelEntry(QString::fromLatin1(kRecordKeys[k].key), ch, keyTexts[k]);
            StepBar(mux.ProgressBar12);
        }
    }
    for (std::size_t i = 0; i < channelTexts.size(); ++i)
        mux.WriteValue(QString::fromLatin1(kChannelKeys[i]), channelTexts[i]);
    // The trees are built from the keys, so this comes after all the writes above.
    mux.BuildInputTreeScrambler(1);
    StepBar(mux.ProgressBar12);
    mux.BuildInputTreeScrambler(2);
    StepBar(mux.ProgressBar12);
    mux.BuildPmtCatTreeScrambler();
}

void ScramblerMuxPage::FillCaTabs() {
    for (int n = 1; n <= 4; ++n)
        FillCaTab(n);
}

// Must run after the failed read's batch is discarded and the tables in memory are restored, since
// the builders draw on both.
void ScramblerMuxPage::ShowKeptRead() {
    // The trees book their PIDs as they are built: on the kept settings
    // that bookkeeping was done when they were shown, so nothing is written.
    plat::IniBatch batch(frm.store.SettingsPath);
    MuxPrograms& mux = frm.parts.mux();
    mux.BuildInputTreeScrambler(1);
    mux.BuildInputTreeScrambler(2);
    mux.BuildPmtCatTreeScrambler();
    frm.parts.scrConsole().ShowPidMapGrid();
    NitEditors& nit = frm.parts.nit();
    nit.BuildInputNitTreeScrambler(1);
    nit.BuildInputNitTreeScrambler(2);
    nit.BuildNitTreeScrambler();
    batch.discard();
}

// Copies the controls as they stand, including what was typed and not sent. The braces fill
// CaTabText by position, so their order must match its declaration.
std::array<ScramblerMuxPage::CaTabText, 4> ScramblerMuxPage::CaTabTexts() const {
    std::array<CaTabText, 4> out;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const CaTab& t = CaTabs[n];
        out[n] = {t.stat->ItemIndex(),         t.ecmgIp->GetIPString(),  t.ecmgPort->Text(),
                  t.channelId->Text(),         t.superCasId->Text(),     t.emmMode->ItemIndex(),
                  t.emmgTcpPort->Text(),       t.emmgUdpPort->Text(),    t.emmPid->Text(),
                  t.emmDescriptor->Text()};
    }
    return out;
}

void ScramblerMuxPage::ShowCaTabTexts(const std::array<CaTabText, 4>& texts) {
    // What the page showed before a read that failed: the operator's as it was.
    const DeviceValues::Filling fill(Values);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const CaTab& t = CaTabs[n];
        const CaTabText& v = texts[n];
        t.stat->SetItemIndex(v.stat);
        t.ecmgIp->SetIPString(v.ecmgIp);
        t.ecmgPort->SetText(v.ecmgPort);
        t.channelId->SetText(v.channelId);
        t.superCasId->SetText(v.superCasId);
        t.emmMode->SetItemIndex(v.emmMode);
        t.emmgTcpPort->SetText(v.emmgTcpPort);
        t.emmgUdpPort->SetText(v.emmgUdpPort);
        t.emmPid->SetText(v.emmPid);
        t.emmDescriptor->SetText(v.emmDescriptor);
    }
}

// Puts one CA system's settings on tab ca, counted from 1, while the arrays and the device read
// count from 0. The read comes before any control is touched, so one that throws leaves the tab as
// it was.
void ScramblerMuxPage::FillCaTab(int ca, Refusal refusal) {
    const int n = ca - 1;
    CaTab& t = CaTabs[std::size_t(n)];
    QString text;
    // A refused read let through gives the empty text: its empty fields
    // fill the tab.
    ReadScramblerCaSettings(n, text, refusal);
    const DeviceValues::Filling fill(Values);
    // A state or EMM mode no item names, an EMM PID out of range: held as
    // the device sent them.
    if (!text.isEmpty()) {
        // Taken only from a real answer, so the zeros of an empty text are not held as the
        // device's values. The boxes below show just two choices: a mode of 3 selects index 1,
        // while Values is given the 3.
        Values.Take(CaField(n, 1), number(field(text, 1)));
        Values.Take(CaField(n, 6), number(field(text, 6)));
        Values.Take(CaField(n, 9), SettingsStore::HexToInt(field(text, 9)));
    }
    // The index runs opposite to the number: a state of 0 selects index 1, and 1 or more selects
    // index 0.
    t.stat->SetItemIndex(number(field(text, 1)) < 1 ? 1 : 0);
    t.ecmgIp->SetIPString(field(text, 2));
    t.ecmgPort->SetText(field(text, 3));
    t.channelId->SetText(field(text, 4));
    t.superCasId->SetText(field(text, 5));
    // The first four characters are kept apart from the edit: 0B001234 gives 0B00. ReadExchange
    // therefore saves and restores CaTabId beside the tab texts.
    CaTabId[std::size_t(n)] = field(text, 5).left(4);
    t.emmMode->SetItemIndex(number(field(text, 6)) < 1 ? 0 : 1);
    t.emmgTcpPort->SetText(field(text, 7));
    t.emmgUdpPort->SetText(field(text, 8));
    t.emmPid->SetText(field(text, 9));
    frm.parts.mux().AddOutputPid(2, field(text, 9));
    t.emmDescriptor->SetText(field(text, 10));
}

// Gives nullopt when the link was not held or connected and no step ran, true when the steps
// finished and the batch was committed, and false when one threw and the former state was put
// back. The two callers show their error message only for false.
std::optional<bool> ScramblerMuxPage::ReadExchange(int barWhenDone, const std::function<void()>& steps) {
    // Part of the command that holds the link.
    const BusyHold link(frm.link.DeviceBusy);
    if (!link.held() || !ConnectExchangeDevice())
        return std::nullopt;
    bool done = false;
    // A read that fails keeps the tables the page shows and sends, in the
    // settings file and in memory alike.
    SharedDeviceState& state = frm.state;
    // These are copies, so restore can assign them twice. Their order must be that of the std::tie
    // below. A table that a new step changes has to be added to both, or it would keep the failed
    // read's contents.
    const auto tables = std::tuple(state.AcListText, state.PidMapText, state.CaAssociationText,
                                   state.OutputProgramNumberTable, frm.parts.scrConsole().EcmPidTable);
    const auto caTabs = CaTabTexts();
    const auto caIds = CaTabId;
    // The rates go with the programs kept, not with those of the failed read.
    const QString rates = ChannelRateText;
    plat::IniBatch batch(frm.store.SettingsPath);
    try {
        steps();
        batch.commit();
        done = true;
    } catch (const std::exception&) {
        // Discarded first, because ShowKeptRead must find the keys from before the read.
        batch.discard();
        const auto restore = [&] {
            std::tie(state.AcListText, state.PidMapText, state.CaAssociationText, state.OutputProgramNumberTable,
                     frm.parts.scrConsole().EcmPidTable) = tables;
        };
        restore();
        ShowCaTabTexts(caTabs);
        CaTabId = caIds;
        ChannelRateText = rates;
        try {
            ShowKeptRead();
        } catch (const std::exception&) {
            // The kept settings stand whatever the trees could show of them.
        }
        // Building the output tree refilled the number slots: the kept ones.
        restore();
    }
    // The full read passes 8, which stays on the bar behind its closing message until the caller
    // sets 0.
    frm.parts.mux().ProgressBar12->setValue(done ? barWhenDone : 0);
    return done;
}

void ScramblerMuxPage::ReadjrjClick() {
    // Another exchange running: the read waits for it.
    const BusyHold link(frm.link.DeviceBusy, [this] { ReadjrjClick(); }, QStringLiteral("Readjrj"));
    if (!link.held())
        return;
    const std::optional<bool> done = ReadExchange(8, [this] {
        // Run inside the batch, so whatever it writes to the settings file is taken back if a
        // later step fails.
        frm.parts.mux().ResetScramblerSettings();
        frm.parts.scrConsole().ReadScramblerAcTable();
        ReadScramblerInputPrograms(false);
        frm.parts.scrConsole().ShowScramblerPidMap();
        NitEditors& nit = frm.parts.nit();
        ReadScramblerChannelNit(0);
        nit.BuildInputNitTreeScrambler(1);
        ReadScramblerChannelNit(1);
        nit.BuildInputNitTreeScrambler(2);
        ReadScramblerOutputNit();
        nit.BuildNitTreeScrambler();
        // ReadScramblerInputPrograms may have filled these lists already. ReadChannelAssociations
        // appends, so without the clear each would hold four items instead of two.
        for (QString& text : frm.state.CaAssociationText)
            text.clear();
        for (int channel = 0; channel < kChannels; ++channel)
            ReadChannelAssociations(channel);
        FillCaTabs();
    });
    if (!done)
        return;
    if (*done)
        frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    else
        frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误！"));
    frm.parts.mux().ProgressBar12->setValue(0);
}

// Shorter than ReadjrjClick: the settings are not reset first, the PID map, the input NITs and the
// CA tabs are not read, and success shows no message.
void ScramblerMuxPage::Readlasttimeinfo1Click() {
    const BusyHold link(frm.link.DeviceBusy, [this] { Readlasttimeinfo1Click(); }, QStringLiteral("Readlasttimeinfo1"));
    if (!link.held())
        return;
    const std::optional<bool> done = ReadExchange(0, [this] {
        frm.parts.scrConsole().ReadScramblerAcTable();
        ReadScramblerInputPrograms(true);
        ReadScramblerOutputNit();
        frm.parts.nit().BuildNitTreeScrambler();
    });
    if (done && !*done)
        frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误！"));
}

// Searches the selected channel, or both when the root or nothing is selected; a node at level 2
// or deeper ends it at once. The block ends this method's hold before the question is asked, and
// on Yes ReadjrjClick takes its own. A postponed search looks at the selection again when it runs.
void ScramblerMuxPage::SearchjrjClick() {
    MuxPrograms& mux = frm.parts.mux();
    {
        const plat::TTreeNode* selected = mux.TreeView8->Selected();
        if (selected && selected->Level() >= 2)
            return;
        const BusyHold link(frm.link.DeviceBusy, [this] { SearchjrjClick(); }, QStringLiteral("Searchjrj"));
        if (!link.held() || !ConnectExchangeDevice())
            return;
        QString text;
        if (selected && selected->Level() == 1) {
            SearchScramblerInput(selected->Index(), text);
        } else {
            SearchScramblerInput(0, text);
            text.clear();
            SearchScramblerInput(1, text);
        }
        // Bit 3 stands for the channel node with index 0 and bit 2 for index 1: a mask of 8 marks
        // the first channel, 12 marks both.
        for (plat::TTreeNode* n : mux.TreeView8->Items)
            if (n->Level() == 1 && (frm.state.ScramblerProgramMask & (1 << (3 - n->Index())))) {
                n->SetImageIndex(6);
                n->SetSelectedIndex(6);
            }
    }
    const bool cn = frm.text.Chinese();
    const plat::MsgResult answer = plat::messageBox(
        cn ? QStringLiteral("是否要读取节目(Y/N)?") : QStringLiteral("Read the program or not(Y/N)?"),
        cn ? QStringLiteral("提示") : QCoreApplication::applicationName(), plat::MsgIcon::Question,
        plat::MsgButtons::YesNo, &frm.window);
    if (answer == plat::MsgResult::Yes)
        ReadjrjClick();
}

// Both reads share one try, so when channel 0 fails channel 1 is not asked. Callers cannot tell a
// failed read from an empty rate.
void ScramblerMuxPage::ReadChannelRates() {
    QStringList rates(kChannels);
    try {
        for (int channel = 0; channel < kChannels; ++channel)
            ReadScramblerChannelInfo(channel, 3, rates[channel], kChannelRead);
    } catch (const std::exception& e) {
        // A read without a valid answer gives an empty rate; the command
        // goes on with it.
        qWarning().noquote() << "channel rate read failed:" << e.what();
    }
    // Same form as the text built by ReadScramblerInputPrograms: one ended item per channel, empty
    // ones included.
    ChannelRateText = rates[0] + QLatin1Char('\\') + rates[1] + QLatin1Char('\\');
    scs_rate->setText(QStringLiteral("  Rate  CH1: ") + rates[0] + QStringLiteral(" Mbps  CH2: ") + rates[1] +
                      QStringLiteral(" Mbps"));
}

// False means the link or the connection was not had. The tab is already switched by then, and the
// callers go no further.
bool ScramblerMuxPage::ShowInputTabWithRates() {
    MuxPrograms& mux = frm.parts.mux();
    {
        // PageControl7Change would otherwise start an exchange of its own and read the same rates.
        const QSignalBlocker quiet(mux.PageControl7); // no tab change handler
        mux.PageControl7->setCurrentIndex(1);
    }
    {
        const BusyHold link(frm.link.DeviceBusy);
        if (!link.held() || !ConnectExchangeDevice())
            return false;
        ReadChannelRates();
    }
    mux.TreeView8->FullCollapse();
    if (plat::TTreeNode* root = mux.TreeView8->Items.Item(0))
        root->Expand(false);
    return true;
}

void ScramblerMuxPage::btn1Click() {
    // The whole sequence is one exchange, after the running one if any.
    const BusyHold link(frm.link.DeviceBusy, [this] { btn1Click(); }, QStringLiteral("btn1"));
    if (link.held() && ShowInputTabWithRates())
        SearchjrjClick();
}

void ScramblerMuxPage::btn2Click() {
    const BusyHold link(frm.link.DeviceBusy, [this] { btn2Click(); }, QStringLiteral("btn2"));
    if (!link.held() || !ShowInputTabWithRates())
        return;
    MuxPrograms& mux = frm.parts.mux();
    // The root is at level 0, so ReadScramblerInputPrograms reads both channels. With a node at
    // level 2 or deeper still selected it would skip the programs.
    if (plat::TTreeNode* root = mux.TreeView8->Items.Item(0))
        mux.TreeView8->SetSelected(root);
    ReadjrjClick();
}
