// The private descriptors of the single-channel multiplexer's programs, on
// [Mux_Descriptor] pdes; the text work is ProgramDescriptorList.h.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/ProgramDescriptorList.h"
#include "hubdesk/singlemux/SingleMux.h"

namespace {
// The read in ProgramDescriptorPart and both writes below must name the same list, or the part of
// one list would be written into another.
constexpr int kProgramDescriptorList = 0;
}

QString NitEditors::ProgramDescriptorPart(int c, int p) const {
    return progdesc::ProgramPart(frm.singleMux().DescriptorList(kProgramDescriptorList), c, p);
}

// The program's whole part is read, extended and written back, so the result is that of the write.
bool NitEditors::AddProgramPrivateDescriptor(int c, int p) {
    const QString part = progdesc::WithPrivateDescriptor(ProgramDescriptorPart(c, p));
    return frm.singleMux().SetDescriptorListItem(kProgramDescriptorList, c, p, part);
}

bool NitEditors::ReplaceProgramDescriptor(const QString& text, int c, int n, int p) {
    // An empty text skips the check and is passed on as the replacement. A refused text returns
    // before anything is read or written.
    if (!text.isEmpty() && !progdesc::IsOneDescriptor(text))
        return false;
    const QString part = progdesc::WithDescriptorReplaced(ProgramDescriptorPart(c, p), n, text);
    return frm.singleMux().SetDescriptorListItem(kProgramDescriptorList, c, p, part);
}

QString NitEditors::GetProgramDescriptor(int c, int p, int n) {
    return progdesc::DescriptorGridText(ProgramDescriptorPart(c, p), n);
}

QString NitEditors::ListProgramDescriptorTags(int c, int p) {
    return progdesc::DescriptorTags(ProgramDescriptorPart(c, p));
}
