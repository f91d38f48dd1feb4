// Which device page is shown, the information panel and the buttons that
// follow the selected device, and the click that sets all of them up.
#include "hubdesk/DeviceKind.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceKinds.h"
#include "hubdesk/mainwin/Embedding.h"
#include "hubdesk/mainwin/NodeKinds.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

const QString kBs = QStringLiteral("\\");
using K = DeviceKind;
using devkind::IsOneOf;

} // namespace

std::vector<QWidget*> PageHost::PagesFor(DeviceKind kind, const QString& typeText) const {
    auto page = [this](const char* name) { return Pages.at(QString::fromLatin1(name)); };
    if (kind == K::Mpeg2Encoder4)
        return {page("TabSheet1"), page("TabSheet6"), page("TabSheet7"), page("TabSheet8"), page("TabSheet9")};
    static const std::map<DeviceKind, const char*> single = {
        {K::Mpeg2Encoder, "TabSheet5"},      {K::TwoOutputMux, "TabSheet2"},       {K::SingleMux, "TabSheet32"},
        {K::QamModulator, "TabSheet3"},      {K::QpskModulator250, "TabSheet4"},   {K::QpskModulator450, "TabSheet4"},
        {K::QpskModulator950, "TabSheet4"},  {K::QpskModulator67, "TabSheet4"},    {K::QpskModulator1700, "TabSheet4"},
        {K::QpskDemodulator4, "TabSheet17"}, {K::QpskDemodulator6, "TabSheet18"},  {K::Scrambler, "jrj"},
        {K::ScramblerMux, "TabSheet36"},     {K::H264Encoder, "TabSheet46"},       {K::LowRateEncoderMux, "TabSheet52"},
        {K::DvbtModulator, "TabSheet76"},    {K::Qam4Modulator, "TabSheet78"},     {K::OtherEquipment, "h264"},
    };
    const auto it = single.find(kind);
    if (it != single.end())
        return {page(it->second)};
    if (kind == K::None && typeText == kinds::SevenChannelDemod)
        return {page("TabSheet25")};
    return {page("TabSheet35")};
}

void PageHost::ShowDevicePages(DeviceKind kind, const QString& typeText) {
    const std::vector<QWidget*> shown = PagesFor(kind, typeText);
    for (const auto& [name, page] : Pages) {
        const bool on = std::find(shown.begin(), shown.end(), page) != shown.end();
        PageControl1->SetTabVisible(page, on);
    }
    PageControl1->SetActivePage(shown.front());
    RzSizePanel1->setVisible(kind != K::Scrambler && kind != K::OtherEquipment);
}

void PageHost::FillInfoPanel(const QString& typeText, const QString& ip, const QString& chineseVersionPrefix,
                             bool versionAsIs) {
    const bool cn = Chinese();
    QStringList rows{QString(), (cn ? QStringLiteral("  设备类型：") : QStringLiteral("  Equipment Type:")) + typeText,
                     QString(), (cn ? QStringLiteral("  IP地址：") : QStringLiteral("  IPAddress:")) + ip, QString()};
    if (!HardwareVersionText.isEmpty())
        rows << (cn ? chineseVersionPrefix : QStringLiteral("  Hardware Version:V ")) +
                    (versionAsIs ? HardwareVersionText
                                 : HardwareVersionText.left(1) + QLatin1Char('.') + HardwareVersionText.mid(1));
    ListView7->Items.Clear();
    for (const QString& r : rows)
        ListView7->Items.Add()->SetCaption(r);
    // The column follows its longest row; the panel scrolls when it must.
    int width = TextColumnWidth(ListView7, ListView7->headerItem()->text(0));
    for (const QString& r : rows)
        width = std::max(width, TextColumnWidth(ListView7, r));
    ListView7->Columns.SetWidth(0, width);
}

void PageHost::SetToolButtons(bool connect, bool disconnect, bool read, bool send) {
    BitBtn1->setEnabled(connect);
    SpeedButton1->setEnabled(disconnect);
    ReadButton->setEnabled(read);
    SendButton->setEnabled(send);
}

void PageHost::SetPopupReadSend(bool read, bool send) {
    PopRead->setEnabled(read);
    PopSend->setEnabled(send);
}

void TFrmMain::TreeView1Click() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (!node)
        return;
    setWindowState(windowState() | Qt::WindowMaximized);
    auto frequencyPointPopup = [this] {
        N3->setVisible(true);
        N4->setVisible(true);
        PopRead->setVisible(false);
        PopSend->setVisible(false);
        N7->setVisible(false);
        MAC1->setVisible(false);
    };
    if (node->Level() == 0) {
        frequencyPointPopup();
        return;
    }
    // Queued input runs first, so a click that comes during an exchange
    // sees the exchange's busy flag.
    WaitMs(1);
    // The click's own exchange (connect, reads) holds the link to its end:
    // a second click or an alarm tick during its waits finds it held.
    const BusyHold link(DeviceBusy);
    if (!link.held()) {
        frequencyPointPopup();
        // The selection goes back to the device the window works on, and the
        // click waits for the running exchange to end.
        const int clicked = node->AbsoluteIndex();
        const QString clickedText = node->Text();
        const int back = ReadingDeviceIndex != 0 ? ReadingDeviceIndex : FindDeviceNode(ShownDeviceName);
        if (back != 0)
            if (plat::TTreeNode* reading = TreeView1->Items.Item(back))
                TreeView1->SetSelected(reading);
        WaitTurn(
            [this, clicked, clickedText] {
                plat::TTreeNode* again = TreeView1->Items.Item(clicked);
                if (!again || again->Text() != clickedText)
                    return; // the tree changed meanwhile
                TreeView1->SetSelected(again);
                TreeView1Click();
            },
            QStringLiteral("TreeView1Click"));
        return;
    }
    // The waits below serve input: keep the node by its text, not its pointer.
    node = TreeView1->Selected();
    if (!node || node->Level() == 0)
        return;
    const bool isDevice = node->Level() == 2;
    const QString name = node->Text();
    const QString typeText = node->Parent()->Text();
    const bool hasChildren = node->HasChildren();
    if (isDevice) {
        if (name == ShownDeviceName)
            return;
        ShownDeviceName = name;
        // A scrambling multiplexer's first "Read Setting" reads CA1 only.
        devPages().scramblerMuxPage().AllCaRead = 0;
    }
    devPages().h264Page().MaskEdit1->setEnabled(false);
    // The rate charts and refreshes polled the device shown until now.
    StopDevicePolls();

    DeviceTypeCode = K::None;
    if (isDevice)
        HardwareVersionText.clear();
    MapDeviceTypeCode(node);
    const DeviceKind kind = DeviceTypeCode;
    // The scrambler console's poll timer stops here once the console exists.
    if (!IsOneOf(kind, {K::ScramblerMux, K::QpskDemodulator6, K::SingleMux, K::TwoOutputMux})) {
        Nit1->setVisible(false);
        Nit2->setVisible(false);
    }

    if (kind == K::ScramblerMux) {
        ShowDevicePages(kind);
        PopRead->setEnabled(false);
        if (name != TablesDeviceName) {
            TablesDeviceName = name;
            mux().ResetScramblerSettings();
        }
        mux().BuildInputTreeScrambler(1);
        mux().BuildInputTreeScrambler(2);
        mux().BuildPmtCatTreeScrambler();
        mux().PageControl7->SetActivePageIndex(0);
        mux().PageControl8->SetActivePageIndex(0);
        devPages().refurClick();
        nit().editor(NitPage::Scrambler).BuildInputNitTree(1);
        nit().editor(NitPage::Scrambler).BuildInputNitTree(2);
        AcListText.clear();
        scrConsole().ShowAcTable();
        PidMapText.clear();
        scrConsole().ClearPidGrid();
        mux().SetChannelNodeImages(1);
        mux().SetChannelNodeImages(2);
    }
    if (kind != K::Scrambler && kind != K::None) {
        for (QAction* a : {Undo1, Repeatcommand1, Cut1, BitBtn1, SpeedButton1, ReadButton, SendButton, Microcode1,
                           ReadMicrocode1})
            a->setEnabled(true);
        Open1->setEnabled(true);
        Save1->setEnabled(true);
    }
    if (kind != K::Scrambler)
        scrConsole().StopConsolePolling();
    if (kind == K::Scrambler) {
        ShowDevicePages(kind);
        ShownDeviceName.clear();
        ListView7->Items.Clear();
        scrConsole().ShowScramblerConsole();
    }
    if (kind == K::OtherEquipment) {
        ShownDeviceName.clear();
        ShowDevicePages(kind);
        ListView7->Items.Clear();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && (screen->size().height() < 800 || screen->size().width() < 1322)) {
            // The embedded window needs more room than a small screen's
            // maximized window gives.
            if (windowState() & Qt::WindowMaximized)
                setWindowState(windowState() & ~Qt::WindowMaximized);
            setWindowFlag(Qt::FramelessWindowHint, true);
            setGeometry(0, 0, 1322, 800);
            show();
        }
        QWidget* h264 = Pages.at(QStringLiteral("h264"));
        if (EmbeddedWindowShown == 0) {
            embedding::Show(h264, Chinese() ? 1 : 2);
            embedding::Move(h264);
            EmbeddedWindowShown = 1;
        }
    }

    if (isDevice) {
        const QString ip = OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
        // The clicked device's own rows, whether or not its kind reads more.
        FillInfoPanel(typeText, ip);
        if (kind == K::SingleMux) {
            SetToolButtons(false, false, false, true);
            SetPopupReadSend(false, false);
            ShowDevicePages(kind);
            ConnectUdpDevice(name);
            CloseUdpSocket();
            HardwareVersionText = QStringLiteral("203");
            FillInfoPanel(typeText, UdpDeviceAddress, QStringLiteral("  硬件版本:V "));
            N3->setVisible(false);
            PopRead->setVisible(false);
            PopSend->setVisible(false);
            N7->setVisible(true);
            N4->setVisible(true);
            if (!TablesDeviceName.isEmpty() && TablesDeviceName != name) {
                // A remembered scrambling multiplexer or QAM modulator 4 in 1
                // keeps lists of other shapes: the single-channel empty
                // values would spoil them.
                if (devkind::OfDevice(TreeView1, TablesDeviceName) == DeviceKind::SingleMux)
                    nit().ResetDeviceTables(TablesDeviceName);
                singleMux().ClearMuxTreeNodes();
                TablesDeviceName = name;
                for (plat::TTreeNode* n : singleMux().TreeView5->Items)
                    if (n->Level() == 1)
                        n->SetImageIndex(4);
            }
            // The property views show what the trees hold for this device,
            // never the rows (an address) of the one shown before.
            singleMux().TreeView5Click();
            singleMux().TreeView6Click();
            return;
        }
        if (kind == K::LowRateEncoderMux) {
            ShowDevicePages(kind);
            devPages().refurClick();
            mux().ClearEncoderMuxTrees();
        } else if (kind == K::TwoOutputMux) {
            ShowDevicePages(kind);
            twoMux().SelectTwoMuxProgramNodes();
            FillInfoPanel(typeText, ip);
            if (ConnectTcpDevice(name) == 0) {
                try {
                    twoMux().MuxQuery(QStringLiteral("80"), 0, HardwareVersionText);
                } catch (const plat::SocketError&) {
                    // No identity: the page opens without a version.
                }
            }
            FillInfoPanel(typeText, ip);
            // Whatever the connection gave: the programs are read afresh.
            twoMux().ResetTwoMuxPrograms(name);
        }
    }

    if (IsOneOf(kind, {K::TwoOutputMux, K::QpskDemodulator4, K::QpskDemodulator6})) {
        SetToolButtons(true, true, false, false);
        SetPopupReadSend(false, false);
        MAC1->setVisible(true);
    } else {
        SetToolButtons(true, true, true, true);
        SetPopupReadSend(true, true);
        MAC1->setVisible(false);
    }
    if (kind == K::Scrambler) {
        SetToolButtons(false, false, false, false);
        for (QAction* a : {Microcode1, ReadMicrocode1})
            a->setEnabled(false);
        Open1->setEnabled(false);
        Save1->setEnabled(false);
    }

    if (!isDevice) {
        const bool consoleOrEmbedded = kind == K::Scrambler || kind == K::OtherEquipment;
        N3->setVisible(!consoleOrEmbedded);
        N4->setVisible(true);
        PopRead->setVisible(false);
        PopSend->setVisible(false);
        N7->setVisible(false);
    } else {
        N3->setVisible(false);
        PopRead->setVisible(true);
        PopSend->setVisible(true);
        N7->setVisible(true);
        N4->setVisible(true);
    }

    if (hasChildren)
        return;
    demod().DemodDeviceName = name;
    const auto ip = [this, &name] { return OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString()); };
    // "Read Setting" pages: the four buttons, the popup items, the tab.
    const auto readPage = [&] {
        SetToolButtons(true, true, true, true);
        SetPopupReadSend(true, true);
        ShowDevicePages(kind, typeText);
    };
    const auto demodPage = [&] {
        SetToolButtons(true, true, false, false);
        SetPopupReadSend(false, false);
        ShowDevicePages(kind, typeText);
    };

    if (kind == K::QpskDemodulator4) {
        demodPage();
        WriteKeys(OpenSettings(), name,
                  {"iprogram_id", "iprogram_name", "i_pmt_pid", "i_pcr_pid", "i_video_pid", "i_audio_pid"},
                  kBs.repeated(4));
        demod().CH1->SetChecked(true);
        demod().CH1Click();
        FillInfoPanel(typeText, ip());
    } else if (kind == K::ScramblerMux) {
        SetToolButtons(true, true, true, true);
        SetPopupReadSend(false, false);
        ShowDevicePages(kind);
    } else if (kind == K::QpskDemodulator6) {
        demodPage();
        demod().ResetDemodProgramKeys(name, 6);
        demod().ch61->SetChecked(true);
        demod().ch61Click();
        FillInfoPanel(typeText, ip());
        demod().ShowDemodPrograms();
        demod().BitBtn37Click();
    } else if (kind == K::None && typeText == kinds::SevenChannelDemod) {
        demodPage();
        demod().ResetDemodProgramKeys(name, 7);
        demod().ch71->SetChecked(true);
        demod().ch71Click();
        FillInfoPanel(typeText, ip());
        demod().ShowDemod7Programs();
        demod().BitBtn55Click();
    } else if (kind == K::Mpeg2Encoder4) {
        readPage();
        PageControl1->SetActivePage(Pages.at(QStringLiteral("TabSheet1")));
        devPages().refurClick();
    } else if (kind == K::H264Encoder) {
        readPage();
        if (ConnectTcpDevice(name) == 0)
            devPages().refurClick();
    } else if (kind == K::TwoOutputMux) {
        demodPage();
        twoMux().SelectTwoMuxProgramNodes();
    } else if (kind == K::QamModulator) {
        readPage();
        devPages().qamPage().GetQAMSetinfo(name);
    } else if (kind == K::DvbtModulator || kind == K::Mpeg2Encoder) {
        readPage();
        devPages().refurClick();
    } else if (kind == K::Qam4Modulator) {
        readPage();
        if (name != TablesDeviceName) {
            TablesDeviceName = name;
            devPages().qam4Page().PageControl17->SetActivePageIndex(0);
            devPages().qam4Page().PageControl18->SetActivePageIndex(1);
            devPages().qam4Page().PageControl19->SetActivePageIndex(0);
            for (plat::TListView* list : devPages().qam4Page().ListView15_22)
                list->Items.Clear();
            NextTsIdQam4.fill(0);
            devPages().ClearQam4NitTree(1);
            devPages().ClearQam4NitTree(0);
        }
        devPages().refurClick();
    } else if (devkind::IsQpskModulator(kind)) {
        if (ConnectTcpDevice(name) != 0)
            return; // the previous page stays
        devPages().qpskPage().ReadQpskVersionAndIo();
        FillInfoPanel(typeText, ip());
        devPages().qpskPage().QpskModulatorBand = devkind::QpskBand(kind);
        readPage();
    }
}

void TFrmMain::TreeView1DblClick() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (TreeView1->Items.Count() == 0 || !node || node->Level() == 0)
        return;
    const BusyHold link(DeviceBusy, [this] { TreeView1DblClick(); }, QStringLiteral("TreeView1DblClick"));
    if (!link.held())
        return;
    const QString name = node->Text();
    const QString typeText = node->Parent()->Text();
    if (devkind::IsQpskModulator(DeviceTypeCode)) {
        if (ConnectTcpDevice(name) != 0)
            return;
        devPages().qpskPage().FillQpskModulatorPage();
    }
    if (devkind::Named(node->Parent()) == K::TwoOutputMux)
        twoMux().ResetTwoMuxPrograms(name);
}

void TFrmMain::h264Resize() {
    if (EmbeddedWindowShown != 0)
        embedding::Move(Pages.at(QStringLiteral("h264")));
}
