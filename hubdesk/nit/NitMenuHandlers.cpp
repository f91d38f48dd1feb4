// The handlers of the NIT trees' menu items and tree events: each runs the
// operation of its page's editor.
#include "hubdesk/nit/NitEditors.h"

namespace {
constexpr NitPage kEncoderMux = NitPage::EncoderMux, kQam4 = NitPage::Qam4, kDvbt = NitPage::Dvbt,
                  kScrambler = NitPage::Scrambler;
} // namespace

void NitEditors::g4SectionClick() { editor(kEncoderMux).AddNitSection(); }
void NitEditors::g4tsClick() { editor(kEncoderMux).AddNitTs(); }
void NitEditors::g4netnameClick() { editor(kEncoderMux).AddNetworkName(); }
void NitEditors::g4privatedescriptorClick() { editor(kEncoderMux).AddPrivateDescriptor(); }
void NitEditors::g4lncClick() { editor(kEncoderMux).AddLcnDescriptor(); }
void NitEditors::g4qamClick() { editor(kEncoderMux).AddQamDescriptor(); }
void NitEditors::g4qpskClick() { editor(kEncoderMux).AddQpskDescriptor(); }
void NitEditors::g4COFDMClick() { editor(kEncoderMux).AddCofdmDescriptor(); }
void NitEditors::g4SerivicelistClick() { editor(kEncoderMux).AddServiceList(); }
void NitEditors::g4deleteClick() { editor(kEncoderMux).DeleteNitNode(); }
void NitEditors::TreeView10Change() { editor(kEncoderMux).ShowNitNode(); }

void NitEditors::q4SectionClick() { editor(kQam4).AddNitSection(); }
void NitEditors::q4tsClick() { editor(kQam4).AddNitTs(); }
void NitEditors::q4netnameClick() { editor(kQam4).AddNetworkName(); }
void NitEditors::q4privatedescriptorClick() { editor(kQam4).AddPrivateDescriptor(); }
void NitEditors::q4lncClick() { editor(kQam4).AddLcnDescriptor(); }
void NitEditors::q4qamClick() { editor(kQam4).AddQamDescriptor(); }
void NitEditors::q4qpskClick() { editor(kQam4).AddQpskDescriptor(); }
void NitEditors::q4COFDMClick() { editor(kQam4).AddCofdmDescriptor(); }
void NitEditors::q4SerivicelistClick() { editor(kQam4).AddServiceList(); }
void NitEditors::q4deleteClick() { editor(kQam4).DeleteNitNode(); }
void NitEditors::TreeView12Change() { editor(kQam4).ShowNitNode(); }
void NitEditors::TreeView11Change() { editor(kQam4).ShowNitNode(true); }
void NitEditors::MenuItem25Click() { editor(kQam4).SaveToOutput(); }

void NitEditors::TSectionClick() { editor(kDvbt).AddNitSection(); }
void NitEditors::TtsClick() { editor(kDvbt).AddNitTs(); }
void NitEditors::TnetnameClick() { editor(kDvbt).AddNetworkName(); }
void NitEditors::TprivatedescriptorClick() { editor(kDvbt).AddPrivateDescriptor(); }
void NitEditors::TlncClick() { editor(kDvbt).AddLcnDescriptor(); }
void NitEditors::TqamClick() { editor(kDvbt).AddQamDescriptor(); }
void NitEditors::TqpskClick() { editor(kDvbt).AddQpskDescriptor(); }
void NitEditors::TCOFDMClick() { editor(kDvbt).AddCofdmDescriptor(); }
void NitEditors::TSerivicelistClick() { editor(kDvbt).AddServiceList(); }
void NitEditors::TdeleteClick() { editor(kDvbt).DeleteNitNode(); }
void NitEditors::tv2Change() { editor(kDvbt).ShowNitNode(); }
void NitEditors::tv2Click() { editor(kDvbt).ShowNitNode(); }
void NitEditors::tv1Change() { editor(kDvbt).ShowNitNode(true); }
void NitEditors::tv1Click() { editor(kDvbt).ShowNitNode(true); }
void NitEditors::T_save_nitClick() { editor(kDvbt).SaveToOutput(); }

// The scrambler's add commands leave its NIT branch without check boxes.
void NitEditors::jrjqamClick() { editor(kScrambler).AddQamDescriptor(); }
void NitEditors::jrjqpskClick() { editor(kScrambler).AddQpskDescriptor(); }
void NitEditors::jrjCOFDMClick() { editor(kScrambler).AddCofdmDescriptor(); }
void NitEditors::jrjSerivicelistClick() { editor(kScrambler).AddServiceList(); }
void NitEditors::jrjnetnameClick() { editor(kScrambler).AddNetworkName(); }
void NitEditors::privatedescriptor1Click() { editor(kScrambler).AddPrivateDescriptor(); }
void NitEditors::Savetooutput2Click() { editor(kScrambler).SaveToOutput(); }

void NitEditors::Savetooutput1Click() { editor(NitPage::SingleMux).SaveToOutput(); }
