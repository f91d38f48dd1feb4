#include "devmgr/devices/IP_QAM.h"

#include "common/IPEdit.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kDataPort = 0x1001;
constexpr int kDataPortMac = 0x1002;

} // namespace

TForm_12_IP_QAM::TForm_12_IP_QAM(QWidget* parent) : TRegisterFrame(parent) {
    WindowTexts.add({
        {"IpQamCaption", "IP QAM", "IP QAM"},
        {"TabSheet1", "Network Parameter", "Channel Parameter"},
        {"TabSheet2", "Scrambling Parameters", "Scrambling Parameters"},
        {"TabSheet6", "AC Setting", "AC Setting"},
        {"TabSheet3", "ASI Parameter", "ASI Parameter"},
        {"TabSheet4", "QAM Parameter 1", "QAM Parameter 1"},
        {"TabSheet5", "QAM Parameter 2", "QAM Parameter 2"},
        {"GroupBox2", "The Gigabit IP and Port settings", "The Gigabit IP and Port settings"},
        {"MaskLabel", "Subnet mask", "Subnet mask"},
        {"GatewayLabel", "Gateway", "Gateway"},
        {"MacLabel", "MAC", "MAC"},
        {"ReadButton", "Read", "Read"},
        {"SaveButton", "Save", "Save"},
        {"StartSearch", QString::fromUtf8("开始搜索IP参数"), "Start IP Search"},
        {"StopSearch", QString::fromUtf8("停止搜索IP参数"), "Stop IP Search"},
        {"IndOver", QString::fromUtf8("最大值为128！"), "Max Value 128 !"},
    });
    WindowTexts.bindWindowTitle(this, "IpQamCaption");

    AddRows({{kDataPort, 12, 0, [this] { ShowDataPort(); }}, {kDataPortMac, 6, 0, [this] { ShowDataPortMac(); }}});
    AddKeptRows({0x1003}, 832);
    AddKeptRows({0x1004}, 640);
    AddKeptRows({0x1005}, 16);
    AddKeptRows({0x1010, 0x1012}, 1320);
    AddKeptRows({PidListImage | 0x1010, PidListImage | 0x1012}, 1026);
    AddKeptRows({0x1011}, 2);
    AddKeptRows({0x1013}, 503);
    AddKeptRows({0x1021}, 1318);
    AddKeptRows({0x1023}, 1281);
    AddKeptRows({0x1024}, 60);
    AddKeptRows({0x1030}, 1120);
    AddKeptRows({0x1032}, 516);
    AddKeptRows({0x1033}, 1402);
    AddKeptRows({0x1035}, 8);
    AddKeptRows({0x1040}, 126);

    // Foreign bytes in front of a completion still leave it counted.
    ReplyRules.foreignTextKeepsTail = true;
    FrameRules.busy = [this] { return OutstandingCount > 0 || ProgramSearchRunning; };
    FrameRules.beforeCases = [this] {
        if (Button1 && Button1->text() == WindowTexts.text("StopSearch"))
            Button1->setText(WindowTexts.text("StartSearch"));
    };
    FrameRules.loggedIn = [this] { ProgramSearchRunning = false; };
    FrameRules.disconnected = [this] {
        ProgramSearchRunning = false;
        if (Button1)
            Button1->setText(WindowTexts.text("StartSearch"));
    };
}

TForm_12_IP_QAM::~TForm_12_IP_QAM() {
    delete std::exchange(TsClass, nullptr);
}

void TForm_12_IP_QAM::AfterCreate() {
    TRegisterFrame::AfterCreate();
    InputCount = 128;
}

int TForm_12_IP_QAM::ImageKey(int parameterId, const QByteArray& data) const {
    if ((parameterId == 0x1010 || parameterId == 0x1012) && !data.isEmpty() && data.at(0) == 0)
        return PidListImage | parameterId;
    return parameterId;
}

void TForm_12_IP_QAM::CreateContent() {
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet6 = AddTabSheet(PageControl1, "TabSheet6");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    TabSheet5 = AddTabSheet(PageControl1, "TabSheet5");

    auto* network = new QVBoxLayout(TabSheet1);
    GroupBox2 = new QGroupBox(TabSheet1);
    GroupBox2->setObjectName("GroupBox2");
    WindowTexts.bind(GroupBox2, "GroupBox2");
    GigabitIP = NewIPEdit(GroupBox2, "GigabitIP");
    GigabitSub = NewIPEdit(GroupBox2, "GigabitSub");
    GigabitGateway = NewIPEdit(GroupBox2, "GigabitGateway");
    for (TIPEdit* edit : {GigabitIP, GigabitSub, GigabitGateway})
        edit->OnExit = [this, edit] { NMSIPExit(edit); };
    GigabitMAC = new plat::TMaskEdit(GroupBox2);
    GigabitMAC->setObjectName("GigabitMAC");
    GigabitMAC->SetEditMask(QStringLiteral("!AA-AA-AA-AA-AA-AA;"));
    GigabitMAC->SetText(QStringLiteral("00-00-00-00-00-00"));
    GigabitMAC->setEnabled(false);
    Button21 = NewButton(GroupBox2, "Button21", "ReadButton", [this] { Button21Click(); });
    Button2 = NewButton(GroupBox2, "Button2", "SaveButton", [this] { Button2Click(); });
    AddFormRows(GroupBox2,
                {{"IPLabel", GigabitIP}, {"MaskLabel", GigabitSub}, {"GatewayLabel", GigabitGateway},
                 {"MacLabel", GigabitMAC}},
                {Button21, Button2});
    network->addWidget(GroupBox2);
    network->addStretch(1);
    // The IP search's panel at the bottom of its page.
    Panel5 = new QWidget(TabSheet1);
    Panel5->setObjectName("Panel5");
    auto* search = new QHBoxLayout(Panel5);
    Button1 = new plat::TButton(Panel5);
    Button1->setObjectName("Button1");
    WindowTexts.bind([this](const QString& text) { Button1->setText(text); }, "StartSearch", Button1);
    search->addWidget(Button1);
    search->addStretch(1);
    network->addWidget(Panel5);

    CaTabs = CreateCaTabs(TabSheet2, {"ComboBox1", "ComboBox3", "ComboBox5", "ComboBox7"});

    ScrollBox3 = new QWidget(TabSheet3);
    ScrollBox3->setObjectName("ScrollBox3");
    auto* layout = new QVBoxLayout(TabSheet3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox3);
    TsClass = new TTS_Class12(ScrollBox3, TreeNode, TreeDate);
    TTSForm12* editor = TsClass->Editor();
    editor->InputCount = 128;
    InputCount = 128;
    editor->OutputCount = 12;
    editor->ReadButton->OnClick = [this] { EditorReadClick(); };
    editor->ReadAllButton->OnClick = [this] { EditorReadClick(); };
    editor->SearchButton->OnClick = [this] { EditorSearchClick(); };
    editor->SearchAllButton->OnClick = [this] { EditorSearchClick(); };
    editor->SaveButton->OnClick = [this] { EditorSaveClick(); };
    editor->SaveAllButton->OnClick = [this] { EditorSaveClick(); };
    editor->ScrambleSelect = true;
    editor->CheckBox2->setVisible(false);
    editor->CheckBox3->setVisible(false);
    TsClass->BuildChannelTree();
    ApplyCaTabs(editor, CaTabs);
    PageControl1->SetActivePage(TabSheet1);
}

// ---- the gigabit data port ----

void TForm_12_IP_QAM::Button21Click() {
    if (Busy())
        return;
    QueueCounted({QStringLiteral("0102000410010000"), QStringLiteral("0102000410020000")});
}

void TForm_12_IP_QAM::Button2Click() {
    if (Busy())
        return;
    const auto text = AddressesHex({GigabitIP, GigabitSub, GigabitGateway});
    if (text)
        QueueCounted({QStringLiteral("010100101001000C") + *text});
}

void TForm_12_IP_QAM::NMSIPExit(TIPEdit* edit) {
    edit->SetIPString(edit->GetIPString());
}

void TForm_12_IP_QAM::ShowDataPort() {
    if (!GigabitIP)
        return;
    ShowAddresses(kDataPort, {{GigabitIP, 0}, {GigabitSub, 4}, {GigabitGateway, 8}});
}

void TForm_12_IP_QAM::ShowDataPortMac() {
    if (!GigabitMAC)
        return;
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << QStringLiteral("%1").arg(RegisterImage.Value(kDataPortMac, i, 1), 2, 16, QLatin1Char('0')).toUpper();
    GigabitMAC->SetText(parts.join(QLatin1Char('-')));
}
