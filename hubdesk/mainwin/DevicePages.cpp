// Which device page is shown, the information panel and the buttons that
// follow the selected device, and the click that sets all of them up.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceKinds.h"
#include "hubdesk/mainwin/Embedding.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

const QString kBs = QStringLiteral("\\");

bool isOneOf(const QString& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

} // namespace

std::vector<QWidget*> TFrmMain::PagesFor(const QString& code, const QString& typeText) const {
    auto page = [this](const char* name) { return Pages.at(QString::fromLatin1(name)); };
    if (code == QLatin1String("1"))
        return {page("TabSheet1"), page("TabSheet6"), page("TabSheet7"), page("TabSheet8"), page("TabSheet9")};
    static const std::map<QString, const char*> single = {
        {"2", "TabSheet5"},   {"3", "TabSheet2"},   {"4", "TabSheet32"},  {"5", "TabSheet3"},
        {"61", "TabSheet4"},  {"62", "TabSheet4"},  {"63", "TabSheet4"},  {"64", "TabSheet4"},
        {"65", "TabSheet4"},  {"7", "TabSheet17"},  {"8", "TabSheet18"},  {"9", "jrj"},
        {"10", "TabSheet36"}, {"11", "TabSheet46"}, {"12", "TabSheet52"}, {"13", "TabSheet76"},
        {"15", "TabSheet78"}, {"16", "h264"},
    };
    const auto it = single.find(code);
    if (it != single.end())
        return {page(it->second)};
    if (code == QLatin1String("0") && typeText == kinds::SevenChannelDemod)
        return {page("TabSheet25")};
    return {page("TabSheet35")};
}

void TFrmMain::ShowDevicePages(const QString& code, const QString& typeText) {
    const std::vector<QWidget*> shown = PagesFor(code, typeText);
    for (const auto& [name, page] : Pages) {
        const bool on = std::find(shown.begin(), shown.end(), page) != shown.end();
        PageControl1->SetTabVisible(page, on);
    }
    PageControl1->SetActivePage(shown.front());
    RzSizePanel1->setVisible(code != QLatin1String("9") && code != QLatin1String("16"));
}

void TFrmMain::FillInfoPanel(const QString& typeText, const QString& ip, const QString& chineseVersionPrefix,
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

void TFrmMain::SetToolButtons(bool connect, bool disconnect, bool read, bool send) {
    BitBtn1->setEnabled(connect);
    SpeedButton1->setEnabled(disconnect);
    ReadButton->setEnabled(read);
    SendButton->setEnabled(send);
}

void TFrmMain::SetPopupReadSend(bool read, bool send) {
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
        // The selection goes back to the device the window works on.
        const int back = ReadingDeviceIndex != 0 ? ReadingDeviceIndex : FindDeviceNode(ShownDeviceName);
        if (back != 0)
            if (plat::TTreeNode* reading = TreeView1->Items.Item(back))
                TreeView1->SetSelected(reading);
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
        ScramblerRepeatRead = false;
    }
    devPages().MaskEdit1->setEnabled(false);

    DeviceTypeCode = QStringLiteral("0");
    if (isDevice)
        HardwareVersionText.clear();
    MapDeviceTypeCode(node);
    const QString code = DeviceTypeCode;
    // The scrambler console's poll timer stops here once the console exists.
    if (!isOneOf(code, {"10", "8", "4", "3"})) {
        Nit1->setVisible(false);
        Nit2->setVisible(false);
    }

    if (code == QLatin1String("10")) {
        ShowDevicePages(code);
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
        nit().BuildInputNitTreeScrambler(1);
        nit().BuildInputNitTreeScrambler(2);
        AcListText.clear();
        scrConsole().ShowAcTable();
        PidMapText.clear();
        // The page's PID grid is emptied here once the page has it.
        mux().SetChannelNodeImages(1);
        mux().SetChannelNodeImages(2);
    }
    if (code != QLatin1String("9") && code != QLatin1String("0")) {
        for (QAction* a : {Undo1, Repeatcommand1, Cut1, BitBtn1, SpeedButton1, ReadButton, SendButton, Microcode1,
                           ReadMicrocode1})
            a->setEnabled(true);
        Open1->setEnabled(true);
        Save1->setEnabled(true);
    }
    if (code == QLatin1String("9")) {
        ShowDevicePages(code);
        ShownDeviceName.clear();
        ListView7->Items.Clear();
        scrConsole().ShowScramblerConsole();
    }
    if (code == QLatin1String("16")) {
        ShownDeviceName.clear();
        ShowDevicePages(code);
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
        if (code != QLatin1String("3") && code != QLatin1String("0"))
            Timer3->SetEnabled(false);
        if (code == QLatin1String("8"))
            Timer6->SetEnabled(false);
        if (code == QLatin1String("4")) {
            SetToolButtons(false, false, false, true);
            SetPopupReadSend(false, false);
            ShowDevicePages(code);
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
                if (kinds::Is(kinds::SingleMux(), DeviceKindText(TablesDeviceName)))
                    nit().ResetDeviceTables(TablesDeviceName);
                singleMux().ClearMuxTreeNodes();
                TablesDeviceName = name;
                for (plat::TTreeNode* n : singleMux().TreeView5->Items)
                    if (n->Level() == 1)
                        n->SetImageIndex(4);
            }
            return;
        }
        if (code == QLatin1String("12")) {
            ShowDevicePages(code);
            devPages().refurClick();
            mux().ClearEncoderMuxTrees();
        } else if (code == QLatin1String("3")) {
            ShowDevicePages(code);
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

    if (isOneOf(code, {"3", "7", "8"})) {
        SetToolButtons(true, true, false, false);
        SetPopupReadSend(false, false);
        MAC1->setVisible(true);
    } else {
        SetToolButtons(true, true, true, true);
        SetPopupReadSend(true, true);
        MAC1->setVisible(false);
    }
    if (code == QLatin1String("9")) {
        SetToolButtons(false, false, false, false);
        for (QAction* a : {Microcode1, ReadMicrocode1})
            a->setEnabled(false);
        Open1->setEnabled(false);
        Save1->setEnabled(false);
    }

    if (!isDevice) {
        const bool consoleOrEmbedded = code == QLatin1String("9") || code == QLatin1String("16");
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
        ShowDevicePages(code, typeText);
    };
    const auto demodPage = [&] {
        SetToolButtons(true, true, false, false);
        SetPopupReadSend(false, false);
        ShowDevicePages(code, typeText);
    };

    if (code == QLatin1String("7")) {
        demodPage();
        WriteKeys(OpenSettings(), name,
                  {"iprogram_id", "iprogram_name", "i_pmt_pid", "i_pcr_pid", "i_video_pid", "i_audio_pid"},
                  kBs.repeated(4));
        demod().CH1->SetChecked(true);
        demod().CH1Click();
        FillInfoPanel(typeText, ip());
    } else if (code == QLatin1String("10")) {
        SetToolButtons(true, true, true, true);
        SetPopupReadSend(false, false);
        ShowDevicePages(code);
    } else if (code == QLatin1String("8")) {
        demodPage();
        demod().ResetDemodProgramKeys(name, 6);
        demod().ch61->SetChecked(true);
        demod().ch61Click();
        FillInfoPanel(typeText, ip());
        demod().ShowDemodPrograms();
        demod().BitBtn37Click();
    } else if (code == QLatin1String("0") && typeText == kinds::SevenChannelDemod) {
        demodPage();
        demod().ResetDemodProgramKeys(name, 7);
        demod().ch71->SetChecked(true);
        demod().ch71Click();
        FillInfoPanel(typeText, ip());
        demod().ShowDemod7Programs();
        demod().BitBtn55Click();
    } else if (code == QLatin1String("1")) {
        readPage();
        PageControl1->SetActivePage(Pages.at(QStringLiteral("TabSheet1")));
        devPages().refurClick();
    } else if (code == QLatin1String("11")) {
        readPage();
        if (ConnectTcpDevice(name) == 0)
            devPages().refurClick();
    } else if (code == QLatin1String("3")) {
        demodPage();
        twoMux().SelectTwoMuxProgramNodes();
    } else if (code == QLatin1String("5")) {
        readPage();
        devPages().GetQAMSetinfo(name);
    } else if (code == QLatin1String("13") || code == QLatin1String("2")) {
        readPage();
        devPages().refurClick();
    } else if (code == QLatin1String("15")) {
        readPage();
        if (name != TablesDeviceName) {
            TablesDeviceName = name;
            devPages().PageControl17->SetActivePageIndex(0);
            devPages().PageControl18->SetActivePageIndex(1);
            devPages().PageControl19->SetActivePageIndex(0);
            for (plat::TListView* list : devPages().ListView15_22)
                list->Items.Clear();
            NextTsIdQam4.fill(0);
            devPages().ClearQam4NitTree(1);
            devPages().ClearQam4NitTree(0);
        }
        devPages().refurClick();
    } else if (code.size() == 2 && code.startsWith(QLatin1Char('6'))) {
        if (ConnectTcpDevice(name) != 0)
            return; // the previous page stays
        devPages().ReadQpskVersionAndIo();
        FillInfoPanel(typeText, ip());
        devPages().QpskModulatorBand = code.mid(1).toInt();
        readPage();
    }
}

void TFrmMain::TreeView1DblClick() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (TreeView1->Items.Count() == 0 || !node || node->Level() == 0)
        return;
    const BusyHold link(DeviceBusy);
    if (!link.held())
        return;
    const QString name = node->Text();
    const QString typeText = node->Parent()->Text();
    if (DeviceTypeCode.startsWith(QLatin1Char('6'))) {
        if (ConnectTcpDevice(name) != 0)
            return;
        devPages().FillQpskModulatorPage();
    }
    if (kinds::Is(kinds::TwoOutputMux(), typeText))
        twoMux().ResetTwoMuxPrograms(name);
}

void TFrmMain::h264Resize() {
    if (EmbeddedWindowShown != 0)
        embedding::Move(Pages.at(QStringLiteral("h264")));
}
