// The transport-stream editor's program transfer and PID remap list: the
// window side of TProgramTransfer (messages, nodes, the PID dialog).
#include "devmgr/core/Glob.h"
#include "devmgr/core/PidDialog.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "platform/Modal.h"

#include <algorithm>

using namespace tsindex;

// The key is looked up through Text, so callers pass a message key and not the wording. Without
// Glob the box has an empty caption.
void TTSForm::ShowMessage(const QString& key, plat::MsgIcon icon) {
    plat::messageBox(Text(key), Glob ? Glob->GetSelfCaption() : QString(), icon, plat::MsgButtons::OK, this);
}

// Turns a refusal from Transfer into its message. Added and NoTable stay silent: the first is
// success, and for the second the user is told nothing.
void TTSForm::ShowTransferResult(TTransferResult result) {
    switch (result) {
    case TTransferResult::Added:
    case TTransferResult::NoTable:
        break;
    case TTransferResult::PatMissing:
        ShowMessage("PATNIL");
        break;
    case TTransferResult::PmtMissing:
        ShowMessage("PMTNIL");
        break;
    case TTransferResult::ProgramMapFull:
        ShowMessage("ProgramMapFull");
        break;
    case TTransferResult::NoProgramNumber:
        ShowMessage("NoProgramNumber");
        break;
    case TTransferResult::NoOutputPid:
        ShowMessage("NoOutputPid");
        break;
    }
}

// ---- taking tables into an output ----

void TTSForm::AddProgramByNumber(const NodeLists& path, const QString& programNumberHex, int output, int input) {
    // path[2], the table node, is read below to tell which table the program was picked from.
    if (path.size() < 3)
        return;
    // Text that is not a hex number ends the call without a message.
    const std::optional<uint16_t> number = hexNumber(programNumberHex);
    if (!number)
        return;
    // FindProgramRecords fills these three through references. They are used only when it answers
    // Added, which here means that the records were found and not that anything has been added
    // yet.
    const TPatInfo* entry = nullptr;
    const TPmtInfo* pmt = nullptr;
    const TServiceInfo* service = nullptr;
    const TTransferResult found =
        Transfer.FindProgramRecords(TableKey(TableKindOf(path[2]->Text())), *number, input, entry, pmt, service);
    if (found != TTransferResult::Added) {
        ShowTransferResult(found);
        return;
    }
    AddProgramToOutput(entry, pmt, output, input, service);
}

// Transfer changes the tables first, and only on Added does the tree follow. The ShowAdded methods
// read the last element of each list, so they show the right entry only when they run directly
// after a successful add.
void TTSForm::AddProgramToOutput(const TPatInfo* patEntry, const TPmtInfo* pmt, int output, int input,
                                 const TServiceInfo* service) {
    Transfer.InputWord = Text("InputChannel");
    const TTransferResult result = Transfer.AddProgramToOutput(patEntry, pmt, output, input, service);
    if (result != TTransferResult::Added) {
        ShowTransferResult(result);
        return;
    }
    // One node per table is appended, where the sections line up, instead of showing each table
    // anew.
    ShowAddedPatEntry(output);
    ShowAddedPmt(output);
    ShowAddedService(output);
    RefreshChannelTexts(output);
    // This hook must come last: TTSFormScm8 overrides it and takes the last PMT node as the new
    // program, which exists only after ShowAddedPmt.
    programCopied(output);
}

// Follows the pattern of AddProgramToOutput for a single CA record: data first, then the node, and
// on refusal a message with the tree untouched.
void TTSForm::PassCaSystem(TCatInfo* record, int input, int output) {
    Transfer.InputWord = Text("InputChannel");
    const TTransferResult result = Transfer.PassCaSystem(record, input, output);
    if (result != TTransferResult::Added) {
        ShowTransferResult(result);
        return;
    }
    ShowAddedCaRecord(output);
}

// Text front for the check in Transfer. A PID that cannot be read counts as taken, so callers
// refuse it the same way as a real clash.
bool TTSForm::IsOutputPidTaken(const QString& inputPid, QString& candidate, int output, int input) {
    const std::optional<uint16_t> in = hexNumber(inputPid);
    const std::optional<uint16_t> out = hexNumber(candidate);
    if (!in || !out)
        return true;
    uint16_t c = *out;
    const bool taken = Transfer.IsOutputPidTaken(*in, c, output, input);
    // The candidate goes back to the caller as four hex digits, with any change Transfer made to
    // it. Callers must map this value and not the text they started with.
    candidate = hex4(c);
    return taken;
}

// Here ordinal is the output counted from zero, while most methods of this class take a channel.
// If either PID cannot be read, no mapping is made and no message appears.
void TTSForm::AddPidMapping(int input, int ordinal, bool listIt, uint8_t kind, const QString& name,
                            const QString& outputPid, const QString& inputPid) {
    const std::optional<uint16_t> out = hexNumber(outputPid);
    const std::optional<uint16_t> in = hexNumber(inputPid);
    if (!out || !in)
        return;
    Transfer.InputWord = Text("InputChannel");
    Transfer.AddPidMapping(input, ordinal, listIt, kind, name, *out, *in);
}

void TTSForm::AppendPidListNode(int channel, const QString& line) {
    if (plat::TTreeNode* table = TableNode(channel, TTableKind::PidList, true))
        addItem(table, line, channel);
}

// ---- removing programs ----

void TTSForm::RemoveProgramNodes(int channel, uint16_t number) {
    // Nodes are matched to list entries by position, so this has to run while the lists still hold
    // the program.
    if (plat::TTreeNode* pat = TableNode(channel, TTableKind::Pat, false))
        for (int i = 0; i < pat->Count(); ++i) {
            TPatInfo* list = presentElement(PatLists[channel], i);
            // n counts nodes, not entries, because program number 0 has no node in the tree. For
            // entries 0, 5 and 7, removing 7 skips 0, counts 5 and deletes child 1.
            int n = 0;
            for (const TPatInfo* e = list; e; e = e->next) {
                if (PsiGet16(e->program_number) == 0)
                    continue;
                if (PsiGet16(e->program_number) == number) {
                    if (plat::TTreeNode* node = pat->Item(i)->Item(n))
                        node->Delete();
                    // Only the first match in a section goes. The deletion shifts the later nodes,
                    // so n would no longer fit them.
                    break;
                }
                ++n;
            }
        }
    if (plat::TTreeNode* pmt = TableNode(channel, TTableKind::Pmt, false)) {
        // Backwards, so the nodes still to look at keep their positions.
        for (int i = pmt->Count() - 1; i >= 0; --i)
            if (const TPmtInfo* p = presentElement(PmtLists[channel], i); p && PsiGet16(p->program_number) == number)
                pmt->Item(i)->Delete();
    }
    if (plat::TTreeNode* sdt = TableNode(channel, TTableKind::SdtActual, false))
        for (int i = 0; i < sdt->Count(); ++i) {
            const TSdtInfo* section = presentElement(SdtActual[channel], i);
            int n = 0;
            // Every service has a node, so here n advances with each entry, unlike in the PAT.
            for (const TServiceInfo* s = section ? section->services : nullptr; s; s = s->next, ++n)
                if (PsiGet16(s->service_id) == number) {
                    if (plat::TTreeNode* node = sdt->Item(i)->Item(n))
                        node->Delete();
                    break;
                }
        }
}

// Takes the number as decimal text and removes the program from the tree, the tables and the
// program map of an output. Unreadable text, a number above 65535 or an input channel changes
// nothing.
void TTSForm::RemoveProgram(int channel, const QString& programNumber) {
    bool ok = false;
    const uint number = programNumber.trimmed().toUInt(&ok);
    if (!ok || number > 0xFFFF || !IsOutputChannel(channel))
        return;
    // The nodes go before the data, because RemoveProgramNodes finds them by reading the lists
    // that the next calls shorten.
    RemoveProgramNodes(channel, uint16_t(number));
    RemoveProgramFromPat(channel, uint16_t(number));
    RemoveProgramFromPmts(channel, uint16_t(number));
    RemoveProgramFromSdt(channel, uint16_t(number));
    RemoveProgramFromMap(channel, uint16_t(number));
    // Comes last, so the PID list is rebuilt and shown after the tables and the map have lost the
    // program.
    PrunePidMappings(channel);
}

// Forwards to Transfer and handles no node itself, like the three methods after it. RemoveProgram
// is the call that keeps tree and data together.
void TTSForm::RemoveProgramFromPat(int channel, uint16_t number) {
    Transfer.RemoveProgramFromPat(channel, number);
}

void TTSForm::RemoveProgramFromPmts(int channel, uint16_t number) {
    Transfer.RemoveProgramFromPmts(channel, number);
}

void TTSForm::RemoveProgramFromSdt(int channel, uint16_t number) {
    Transfer.RemoveProgramFromSdt(channel, number);
}

void TTSForm::RemoveProgramFromMap(int channel, uint16_t number) {
    Transfer.RemoveProgramFromMap(channel, number);
}

void TTSForm::RemoveProgramsOfInput(int input, int output) {
    // RemoveProgram parses decimal text, so 0x0010 has to be handed over as "16".
    for (uint16_t number : Transfer.ProgramsOfInput(input, output))
        RemoveProgram(output, QString::number(number));
}

void TTSForm::PrunePidMappings(int channel) {
    Transfer.PrunePidMappings(channel);
    // ShowPidList adds lines to whatever the table node already has. Without this removal the old
    // lines would stay beside the new ones.
    RemovePidListNode(channel);
    ShowPidList(channel);
}

// ---- PID list ----

void TTSForm::RebuildOutputPidList(int channel) {
    Transfer.InputWord = Text("InputChannel");
    Transfer.RebuildOutputPidList(channel);
}

// Gives the PID with its roles as text. An unreadable PID comes back as typed with the word for
// unknown, so "ZZ" becomes "ZZ:Unknow", or the Chinese word when the language is 1.
QString TTSForm::inputPidRoles(const QString& pid, int channel) const {
    const std::optional<uint16_t> p = hexNumber(pid);
    const QString unknown = Glob && Glob->GetLanguage() == 1 ? QStringLiteral("未知") : QStringLiteral("Unknow");
    return p ? Transfer.PidRoleText(*p, channel, unknown) : pid + ":" + unknown;
}

void TTSForm::ShowPidList(int channel) {
    // An output's list is derived data and is rebuilt first, because the test for an empty list
    // below must see the new lines.
    if (IsOutputChannel(channel))
        RebuildOutputPidList(channel);
    // An empty list returns before TableNode is called, so no table node is requested for it.
    if (channel < 0 || channel >= int(PidLists.size()) || PidLists[channel].isEmpty())
        return;
    plat::TTreeNode* table = TableNode(channel, TTableKind::PidList, true);
    if (!table)
        return;
    // Output lines are shown as they were built. For an input only the first four characters, the
    // PID, are kept and the role text is worked out anew.
    for (const QString& line : PidLists[channel])
        addItem(table, IsOutputChannel(channel) ? line : PidRoleText(line.left(4), channel), channel);
}

// Opens the PID dialog for the selected node. The result is handled in PidDialogOk, which runs
// while the modal call is still going on.
void TTSForm::N1Click() {
    if (!TSTreeView->Selected())
        return;
    // The dialog is made on first use and kept as a child of the window, so the handlers are
    // connected only once.
    if (!PidDialog) {
        PidDialog = new TPID_Form(this);
        PidDialog->Button1->OnClick = [this] { PidDialogOk(); };
        PidDialog->Button2->OnClick = [this] { PidDialogCancel(); };
    }
    PidDialog->SetChannelCount(InputCount);
    // The dialog is the window's: the device is not removed while it is open.
    const THandlerHold hold(this);
    plat::execModal(*PidDialog);
}

// The target output comes from the tree selection and the input from the combo box. A selection
// outside the outputs closes the dialog without a mapping.
void TTSForm::PidDialogOk() {
    const int channel = selectedNodeChannel();
    if (channel < 0 || !IsOutputChannel(channel)) {
        PidDialog->reject();
        return;
    }
    const int input = PidDialog->ComboBox1->ItemIndex();
    const QString inputPid = PidDialog->Edit1->Text().trimmed();
    QString outputPid = PidDialog->Edit2->Text().trimmed();
    // True also covers PIDs that cannot be read. The dialog stays open with the focus on the
    // output PID, so the entry can be corrected.
    if (IsOutputPidTaken(inputPid, outputPid, channel, input)) {
        plat::messageBox(PidDialog->siLang_PID.text("ishave"), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Error, plat::MsgButtons::OK, PidDialog);
        PidDialog->Edit2->SetFocus();
        return;
    }
    PidDialog->accept();
    // outputPid was normalised by the check above: "64" is mapped as "0064".
    AddPidMapping(input, channel - InputCount, true, PidKindUser, {}, outputPid, inputPid);
}

void TTSForm::PidDialogCancel() {
    PidDialog->reject();
}

void TTSForm::N2Click() {
    plat::TTreeNode* node = TSTreeView->Selected();
    const int channel = selectedNodeChannel();
    // PID lines sit at level 3, directly under their table node.
    if (!node || !IsOutputChannel(channel) || node->Level() != 3)
        return;
    // The node goes only when Transfer really removed the line, so a refusal leaves tree and list
    // in step.
    if (Transfer.RemovePidLine(channel, node->Text()))
        node->Delete();
}

// ---- what the add operations just appended ----

namespace {
// The section node of element 0 of the channel's array, which the add
// operations append to: the table's first child, made as the full show
// makes it when there is none. Null when element 0 has no node of its own:
// it was empty before the add, and the first node stands for a later one.
template <class T>
plat::TTreeNode* firstElementNode(plat::TTreeNode* table, const std::vector<T*>& elements,
                                  const std::function<plat::TTreeNode*()>& make) {
    // The add has already changed the array, so this counts the new element too. With {new, B} and
    // a node only for B, the table has 1 child against 2 elements and the result is null. With {A,
    // B} and two nodes the counts agree, and child 0 is A.
    const auto present = std::count_if(elements.begin(), elements.end(), [](const T* e) { return e != nullptr; });
    if (table->Count() > 0 && table->Count() != present)
        return nullptr;
    return table->Count() > 0 ? table->Item(0) : make();
}

// Finds the entry an add has just appended to the end of the list. A null list gives null, and the
// callers then add nothing.
template <class T>
const T* lastOf(const T* list) {
    while (list && list->next)
        list = list->next;
    return list;
}
} // namespace

// Adds a single line for the entry at the end of list 0, keeping the nodes that are already there.
// Only when the nodes no longer line up with the lists is the whole table shown again.
void TTSForm::ShowAddedPatEntry(int channel) {
    plat::TTreeNode* table = TableNode(channel, TTableKind::Pat, true);
    if (!table)
        return;
    const QString word = Text("Service_Id");
    const auto& tsIds = PatTsIds[channel];
    const PPAT_INFOS& lists = PatLists[channel];
    plat::TTreeNode* section = firstElementNode(table, lists, [&] {
        return addItem(table, "PAT:Transport_Stream_ID:" + hex4(tsIds.empty() ? 0 : tsIds[0]), channel);
    });
    // Each section node stands for its own list again.
    if (!section) {
        // ShowPat appends, so the old section nodes have to go first.
        table->DeleteChildren();
        ShowPat(channel);
        return;
    }
    const TPatInfo* last = lastOf(lists.empty() ? nullptr : lists[0]);
    // Program number 0 gets no line. RemoveProgramNodes skips it when counting, so a line for it
    // would make later removals hit the wrong node.
    if (last && PsiGet16(last->program_number) != 0)
        addItem(section, word + dec(last->program_number), channel);
}

// Each PMT is a direct child of the table, so no section node is needed. The new one is the last
// element that is not null; empty places in the array are passed over.
void TTSForm::ShowAddedPmt(int channel) {
    plat::TTreeNode* table = TableNode(channel, TTableKind::Pmt, true);
    const TPmtInfo* last = nullptr;
    for (const TPmtInfo* p : PmtLists[channel])
        if (p)
            last = p;
    if (table && last)
        psi::AddPmtNode(TSTreeView, table, last, Text("Service_Id"), itemImage(channel), programBox(channel));
}

// Works as ShowAddedPatEntry does, with the services of SDT element 0 in place of the PAT entries.
void TTSForm::ShowAddedService(int channel) {
    plat::TTreeNode* table = TableNode(channel, TTableKind::SdtActual, true);
    if (!table)
        return;
    const PSDT_INFOS& sdts = SdtActual[channel];
    const TSdtInfo* first = presentElement(sdts, 0);
    plat::TTreeNode* section = firstElementNode(table, sdts, [&] {
        return addItem(table, "SDT:Transport_Stream_ID:" + hex4(first ? PsiGet16(first->transport_stream_id) : 0),
                       channel);
    });
    if (!section) {
        table->DeleteChildren();
        ShowSdtActual(channel);
        return;
    }
    // An absent first SDT or one without services gives null, and the section node is then left as
    // it is.
    if (const TServiceInfo* last = lastOf(sdts.empty() || !sdts[0] ? nullptr : sdts[0]->services))
        psi::AddServiceNode(TSTreeView, section, last, Text("Service_Id"), itemImage(channel));
}

// The CAT counterpart of ShowAddedPatEntry: the last record of list 0 gets a node, and the table
// is shown anew if element 0 has no node of its own.
void TTSForm::ShowAddedCaRecord(int channel) {
    plat::TTreeNode* table = TableNode(channel, TTableKind::Cat, true);
    if (!table)
        return;
    const PCAT_INFOS& lists = CatLists[channel];
    plat::TTreeNode* section = firstElementNode(table, lists, [&] { return addItem(table, "CAT", channel); });
    if (!section) {
        table->DeleteChildren();
        ShowCat(channel);
        return;
    }
    if (const TCatInfo* last = lastOf(lists.empty() ? nullptr : lists[0]))
        psi::AddCaRecordNode(TSTreeView, section, last, itemImage(channel));
}
