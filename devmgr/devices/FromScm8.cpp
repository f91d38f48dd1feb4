/*
 * Sets up the window of an eight-output scrambling multiplexer and ties its pages to the shared
 * frame's read, write and input-reading sequences. The constructor builds no pages: it registers
 * texts, register rows and callbacks, which run later and reach the table editor through TsClass.
 * CreateContent makes the pages and that editor, so code that needs the editor either calls
 * BuildContent first or tests TsClass for null. A full read takes the registers, then the inputs'
 * tables, and ends with the output tables; OutstandingCount and the running flags keep other work
 * out meanwhile. Parsed records belong to the editor's lists and must be freed before the editor
 * is deleted.
 */
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/OutputSectionReadBack.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/psi/SectionHelpers.h"
#include "sectora/Sectora.h"
#include "devmgr/tseditors/CaAssociationBlocks.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <algorithm>
#include <QEvent>

#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The QAM parameters of the two groups and eight channels.
constexpr int kQamRegister = 0x1050;

} // namespace

// The lambdas stored here capture this and run long after the constructor returns, some of them
// possibly before the pages exist. A new callback that touches TsClass has to allow for null, as
// signalShown does, or build the content first, as inputsCounted does.
TFrom_Scm8::TFrom_Scm8(QWidget* parent) : TInputMuxFrame(parent) {
    CaAssociationBlocks.Belongs(*this);
    WindowTexts.add({
        {"Scm8Caption", QString::fromUtf8("加扰复用器"), "Scrambling Multiplexer"},
        {"TabSheet1", QString::fromUtf8("输入通道"), "Input Channel"},
        {"TabSheet2", QString::fromUtf8("CA设置"), "CA Settings"},
        {"TabSheet3", QString::fromUtf8("AC设置"), "AC Setting"},
        {"TabSheet4", QString::fromUtf8("复用加扰设置"), "Multiplexing And Scrambler Settings"},
        {"TabSheet6", QString::fromUtf8("QAM 参数"), "QAM Parameters"},
        {"TabSheet5", QString::fromUtf8("IP参数"), "IP Parameters"},
        {"GroupBox11", QString::fromUtf8("网管网络参数设置"), "NMS Network Parameters Setting"},
        {"Button8", QString::fromUtf8("刷新状态"), "Refresh"},
        {"GroupBox78", QString::fromUtf8("参数设置"), "Parameters Setting"},
        {"Button7", QString::fromUtf8("设置"), "Set"},
        {"Button21", QString::fromUtf8("设置"), "Set"},
        {"readok", QString::fromUtf8("参数读取完成!"), "Read Parameter Complete!"},
        {"InsertOn", QString::fromUtf8("开启TDT,TOT插入"), "Open of TDT, TOT, insert"},
        {"InsertOFF", QString::fromUtf8("关闭TDT,TOT插入"), "Close of TDT, TOT, insert"},
        {"insertTDTTOR", QString::fromUtf8("插入TDT,TOT...."), "Insert TDT,TOT ...."},
        {"closernet", QString::fromUtf8("此时请不要退出程序。"), "Please do not exit the program."},
        {"KeyCycleLabel", QString::fromUtf8("密钥周期:"), "Key cycle:"},
        {"KeyCycleUnit", QString::fromUtf8("秒"), "Second"},
        {"KeyCycleHint", QString::fromUtf8("0=密钥不变,5-65535"), "0=key no change,5-65535"},
        {"TimeDifLabel", QString::fromUtf8("时差"), "Time Difference"},
        {"GroupBox_Time", QString::fromUtf8("公共参数"), "Common Parameters"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"TimeTableOut", QString::fromUtf8("输出%1通道 TDT/TOT"), "Output Channel %1 TDT/TOT"},
        {"OutPair", QString::fromUtf8("输出%1,%2通道"), "Output Channel %1,%2"},
    });
    WindowTexts.bindWindowTitle(this, "Scm8Caption");

    AddNetworkRows(false);
    const TWhole kept = TWhole::KeptSize();
    // Each row ties a register to its size and to the method that shows it when it arrives. The
    // sizes also decide whether a register came whole, and a register that did not is kept out of
    // the next write, so a wrong size would block saving.
    AddRows({{0x1030, 1122, kept, [this] { ShowCaSettings(); }},
             {0x1032, 1036, kept, [this] { ShowAccessCriteria(); }},
             {0x1035, 8, kept, [this] { ShowCaLinkStatus(); }},
             {0x1039, 379, kept, [this] { ShowTimeTableFlags(); }},
             {kQamRegister, 84, kept, [this] { ApplyQamParams(); }}});
    // The association table arrives in blocks, so its wholeness is judged by the block layout
    // instead of the kept size used for the rows above.
    AddRows({{0x1033, 1402, tsedit::CaAssociationBlockWhole(CaAssociationBlocks.Layout),
              [this] { ShowCaAssociations(); }}});
    AddOutputTableRows();

    Timer1 = new plat::TTimer(this, 25000, false);
    Timer1->OnTimer = [this] { Timer1Timer(); };

    // In each command the two bytes after 0102 count what follows. In 01020006103300020000 the
    // 0006 covers register 1033, the data length 0002 and two data bytes, six bytes together.
    FrameRules.readGets = {"01020002FFF0", "01020002FFF5", "0102000410300000", "01020006103300020000",
                           "010200021350", "010200021360", "010200021310", "010200021035",
                           // The length says 5 for four bytes; the device takes it so.
                           "0102000510500000",
                           // The access criteria come last.
                           "0102000410320000"};
    // Runs before a read is queued. Insertion is stopped and the old access criteria and
    // associations go first, so nothing left from an earlier read can be taken for this one's.
    FrameRules.beforeRead = [this] {
        SetTimeTableInsertion(false);
        EmptyAccessCriteria();
        // The remap entries read back are this read's only, whichever
        // blocks it brings.
        PidMapReadBack.clear();
        RemapBlocksWhole.clear();
    };
    FrameRules.busy = [this] { return Refuses(); };
    // Connected or not: while disconnected the program read's button is off.
    FrameRules.managementBusy = [this] { return ProgramWorkBusy(); };
    FrameRules.identityReadsAtLogin = true;
    // Ends a write's hold on the controls before the completion cases below are tried.
    // WriteRunning was set by writeQueued; without this step the controls it turned off would stay
    // off.
    FrameRules.beforeCases = [this] {
        if (WriteRunning) {
            WriteRunning = false;
            EnableSearchControls(true);
        }
    };
    FrameRules.completionCases = {
        ConfigurationReadCase(),
        {[this] { return OutputTablesReading; },
         [this] {
             // Finishes what chainEnded began: that callback turned the controls off and raised
             // OutputTablesReading, which selects this case. The flag is lowered here so that a
             // later completion is not taken for the end of the output tables.
             EnableSearchControls(true);
             LogReadDone(QStringLiteral("readok"));
             OutputTablesReading = false;
         }},
    };
    // A write stops time-table insertion, also one that refuses.
    FrameRules.beforeWrite = [this] { SetTimeTableInsertion(false); };
    // Keeps the controls off while write commands are on their way; beforeCases gives them back.
    FrameRules.writeQueued = [this] {
        WriteRunning = true;
        EnableSearchControls(false);
    };
    // A new login starts from rest. Flags of a write, search or output read that the last
    // connection cut short are dropped, since their replies will not come, and the controls are
    // given back.
    FrameRules.loggedIn = [this] {
        WriteRunning = false;
        ShowIfSelected();
        SearchRunning = false;
        ReadAllRunning = false;
        EnableSearchControls(true);
        SearchAllIndex = -1;
        OutputTablesReading = false;
    };
    // Resets the same flags as a login, but leaves the controls off, as there is no device to ask,
    // and stops time-table insertion.
    FrameRules.disconnected = [this] {
        WriteRunning = false;
        ShowIfSelected();
        ReadAllRunning = false;
        SearchRunning = false;
        SearchAllIndex = -1;
        EnableSearchControls(false);
        OutputTablesReading = false;
        SetTimeTableInsertion(false);
    };
    InputRules.readsBehindHead = true;
    InputRules.dropWhenNothingEnabled = true;
    InputRules.clearEveryInput = false;
    // The time-table registers of the eight outputs come first.
    InputRules.inputTypesArriving = [this] {
        for (int j = 0; j < 8; ++j) {
            // The tree is built anew: the flags are the device's again, once they come.
            TimeTablesWhole[size_t(j)] = false;
            // Marks made by the user on the old boxes go too; otherwise they would count as
            // changes to the new ones.
            TimeTableBoxesTyped[size_t(j)] = {};
            // Counted one by one, as other commands may already be waiting for replies. For output
            // 3 the command is 010200051039000103, whose length 0005 covers 10 39 00 01 03.
            ++OutstandingCount;
            CommandQueue.Add(QStringLiteral("0102000510390001") + hd::ToHex(j, 2));
        }
    };
    // The remap blocks are asked anew for the pairs and inputs on.
    InputRules.outputSwitchesArriving = [this] {
        // Entries and wholeness marks are cleared together: a mark left without its entries would
        // pass an empty block off as the device's.
        RemapBlocksWhole.clear();
        PidMapReadBack.clear();
    };
    // InputCount is set before BuildContent because CreateContent copies it into a new editor.
    // FreeEditorInput ignores inputs at or above the editor's count, so the count may change only
    // after the loop: going from 6 to 4 too early would leave the records of inputs 4 and 5
    // behind.
    InputRules.inputsCounted = [this](int enabled) {
        InputCount = enabled;
        BuildContent();
        // What the editor held of the inputs goes before their count changes.
        for (int i = 0; i < 8; ++i)
            FreeEditorInput(i);
        TsClass->Editor()->InputCount = enabled;
    };
    // The count is set before the tree is built, since the tree is laid out from it.
    InputRules.inputsCleared = [this](int enabled) {
        TsClass->Editor()->InputCount = enabled;
        TsClass->BuildChannelTree();
    };
    InputRules.slotZeroEmptyEndsRead = true;
    InputRules.readYesBeforeNextInput = true;
    InputRules.beforeProgramStart = [this] { SetTimeTableInsertion(false); };
    // Sections of inputs beyond the editor's count are dropped. With a count of 4, inputs 0 to 3
    // are parsed and input 4 is ignored, as the editor has no place for it.
    InputRules.sectionParsed = [this](int input, const QByteArray& section) {
        if (input < TsClass->Editor()->InputCount)
            ParseIntoEditor(input, section);
    };
    InputRules.inputFinished = [this](int input) {
        EnableSearchControls(false);
        TsClass->ShowChannelTables(input);
    };
    // The inputs read, the output tables are read last.
    InputRules.chainEnded = [this](bool replyPending, bool whole) {
        // A read whose registers came short, or an input's section cut, is
        // not complete at its end.
        const bool configurationFailed = std::exchange(ConfigurationReadFailed, false);
        LogKey(whole && !configurationFailed ? "readok" : "ReadNo");
        // The completion of the section read that ended the chain, when one
        // is still to come, is counted too.
        OutstandingCount = replyPending ? 21 : 20;
        // The controls stay off for the output tables too; the completion case for
        // OutputTablesReading turns them on again.
        EnableSearchControls(false);
        OutputTablesReading = true;
        // The outputs are announced before their commands are queued, so that a reply finds its
        // output already marked as asked for.
        OutputTablesAsked({0, 1, 2, 3, 4, 5, 6, 7}, true);
        QStringList reads;
        // Four reads here and two for each of the eight outputs below make 4 + 16 = 20 commands,
        // the number set in OutstandingCount. Adding or removing a read means changing that number
        // as well, or the completion comes too early or not at all.
        for (int k = 0; k < 4; ++k)
            reads << QStringLiteral("0102000510360001") + hd::ToHex(k, 2);
        for (int o = 0; o < 8; ++o) {
            reads << QStringLiteral("0102000510370001") + hd::ToHex(o, 2)
                  << QStringLiteral("01020007103400030000") + hd::ToHex(o, 2);
            OutReadBack.Expect(o);
        }
        CommandQueue.AddStrings(reads);
    };
    // A signal report can arrive before the pages are built, in which case there is no editor to
    // show it in.
    InputRules.signalShown = [this](int input, bool signal) {
        if (TsClass)
            TsClass->Editor()->SetChannelImage(input, signal ? 1 : 0);
    };
    // The CA settings, access criteria, output tables and QAM parameters,
    // each built before anything is queued. A refused CA settings step
    // refuses the whole write; an output upload or QAM save that refuses
    // (after its box) only queues nothing, and the rest still goes. CA sets,
    // access criteria or QAM parameters the device did not send whole stay
    // out, named in one box.
    // The association blocks and the output pairs that neither came whole
    // nor were changed are named in the same box and left to the device.
    WriteSteps = {
        [this](TWritePlan& plan) {
            // The parts that may go are worked out once for both the CA settings and the access
            // criteria, so one box can name what is left out.
            const std::vector<int> sendable = SendableWriteParts();
            const auto sends = [&sendable](int id) {
                return std::find(sendable.begin(), sendable.end(), id) != sendable.end();
            };
            if (sends(TCaSettingsPage::Register)) {
                const auto command = CaTabs.SaveCommand();
                // No command means that the page refused its own values. Returning false drops the
                // whole plan, including steps that come later.
                if (!command)
                    return false;
                plan.commands << *command;
            }
            if (sends(TAccessCriteriaPage::Register))
                plan.commands << AcPage.SaveCommands();
            return true;
        },
        [this](TWritePlan& plan) {
            // The upload's outcome is not looked at: when it refuses, it adds no commands and the
            // remaining steps still run.
            BuildScmOutputUpload(plan.commands);
            return true;
        },
        [this](TWritePlan& plan) {
            // Already named with the CA sets when left out.
            if (!RegisterImage.Sendable(kQamRegister))
                return true;
            if (const auto command = QamPage.SaveCommand())
                plan.commands << *command;
            return true;
        },
    };
}

// The records go first, because FreeEditorInput and the parsed outputs need the living editor.
// std::exchange sets TsClass to null before the delete begins, so a callback that tests it during
// the teardown finds no editor. If the pages were never built, nothing is freed.
TFrom_Scm8::~TFrom_Scm8() {
    for (int i = 0; TsClass && i < 8; ++i)
        FreeEditorInput(i);
    if (TsClass)
        ParsedOutputs.FreeAll(TsClass->Editor()->KeptCopies);
    delete std::exchange(TsClass, nullptr);
}

// Takes an input out of the outputs before its own records are freed, so no output is left holding
// programs of an input that is gone. The base class clears its part even when no editor exists
// yet.
void TFrom_Scm8::ClearInput(int input) {
    if (TsClass)
        RemoveInputEmmPids(input);
    TInputMuxFrame::ClearInput(input);
    if (!TsClass)
        return;
    TTSFormScm8* editor = TsClass->Editor();
    // Outputs are numbered after the inputs: with 8 inputs, output 0 is channel 8 and output 7 is
    // channel 15.
    for (int o = 0; o < editor->OutputCount; ++o)
        TsClass->RemoveInputProgramsFromOutput(input, editor->InputCount + o);
    FreeEditorInput(input);
    TsClass->ClearChannelTables(input);
    // Repeated here because FreeEditorInput returns before removing nodes when the input lies
    // outside the editor's range.
    TsClass->RemoveChannelTableNodes(input);
}

// Frees an input's parsed tables and empties its lists, so a second call finds nothing to free.
// TsClass must not be null. Only the length of PatLists is tested, so the other four lists must be
// kept at least as long.
void TFrom_Scm8::FreeEditorInput(int input) {
    TTSFormScm8* editor = TsClass->Editor();
    if (input >= editor->InputCount || input >= int(editor->PatLists.size()))
        return;
    // Their nodes go before the records do.
    TsClass->RemoveChannelTableNodes(input);
    for (TPatInfo*& p : editor->PatLists[input])
        FreePatList(p);
    for (TCatInfo*& p : editor->CatLists[input])
        FreeCatList(p);
    for (TPmtInfo*& p : editor->PmtLists[input])
        FreePmt(p);
    for (TSdtInfo*& p : editor->SdtActual[input])
        FreeSdt(p);
    for (TNitInfo*& p : editor->NitActual[input])
        FreeNit(p);
    editor->PatLists[input].clear();
    editor->CatLists[input].clear();
    editor->PmtLists[input].clear();
    editor->SdtActual[input].clear();
    editor->NitActual[input].clear();
}

// Needs a built editor and a channel within its count; sectionParsed checks the count before
// calling. ParsedOutputs is passed along with each section and is released in the destructor.
void TFrom_Scm8::ParseIntoEditor(int channel, const QByteArray& section) {
    ParseSectionIntoChannel(*TsClass->Editor(), ParsedOutputs, channel, section);
}

// Refuses work only while the tree node shows the device online. Offline it returns false even
// with replies outstanding, whereas ProgramWorkBusy alone ignores the connection.
bool TFrom_Scm8::Refuses() const {
    const bool connected = TreeNode && TreeNode->ImageIndex() == TreeImageOnline;
    return connected && ProgramWorkBusy();
}

// Busy while replies are due or while Button1 is off. The button covers moments when the count is
// zero but a sequence still runs; before the pages exist it is null and does not count.
bool TFrom_Scm8::ProgramWorkBusy() const {
    return OutstandingCount > 0 || (Button1 && !Button1->isEnabled());
}

void TFrom_Scm8::ShowIfSelected() {
    if (SelectedInTree())
        show();
}

// Order matters: the CA, access criteria and QAM pages come first, then the editor, then the steps
// that need both. SearchControls is filled late because it copies pointers, so a control must
// exist before it is listed.
void TFrom_Scm8::CreateContent() {
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    TabSheet6 = AddTabSheet(PageControl1, "TabSheet6");
    TabSheet5 = AddTabSheet(PageControl1, "TabSheet5");

    CreateInputPage(TabSheet1);
    Button21 = NewButton(TabSheet1, "Button21", "Button21");
    Button21->hide();

    CreateTimeTableGroup();
    TCaPageRules ca;
    ca.switchNames = {"ComboBox3", "ComboBox5", "ComboBox7", "ComboBox9"};
    ca.modeNames = {"ComboBox4", "ComboBox6", "ComboBox8", "ComboBox10"};
    // The two counts in this head depend on each other: 0462 is 1122, the size in the register's
    // row, and 0466 is 1126, which adds two bytes for the register and two for the length.
    ca.saveHead = QStringLiteral("0101046610300462");
    ca.defaultEmmgPorts = true;
    ca.normalisesDecimals = true;
    ca.keyPeriodHex = [this] { return KeyPeriodHex(); };
    ca.showKeyPeriod = [this](int seconds) { Edit38->SetText(QString::number(seconds)); };
    ca.afterSwitchOff = [this] {
        TsClass->Editor()->SyncPairedOutputScrambling();
    };
    ca.switchChange = {[this] { ComboBox3Change(); }, [this] { ComboBox5Change(); }, [this] { ComboBox7Change(); },
                       [this] { ComboBox9Change(); }};
    ca.emmPidExit = [this](plat::TEdit* edit) { Edit13Exit(edit); };
    ca.decimalKeyPress = [this](plat::TEdit* edit, QChar& key) { integerKeyPress(edit, key); };
    // Looked up at each call instead of stored, because the pages are created before TsClass is.
    // Until then they get null.
    CaTabs.editor = [this]() -> TChannelTsForm* { return TsClass ? TsClass->Editor() : nullptr; };
    TAcPageRules ac;
    ac.maxEntries = 256;
    ac.wideEntries = true;
    TQamPageRules qam;
    ConnectPageHandlers(qam, ca, ac);
    CaTabs.Create(*this, TabSheet2, ca);
    AcPage.editor = CaTabs.editor;
    AcPage.Create(*this, TabSheet3, ac);
    qam.parameterId = kQamRegister;
    // The length says 5 for four bytes; the device takes it so.
    qam.readCommand = QStringLiteral("0102000510500000");
    qam.groups = {{"ComboBox11", "Edit6", "ComboBox33", "Edit5", "ComboBox20", "ComboBox13", "ListView1"},
                  {"ComboBox12", "Edit10", "ComboBox14", "Edit22", "ComboBox22", "ComboBox16", "ListView2"}};
    qam.attenuations = {"ComboBox18", "ComboBox17", "ComboBox19", "ComboBox21",
                        "ComboBox23", "ComboBox25", "ComboBox27", "ComboBox29"};
    qam.rateLabels = {"Label74", "Label83", "Label85", "Label87", "Label92", "Label94", "Label96", "Label98"};
    qam.busyFirst = true;
    qam.rateInPackets = true;
    qam.saveName = "Button4";
    qam.startExit = [this](const QString& senderName) { Edit5Exit(senderName); };
    qam.saveClick = [this] { Button4Click(); };
    qam.startKeyPress = [this](plat::TEdit* edit, QChar& key) { integerKeyPress(edit, key); };
    qam.symbolRateKeyPress = {[this](plat::TEdit* edit, QChar& key) { Edit6KeyPress(edit, key); },
                              [this](plat::TEdit* edit, QChar& key) { Edit10KeyPress(edit, key); }};
    QamPage.Create(*this, TabSheet6, TabSheet6, qam);
    // Resizes of this sheet reach eventFilter, which passes them to TabSheet6Resize.
    TabSheet6->installEventFilter(this);

    ScrollBox3 = new QWidget(TabSheet4);
    ScrollBox3->setObjectName("ScrollBox3");
    auto* editorPage = new QVBoxLayout(TabSheet4);
    editorPage->setContentsMargins(0, 0, 0, 0);
    editorPage->addWidget(ScrollBox3);
    TsClass = new TTS_ClassScm8(ScrollBox3, TreeNode, TreeDate);
    TTSFormScm8* editor = TsClass->Editor();
    // Both counts must stand before BuildChannelTree runs below. InputCount may already hold the
    // number found by a read, when that read caused the pages to be built.
    editor->InputCount = InputCount;
    editor->OutputCount = 8;
    editor->ReadButton->setVisible(true);
    // Of the editor's read, search and save buttons only ReadButton stays in view, and it asks for
    // the output tables.
    for (plat::TButton* b : {editor->ReadAllButton, editor->SearchButton, editor->SearchAllButton,
                             editor->SaveButton, editor->SaveAllButton})
        b->setVisible(false);
    editor->ReadButton->OnClick = [this] { RequestOutputTables(); };
    editor->ScrambleSelect = true;
    editor->CheckBox2->setVisible(false);
    editor->CheckBox3->setVisible(false);
    editor->CheckBox4->setVisible(false);
    // Possible only now: the CA pages were created while there was no editor to receive their
    // settings.
    CaTabs.ApplyToEditor();
    TsClass->BuildChannelTree();
    WatchTimeTableBoxes();
    SearchControls = {Button1, Button2, Button3, Button6, Button8, ChanelList, CaTabs.pages};
    for (const TCaSetControls& set : CaTabs.sets)
        SearchControls.push_back(set.refresh);
    // The list type is spelled out because the pointers have different classes, from which the
    // compiler could not deduce a common one.
    for (QWidget* c : std::initializer_list<QWidget*>{AcPage.ListView3, AcPage.Button12, AcPage.Button13,
                                                       QamPage.groups[0].frequencies, QamPage.groups[1].frequencies,
                                                       QamPage.ReadButton, QamPage.SaveButton, Button26,
                                                       editor->TSTreeView})
        SearchControls.push_back(c);

    auto* network = new QVBoxLayout(TabSheet5);
    network->addWidget(CreateManagementGroup(TabSheet5, "Button20", Button20, [this] { Button20Click(); }, "Button9", Button9,
                                             [this] { Button9Click(); }));
    auto* maintenance = new QHBoxLayout;
    Button7 = NewButton(TabSheet5, "Button7", "Button7");
    Button7->hide();
    Edit30 = NewEdit(TabSheet5, "Edit30", "100000", 0);
    maintenance->addWidget(Button7);
    maintenance->addWidget(Edit30);
    maintenance->addStretch(1);
    network->addLayout(maintenance);
    network->addStretch(1);
    PageControl1->SetActivePage(TabSheet1);
}

void TFrom_Scm8::Button20Click() {
    ReadManagementNetwork();
}

void TFrom_Scm8::Button9Click() {
    WriteManagementNetwork();
}

// BuildContent comes first, since the lines after it use the editor and the buttons without a
// test. The time difference is filled in before the base class runs and only while the first show
// is pending, so later shows keep what Edit39 holds.
void TFrom_Scm8::FormShow() {
    BuildContent();
    TsClass->Editor()->Button1->hide();
    Button7->hide();
    Button21->hide();
    if (FirstShowPending && Glob)
        Edit39->SetText(QString::number(Glob->GetDateDif()));
    TRegisterFrame::FormShow();
}

// Clears the criteria and the associations that refer to them together. The index lists are
// refilled and checked after that, so they no longer offer removed entries, and the selected node
// is shown again to refresh what is on screen.
void TFrom_Scm8::EmptyAccessCriteria() {
    if (!TsClass)
        return;
    TTSFormScm8* editor = TsClass->Editor();
    AcPage.Empty();
    editor->CaAssociations.clear();
    CaAssociationBlocks.Emptied();
    editor->FillAcIndexLists();
    editor->CheckAcIndexes();
    editor->TSTreeViewChange(editor->TSTreeView->Selected());
}

// ---- filled by the input, output, CA and time-table pages ----


// ---- the CA association table ----

QStringList TFrom_Scm8::SendCaAssociations(const tsedit::TProgramsLeftOut& leftOut, const std::set<int>& outputsKept) {
    if (!TsClass)
        return {};
    // Picks the associations that fit the programs and outputs really being sent, so none goes out
    // for a program left out. The same selection and its commands are then reported to
    // CaAssociationBlocks, which thus knows what the device is about to hold.
    const std::vector<TCaAssociation> going = CaAssociationBlocks.Going(*TsClass->Editor(), leftOut, outputsKept);
    const QStringList commands = tsedit::CaAssociationCommands(going, CaAssociationBlocks.Layout);
    CaAssociationBlocks.Sending(going, commands);
    return commands;
}

void TFrom_Scm8::ShowCaAssociations() {
    // A short block's entries are not the device's list; the list stays
    // unsent until the blocks come whole or the user changes it.
    if (TsClass)
        CaAssociationBlocks.ShowBlock(RegisterImage, TsClass->Editor()->CaAssociations);
}

// ---- the PID remap blocks ----

void TFrom_Scm8::ShowPidRemapBlock() {
    // The first two data bytes name the output pair and the input; a reply too short to hold them
    // is ignored.
    const QByteArray data = RegisterImage.Data(0x12A0);
    if (data.size() < 2)
        return;
    // Read as unsigned, because a plain char may be signed: FF would become -1 and the test
    // against 0xFF would fail.
    const int k = uint8_t(data[0]);
    const int j = uint8_t(data[1]);
    // Pair 0 with input 0 opens a new run of blocks, so earlier entries are dropped. FF FF clears
    // them as well, and then ends at the range test below.
    if ((k == 0 && j == 0) || (k == 0xFF && j == 0xFF))
        PidMapReadBack.clear();
    // Only the output pairs and inputs this device has.
    if (k >= 4 || j >= InputCount)
        return;
    // A short block's free places are not the device's: it adds nothing,
    // and nothing an earlier item gave of it stands.
    if (!RegisterImage.Whole(0x12A0)) {
        // One number stands for a pair and an input: pair 2 with input 5 gives 2 * 8 + 5 = 21. The
        // numbers stay distinct as long as inputs are below 8.
        RemapBlocksWhole.erase(k * 8 + j);
        DropPidRemapEntries(PidMapReadBack, k, j);
        return;
    }
    // Marked as whole only once the block has passed the range and length tests, so an absent mark
    // means that its entries cannot be relied on.
    RemapBlocksWhole.insert(k * 8 + j);
    AppendPidRemapEntries(PidMapReadBack);
}

// The resize is only observed: the event still goes to the base class, whose answer decides
// whether it is consumed.
bool TFrom_Scm8::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TabSheet6 && event->type() == QEvent::Resize)
        TabSheet6Resize();
    return TInputMuxFrame::eventFilter(watched, event);
}

void TFrom_Scm8::TabSheet6Resize() {
    QamPage.HalveFirstGroup();
}
