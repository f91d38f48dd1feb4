// The NIT editors' routines by page: each runs its page editor's operation
// (NitEditor) on that page's tree, under the name the page's code uses.
#include "hubdesk/nit/NitEditors.h"
#include "platform/TreeView.h"

// ----- Trees ---------------------------------------------------------------------------------

void NitEditors::BuildNitTreeScrambler() { editor(NitPage::Scrambler).BuildNitTree(); }
// Passes no tree number and relies on the default of the editor's operation, as do the other
// routines here that take no number for a page. What the operation does belongs in NitEditor,
// where a change reaches every page; a change here affects one.
void NitEditors::BuildNitTreeEncoderMux() { editor(NitPage::EncoderMux).BuildNitTree(); }
// The number goes on unchanged. MenuItem25Click passes the selected input channel after copying
// that channel's NIT, so 2 builds tree 2.
void NitEditors::BuildNitTreeQam4(int s) { editor(NitPage::Qam4).BuildNitTree(s); }
// Uses the same page editor as BuildNitTreeQam4 but its input operation, so the two trees of the
// page share one editor object's rules.
void NitEditors::BuildNitTreeQam4Input(int s) { editor(NitPage::Qam4).BuildInputNitTree(s); }
// T_save_nitClick passes 1 here, right after it has copied input 1 to the output.
void NitEditors::BuildNitTreeDvbt(int b) { editor(NitPage::Dvbt).BuildNitTree(b); }
void NitEditors::BuildNitTreeDvbtInput(int b) { editor(NitPage::Dvbt).BuildInputNitTree(b); }
void NitEditors::BuildInputNitTreeSingleMux(int n) { editor(NitPage::SingleMux).BuildInputNitTree(n); }
void NitEditors::BuildInputNitTreeScrambler(int n) { editor(NitPage::Scrambler).BuildInputNitTree(n); }
// The editor's operation is called CopyWholeOutput, yet n is the input channel to copy from.
// Savetooutput2Click calls this just when n isn't 0.
void NitEditors::CopyInputNitToOutputScrambler(int n) { editor(NitPage::Scrambler).CopyWholeOutput(n); }
// The single-mux twin of the scrambler copy, under the same rule for n from Savetooutput1Click.
void NitEditors::CopyInputNitToOutputSingleMux(int n) { editor(NitPage::SingleMux).CopyWholeOutput(n); }

// ----- Lookups -------------------------------------------------------------------------------

int NitEditors::FindNetworkNameNodeEncoderMux() { return editor(NitPage::EncoderMux).FindNetworkNameNode(); }
// s is handed on as it is, without the + 1 that the lookups with a t parameter add.
int NitEditors::FindNetworkNameNodeQam4(int s) { return editor(NitPage::Qam4).FindNetworkNameNode(s); }
int NitEditors::FindNetworkNameNodeDvbt() { return editor(NitPage::Dvbt).FindNetworkNameNode(); }
// The second argument switches the search to the input tree; without it the same call searches the
// output tree. A node found by one must not be used in the other.
int NitEditors::FindNetworkNameNodeQam4Input(int s) { return editor(NitPage::Qam4).FindNetworkNameNode(s, true); }
int NitEditors::FindNetworkNameNodeSingleMux() { return editor(NitPage::SingleMux).FindNetworkNameNode(); }

int NitEditors::FindLcnNodeQam4(int s) { return editor(NitPage::Qam4).FindLcnNode(s); }
int NitEditors::FindLcnNodeDvbt() { return editor(NitPage::Dvbt).FindLcnNode(); }
// As with the network name lookup, true selects the input tree and s still says which one.
int NitEditors::FindLcnNodeQam4Input(int s) { return editor(NitPage::Qam4).FindLcnNode(s, true); }
int NitEditors::FindLcnNodeEncoderMux() { return editor(NitPage::EncoderMux).FindLcnNode(); }
int NitEditors::FindLcnNodeSingleMux() { return editor(NitPage::SingleMux).FindLcnNode(); }

// Runs FindNitNetworkNameNode, a different editor operation from the FindNetworkNameNode behind
// the similarly named routines above. Both return an int, so picking the wrong one goes unnoticed
// by the compiler.
int NitEditors::FindNitNetworkNameNodeSingleMux() { return editor(NitPage::SingleMux).FindNitNetworkNameNode(); }
int NitEditors::FindNitNetworkNameNodeScrambler() { return editor(NitPage::Scrambler).FindNitNetworkNameNode(); }
int NitEditors::FindNitNetworkNameNodeEncoderMux() { return editor(NitPage::EncoderMux).FindNitNetworkNameNode(); }
// Takes s unchanged, like the other two network-level lookups of this page.
int NitEditors::FindNitNetworkNameNodeQam4(int s) { return editor(NitPage::Qam4).FindNitNetworkNameNode(s); }
int NitEditors::FindNitNetworkNameNodeDvbt() { return editor(NitPage::Dvbt).FindNitNetworkNameNode(); }

int NitEditors::FindOrigNetIdNodeScrambler(const QString& tsId) {
    return editor(NitPage::Scrambler).FindOrigNetIdNode(tsId);
}
int NitEditors::FindOrigNetIdNodeEncoderMux(const QString& tsId) {
    return editor(NitPage::EncoderMux).FindOrigNetIdNode(tsId);
}
int NitEditors::FindOrigNetIdNodeQam4(const QString& tsId, int t) {
    // t counts from 0 and the editor from 1, so t = 0 asks for 1 and t = 3 for 4. Dropping the + 1
    // would search one tree too low. The routines of this page with an s parameter already count
    // from 1.
    return editor(NitPage::Qam4).FindOrigNetIdNode(tsId, t + 1);
}
int NitEditors::FindOrigNetIdNodeSingleMux(const QString& tsId) {
    return editor(NitPage::SingleMux).FindOrigNetIdNode(tsId);
}
int NitEditors::FindOrigNetIdNodeDvbt(const QString& tsId) { return editor(NitPage::Dvbt).FindOrigNetIdNode(tsId); }

int NitEditors::TsNodeExistsSingleMux(const QString& tsId) { return editor(NitPage::SingleMux).TsNodeExists(tsId); }
int NitEditors::TsNodeExistsScrambler(const QString& tsId) { return editor(NitPage::Scrambler).TsNodeExists(tsId); }
int NitEditors::TsNodeExistsEncoderMux(const QString& tsId) { return editor(NitPage::EncoderMux).TsNodeExists(tsId); }
// Takes s from 1, so the tree that FindOrigNetIdNodeQam4 knows as t = 0 is s = 1 here. Convert
// when passing the same tree to both.
int NitEditors::TsNodeExistsQam4(const QString& tsId, int s) { return editor(NitPage::Qam4).TsNodeExists(tsId, s); }
int NitEditors::TsNodeExistsDvbt(const QString& tsId) { return editor(NitPage::Dvbt).TsNodeExists(tsId); }
int NitEditors::TsNodeExistsQam4Input(const QString& tsId, int s) {
    // The input form needs both s and the flag; s keeps the numbering of the output form.
    return editor(NitPage::Qam4).TsNodeExists(tsId, s, true);
}
// The 1 must be spelled out because the input flag is the third argument; left out, true would be
// taken as the number.
int NitEditors::TsNodeExistsDvbtInput(const QString& tsId) { return editor(NitPage::Dvbt).TsNodeExists(tsId, 1, true); }
// The channel comes before the ts id here, the reverse of the Qam4 form, and is swapped back for
// the editor.
int NitEditors::TsNodeExistsSingleMuxInput(int n, const QString& tsId) {
    return editor(NitPage::SingleMux).TsNodeExists(tsId, n, true);
}
int NitEditors::TsNodeExistsScramblerInput(int n, const QString& tsId) {
    // Same order change as in the single-mux form, for the scrambler's input tree n.
    return editor(NitPage::Scrambler).TsNodeExists(tsId, n, true);
}

int NitEditors::FindTsUserDescriptorNodeSingleMux(const QString& tsId) {
    return editor(NitPage::SingleMux).FindTsUserDescriptorNode(tsId);
}
int NitEditors::FindTsUserDescriptorNodeDvbt(const QString& tsId) {
    return editor(NitPage::Dvbt).FindTsUserDescriptorNode(tsId);
}
int NitEditors::FindTsUserDescriptorNodeScrambler(const QString& tsId) {
    return editor(NitPage::Scrambler).FindTsUserDescriptorNode(tsId);
}
int NitEditors::FindTsUserDescriptorNodeEncoderMux(const QString& tsId) {
    return editor(NitPage::EncoderMux).FindTsUserDescriptorNode(tsId);
}
int NitEditors::FindTsUserDescriptorNodeQam4(const QString& tsId, int t) {
    // A zero-based t again, raised by one for the editor.
    return editor(NitPage::Qam4).FindTsUserDescriptorNode(tsId, t + 1);
}
// Goes through the plain DVB-T lookup instead of the editor, so the grid and the tree code can't
// get different answers.
int NitEditors::FindTsUserDescriptorNodeDvbtGrid(const QString& tsId) { return FindTsUserDescriptorNodeDvbt(tsId); }

int NitEditors::FindTsDeliveryNodeScrambler(const QString& tsId) {
    return editor(NitPage::Scrambler).FindTsDeliveryNode(tsId);
}
int NitEditors::FindTsDeliveryNodeEncoderMux(const QString& tsId) {
    return editor(NitPage::EncoderMux).FindTsDeliveryNode(tsId);
}
int NitEditors::FindTsDeliveryNodeQam4(const QString& tsId, int t) {
    // Adds one like the other t lookups, so one t value can be used for a stream's ids, user
    // descriptors, delivery and service list nodes alike.
    return editor(NitPage::Qam4).FindTsDeliveryNode(tsId, t + 1);
}
int NitEditors::FindTsDeliveryNodeDvbt(const QString& tsId) { return editor(NitPage::Dvbt).FindTsDeliveryNode(tsId); }
int NitEditors::FindTsDeliveryNodeSingleMux(const QString& tsId) {
    return editor(NitPage::SingleMux).FindTsDeliveryNode(tsId);
}

// The argument is the text of the transport stream's node, not the bare ts id that the delivery
// and user descriptor lookups take. The same holds for the four routines after it.
int NitEditors::FindTsServiceListNodeSingleMux(const QString& tsNodeText) {
    return editor(NitPage::SingleMux).FindTsServiceListNode(tsNodeText);
}
int NitEditors::FindTsServiceListNodeScrambler(const QString& tsNodeText) {
    return editor(NitPage::Scrambler).FindTsServiceListNode(tsNodeText);
}
int NitEditors::FindTsServiceListNodeEncoderMux(const QString& tsNodeText) {
    return editor(NitPage::EncoderMux).FindTsServiceListNode(tsNodeText);
}
int NitEditors::FindTsServiceListNodeQam4(const QString& tsNodeText, int t) {
    // Both differences meet here: the node's text instead of the id, and t from 0.
    return editor(NitPage::Qam4).FindTsServiceListNode(tsNodeText, t + 1);
}
int NitEditors::FindTsServiceListNodeDvbt(const QString& tsNodeText) {
    return editor(NitPage::Dvbt).FindTsServiceListNode(tsNodeText);
}

// ----- Add commands --------------------------------------------------------------------------

void NitEditors::AddNitSectionQam4() { editor(NitPage::Qam4).AddNitSection(); }
// Takes no tree number, so where the stream goes is settled within the editor; q4tsClick has none
// to give.
void NitEditors::AddNitTsQam4() { editor(NitPage::Qam4).AddNitTs(); }
void NitEditors::AddNitSectionDvbt() { editor(NitPage::Dvbt).AddNitSection(); }
void NitEditors::AddNitTsDvbt() { editor(NitPage::Dvbt).AddNitTs(); }

// Makes just the add call. The check boxes are a separate operation, ClearNitCheckStatesScrambler,
// which this routine doesn't call.
void NitEditors::AddQamDescriptorScrambler() { editor(NitPage::Scrambler).AddQamDescriptor(); }
void NitEditors::AddQpskDescriptorScrambler() { editor(NitPage::Scrambler).AddQpskDescriptor(); }
void NitEditors::AddCofdmDescriptorScrambler() { editor(NitPage::Scrambler).AddCofdmDescriptor(); }
void NitEditors::AddQamDescriptorEncoderMux() { editor(NitPage::EncoderMux).AddQamDescriptor(); }
void NitEditors::AddQpskDescriptorEncoderMux() { editor(NitPage::EncoderMux).AddQpskDescriptor(); }
void NitEditors::AddCofdmDescriptorEncoderMux() { editor(NitPage::EncoderMux).AddCofdmDescriptor(); }
void NitEditors::AddQamDescriptorQam4() { editor(NitPage::Qam4).AddQamDescriptor(); }
void NitEditors::AddQpskDescriptorQam4() { editor(NitPage::Qam4).AddQpskDescriptor(); }
void NitEditors::AddCofdmDescriptorQam4() { editor(NitPage::Qam4).AddCofdmDescriptor(); }
void NitEditors::AddQamDescriptorDvbt() { editor(NitPage::Dvbt).AddQamDescriptor(); }
void NitEditors::AddQpskDescriptorDvbt() { editor(NitPage::Dvbt).AddQpskDescriptor(); }
void NitEditors::AddCofdmDescriptorDvbt() { editor(NitPage::Dvbt).AddCofdmDescriptor(); }
// Exists for the scrambler page alone among these routines, as its NIT branch is the one kept
// without check boxes.
void NitEditors::ClearNitCheckStatesScrambler() { editor(NitPage::Scrambler).ClearNitCheckStates(); }

void NitEditors::AddServiceListScrambler() { editor(NitPage::Scrambler).AddServiceList(); }
void NitEditors::AddServiceListEncoderMux() { editor(NitPage::EncoderMux).AddServiceList(); }
void NitEditors::AddServiceListQam4() { editor(NitPage::Qam4).AddServiceList(); }
void NitEditors::AddServiceListDvbt() { editor(NitPage::Dvbt).AddServiceList(); }
// Unlike AddServiceListScrambler, which takes no argument, this needs the ts id of the stream that
// gets the service.
void NitEditors::AddServiceScrambler(const QString& tsId) { editor(NitPage::Scrambler).AddService(tsId); }
void NitEditors::AddServiceEncoderMux(const QString& tsId) { editor(NitPage::EncoderMux).AddService(tsId); }
// t is from 0 as in the lookups, so a t that found a stream's node can be passed on as it is.
void NitEditors::AddServiceQam4(const QString& tsId, int t) { editor(NitPage::Qam4).AddService(tsId, t + 1); }
void NitEditors::AddServiceDvbt(const QString& tsId) { editor(NitPage::Dvbt).AddService(tsId); }
void NitEditors::AddServiceSingleMux(const QString& tsId) { editor(NitPage::SingleMux).AddService(tsId); }

void NitEditors::AddNetworkNameScrambler() { editor(NitPage::Scrambler).AddNetworkName(); }
// A menu command without arguments; g4netnameClick runs it, and the editor picks the place.
void NitEditors::AddNetworkNameEncoderMux() { editor(NitPage::EncoderMux).AddNetworkName(); }
void NitEditors::AddNetworkNameQam4() { editor(NitPage::Qam4).AddNetworkName(); }
void NitEditors::AddNetworkNameDvbt() { editor(NitPage::Dvbt).AddNetworkName(); }

void NitEditors::AddLcnDescriptorEncoderMux() { editor(NitPage::EncoderMux).AddLcnDescriptor(); }
// Adds the descriptor, while AddLcnEntryQam4 adds an entry; the two are separate editor operations
// and take different arguments.
void NitEditors::AddLcnDescriptorQam4() { editor(NitPage::Qam4).AddLcnDescriptor(); }
void NitEditors::AddLcnDescriptorDvbt() { editor(NitPage::Dvbt).AddLcnDescriptor(); }
void NitEditors::AddLcnDescriptorSingleMux() { editor(NitPage::SingleMux).AddLcnDescriptor(); }
void NitEditors::AddLcnEntryEncoderMux() { editor(NitPage::EncoderMux).AddLcnEntry(); }
// s counts from 1 here and isn't raised, unlike t in AddServiceQam4.
void NitEditors::AddLcnEntryQam4(int s) { editor(NitPage::Qam4).AddLcnEntry(s); }
// Takes a number although the page's lookups for the same descriptor, such as FindLcnNodeDvbt,
// rely on the default.
void NitEditors::AddLcnEntryDvbt(int s) { editor(NitPage::Dvbt).AddLcnEntry(s); }
void NitEditors::AddLcnEntrySingleMux() { editor(NitPage::SingleMux).AddLcnEntry(); }

void NitEditors::AddPrivateDescriptorScrambler() { editor(NitPage::Scrambler).AddPrivateDescriptor(); }
void NitEditors::AddPrivateDescriptorEncoderMux() { editor(NitPage::EncoderMux).AddPrivateDescriptor(); }
void NitEditors::AddPrivateDescriptorQam4() { editor(NitPage::Qam4).AddPrivateDescriptor(); }
void NitEditors::AddPrivateDescriptorDvbt() { editor(NitPage::Dvbt).AddPrivateDescriptor(); }
// Adds to the stream with this ts id, whereas AddNetworkPrivateDescriptorScrambler takes no id
// because it works at network level. AddPrivateDescriptorScrambler is the menu command and is a
// third, separate operation.
void NitEditors::AddTsPrivateDescriptorScrambler(const QString& tsId) {
    editor(NitPage::Scrambler).AddTsPrivateDescriptor(tsId);
}
void NitEditors::AddTsPrivateDescriptorEncoderMux(const QString& tsId) {
    editor(NitPage::EncoderMux).AddTsPrivateDescriptor(tsId);
}
void NitEditors::AddTsPrivateDescriptorQam4(const QString& tsId, int t) {
    // The stream-level adder takes t from 0 and raises it; the network-level one for this page
    // takes s from 1.
    editor(NitPage::Qam4).AddTsPrivateDescriptor(tsId, t + 1);
}
void NitEditors::AddTsPrivateDescriptorDvbt(const QString& tsId) { editor(NitPage::Dvbt).AddTsPrivateDescriptor(tsId); }
void NitEditors::AddTsPrivateDescriptorSingleMux(const QString& tsId) {
    editor(NitPage::SingleMux).AddTsPrivateDescriptor(tsId);
}
void NitEditors::AddNetworkPrivateDescriptorScrambler() { editor(NitPage::Scrambler).AddNetworkPrivateDescriptor(); }
void NitEditors::AddNetworkPrivateDescriptorEncoderMux() { editor(NitPage::EncoderMux).AddNetworkPrivateDescriptor(); }
// Passes s unchanged: for the first tree call this with 1, but AddTsPrivateDescriptorQam4 with 0.
void NitEditors::AddNetworkPrivateDescriptorQam4(int s) { editor(NitPage::Qam4).AddNetworkPrivateDescriptor(s); }
void NitEditors::AddNetworkPrivateDescriptorDvbt() { editor(NitPage::Dvbt).AddNetworkPrivateDescriptor(); }
void NitEditors::AddNetworkPrivateDescriptorSingleMux() { editor(NitPage::SingleMux).AddNetworkPrivateDescriptor(); }

// ----- Grids ---------------------------------------------------------------------------------

void NitEditors::ShowNitNodeQam4() { editor(NitPage::Qam4).ShowNitNode(); }
// Runs on both the change and the click event of the output tree, so it may come twice for one
// user action.
void NitEditors::ShowNitNodeDvbt() { editor(NitPage::Dvbt).ShowNitNode(); }
void NitEditors::ShowNitNodeEncoderMux() { editor(NitPage::EncoderMux).ShowNitNode(); }
// true makes the editor show the node selected in the input tree; without it the output tree's
// node is shown.
void NitEditors::ShowNitNodeQam4Input() { editor(NitPage::Qam4).ShowNitNode(true); }
void NitEditors::ShowNitNodeDvbtInput() { editor(NitPage::Dvbt).ShowNitNode(true); }
// true stands for the network's user descriptors and false for a transport stream's. The grid
// callback in cxVerticalGrid7Edited uses the same meaning when it picks between this routine and
// ShowTsUserDescriptorRowsQam4.
void NitEditors::ShowNetworkUserDescriptorRowsQam4() { editor(NitPage::Qam4).ShowUserDescriptorRows(true); }
void NitEditors::ShowNetworkUserDescriptorRowsDvbt() { editor(NitPage::Dvbt).ShowUserDescriptorRows(true); }
void NitEditors::ShowNetworkUserDescriptorRowsEncoderMux() { editor(NitPage::EncoderMux).ShowUserDescriptorRows(true); }
void NitEditors::ShowTsUserDescriptorRowsQam4() { editor(NitPage::Qam4).ShowUserDescriptorRows(false); }
void NitEditors::ShowTsUserDescriptorRowsDvbt() { editor(NitPage::Dvbt).ShowUserDescriptorRows(false); }
// Must keep false: with true it would do the same as the network routine, and the callback's two
// branches would show the same rows.
void NitEditors::ShowTsUserDescriptorRowsEncoderMux() { editor(NitPage::EncoderMux).ShowUserDescriptorRows(false); }

// Gets the text from before the edit, as the editor may need it to tell what changed. The int
// result must be returned, since the grid handler's callback passes it back to GridEdited.
int NitEditors::EditNitNodeQam4(const QString& oldValue) { return editor(NitPage::Qam4).EditNitNode(oldValue); }
int NitEditors::EditNitNodeDvbt(const QString& oldValue) { return editor(NitPage::Dvbt).EditNitNode(oldValue); }
int NitEditors::EditNitNodeEncoderMux(const QString& oldValue) {
    return editor(NitPage::EncoderMux).EditNitNode(oldValue);
}

// The two ints come first and the text last; they go on in the same order, and swapping n and i
// would still compile.
void NitEditors::SetLcnFieldEncoderMux(int n, int i, const QString& text) {
    editor(NitPage::EncoderMux).SetLcnField(n, i, text);
}
void NitEditors::SetLcnFieldSingleMux(int n, int i, const QString& text) {
    editor(NitPage::SingleMux).SetLcnField(n, i, text);
}
// The tree number s follows the text here, not the other numbers, and is passed on unchanged.
void NitEditors::SetLcnFieldQam4(int n, int i, const QString& text, int s) {
    editor(NitPage::Qam4).SetLcnField(n, i, text, s);
}
// Has the same argument order as the Qam4 form, so the two can be called alike.
void NitEditors::SetLcnFieldDvbt(int n, int i, const QString& text, int s) {
    editor(NitPage::Dvbt).SetLcnField(n, i, text, s);
}

// ----- Delete --------------------------------------------------------------------------------

void NitEditors::DeleteNitNodeQam4() { editor(NitPage::Qam4).DeleteNitNode(); }
// Takes no node: which one goes is up to the editor, so the tree's selection must not change
// between the menu click and this call.
void NitEditors::DeleteNitNodeDvbt() { editor(NitPage::Dvbt).DeleteNitNode(); }
void NitEditors::DeleteNitNodeEncoderMux() { editor(NitPage::EncoderMux).DeleteNitNode(); }
