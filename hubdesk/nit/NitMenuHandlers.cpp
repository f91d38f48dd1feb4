// The handlers of the NIT trees' menu items, tree events and grids: each
// runs its page's routine of that command.
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/EquipmentView.h"

namespace {
// Connects menu items, tree events and grid edits to the NIT editor of the page they belong to.
// Menu and tree handlers go through the page's named routine or straight to its editor, and both
// ways end in the same NitEditor operation. Copy commands first check the page's device or the
// selected input channel. Grid edits pass the editor two callbacks, one that applies the edit and
// one that shows the user descriptor rows again.
constexpr NitPage kEncoderMux = NitPage::EncoderMux, kQam4 = NitPage::Qam4, kDvbt = NitPage::Dvbt,
                  kScrambler = NitPage::Scrambler, kSingleMux = NitPage::SingleMux;
} // namespace

// Calls the editor directly, whereas q4SectionClick goes through AddNitSectionQam4; both end in
// AddNitSection of their own page.
void NitEditors::g4SectionClick() { editor(kEncoderMux).AddNitSection(); }
void NitEditors::g4tsClick() { editor(kEncoderMux).AddNitTs(); }
void NitEditors::g4netnameClick() { AddNetworkNameEncoderMux(); }
void NitEditors::g4privatedescriptorClick() { AddPrivateDescriptorEncoderMux(); }
void NitEditors::g4lncClick() { AddLcnDescriptorEncoderMux(); }
void NitEditors::g4qamClick() { AddQamDescriptorEncoderMux(); }
void NitEditors::g4qpskClick() { AddQpskDescriptorEncoderMux(); }
void NitEditors::g4COFDMClick() { AddCofdmDescriptorEncoderMux(); }
void NitEditors::g4SerivicelistClick() { AddServiceListEncoderMux(); }
void NitEditors::g4deleteClick() { DeleteNitNodeEncoderMux(); }
void NitEditors::TreeView10Change() { ShowNitNodeEncoderMux(); }

void NitEditors::q4SectionClick() { AddNitSectionQam4(); }
void NitEditors::q4tsClick() { AddNitTsQam4(); }
void NitEditors::q4netnameClick() { AddNetworkNameQam4(); }
void NitEditors::q4privatedescriptorClick() { AddPrivateDescriptorQam4(); }
void NitEditors::q4lncClick() { AddLcnDescriptorQam4(); }
void NitEditors::q4qamClick() { AddQamDescriptorQam4(); }
void NitEditors::q4qpskClick() { AddQpskDescriptorQam4(); }
void NitEditors::q4COFDMClick() { AddCofdmDescriptorQam4(); }
void NitEditors::q4SerivicelistClick() { AddServiceListQam4(); }
void NitEditors::q4deleteClick() { DeleteNitNodeQam4(); }
void NitEditors::TreeView12Change() { ShowNitNodeQam4(); }
// TreeView11 is the input tree of this page: the routine asks the same editor as TreeView12Change,
// but with the input flag set.
void NitEditors::TreeView11Change() { ShowNitNodeQam4Input(); }

void NitEditors::MenuItem25Click() {
    // The channel node selected (0 when none is, which copies and builds
    // nothing). With no device selected, or another than the page's, the
    // output stays as shown.
    if (!editor(kQam4).OnPageDevice())
        return;
    // The number serves twice, as the input to copy from and as the argument of the tree build:
    // with channel 2 selected, both calls get 2. The copy has to come first, so that the tree is
    // built after the stored output has changed.
    const int s = editor(kQam4).SelectedInputChannel();
    CopyInputNitToOutput(s);
    BuildNitTreeQam4(s);
}

void NitEditors::TSectionClick() { AddNitSectionDvbt(); }
void NitEditors::TtsClick() { AddNitTsDvbt(); }
void NitEditors::TnetnameClick() { AddNetworkNameDvbt(); }
void NitEditors::TprivatedescriptorClick() { AddPrivateDescriptorDvbt(); }
void NitEditors::TlncClick() { AddLcnDescriptorDvbt(); }
void NitEditors::TqamClick() { AddQamDescriptorDvbt(); }
void NitEditors::TqpskClick() { AddQpskDescriptorDvbt(); }
void NitEditors::TCOFDMClick() { AddCofdmDescriptorDvbt(); }
void NitEditors::TSerivicelistClick() { AddServiceListDvbt(); }
void NitEditors::TdeleteClick() { DeleteNitNodeDvbt(); }
void NitEditors::tv2Change() { ShowNitNodeDvbt(); }
// Runs the same routine as tv2Change, so selecting a node and clicking it show the same rows; keep
// the two alike. The tv1 pair does this for the input tree.
void NitEditors::tv2Click() { ShowNitNodeDvbt(); }
void NitEditors::tv1Change() { ShowNitNodeDvbtInput(); }
void NitEditors::tv1Click() { ShowNitNodeDvbtInput(); }

void NitEditors::T_save_nitClick() {
    // Stops before the copy when the selected device is not the page's, so neither the stored
    // output nor the tree changes.
    if (!editor(kDvbt).OnPageDevice())
        return;
    // This page passes a fixed 1 to both calls, so no tree selection is consulted, unlike
    // MenuItem25Click.
    CopyInputNitToOutput(1);
    BuildNitTreeDvbt(1);
}

// The scrambler's add commands leave its NIT branch without check boxes.
void NitEditors::jrjqamClick() { AddQamDescriptorScrambler(); }
void NitEditors::jrjqpskClick() { AddQpskDescriptorScrambler(); }
void NitEditors::jrjCOFDMClick() { AddCofdmDescriptorScrambler(); }
void NitEditors::jrjSerivicelistClick() { AddServiceListScrambler(); }
void NitEditors::jrjnetnameClick() { AddNetworkNameScrambler(); }
// Belongs to the scrambler page like the jrj handlers, although its name lacks their prefix.
void NitEditors::privatedescriptor1Click() { AddPrivateDescriptorScrambler(); }

void NitEditors::Savetooutput2Click() {
    // The channel number doubles as the condition: 0 means no input channel is selected and skips
    // the copy, while 3 copies from input 3.
    if (const int n = editor(kScrambler).SelectedInputChannel())
        CopyInputNitToOutputScrambler(n);
}

void NitEditors::Savetooutput1Click() {
    // Same rule as Savetooutput2Click, but the selection and the copy both belong to the
    // single-mux editor. The two must name the same page, or the channel picked in one tree would
    // drive a copy on another.
    if (const int n = editor(kSingleMux).SelectedInputChannel())
        CopyInputNitToOutputSingleMux(n);
}

// ----- The output grids --------------------------------------------------------------------

void NitEditors::cxVerticalGrid7Editing(plat::TGridRow*, const std::optional<QString>& oldValue) {
    GridEditing(oldValue);
}

void NitEditors::cxVerticalGrid7Edited(plat::TGridRow* row, const QString& category, int index,
                                       const std::optional<QString>& value) {
    // The first callback gets the text from before the edit and returns EditNitNodeQam4's result
    // to the editor. The second gets true for the network's user descriptors and false for a
    // transport stream's.
    editor(kQam4).GridEdited(
        row, category, index, value, [this](const QString& old) { return EditNitNodeQam4(old); },
        [this](bool network) { network ? ShowNetworkUserDescriptorRowsQam4() : ShowTsUserDescriptorRowsQam4(); });
}

void NitEditors::cxVerticalGrid9Editing(plat::TGridRow*, const std::optional<QString>& oldValue) {
    GridEditing(oldValue);
}

void NitEditors::cxVerticalGrid9Edited(plat::TGridRow* row, const QString& category, int index,
                                       const std::optional<QString>& value) {
    // All parts must name the DVB-T page: the editor, the edit callback and both row routines.
    // Mixing in another page's routine would apply this grid's edit to that page.
    editor(kDvbt).GridEdited(
        row, category, index, value, [this](const QString& old) { return EditNitNodeDvbt(old); },
        [this](bool network) { network ? ShowNetworkUserDescriptorRowsDvbt() : ShowTsUserDescriptorRowsDvbt(); });
}

void NitEditors::cxVerticalGrid5Editing(plat::TGridRow*, const std::optional<QString>& oldValue) {
    GridEditing(oldValue);
}

void NitEditors::cxVerticalGrid5Edited(plat::TGridRow* row, const QString& category, int index,
                                       const std::optional<QString>& value) {
    // Same arrangement as the other two output grids, with the encoder-mux routines.
    editor(kEncoderMux).GridEdited(
        row, category, index, value, [this](const QString& old) { return EditNitNodeEncoderMux(old); },
        [this](bool network) {
            network ? ShowNetworkUserDescriptorRowsEncoderMux() : ShowTsUserDescriptorRowsEncoderMux();
        });
}

// The DVB-T input grid shows what the device's input carries: an edit
// always gets the value back, the stored input NIT stays.
void NitEditors::cxVerticalGrid8Editing(plat::TGridRow*, const std::optional<QString>& oldValue) {
    GridEditing(oldValue);
}

void NitEditors::cxVerticalGrid8Edited(plat::TGridRow* row, const QString&, int, const std::optional<QString>&) {
    // The new value is ignored, as the unnamed parameters show. EditingOldValue must hold the text
    // from before the edit by the time this runs.
    row->SetValue(EditingOldValue);
}
