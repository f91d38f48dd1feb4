// The IP-output multiplexer's "IP输出节目选择" page: the inputs' programs on
// the left, the IP outputs with the programs put on each on the right, and
// the outputs' table nodes in the editor tree; the tables themselves are
// the TOutputPrograms model's.
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/TreeColours.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/PopupMenu.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// More than a picture: PutProgramOn() and PopupMenu1Popup() read this image index to tell that an
// input program is already on the selected output.
constexpr int kOnOutputImage = 4;
constexpr int kNotOnOutputImage = 5;

// Top nodes carry their input or output number here, and the program nodes of the output tree
// carry the program number on the output.
intptr_t dataOf(const plat::TTreeNode* node) {
    return reinterpret_cast<intptr_t>(node->Data());
}

} // namespace

// Each row is a key, the Chinese text and the English text. The page's controls are bound by key,
// and Tell() is given the keys of the messages.
void TForm_Ipm128::AddOutputSelectionTexts() {
    WindowTexts.add({
        {"N1", QString::fromUtf8("使用(&A)--->>> "), "Select(&S) to Send--->>>"},
        {"N2", QString::fromUtf8("删除(&D)"), "Delete(&D)"},
        {"CheckBox2", QString::fromUtf8("节目自动排序"), "Program Sorted Automatically"},
        {"Label31", QString::fromUtf8("输入通道"), "InPut  Channel"},
        {"Label36", QString::fromUtf8("输出IP通道"), "Output IP Channel"},
        {"PIDList", QString::fromUtf8("PID 列表"), "PID List"},
        {"InputChannel", QString::fromUtf8("输入"), "Input"},
        {"PIDOver", QString::fromUtf8("已超过系统最大值！"), "More than the system maximum!"},
        {"PATNIL", QString::fromUtf8("在PAT中找不到当前节目信息，无法输出。"),
         "Could not find programs info in PAT, fail to output."},
        {"PMTNIL", QString::fromUtf8("在PMT中找不到当前节目信息，无法输出。"),
         "Could not find programs info in PMT, fail to output."},
    });
}

// Builds both trees, their menus and the sort box, and connects the handlers. Other methods test
// ChanelList_Out for null, since they can be called without this page.
void TForm_Ipm128::CreateOutputSelectionPage() {
    ChanelList_In = new plat::TCheckTree(TabSheet3);
    ChanelList_Out = new plat::TCheckTree(TabSheet3);
    for (plat::TTreeView* tree : {ChanelList_In, ChanelList_Out}) {
        tree->setHeaderHidden(true);
        tree->SetImages(&SharedTreeImages());
    }
    ChanelList_In->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                             plat::TNodeDraw& draw) { ChanelList_InCustomDrawItem(node, state, draw); };
    ChanelList_Out->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                              plat::TNodeDraw& draw) { ChanelList_OutCustomDrawItem(node, state, draw); };
    ChanelList_In->setObjectName("ChanelList_In");
    ChanelList_Out->setObjectName("ChanelList_Out");
    // Where the double click's press fell: the program under the mouse.
    ChanelList_In->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        // The double click handler gets no coordinates, so the position of the press is kept for
        // it.
        ChanelList_InPressAt = QPoint(x, y);
    };
    ChanelList_In->OnDblClick = [this] { ChanelList_InDblClick(); };
    // Selecting another output moves the marks in the input tree, which show what is on the
    // selected output.
    ChanelList_Out->OnChange = [this](plat::TTreeNode* node) { ChanelList_OutChange(node); };
    // The member is typed as the plain tree view. The cast is valid because the object was created
    // as a TCheckTree above.
    static_cast<plat::TCheckTree*>(ChanelList_Out)->OnStateChange = [this](plat::TTreeNode* node) {
        ChanelList_OutStateChange(node);
    };

    PopupMenu1 = new QMenu(ChanelList_In);
    N1 = PopupMenu1->addAction(QString());
    N1->setObjectName("N1");
    WindowTexts.bind(N1, "N1");
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    // The callback runs on the click position and decides whether N1 is visible for the node
    // there.
    plat::SetPopupMenu(ChanelList_In, PopupMenu1, [this](const QPoint& p) { PopupMenu1Popup(p); });
    PopupMenu2 = new QMenu(ChanelList_Out);
    N2 = PopupMenu2->addAction(QString());
    N2->setObjectName("N2");
    WindowTexts.bind(N2, "N2");
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    plat::SetPopupMenu(ChanelList_Out, PopupMenu2, [this](const QPoint& p) { PopupMenu2Popup(p); });

    CheckBox2 = new plat::TCheckBox(TabSheet3);
    CheckBox2->setObjectName("CheckBox2");
    WindowTexts.bind(CheckBox2, "CheckBox2");
    CheckBox2->OnClick = [this] { Outputs.AutoSort = CheckBox2->Checked(); };

    auto* page = new QVBoxLayout(TabSheet3);
    auto* labels = new QHBoxLayout;
    Label31 = NewLabel(TabSheet3, "Label31", "Label31");
    labels->addWidget(Label31, 1);
    labels->addWidget(NewLabel(TabSheet3, "Label36", "Label36"), 1);
    page->addLayout(labels);
    auto* trees = new QHBoxLayout;
    trees->addWidget(ChanelList_In, 1);
    trees->addWidget(ChanelList_Out, 1);
    page->addLayout(trees, 1);
    page->addWidget(CheckBox2);
    // Routes the page's resize events through eventFilter(), which keeps the width of the input
    // tree in step.
    TabSheet3->installEventFilter(this);
}

void TForm_Ipm128::ChanelList_InCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                               plat::TNodeDraw& draw) {
    DrawBlueNode(state, draw, TNodeShade::SelectedWins);
}

void TForm_Ipm128::ChanelList_OutCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                                plat::TNodeDraw& draw) {
    DrawBlueNode(state, draw, TNodeShade::SelectedWins);
}

void TForm_Ipm128::ChanelList_OutStateChange(plat::TTreeNode* node) {
    // Any changed state is set straight back to 0, so a click on an output node leaves no other
    // state behind.
    node->SetStateIndex(0);
}

void TForm_Ipm128::TabSheet3Resize() {
    // The input programs take half the page less 80 pixels; their heading
    // keeps their width.
    const int width = std::max(TabSheet3->width() / 2 - 80, 0);
    ChanelList_In->setFixedWidth(width);
    Label31->setFixedWidth(width);
}

void TForm_Ipm128::TabSheet5Show() {
    IpTable.RzListView1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Only watches: each event goes on to the base class, whose result is returned, so the pages still
// handle it themselves.
bool TForm_Ipm128::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TabSheet3 && event->type() == QEvent::Resize)
        TabSheet3Resize();
    else if (watched == TabSheet5 && event->type() == QEvent::Show)
        TabSheet5Show();
    return TInputMuxFrame::eventFilter(watched, event);
}

// ---- putting programs on ----

void TForm_Ipm128::ChanelList_InDblClick() {
    // Looks up the node at the stored press, not the selected one, so a double click on empty
    // space reports that nothing is selected instead of adding the current program.
    plat::TTreeNode* program = ChanelList_In->GetNodeAt(ChanelList_InPressAt.x(), ChanelList_InPressAt.y());
    if (!program) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        ChanelList_In->setFocus();
        return;
    }
    PutProgramOn(program);
}

void TForm_Ipm128::N1Click() {
    // PopupMenu1Popup() has already selected the right-clicked program.
    if (plat::TTreeNode* program = ChanelList_In->Selected())
        PutProgramOn(program);
}

// The node under the mouse becomes the selected one, so the item works on
// the program the user right-clicked, not on the one selected before.
void TForm_Ipm128::PopupMenu1Popup(const QPoint& viewportPos) {
    plat::TTreeNode* node = ChanelList_In->GetNodeAt(viewportPos.x(), viewportPos.y());
    // Level 1 is a program, level 0 an input. A program already marked as on the output is not
    // offered again.
    const bool program = node && node->Level() == 1 && node->ImageIndex() != kOnOutputImage;
    if (program)
        ChanelList_In->SetSelected(node);
    // N1 is hidden rather than disabled when the click did not hit a usable program.
    N1->setVisible(program);
}

void TForm_Ipm128::PopupMenu2Popup(const QPoint& viewportPos) {
    plat::TTreeNode* node = ChanelList_Out->GetNodeAt(viewportPos.x(), viewportPos.y());
    const bool program = node && node->Level() == 1;
    if (program)
        ChanelList_Out->SetSelected(node);
    // The same rule for the output tree: removal is offered on program nodes and hidden on the
    // outputs themselves.
    N2->setVisible(program);
}

// The common path of the double click and the menu. It checks the target and the limit, then
// leaves the work to AddProgramToOutput().
void TForm_Ipm128::PutProgramOn(plat::TTreeNode* program) {
    // The menu has tested this already, but a double click arrives here unfiltered: on an input's
    // node, or on a program that is already on the output.
    if (program->Level() != 1 || program->ImageIndex() == kOnOutputImage)
        return;
    plat::TTreeNode* output = ChanelList_Out->Selected();
    if (!output) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        ChanelList_Out->setFocus();
        return;
    }
    // The selection may be a program of the output, so climb to the top node, which carries the
    // output's number.
    while (output->Parent())
        output = output->Parent();
    // The output's child nodes are its programs, so their count is compared with the limit before
    // any table is touched.
    if (output->Count() >= TOutputPrograms::MaxPrograms) {
        Tell(QStringLiteral("PIDOver"), plat::MsgIcon::Information);
        return;
    }
    AddProgramToOutput(program, output);
}

// Expects a program node and a top-level output node. Returns true only if the program was added;
// on the other results it tells the user why and leaves both trees unchanged.
bool TForm_Ipm128::AddProgramToOutput(plat::TTreeNode* program, plat::TTreeNode* output) {
    const int i = int(dataOf(program->Parent()));
    // The node's position below its input selects the program in the model, so both have to be in
    // the same order.
    const int a = Outputs.InputProgramNumberAt(i, program->Index());
    const int o = int(dataOf(output));
    // Set before the build, so that the model has the word in the window's current language.
    Outputs.InputWord = WindowTexts.text("InputChannel");
    // Receives the number the program has on the output, which can differ from its number a on the
    // input. The new node shows and stores n, not a.
    int n = -1;
    switch (Outputs.BuildOutputTables(i, o, a, n)) {
    case TPlaceResult::PatMissing:
        Tell(QStringLiteral("PATNIL"), plat::MsgIcon::Error);
        return false;
    case TPlaceResult::PmtMissing:
        Tell(QStringLiteral("PMTNIL"), plat::MsgIcon::Error);
        return false;
    case TPlaceResult::NoRoom:
        Tell(QStringLiteral("PIDOver"), plat::MsgIcon::Information);
        return false;
    case TPlaceResult::Added:
        break;
    }
    plat::TTreeNode* node = psi::AddTreeNode(ChanelList_Out, output, OutputProgramText(i, n), kOnOutputImage, 0);
    node->SetData(reinterpret_cast<void*>(intptr_t(n)));
    output->SetExpanded(true);
    // Marks the source program, which also keeps PutProgramOn() from adding it a second time. Both
    // indexes are set so that the mark remains while the node is selected.
    program->SetImageIndex(kOnOutputImage);
    program->SetSelectedIndex(kOnOutputImage);
    RefreshOutputTableNodes(o);
    return true;
}

// Input 0 with number 5 gives "1_", the Label103 text, ":5 " and the service name.
// AddProgramToOutput() and RebuildOutputProgramNodes() both use it, so a rebuilt node reads like a
// newly added one.
QString TForm_Ipm128::OutputProgramText(int input, int number) const {
    return QString::number(input + 1) + "_" + WindowTexts.text("Label103") + ":" + QString::number(number) + " " +
           Outputs.ServiceNameOf(number);
}

// ---- taking them off ----

void TForm_Ipm128::N2Click() {
    plat::TTreeNode* node = ChanelList_Out->Selected();
    if (!node || node->Level() != 1)
        return;
    plat::TTreeNode* output = node->Parent();
    const int o = int(dataOf(output));
    // The number is read from the model by the node's position, before the removal deletes that
    // node.
    RemoveProgramFromOutput(o, Outputs.OutputProgramNumberAt(o, node->Index()));
    // The program's node is gone by now, so the selection goes to its output.
    ChanelList_Out->SetSelected(output);
    // Recomputes the marks from the model, which no longer lists the program, so its input node
    // can be chosen again.
    ChanelList_OutChange(output);
    RefreshOutputTableNodes(o);
}

// Removes the program from the model and deletes the node at the position the model reports. The
// editor tree is left to the callers, which run RefreshOutputTableNodes() afterwards.
void TForm_Ipm128::RemoveProgramFromOutput(int o, int number) {
    const int at = Outputs.RemoveProgramFromOutput(o, number);
    plat::TTreeNode* output = ChanelList_Out ? psi::FindChannelNode(ChanelList_Out, o) : nullptr;
    // A negative position means there is no node to delete, and the count guards against a tree
    // that holds fewer nodes than the model had programs.
    if (output && at >= 0 && at < output->Count())
        output->Item(at)->Delete();
}

void TForm_Ipm128::RemoveInputFromOutput(int input, int o) {
    std::vector<int> numbers;
    for (int k = 0; k < Outputs.ProgramCount(o); ++k)
        if (Outputs.ProgramSourceAt(o, k).first == input)
            numbers.push_back(Outputs.OutputProgramNumberAt(o, k));
    // An output without a program from this input is left alone, which spares rebuilding its
    // nodes.
    if (numbers.empty())
        return;
    Outputs.RemoveInputFromOutput(input, o);
    // Several positions may have vanished at once, so the program nodes are made anew instead of
    // being deleted one by one.
    RebuildOutputProgramNodes(o);
    RefreshOutputTableNodes(o);
}

// Recreates the output's program nodes in model order, so that child k again stands for program k,
// as N2Click() assumes.
void TForm_Ipm128::RebuildOutputProgramNodes(int o) {
    plat::TTreeNode* output = ChanelList_Out ? psi::FindChannelNode(ChanelList_Out, o) : nullptr;
    if (!output)
        return;
    output->DeleteChildren();
    for (int k = 0; k < Outputs.ProgramCount(o); ++k) {
        const int n = Outputs.OutputProgramNumberAt(o, k);
        plat::TTreeNode* node =
            psi::AddTreeNode(ChanelList_Out, output, OutputProgramText(Outputs.ProgramSourceAt(o, k).first, n),
                             kOnOutputImage, 0);
        node->SetData(reinterpret_cast<void*>(intptr_t(n)));
    }
}

// Empties the model only; neither tree is updated here.
void TForm_Ipm128::ClearOutputTables(int o) {
    Outputs.ClearOutputTables(o);
}

void TForm_Ipm128::MoveOutputTables(int from, int to) {
    Outputs.MoveOutputTables(from, to);
    // Both outputs changed, so the editor tree is redrawn for the source as well as for the
    // target.
    RefreshOutputTableNodes(from);
    RefreshOutputTableNodes(to);
}

// ---- the marks and the table nodes ----

void TForm_Ipm128::ChanelList_OutChange(plat::TTreeNode* node) {
    // With nothing selected, -1 clears the marks and sets none.
    if (!node) {
        MarkInputProgramsOfOutput(-1);
        return;
    }
    // A selected program counts as a selection of its output, so climb to the top node first.
    while (node->Parent())
        node = node->Parent();
    MarkInputProgramsOfOutput(int(dataOf(node)));
    // After the click that moved the selection: collapsing rows under the
    // mouse while the tree handles the press would move the selection again.
    const int o = int(dataOf(node));
    QMetaObject::invokeMethod(
        this,
        [this, o] {
            for (int k = 0; k < ChanelList_Out->topLevelItemCount(); ++k) {
                auto* top = static_cast<plat::TTreeNode*>(ChanelList_Out->topLevelItem(k));
                // Leaves the selected output expanded and collapses the others.
                top->SetExpanded(int(dataOf(top)) == o);
            }
        },
        Qt::QueuedConnection);
}

// Works in two passes: first every program loses its mark, then the ones on output o get it.
// Without the first pass, marks of the previously selected output would remain.
void TForm_Ipm128::MarkInputProgramsOfOutput(int o) {
    for (int k = 0; k < ChanelList_In->topLevelItemCount(); ++k) {
        auto* input = static_cast<plat::TTreeNode*>(ChanelList_In->topLevelItem(k));
        for (int c = 0; c < input->Count(); ++c) {
            input->Item(c)->SetImageIndex(kNotOnOutputImage);
            input->Item(c)->SetSelectedIndex(kNotOnOutputImage);
        }
    }
    // A negative number asks for clearing only.
    if (o < 0)
        return;
    for (int k = 0; k < Outputs.ProgramCount(o); ++k) {
        // Input and number describe where the program came from, so number is compared with the
        // input's program numbers, not with the one it has on the output.
        const auto [input, number] = Outputs.ProgramSourceAt(o, k);
        plat::TTreeNode* node = psi::FindChannelNode(ChanelList_In, input);
        // The null test sits in the loop condition: an input without a node in the tree is passed
        // over.
        for (int c = 0; node && c < node->Count(); ++c)
            if (Outputs.InputProgramNumberAt(input, c) == number) {
                node->Item(c)->SetImageIndex(kOnOutputImage);
                node->Item(c)->SetSelectedIndex(kOnOutputImage);
                break;
            }
    }
}

// Redraws the output's tables in the editor tree from the model. Call it after the model has
// changed; node pointers into these tables must not be kept across it.
void TForm_Ipm128::RefreshOutputTableNodes(int o) {
    // The editor tree may not exist yet or may have no node for this output.
    if (!TSTreeView || !psi::FindChannelNode(TSTreeView, o))
        return;
    // The old nodes of all five tables are cleared before any are shown, so nothing appears twice.
    // The PID list is not among them because ShowPidListNode() replaces its own lines.
    for (const char* key : {"CAT", "PAT", "SDT_Actual", "PMT", "NIT_Actual"})
        psi::ClearTableNode(TSTreeView, o, QString::fromLatin1(key));
    psi::ShowPatInTree(TSTreeView, Outputs.OutPatLists, o, Outputs.OutTsIds);
    psi::ShowCatInTree(TSTreeView, Outputs.OutCatLists, o);
    psi::ShowPmtInTree(TSTreeView, Outputs.OutPmts, o);
    psi::ShowSdtInTree(TSTreeView, Outputs.OutSdts, o);
    psi::ShowNitInTree(TSTreeView, Outputs.OutNits, o, false);
    // Runs after the tables are shown, since it only rewrites the texts of existing nodes.
    RefreshOutputNodeTexts(o);
    ShowPidListNode(o);
}

// Puts the output's service names into the PAT, PMT and SDT nodes by matching nodes with records
// by position. It adds and removes no nodes, but it does write transport stream ids into the SDT
// records.
void TForm_Ipm128::RefreshOutputNodeTexts(int o) {
    plat::TTreeNode* output = TSTreeView ? psi::FindChannelNode(TSTreeView, o) : nullptr;
    if (!output)
        return;
    const QString word = psi::PsiTreeText("Service_Id");
    const auto named = [&](int number) {
        return word + QString::number(number) + " " + Outputs.OutputServiceName(o, number);
    };
    const auto& tsIds = Outputs.OutTsIds[o];
    if (plat::TTreeNode* pat = psi::FindChildNoCase(TSTreeView, output, psi::PsiTreeText("PAT"))) {
        // Each further list hangs below the one before it; an empty list
        // has no node.
        plat::TTreeNode* list = pat->Count() > 0 ? pat->Item(0) : nullptr;
        for (size_t k = 0; list && k < Outputs.OutPatLists[o].size(); ++k) {
            if (!Outputs.OutPatLists[o][k])
                continue;
            // A list without an id of its own is shown with 0000.
            list->SetText("PAT:Transport_Stream_ID:" + hd::ToHex(k < tsIds.size() ? tsIds[k] : 0, 4));
            int c = 0;
            // Program number 0 is the PAT's entry for the network PID, not a service, and uses up
            // no node: for 0, 5, 7 the first node gets 5 and the second gets 7.
            for (const TPatInfo* p = Outputs.OutPatLists[o][k]; p; p = p->next)
                if (const int n = PsiGet16(p->program_number); n != 0 && c < list->Count())
                    list->Item(c++)->SetText(named(n));
            // The node of the following list sits among this list's children and is recognised by
            // its "PAT:" prefix. If there is none, next stays null and the loop ends.
            plat::TTreeNode* next = nullptr;
            for (int c2 = 0; c2 < list->Count(); ++c2)
                if (list->Item(c2)->Text().startsWith(QLatin1String("PAT:")))
                    next = list->Item(c2);
            list = next;
        }
    }
    // A table's n-th node stands for its n-th present record: an empty
    // record keeps its place (and its TS id) but has no node.
    if (plat::TTreeNode* pmt = psi::FindChildNoCase(TSTreeView, output, psi::PsiTreeText("PMT")))
        for (int n = 0; n < pmt->Count(); ++n)
            if (const TPmtInfo* p = tsindex::presentElement(Outputs.OutPmts[o], n))
                pmt->Item(n)->SetText(named(PsiGet16(p->program_number)));
    if (plat::TTreeNode* sdt = psi::FindChildNoCase(TSTreeView, output, psi::PsiTreeText("SDT_ACTUAL")))
        for (int n = 0; n < sdt->Count(); ++n) {
            // The record's real position is needed because the ids are stored by position. With a
            // null record first, node 0 stands for record 1 and takes the second id.
            const int k = tsindex::presentIndex(Outputs.OutSdts[o], n);
            if (k < 0)
                break;
            TSdtInfo* record = Outputs.OutSdts[o][size_t(k)];
            plat::TTreeNode* node = sdt->Item(n);
            if (size_t(k) < tsIds.size()) {
                node->SetText("SDT:Transport_Stream_ID:" + hd::ToHex(tsIds[size_t(k)], 4));
                // The record is changed along with the text, so the SDT carries the same id that
                // the tree shows.
                PsiSet16(record->transport_stream_id, uint16_t(tsIds[size_t(k)]));
            }
            int c = 0;
            for (const TServiceInfo* s = record->services; s && c < node->Count(); s = s->next)
                node->Item(c++)->SetText(named(PsiGet16(s->service_id)));
        }
}

// Finds the PID list node by its caption below the output. Without make, an absent node gives
// null, as does an output that has no node in the tree.
plat::TTreeNode* TForm_Ipm128::PidListNode(int o, bool make) {
    plat::TTreeNode* output = TSTreeView ? psi::FindChannelNode(TSTreeView, o) : nullptr;
    if (!output)
        return nullptr;
    const QString text = WindowTexts.text("PIDList");
    if (plat::TTreeNode* node = psi::FindChildNoCase(TSTreeView, output, text))
        return node;
    return make ? psi::AddTreeNode(TSTreeView, output, text, psi::kTableNodeImage, 0) : nullptr;
}

void TForm_Ipm128::ShowPidListNode(int o) {
    // A node is created only if there are lines to show. One that already exists is still found
    // when the list is empty, and is then emptied but kept.
    plat::TTreeNode* list = PidListNode(o, !Outputs.OutPidTexts[o].isEmpty());
    if (!list)
        return;
    // The lines are replaced as a whole, so the node always matches the model after this call.
    list->DeleteChildren();
    for (const QString& line : Outputs.OutPidTexts[o])
        psi::AddTreeNode(TSTreeView, list, line, psi::kEntryNodeImage, 0);
}

// Appends one line without redrawing the others, creating the list node if needed. The line must
// also be in Outputs.OutPidTexts, because the next ShowPidListNode() shows only what is stored
// there.
void TForm_Ipm128::ShowLastPidListLine(int o, const QString& line) {
    if (plat::TTreeNode* list = PidListNode(o, true))
        psi::AddTreeNode(TSTreeView, list, line, psi::kEntryNodeImage, 0);
}
