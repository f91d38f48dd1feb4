// The first show of the main window: every device of the tree is visited
// once (TCP greeting, or the UDP hello of a single-channel multiplexer), its
// Flag, tree image and alarm rows follow the answer, the temporary keys of
// the multiplexers are emptied, and the page of the selected device opens.
#include "hubdesk/DeviceKind.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/GreetingProbes.h"
#include "hubdesk/mainwin/KindPages.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/nit/NitKeys.h"
#include "platform/EventLoop.h"

#include <QElapsedTimer>

#include <climits>
#include <optional>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace {

const QString kBs = QStringLiteral("\\");

// How long the start-up pass keeps its writes before they go to the file.
constexpr qint64 StartupWriteMs = 250;

QString rep(const QString& s, int n) {
    return s.repeated(n);
}

// A whole number, or nothing for any other text.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}


} // namespace

void TFrmMain::FormShow() {
    TMyIniFile& ini = OpenSettings();
    // A period or NIT version mode that is not a whole number ends the first
    // show here: no start-up pass, no first page.
    const std::optional<int> alarm =
        wholeNumber(ini.ReadString(QStringLiteral("System"), QStringLiteral("Alarm"), QStringLiteral("0")));
    if (!alarm)
        return;
    const int minutes = std::clamp(*alarm, 0, INT_MAX / 60000);
    Timer1->SetInterval(minutes * 60000);
    Timer1->SetEnabled(minutes > 0);
    const std::optional<int> nitVersionMode =
        wholeNumber(ini.ReadString(QStringLiteral("System"), QStringLiteral("nit_ver_auto"), QStringLiteral("0")));
    if (!nitVersionMode)
        return;
    NitVersionAutoOff = *nitVersionMode;
    FillRateHistory(RateChart);
    FillRateHistory(twoMux().RateChart2);

    if (TreeView1->Items.Count() == 0) {
        ShowDevicePages(DeviceKind::None);
        return;
    }
    bool metSingleMux = false;
    // The pass and the first page move the device link from device to device
    // while input and timers run: a tree click or an alarm poll in between
    // must not take the link away in the middle of a probe or a read.
    const BusyHold link(DeviceBusy);
    if (!link.held() || !RunStartupPass(metSingleMux))
        return;
    try {
        OpenStartupPage();
    } catch (...) {
        if (!metSingleMux)
            StartupPageFallback();
    }
}

bool TFrmMain::RunStartupPass(bool& metSingleMux) {
    const QString autoValue = OpenSettings().ReadString(QStringLiteral("system"), QStringLiteral("auto"), QString());
    // The devices visited, in tree order, up to the first without an
    // address (the pass ends there).
    struct Visit {
        int index;
        QString name;
        QString ip;
        DeviceKind kind = DeviceKind::None; // its kind node's
        int probe = -1; // its greeting probe; -1: a single-channel multiplexer
    };
    std::vector<Visit> visits;
    bool endsAtNoAddress = false;
    QStringList hosts;
    std::vector<bool> keep;
    {
        TMyIniFile& ini = OpenSettings();
        for (int i = 0; i < TreeView1->Items.Count(); ++i) {
            plat::TTreeNode* node = TreeView1->Items.Item(i);
            if (node->Level() != 2)
                continue;
            Visit v{i, node->Text(),
                    ini.ReadString(node->Text(), QStringLiteral("IP Address"), QString()),
                    devkind::Named(node->Parent())};
            if (v.ip.isEmpty()) {
                endsAtNoAddress = true;
                break;
            }
            const DeviceKind kind = v.kind;
            if (!PageOfKind(kind).helloOverUdp) {
                v.probe = int(hosts.size());
                hosts << v.ip;
                // The reads after the greeting go over the probe's connection.
                keep.push_back(PageOfKind(kind).keepsGreetingLink);
            }
            visits.push_back(v);
        }
    }
    // Every device's greeting is waited for side by side, each on its own
    // timeline; what the answers lead to is done here in tree order as the
    // answers come, so a silent device holds up the results after it, not
    // the probes.
    GreetingProbes::Options options;
    options.tryMs = ScaledMs(20);
    options.maxInFlight = GreetingProbes::DefaultMaxInFlight();
    options.onTryWait = [this](int) {
        if (OnWaitMs)
            OnWaitMs(20);
    };
    GreetingProbes probes(hosts, keep, options);
    probes.start();

    // The Flags and resets of the devices visited reach the file together a
    // few times a second, not in one synced write per device: each write
    // lies between two devices, so every routine's keys are in it whole. A
    // close or the end of the pass writes what was done.
    std::optional<plat::IniBatch> batch;
    QElapsedTimer sinceWrite;
    const auto writeDue = [&] {
        if (batch && sinceWrite.elapsed() < StartupWriteMs)
            return;
        // Ended as any batch: a file that cannot be written is logged, and
        // the pass goes on as it did with a refused key.
        batch.reset();
        batch.emplace(OpenSettings().FileName());
        sinceWrite.start();
    };
    for (const Visit& v : visits) {
        plat::processMessages();
        if (v.probe >= 0)
            plat::pumpUntil([&] { return Closing || probes.result(v.probe) != GreetingProbes::Result::Pending; }, -1);
        if (Closing)
            return false;
        writeDue();
        // The connection kept for the reads after a greeting, now ours.
        const int socket = v.probe >= 0 ? probes.takeSocket(v.probe) : -1;
        // Handlers that ran meanwhile may have changed the tree.
        plat::TTreeNode* node = TreeView1->Items.Item(v.index);
        if (!node || node->Level() != 2 || node->Text() != v.name) {
            if (socket >= 0)
                ::close(socket);
            continue;
        }
        const QString& name = v.name;
        const QString& ip = v.ip;
        const int i = v.index;
        WorkOn(name);

        // The node may go while the device is probed.
        const KindNode visited{v.kind, name, node->Parent()->Text()};
        const bool singleMux = v.probe < 0;
        if (!singleMux) {
            const GreetingProbes::Result r = probes.result(v.probe);
            const int greeting = r == GreetingProbes::Result::Greeted ? 0 : r == GreetingProbes::Result::Silent ? 1 : -1;
            ProbeTcpDeviceAtStartup(node, name, ip, greeting, socket);
        }
        // Closed during the device's reads: nothing more is written.
        if (Closing)
            return false;
        if (const KindStep reset = PageOfKind(v.kind).afterStartupVisit)
            reset(*this, visited);
        if (!singleMux)
            continue;

        metSingleMux = true;
        DeviceTypeCode = DeviceKind::SingleMux;
        if (autoValue == QLatin1String("0")) {
            if (ConnectUdpDevice(name) == 0)
                RememberedDeviceIndex = i;
            CloseUdpSocket();
            if (Closing)
                return false;
        }
        HardwareVersionText = QStringLiteral("203");
        FillInfoPanel(Chinese() ? QStringLiteral("单路复用器") : QStringLiteral("single channel Mux"), ip);
        SetToolButtons(false, false, false, true);
        SetPopupReadSend(false, false);
        ShowDevicePages(DeviceKind::SingleMux);
        if (plat::TTreeNode* again = TreeView1->Items.Item(i); again && again->Text() == name)
            TreeView1->SetSelected(again);
        ResetSingleMuxKeysAtStartup(name);
    }
    return !endsAtNoAddress;
}

void TFrmMain::ProbeTcpDeviceAtStartup(plat::TTreeNode* node, const QString& name, const QString& ip, int greeting,
                                       int socket) {
    const int index = node->AbsoluteIndex();
    const QString typeText = node->Parent()->Text();
    const DeviceKind kind = devkind::Named(node->Parent());
    try {
        IdTCPClient.disconnect();
        IdTCPClient.setHost(ip);
        IdTCPClient.setPort(8192);
        if (greeting < 0)
            throw plat::SocketError(plat::SocketError::Kind::Refused, "No connection to " + ip.toStdString());
        if (greeting != 0) {
            OpenSettings().WriteString(name, QStringLiteral("Flag"), QStringLiteral("1"));
            UpdateDeviceNodeState(index);
            AddAlarmRow(name, ip, Chinese() ? QStringLiteral("设备连接失败！") : QStringLiteral("Equipment connecting failed!"));
            return;
        }
        // The reads that follow go over the connection that greeted.
        if (socket >= 0)
            IdTCPClient.adopt(socket);
        HardwareVersionText.clear();
        OpenSettings().WriteString(name, QStringLiteral("Flag"), QStringLiteral("0"));
        UpdateDeviceNodeState(index);
        RememberedDeviceIndex = index;
        const bool encoder4 = kind == DeviceKind::Mpeg2Encoder4;
        const bool encoder1 = kind == DeviceKind::Mpeg2Encoder;
        if (encoder4)
            devPages().mpeg2Page().StoreEncoder4Status(1, name);
        if (encoder1)
            devPages().mpeg2Page().StoreEncoderStatus(1, name);
        if (plat::TTreeNode* again = TreeView1->Items.Item(index); again && again->Text() == name)
            TreeView1->SetSelected(again);
        if (encoder4 && devPages().mpeg2Page().StatusByteCount > 333)
            devPages().mpeg2Page().GetEncoderStatusField(0, 28, HardwareVersionText);
        if (encoder1 && devPages().mpeg2Page().StatusByteCount > 335)
            devPages().mpeg2Page().GetEncoderStatusField(0, 26, HardwareVersionText);
        if (kind == DeviceKind::TwoOutputMux)
            twoMux().MuxQuery(QStringLiteral("80"), 0, HardwareVersionText);
        bool numeric = false;
        const int version = HardwareVersionText.toInt(&numeric);
        if ((encoder4 || encoder1) && numeric && version > 124)
            devPages().mpeg2Page().EnableOrgNetId();
        FillInfoPanel(typeText, ip, QStringLiteral("  硬件版本V "));
    } catch (const std::exception&) {
        if (Closing)
            return;
        OpenSettings().WriteString(name, QStringLiteral("Flag"), QStringLiteral("1"));
        UpdateDeviceNodeState(index);
        AddAlarmRow(name, ip, Chinese() ? QStringLiteral("设备连接失败!") : QStringLiteral("Equipment connecting failed!"));
    }
}

void TFrmMain::ResetScramblerKeysAtStartup(const QString& name) {
    TMyIniFile& ini = OpenSettings();
    const plat::IniBatch batch(ini.FileName());
    WriteKeys(ini, name,
              MuxPrograms::ScramblerProgramKeys() + QStringList{"sf_flag", "ena_out", "CA_ID", "O_EMM_PID", "N_EMM_PID", "o_pid"},
              rep(kBs, 2));
    ini.WriteString(name, QStringLiteral("o_mux_info"), rep(QStringLiteral("0"), 140));
    WriteKeys(ini, name, {"o_i_td", "o_i_pg"}, QString());
}

void TFrmMain::ResetSingleMuxKeysAtStartup(const QString& name) {
    TMyIniFile& ini = OpenSettings();
    const plat::IniBatch batch(ini.FileName());
    const QString c40 = rep(QStringLiteral(","), 40);
    const QString c80 = rep(QStringLiteral(","), 80);
    WriteKeys(ini, name,
              QStringList{"PCR_sch", "V_sch", "A_sch", "P_sch"} + MuxPrograms::SingleMuxProgramKeys() +
                  QStringList{"o_pid", "CA_ID", "O_EMM_PID", "N_EMM_PID", "pass_pid", "SrcCmpParamter", "allpidlist"},
              rep(kBs, 9));
    ini.WriteString(name, QStringLiteral("CA_State"), rep(kBs, 10));
    ini.WriteString(name, QStringLiteral("o_mux_info"), rep(QStringLiteral("0"), 560));
    WriteKeys(ini, name, {"o_i_td", "o_i_pg"}, rep(QStringLiteral(","), 30));
    WriteKeys(ini, name, {"net_id", "net_name", "net_private_des"}, rep(kBs, 4));
    WriteKeys(ini, name, nitkeys::QamQpsk() + nitkeys::Cofdm(), c40 + rep(kBs, 4));
    WriteKeys(ini, name, {"OUT_CA_Sys_ID", "OUT_EMM_PID"}, QString());
    ini.WriteString(name, QStringLiteral("OUT_SDT_INFO"), QStringLiteral("1,0001,"));
    WriteKeys(ini, name, {"in_net_id", "in_net_name", "in_net_private_des"}, rep(kBs, 8));
    WriteKeys(ini, name, nitkeys::In(nitkeys::QamQpsk()), rep(c40 + kBs, 8));
    ini.WriteString(QStringLiteral("Mux_Descriptor"), QStringLiteral("pdes"), QString());
    WriteKeys(ini, name, nitkeys::DescriptorLists(), c80 + rep(kBs, 4));
    WriteKeys(ini, name, nitkeys::In(nitkeys::DescriptorLists()), rep(c80 + kBs, 8));
}

void TFrmMain::OpenStartupPage() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (!node || node->Level() != 2)
        throw std::runtime_error("no device selected after the start-up pass");
    PageDeviceName = node->Text();
    WorkOn(PageDeviceName);
    MapDeviceTypeCode(node);
    const KindNode selected{devkind::Of(node), node->Text(), node->Parent()->Text()};
    const KindPage& page = PageOfKind(selected.page);
    ShowDevicePages(selected.page);
    if (page.tools == KindTools::ConnectOnly) {
        SetToolButtons(true, true, false, false);
        SetPopupReadSend(false, false);
    } else if (page.tools == KindTools::SendOnly) {
        SetToolButtons(false, false, false, true);
        SetPopupReadSend(false, false);
    } else {
        SetToolButtons(true, true, true, true);
        SetPopupReadSend(true, true);
    }
    if (page.openAtStartup)
        page.openAtStartup(*this, selected);
    devPages().RestoreTreeSelection();
}

void TFrmMain::StartupPageFallback() {
    SetToolButtons(true, true, false, false);
    SetPopupReadSend(false, false);
    ShowDevicePages(DeviceKind::None);
    twoMux().PageControl2->SetActivePageIndex(0); // "CH Data"
    for (plat::TTreeNode* n : TreeView1->Items) {
        if (n->Text() == QLatin1String("equipment") || n->Text() == QStringLiteral("其它设备")) {
            TreeView1->SetSelected(n);
            TreeView1Click();
            return;
        }
    }
}
