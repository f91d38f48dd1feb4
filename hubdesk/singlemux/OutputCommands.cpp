// Commands of the single-channel multiplexer's output tree.
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/nit/NitEditors.h"

// Works from the node's text alone. In "1-PCR:0100->0110" the first two characters are the channel
// and a dash, the label ends at the colon, and the last four characters are the output PID given
// to the dialog.
void SingleMux::AddtoPMT1Click() {
    const plat::TTreeNode* node = TreeView6->Selected();
    if (!node)
        return;
    const QString text = node->Text();
    const QString label = text.section(QLatin1Char(':'), 0, 0).mid(2);
    // Stays 0 when the label matches none of the captions, as for a table's PID; the dialog is
    // still opened then.
    int kind = 0;
    if (label == frm.text.VideoPidCaption)
        kind = 1;
    else if (label == frm.text.AudioPidCaption)
        kind = 2;
    else if (label == frm.text.PrivatePidCaption)
        kind = 3;
    else if (text.mid(2, 3) == QLatin1String("PCR"))
        kind = 4;
    frm.frame.ShowAddPidToPmtDialog(text.right(4), kind);
}

// ----- The output NIT -------------------------------------------------------------------------
// With a kind or frequency-point node selected the page stays shown, but
// that node's section is not this page's to write.

void SingleMux::SectionClick() {
    // The clicks below share this pattern: they do nothing, without a message, unless the device's
    // own node is selected, and otherwise pass the work to the NIT editor of this page. A new
    // command that writes the NIT needs the same test.
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddNitSection();
}

void SingleMux::AddTsClick() {
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddNitTs();
}

void SingleMux::QAMClick() {
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddQamDescriptor();
}

void SingleMux::QPSKClick() {
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddQpskDescriptor();
}

void SingleMux::AddCOFDMdescriptor1Click() {
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddCofdmDescriptor();
}

void SingleMux::AddnetworknameClick() {
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddNetworkName();
}

void SingleMux::serivice_listClick() {
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddServiceList();
}

void SingleMux::muxlncClick() {
    if (frm.tree.DeviceNodeSelected())
        frm.parts.nit().editor(NitPage::SingleMux).AddLcnDescriptor();
}

// Unlike the clicks above, this does not ask which node is selected, so a caller to whom that
// matters must check first.
void SingleMux::RebuildOutputNitTreeSingleMux() { frm.parts.nit().editor(NitPage::SingleMux).BuildNitTree(); }
