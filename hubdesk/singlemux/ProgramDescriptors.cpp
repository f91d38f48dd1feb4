// The private descriptors of the single-channel multiplexer's programs, on
// [Mux_Descriptor] pdes; the text work is ProgramDescriptorList.h.
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/ProgramDescriptorList.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"

namespace {
constexpr int kProgramDescriptorList = 0;
}

QString SingleMux::ProgramDescriptorPart(int c, int p) const {
    return progdesc::ProgramPart(DescriptorList(kProgramDescriptorList), c, p);
}

// Rewrites the whole part, so existing descriptors are also trimmed or filled to their lengths.
// False means the list refused the new part.
bool SingleMux::AddProgramPrivateDescriptor(int c, int p) {
    const QString part = progdesc::WithPrivateDescriptor(ProgramDescriptorPart(c, p));
    return SetDescriptorListItem(kProgramDescriptorList, c, p, part);
}

// Empty text is let through because it removes descriptor n. The arguments run c, n, p here but c,
// p, n in GetProgramDescriptor; all are int, so a swap would still compile.
bool SingleMux::ReplaceProgramDescriptor(const QString& text, int c, int n, int p) {
    if (!text.isEmpty() && !progdesc::IsOneDescriptor(text))
        return false;
    const QString part = progdesc::WithDescriptorReplaced(ProgramDescriptorPart(c, p), n, text);
    return SetDescriptorListItem(kProgramDescriptorList, c, p, part);
}

QString SingleMux::GetProgramDescriptor(int c, int p, int n) {
    return progdesc::DescriptorGridText(ProgramDescriptorPart(c, p), n);
}

QString SingleMux::ListProgramDescriptorTags(int c, int p) {
    return progdesc::DescriptorTags(ProgramDescriptorPart(c, p));
}

bool SingleMux::AddProgramDescriptorSingleMux() {
    plat::TTreeNode* service = TreeView6->Selected();
    // The null test must come first, since the text is read from the same node.
    if (!service || !service->Text().startsWith(QLatin1String("service_id:")) || frm.tree.SelectedNodeText().isEmpty())
        return false;
    // The program the service node stands for.
    const auto program = programtree::ServiceProgramOf(service);
    if (!program)
        return false;
    NitEditors& nit = frm.parts.nit();
    // A refusal leaves the lambda by an exception, and the tree node is added only once written is
    // true, so the tree gains no node for a descriptor that was not stored.
    const bool written = nit.RunWrites([&] {
        if (AddProgramPrivateDescriptor(program->first, program->second))
            return;
        // Refused: a program the list does not hold, or a list that would
        // grow past what the store reads back.
        const int grown = int(DescriptorList(kProgramDescriptorList).size() + progdesc::NewPrivateDescriptor.size() + 1);
        // The private descriptor has 11 characters, so grown is the list's size plus 12. Reaching
        // the buffer size picks the too-long refusal; otherwise the general one is thrown.
        if (grown >= TMyIniFile::ValueBufferSize)
            throw NitEditors::TooLongRefusal();
        throw NitEditors::CommandRefused{};
    });
    if (!written)
        return false;
    // The new descriptor is the program's last.
    const int n = int(ListProgramDescriptorTags(program->first, program->second).count(QLatin1Char(',')));
    // Tags "FE,0A,FE," hold three commas, so the new node keeps number 3. The number is read after
    // the write, when the list already includes the new descriptor.
    programtree::KeepDescriptorNumber(TreeView6->Items.AddChild(service, QStringLiteral("tag:0xFE")), n);
    return true;
}

// Returns the node's position in the walk over the whole tree, which is why index also advances
// for nodes that do not match. No match gives 0, the position of the first node walked.
int SingleMux::FindCatNodeSingleMux(const QString& text) {
    int index = 0;
    for (plat::TTreeNode* n : TreeView6->Items) {
        // Testing the level first means Parent() is followed only for nodes at level 2, which have
        // one.
        if (n->Level() == 2 && n->Text() == text && n->Parent()->Text() == QLatin1String("CAT"))
            return index;
        ++index;
    }
    return 0;
}
