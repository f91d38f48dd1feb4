#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorPages.h"
#include "platform/Controls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kGigabitPort = 0x1040;
const QString kDefaultPort = QStringLiteral("8192");

} // namespace

TForm_Ipm128::TForm_Ipm128(QWidget* parent) : TRegisterFrame(parent) {
    WindowTexts.add({
        {"Ipm128Caption", QString::fromUtf8("IP输出复用器"), "IP Output Multiplexer"},
        {"TabSheet1", QString::fromUtf8("输入通道"), "Input Channel"},
        {"TabSheet5", QString::fromUtf8("IP输出设置"), "IP Output Settings"},
        {"TabSheet3", QString::fromUtf8("IP输出节目选择"), "IP Output Channel Selection"},
        {"TabSheet4", QString::fromUtf8("IP输出节目编辑"), "IP Output Channel Edit"},
        {"TabSheet2", "TabSheet2", "TabSheet2"},
        {"TabSheet6", QString::fromUtf8("PID透传"), "PID Passby"},
        {"TabSheet7", QString::fromUtf8("IP参数"), "IP Parameter"},
        {"ASITab", "ASI", "ASI"},
        {"GroupBox3", QString::fromUtf8("千兆网口IP参数"), "The Gigabit IP Settings"},
        {"GroupBox11", QString::fromUtf8("网管网络参数设置"), "NMS NetWork Parameter Setting"},
        {"PortLabel", QString::fromUtf8("端口"), "Port"},
        {"readok", QString::fromUtf8("参数读取完成!"), "Read Complete!"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"IndOver", QString::fromUtf8("端口范围为1-65535！"), "Port range is 1-65535 !"},
        {"touchuanpid", QString::fromUtf8("透传PID重复！"), "PID Passby  has been repeated!"},
    });
    WindowTexts.bindWindowTitle(this, "Ipm128Caption");

    AddInputTunerRows();
    AddNetworkRows(true);
    AddRows({{kGigabitPort, 14, 0, [this] { ShowGigabitPort(); }}});
    AddKeptRows({0x1041}, 6);
    AddKeptRows({0x1042}, 898);
    AddKeptRows({0x1043}, 1320);
    AddKeptRows({0x1044}, 257);
    AddKeptRows({0x1045}, 1262);
    AddKeptRows({0x1046}, 1324);
    AddKeptRows({0x1047}, 1130);
    AddKeptRows({0x1110}, 1317);
    AddKeptRows({0x1220}, 1);
    AddKeptRows({0x1230}, 1030);
    AddKeptRows({0x12A0}, 1026);
    AddKeptRows({0x1310}, 60);
    AddKeptRows({0x1350, 0x1380}, 8);
    AddKeptRows({0x1360}, 4);

    // The IP output status and the stream status while monitoring.
    PollList.AddStrings({QStringLiteral("010200021044"), QStringLiteral("010200021310")});

    FrameRules.readGets = {"01020002FFF0", "01020002FFF5", "01020002FFF2", "010200021040", "010200021350",
                           "010200021360", "010200021310", "01020006104200020000", "01020006104200020001",
                           // The length counts the id alone; the device takes it so.
                           "0102000210440000"};
    FrameRules.writeBusy = [this] { return SearchRunning; };
    FrameRules.identityReadsAtLogin = true;
    FrameRules.pagesHiddenWhileDisconnected = true;
    ReplyRules.counted = [this] { ShowProgress(); };
    FrameRules.completionCases = {
        {[this] { return Reading; },
         [this] {
             LogKey("readok");
             ReadAllRunning = true;
             ReadNextInput(0);
             Reading = false;
         }},
        {[this] { return BlockArrivals == 7; },
         [this] {
             LogKey("readok");
             BlockArrivals = 0;
             if (ReadBackChannel == -1) {
                 EnableSearchControls(true);
             } else if (ReadBackChannel < EnabledOutputChannels - 1) {
                 ReadOutputGroup(++ReadBackChannel);
             } else {
                 ReadBackChannel = -1;
                 EnableSearchControls(true);
                 ReadOutputSelection();
             }
         }},
        {[this] { return OutputSelectionReading; },
         [this] {
             EnableSearchControls(true);
             LogKey("readok");
             OutputSelectionReading = false;
         }},
    };
    FrameRules.afterSave = [this] { HideProgress(); };
    FrameRules.writeQueued = [this] {
        BuildContent();
        ProgressBar1->SetMax(OutstandingCount);
        ProgressBar1->SetPosition(0);
        ProgressBar1->show();
        Label7->show();
        ShowProgress();
        PageControl1->SetActivePage(TabSheet4);
        ASIPageControl->SetActivePage(ASITab);
        setEnabled(false);
    };
    FrameRules.loggedIn = [this] {
        HideProgress();
        SearchRunning = false;
        ReadAllRunning = false;
        EnableSearchControls(true);
        ReadBackChannel = -1;
        SearchAllIndex = -1;
    };
    FrameRules.disconnected = [this] {
        HideProgress();
        SearchRunning = false;
        ReadAllRunning = false;
        OutputSelectionReading = false;
        ReadBackChannel = -1;
        SearchAllIndex = -1;
        EnableSearchControls(false);
    };
    // The pages' builders plug in here, in the order the write sends.
    WriteSteps = {
        [this](TWritePlan& plan) {
            plan.commits.push_back([this] { TableVersion = TableVersion >= 31 ? 0 : TableVersion + 1; });
            return true;
        },
    };
}

void TForm_Ipm128::CreateContent() {
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet5 = AddTabSheet(PageControl1, "TabSheet5");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet6 = AddTabSheet(PageControl1, "TabSheet6");
    TabSheet7 = AddTabSheet(PageControl1, "TabSheet7");
    ShowTabSheet(PageControl1, TabSheet2, false);

    ASIPageControl = AddPageControl("ASIPageControl", TabSheet4, false, false);
    ASITab = AddTabSheet(ASIPageControl, "ASITab");
    auto* progress = new QVBoxLayout(ASITab);
    ProgressBar1 = new plat::TProgressBar(ASITab);
    ProgressBar1->setObjectName("ProgressBar1");
    Label7 = new QLabel(ASITab);
    Label7->setObjectName("Label7");
    progress->addWidget(ProgressBar1);
    progress->addWidget(Label7);
    progress->addStretch(1);
    ProgressBar1->hide();
    Label7->hide();

    CreateNetworkPage();
    PageControl1->SetActivePage(TabSheet1);
    if (!ChannelConnected() && OutstandingCount == -1)
        PageControl1->hide();
}

void TForm_Ipm128::CreateNetworkPage() {
    auto* page = new QVBoxLayout(TabSheet7);
    GroupBox3 = new QGroupBox(TabSheet7);
    GroupBox3->setObjectName("GroupBox3");
    WindowTexts.bind(GroupBox3, "GroupBox3");
    GigabitIP = NewIPEdit(GroupBox3, "GigabitIP");
    GigabitSub = NewIPEdit(GroupBox3, "GigabitSub");
    GigabitGateway = NewIPEdit(GroupBox3, "GigabitGateway");
    Edit23 = NewEdit(GroupBox3, "Edit23", kDefaultPort, 5, "1-65535");
    Edit23->OnKeyPress = [](QChar& key) { psi::IsEnterKey(key, psi::TKeyFilter::Digits); };
    Edit23->OnExit = [this] { Edit23Exit(); };
    AddFormRow(GroupBox3, NewLabel(GroupBox3, "Label_GigabitIP", "IPLabel"), GigabitIP);
    AddFormRow(GroupBox3, NewLabel(GroupBox3, "Label_GigabitSub", "MaskLabel"), GigabitSub);
    AddFormRow(GroupBox3, NewLabel(GroupBox3, "Label_GigabitGateway", "GatewayLabel"), GigabitGateway);
    AddFormRow(GroupBox3, NewLabel(GroupBox3, "Label_Edit23", "PortLabel"), Edit23);
    auto* buttons = new QWidget(GroupBox3);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    Button21 = NewButton(buttons, "Button21", "ReadButton", [this] { Button21Click(); });
    Button14 = NewButton(buttons, "Button14", "SaveButton", [this] { Button14Click(); });
    row->addWidget(Button21);
    row->addWidget(Button14);
    AddFormRow(GroupBox3, nullptr, buttons);
    page->addWidget(GroupBox3);

    page->addWidget(CreateManagementGroup(TabSheet7, "Button23", Button23, "Button16", Button16));
    page->addStretch(1);
}

// ---- progress ----

void TForm_Ipm128::ShowProgress() {
    if (!ProgressBar1 || ProgressBar1->isHidden())
        return;
    ProgressBar1->SetPosition(ProgressBar1->Max() - qMax(OutstandingCount, 0));
    Label7->setText(QStringLiteral("%1/%2").arg(ProgressBar1->Position()).arg(ProgressBar1->Max()));
}

void TForm_Ipm128::HideProgress() {
    if (!ProgressBar1)
        return;
    if (!ProgressBar1->isHidden())
        setEnabled(true);
    ProgressBar1->hide();
    Label7->hide();
}

// ---- the gigabit data port ----

void TForm_Ipm128::Button21Click() {
    if (Busy())
        return;
    QueueCounted({QStringLiteral("010200021040")});
}

void TForm_Ipm128::Button14Click() {
    if (WriteBusy())
        return;
    // A port typed but never left is checked as if it were.
    if (!Edit23Exit())
        return;
    QString text;
    for (TIPEdit* edit : {GigabitSub, GigabitGateway}) {
        const auto hex = AddressHex(edit);
        if (!hex)
            return;
        text += *hex;
    }
    const auto ip = AddressHex(GigabitIP);
    if (!ip)
        return;
    text += hd::ToHex(Edit23->Text().trimmed().toULongLong(), 4) + *ip;
    QueueCounted({QStringLiteral("010100121040000E") + text});
}

bool TForm_Ipm128::Edit23Exit() {
    const QString text = Edit23->Text().trimmed();
    if (text.isEmpty()) {
        Edit23->SetText(kDefaultPort);
        return true;
    }
    const char* refusal = nullptr;
    plat::MsgIcon icon = plat::MsgIcon::Information;
    if (!TGlobClass::IsInteger(text)) {
        refusal = "isint";
        icon = plat::MsgIcon::Error;
    } else if (const qint64 port = text.toLongLong(); port <= 0 || port >= 65536) {
        refusal = "IndOver";
    }
    if (!refusal)
        return true;
    Tell(QString::fromLatin1(refusal), icon);
    Edit23->SetText(kDefaultPort);
    if (Edit23->isVisible())
        Edit23->SetFocus();
    return false;
}

void TForm_Ipm128::ShowGigabitPort() {
    if (!GigabitIP)
        return;
    GigabitSub->SetIPString(AddressAt(kGigabitPort, 0));
    GigabitGateway->SetIPString(AddressAt(kGigabitPort, 4));
    Edit23->SetText(QString::number(RegisterImage.Value(kGigabitPort, 8, 2)));
    GigabitIP->SetIPString(AddressAt(kGigabitPort, 10));
}

// ---- filled by the input, program and output pages ----

void TForm_Ipm128::ReadNextInput(int) {}
void TForm_Ipm128::ReadOutputGroup(int) {}
void TForm_Ipm128::ReadOutputSelection() {}
void TForm_Ipm128::EnableSearchControls(bool) {}
