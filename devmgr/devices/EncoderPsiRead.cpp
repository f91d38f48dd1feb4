// The encoder windows' PSI search ("Search Program") and read-back ("Read
// Program"): the device looks for one table after the other in its input
// and keeps each found section under a number; the window fetches them,
// with the 49 packets of the image it stores, and builds the input side of
// the transport-stream tree and the per-program lists.
#include "devmgr/devices/EncoderForm.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionBuffers.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGroupBox>

#include <cstring>
#include <limits>
#include <set>

using namespace enc;

namespace {

// Off marks the nodes of programs that are not selected, on those of ticked programs and of the
// CAT and NIT entries. ApplyProgramSelection switches between them.
constexpr int kProgramImageOff = 5;
constexpr int kProgramImageOn = 4;
// Seven transport packets of 188 bytes make one block, 7 x 188 = 1316. Seven such blocks make the
// 49 packets of the image, 9212 bytes.
constexpr int kBlockBytes = 1316;
constexpr int kBlocks = 7;
constexpr int kSectionItemBytes = 1030;

// Returns 0 for a null entry as well as for the PAT's network entry, whose program number is 0.
// Callers therefore test for 0 alone to skip both.
uint16_t numberOf(const TPatInfo* p) {
    return p ? PsiGet16(p->program_number) : 0;
}

// A descriptor that cannot be decoded ends the caller's handler
// (psi::EConvertError).
QString serviceNameOf(const TDTV& set, const TServiceInfo* service) {
    // Takes the first service descriptor (tag 0x48) and ignores later ones. A null service or one
    // without that descriptor gives an empty name.
    for (const TDescriptorInfo* d = service ? service->descriptors : nullptr; d; d = d->next)
        if (d->descriptor_tag == 0x48) {
            QString name, provider;
            int type = 0;
            set.DecodeServiceDescriptor(d, name, provider, type);
            return name;
        }
    return QString();
}

// The 16-bit fields and first descriptor of a service into a channel's.
void copyServiceInto(const TServiceInfo* from, TServiceInfo* service, TDescriptorInfo* descriptor) {
    // Copies the flags and the first descriptor but not the service id, and leaves the links
    // between the two target records alone; ApplyProgramSelection sets those. Without a source
    // descriptor the target keeps its old one. The whole payload block is copied whatever the
    // descriptor's length, so both payloads must hold kPsiBlockSize bytes.
    service->eit_schedule_flag = from->eit_schedule_flag;
    service->eit_present_following_flag = from->eit_present_following_flag;
    service->running_status = from->running_status;
    service->free_ca_mode = from->free_ca_mode;
    if (const TDescriptorInfo* d = from->descriptors) {
        descriptor->descriptor_tag = d->descriptor_tag;
        descriptor->descriptor_length = d->descriptor_length;
        std::memcpy(descriptor->payload, d->payload, size_t(kPsiBlockSize));
    }
}

} // namespace

// ---- the working tables ----

plat::TTreeNode* TEncoderForm::PsiGroup(const QString& text) const {
    // Finds a group by its exact node text and takes the first match. The result is null before
    // the tree exists or when the window has no such group, so callers check it.
    if (!TSTreeView)
        return nullptr;
    for (plat::TTreeNode* node : TSTreeView->Items)
        if (node->Text() == text)
            return node;
    return nullptr;
}

// Frees the records that the form itself made for tree nodes and output lists. Nodes and lists
// that point at them must be emptied first: both commands delete the NIT nodes before they reset
// the tables.
void TEncoderForm::FreeMadeRecords() {
    for (TPatInfo*& entry : MadePatEntries)
        FreePatList(entry);
    MadePatEntries.clear();
    for (TServiceInfo*& service : MadeServices)
        FreeServiceList(service);
    MadeServices.clear();
    for (TNitInfo*& nit : MadeNits)
        FreeNit(nit);
    MadeNits.clear();
    for (TTsInfo*& ts : MadeTsEntries)
        FreeStreamList(ts);
    MadeTsEntries.clear();
    for (TDescriptorInfo*& d : MadeNitDescriptors)
        FreeDescriptorList(d);
    MadeNitDescriptors.clear();
}

// These lists only point at records owned elsewhere. They are cleared before the owners let go of
// the records, so no entry is left pointing at freed memory.
void TEncoderForm::ResetWorkingTables() {
    for (auto* list : {&InputPatList, &OutputPatList})
        list->clear();
    for (auto* list : {&InputPmtList, &OutputPmtList, &PmtCopyList})
        list->clear();
    for (auto* list : {&InputSdtList, &OutputSdtList, &SdtCopyList})
        list->clear();
    SectionSet->ClearFound();
    FreeMadeRecords();
}

// Slot 0 holds the number of programs the stored selection was made on, and 0 means there is no
// selection. The program flags follow from slot 1, then the channel flags. With three programs,
// slots 1 to 3 are programs and slot 4 is the first channel.
int TEncoderForm::StoredSelection() const {
    return SectionSet->PrivateTable[0];
}

// Adds a node with one image for both states. Only direct children of the PMT group, the programs,
// may have a tick box; other nodes, including those without a parent, get none.
plat::TTreeNode* TEncoderForm::AddTreeChild(plat::TTreeNode* parent, const QString& text, int image) {
    plat::TTreeNode* node = TSTreeView->Items.AddChild(parent, text);
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    if (!parent || parent->Text() != QLatin1String("PMT"))
        node->SetStateIndex(plat::csNoBox);
    return node;
}

// ---- commands ----

void TEncoderForm::QueueSearchFilter(const char* table) {
    // The first filter byte is the section number under which the device keeps what it finds, and
    // QueueSectionGet later asks for that number. It is written here, so the Start methods can
    // leave it 0.
    SearchFilter[0] = uint8_t(SectionIndex);
    CommandQueue.Add(QStringLiteral("0101000c09d0000A") +
                     hd::BytesToHex(QByteArrayView(SearchFilter.data(), qsizetype(SearchFilter.size()))) +
                     QStringLiteral("|4000"));
    // A null table name logs nothing. StartPmtSearch uses this, since it queues one filter per
    // program and logs a single line for all.
    if (table)
        Log(WindowTexts.text("Button16") + QLatin1Char(' ') + QString::fromLatin1(table) + QStringLiteral(" ..."));
}

// The section number is cut to one byte and sent as two hex digits, so 5 is sent as 05. The search
// passes resend as true; the read-back passes false.
void TEncoderForm::QueueSectionGet(bool resend) {
    CommandQueue.Add(QStringLiteral("0102000509D30001") + hd::ToHex(quint64(SectionIndex & 0xFF), 2) +
                     (resend ? QStringLiteral("|4000") : QString()));
}

// ---- Search Program ----

void TEncoderForm::Button16Click() {
    // Nothing is touched while acknowledgements are pending. The order afterwards matters: nodes
    // go first, since they point at records that ResetWorkingTables frees, and the search starts
    // last on empty tables.
    if (RefuseWhileBusy(PendingAcks))
        return;
    for (const char* group : {"PMT", "CAT", "NIT"})
        if (plat::TTreeNode* node = PsiGroup(QString::fromLatin1(group)))
            node->DeleteChildren();
    PsiChanged = true;
    for (QWidget* w : std::initializer_list<QWidget*>{TSTreeView, GroupBox1, Button15, Button16, Button11})
        w->setEnabled(false);
    ClearPsiUpload();
    ClearIpOutputPids();
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox11, GroupBox3, GroupBox14, GroupBox13})
        w->setEnabled(false);
    // With no valid stored image, the sections found by this search also fill the output tables;
    // see HandleSection.
    ReadBackValid = false;
    // HandleSearchStatus works out which table comes next from this count and SectionIndex, so
    // both must start at 0 together.
    SearchFailures = 0;
    SearchActive = true;
    ResetWorkingTables();
    StartPatSearch();
}

// The PAT has PID 0 and table id 0, so a filter of zeros describes it. It gets section number 0,
// and the later tables count on from there.
void TEncoderForm::StartPatSearch() {
    SearchActive = true;
    SearchFilter.fill(0);
    SectionIndex = 0;
    QueueSearchFilter("PAT");
}

// Looks on PID 0x0011 for table 0x42, narrowed to one transport stream id sent high byte first:
// 0x1234 becomes 0x12, 0x34. The PAT must have been parsed before this, since the id is taken from
// SectionSet.
void TEncoderForm::StartSdtSearch() {
    SectionIndex = (SectionIndex + 1) & 0xFF;
    const uint16_t tsId = SectionSet->TsId;
    SearchFilter = {0, 0x07, 0x00, 0x11, 0x42, uint8_t(tsId >> 8), uint8_t(tsId), 0, 0, 0};
    QueueSearchFilter("SDT");
}

// The CAT is table 0x01 on PID 0x0001. No id narrows the filter.
void TEncoderForm::StartCatSearch() {
    SectionIndex = (SectionIndex + 1) & 0xFF;
    SearchFilter = {0, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0};
    QueueSearchFilter("CAT");
}

// The NIT is table 0x40 on PID 0x0010.
void TEncoderForm::StartNitSearch() {
    SectionIndex = (SectionIndex + 1) & 0xFF;
    SearchFilter = {0, 0x00, 0x00, 0x10, 0x40, 0, 0, 0, 0, 0};
    QueueSearchFilter("NIT");
}

// Queues a filter and a fetch for each program at once, unlike the earlier tables, which are
// fetched only after the device reports a hit. If all four tables before were found, they hold
// numbers 0 to 3 and the first PMT gets 4.
void TEncoderForm::StartPmtSearch() {
    ProgramsDone = 0;
    for (const TPatInfo* p = SectionSet->FoundPat; p; p = p->next) {
        const uint16_t number = numberOf(p);
        // Program number 0 is the PAT's entry for the network PID and has no PMT.
        if (number == 0)
            continue;
        // A PID has 13 bits; the upper three bits of the field are dropped, so 0xE100 gives
        // 0x0100.
        const uint16_t pid = PsiGet16(p->pid) & 0x1FFF;
        SearchFilter = {0, 0x08, uint8_t(pid >> 8), uint8_t(pid), 0x01, 0, 0, uint8_t(number >> 8), uint8_t(number), 0};
        SectionIndex = (SectionIndex + 1) & 0xFF;
        ++ProgramsDone;
        QueueSearchFilter(nullptr);
        QueueSectionGet(true);
    }
    ProgramsTotal = ProgramsDone;
    Log(WithNumbers(WindowTexts.text("SearchCount"), {ProgramsTotal}));
    Log(WindowTexts.text("Button16") + QStringLiteral(" PMT ..."));
    // From here on the count names the program being waited for, starting at 1. HandleSection
    // compares it with the total to see the last one arrive.
    ProgramsDone = 1;
    // A PAT without programs has no PMT to wait for.
    if (ProgramsTotal == 0)
        EndSearch(true);
}

// A failed search takes the programs out of the tree but leaves the CAT and NIT nodes. The
// controls come back and the IP output is told in either case.
void TEncoderForm::EndSearch(bool failed) {
    if (failed) {
        if (plat::TTreeNode* pmt = PsiGroup(QStringLiteral("PMT")))
            pmt->DeleteChildren();
        Log(WindowTexts.text("SearchNo"));
    }
    SearchActive = false;
    EnablePsiControls();
    SendProgramsToIpOutput();
}

void TEncoderForm::HandleSearchStatus() {
    if (!SearchActive)
        return;
    // A hit is fetched here only for the first four tables, whose index plus failures is 0 to 3.
    // Beyond that the PMT search is running, and its fetches are already queued.
    if (ItemCopies.Value(0x09D2, 0, 1) == 1) {
        if (SectionIndex + SearchFailures <= 3)
            QueueSectionGet(true);
        return;
    }
    ++SearchFailures;
    // Index 0 means the PAT itself was not found, and without it there are no programs to look
    // for. The index then wraps to 255 below, the sum is 256, and the switch ends in its default
    // case.
    if (SectionIndex == 0) {
        if (plat::TTreeNode* pmt = PsiGroup(QStringLiteral("PMT")))
            pmt->DeleteChildren();
        EnablePsiControls();
        SearchActive = false;
    }
    // Gives the unused section number back, so the next table takes it. With an SDT missing, index
    // 1 becomes 0 and failures become 1; the sum of 1 leads to the CAT, which again gets number 1.
    // If the CAT fails too, the sum is 2 and the NIT follows.
    SectionIndex = (SectionIndex + 255) & 0xFF;
    Log(WindowTexts.text("SearchNo"));
    switch (SectionIndex + SearchFailures) {
    case 1:
        StartCatSearch();
        break;
    case 2:
        StartNitSearch();
        break;
    case 3:
        StartPmtSearch();
        break;
    // A sum above 3 means that a PMT was not found, or the PAT; the search ends here and the
    // programs leave the tree.
    default:
        if (plat::TTreeNode* pmt = PsiGroup(QStringLiteral("PMT")))
            pmt->DeleteChildren();
        EnablePsiControls();
        SearchActive = false;
        SendProgramsToIpOutput();
        break;
    }
}

// ---- sections ----

void TEncoderForm::HandleSectionReply() {
    // The image's blocks are over: one that never came fails them before
    // the sections are taken.
    ReadBackBlocks.Clear();
    const QByteArray data = ItemCopies.Data(0x09D3);
    // The stated length is limited to the bytes that really came, so the parser cannot read beyond
    // the item.
    const int length = std::min<int>(ItemCopies.Length(0x09D3), int(data.size()));
    HandleSection(reinterpret_cast<const uint8_t*>(data.constData()), std::max(length, 0));
}

// Takes one section from either command, files it by table id and starts the next step. A search
// answers each table by searching for the next; a read-back fetches the next section number. When
// two PMTs share one item, the method calls itself for the second.
void TEncoderForm::HandleSection(const uint8_t* s, int length) {
    TDTV& set = *SectionSet;
    // True when the output tables came from a stored image with a selection. The sections from the
    // device must then fill only the found tables and leave the stored output as it is.
    const bool kept = ReadBackValid && StoredSelection() != 0;
    const hd::SectionReader sections =
        psi::ReadSections(psi::SectionBuffer::EncoderCapture, QByteArrayView(s, qsizetype(std::max(length, 0))));
    const QByteArrayView section = sections.FirstSection();
    // A section that did not come whole has not arrived: no table.
    const uint8_t table = section.isEmpty() ? 0xFF : uint8_t(section[0]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(section.data());
    const int size = int(section.size());
    // A second PMT section right behind the first, come whole within the
    // item's bytes: its offset, else 0.
    const auto packedPmt = [&]() -> int {
        const QByteArrayView next = sections.SectionBehind(section);
        return next.isEmpty() ? 0 : int(sections.OffsetOf(next));
    };
    // Asks for the next number without knowing which table it holds. The sections are told apart
    // by table id, so a table the search did not find leaves no gap.
    const auto nextGet = [this] {
        SectionIndex = (SectionIndex + 1) & 0xFF;
        QueueSectionGet(false);
    };
    const auto freeOutPmts = [&set] {
        for (TPmtInfo*& p : set.OutPmts)
            FreePmt(p);
        set.OutPmts.clear();
    };
    const auto parsePat = [&](TPatInfo*& into) {
        FreePatList(into);
        // Also passes the set's transport stream id along, which StartSdtSearch uses afterwards.
        into = TDTV::ParsePatSection(bytes, size, set.TsId);
    };
    const auto parseSdt = [&](TSdtInfo*& into) {
        FreeSdt(into);
        into = TDTV::ParseSdtSection(bytes, size);
    };
    const auto parseCat = [&](TCatInfo*& into) {
        FreeCatList(into);
        into = TDTV::ParseCatSection(bytes, size);
    };
    const auto parseNit = [&](TNitInfo*& into) {
        FreeNit(into);
        into = TDTV::ParseNitSection(bytes, size);
    };
    // The section is parsed anew for each list, so the input, its copy and the output are separate
    // records and a change to one leaves the others alone.
    const auto parsePmts = [&] {
        set.FoundPmts.push_back(TDTV::ParsePmtSection(bytes, size));
        set.FoundPmtCopies.push_back(TDTV::ParsePmtSection(bytes, size));
        if (!kept)
            set.OutPmts.push_back(TDTV::ParsePmtSection(bytes, size));
    };
    // The search's record, and the read-back's unless a stored image was read.
    const auto foundAndOut = [this](const auto& parse, auto& found, auto& out) {
        // Here a valid stored image alone protects the output, even without a selection, whereas
        // the PAT, SDT and PMT follow the kept rule.
        parse(found);
        if (!ReadBackValid)
            parse(out);
    };
    const auto emptyFoundPmts = [&set] {
        for (auto* list : {&set.FoundPmts, &set.FoundPmtCopies}) {
            for (TPmtInfo*& p : *list)
                FreePmt(p);
            list->clear();
        }
    };

    if (SearchActive) {
        switch (table) {
        case 0x00:
            // A new PAT makes the PMTs gathered so far meaningless, so they are freed before the
            // new programs are listed.
            emptyFoundPmts();
            parsePat(set.FoundPat);
            if (ReadBackValid) {
                if (StoredSelection() == 0) {
                    freeOutPmts();
                    parsePat(set.OutPat);
                    Log(WindowTexts.text("SearchYes"));
                }
            } else {
                freeOutPmts();
                parsePat(set.OutPat);
            }
            StartSdtSearch();
            // The program nodes are made as soon as the PAT is in, since service names and PMTs
            // are later attached to them by position.
            ShowProgramNodes();
            return;
        case 0x42:
            parseSdt(set.FoundSdt);
            parseSdt(set.FoundSdtCopy);
            if (!kept)
                parseSdt(set.OutSdt);
            Log(WindowTexts.text("SearchYes"));
            ShowServiceNames();
            StartCatSearch();
            return;
        case 0x01:
            foundAndOut(parseCat, set.FoundCat, set.OutCat);
            Log(WindowTexts.text("SearchYes"));
            StartNitSearch();
            ShowCatNodes();
            return;
        case 0x40:
            foundAndOut(parseNit, set.FoundNit, set.OutNit);
            Log(WindowTexts.text("SearchYes"));
            StartPmtSearch();
            ShowNitNodes();
            return;
        case 0x02: {
            parsePmts();
            ShowPmtNodes();
            Log(WithNumbers(WindowTexts.text("Program"), {ProgramsDone, ProgramsTotal}));
            // Both PMTs came in one reply, so the filter and fetch that StartPmtSearch queued for
            // the next program are no longer needed. The rest of the item is handled by a second
            // call with a shorter length.
            if (const int at = packedPmt()) {
                // The next program's filter and read are answered already.
                CommandQueue.Delete(0);
                // The first deletion moves the program's second command to the front, so the same
                // index is deleted again.
                CommandQueue.Delete(0);
                ++ProgramsDone;
                HandleSection(s + at, length - at);
                return;
            }
            // The awaited program was the last one, for example 5 of 5: the search ends and the
            // controls come back.
            if (ProgramsTotal == ProgramsDone) {
                SearchActive = false;
                EnablePsiControls();
                Log(WindowTexts.text("SearchYes"));
                SendProgramsToIpOutput();
            }
            ++ProgramsDone;
            return;
        }
        default:
            // Nothing would ever move the search on.
            EndSearch(true);
            return;
        }
    }

    switch (table) {
    case 0x00:
        ProgramsTotal = 0;
        emptyFoundPmts();
        parsePat(set.FoundPat);
        if (!kept) {
            freeOutPmts();
            parsePat(set.OutPat);
        }
        // Counts the programs without the network entry. The read-back uses this total to know
        // when its last PMT has come.
        for (const TPatInfo* p = set.FoundPat; p; p = p->next)
            ProgramsTotal += numberOf(p) != 0 ? 1 : 0;
        if (ProgramsTotal != 0) {
            ShowProgramNodes();
            nextGet();
            // Unlike in the search, the count here is of PMTs already received, so it starts at 0
            // and is raised before it is logged.
            ProgramsDone = 0;
        } else {
            for (const char* group : {"PMT", "CAT", "NIT"})
                if (plat::TTreeNode* node = PsiGroup(QString::fromLatin1(group)))
                    node->DeleteChildren();
            EnablePsiControls();
            ReadBackBlocks.EndRead();
            Log(WindowTexts.text("ReadNo"));
            // Every item came whole: the device's search holds no program.
            ImageReadDone();
        }
        return;
    case 0x01:
        foundAndOut(parseCat, set.FoundCat, set.OutCat);
        ShowCatNodes();
        nextGet();
        return;
    case 0x40:
        foundAndOut(parseNit, set.FoundNit, set.OutNit);
        ShowNitNodes();
        nextGet();
        return;
    case 0x42:
        parseSdt(set.FoundSdt);
        parseSdt(set.FoundSdtCopy);
        if (!kept)
            parseSdt(set.OutSdt);
        ShowServiceNames();
        nextGet();
        return;
    case 0x02:
        parsePmts();
        ++ProgramsDone;
        Log(WithNumbers(WindowTexts.text("READIng"), {ProgramsDone, ProgramsTotal}));
        ShowPmtNodes();
        // The second PMT arrived in the same item, so the section number is not raised here. The
        // inner call does that and decides whether the read is finished.
        if (const int at = packedPmt()) {
            HandleSection(s + at, length - at);
            return;
        }
        SectionIndex = (SectionIndex + 1) & 0xFF;
        if (ProgramsDone == ProgramsTotal) {
            // A stored image that did not come whole fails the read.
            LogReadDone(ReadBackBlocks.EndRead() ? QStringLiteral("ReadYes") : QStringLiteral("ReadNo"));
            EnablePsiControls();
            // The selection is applied only now because it compares stored programs with the found
            // ones by their PMTs, and all of those have to be in.
            if (ReadBackValid)
                ApplyProgramSelection();
            ImageReadDone();
            SendProgramsToIpOutput();
        } else {
            QueueSectionGet(false);
        }
        return;
    default:
        ReadFailed();
        return;
    }
}

// Ends a read that met a missing or unknown section. The input nodes go and the controls come
// back. ImageReadDone is not called, so this path does not release the image for sending.
void TEncoderForm::ReadFailed() {
    for (const char* group : {"PMT", "CAT", "NIT"})
        if (plat::TTreeNode* node = PsiGroup(QString::fromLatin1(group)))
            node->DeleteChildren();
    EnablePsiControls();
    if (ReadBackValid) {
        RestoreChannelServices();
        TSTreeViewChange(TSTreeView->Selected());
    }
    ReadBackBlocks.EndRead();
    Log(WindowTexts.text("ReadNo"));
    SendProgramsToIpOutput();
}

void TEncoderForm::RestoreChannelServices() {
    // Gives each channel the stored service with its program number. Channel 0 is always looked
    // at, the others only below ChannelCount: with a count of 2, channels 0 and 1 are compared.
    // Without a stored SDT nothing happens.
    for (const TServiceInfo* s = SectionSet->OutSdt ? SectionSet->OutSdt->services : nullptr; s; s = s->next)
        for (int k = 0; k < kChannels; ++k) {
            if (k > 0 && ChannelCount <= k)
                break;
            if (Get(ChannelParams[size_t(k)], rec::ProgramNumber, 2) == PsiGet16(s->service_id))
                copyServiceInto(s, ChannelService[size_t(k)], ChannelServiceDescriptor[size_t(k)]);
        }
}

// ---- Read Program ----

void TEncoderForm::Button15Click() {
    // Queues the seven image blocks first and the PAT section last. The image must be loaded
    // before the first section is handled, since ReadBackValid decides whether the sections may
    // fill the output tables. The remaining sections are fetched one by one as replies arrive.
    if (RefuseWhileBusy(PendingAcks))
        return;
    for (const char* group : {"PMT", "CAT", "NIT"})
        if (plat::TTreeNode* node = PsiGroup(QString::fromLatin1(group)))
            node->DeleteChildren();
    DisablePsiControls();
    BeginReadBack();
    SearchActive = false;
    ResetWorkingTables();
    ReadBackBlockCount = 0;
    QStringList commands;
    // The block numbers run from 00 to 06 in two hex digits.
    for (int b = 0; b < kBlocks; ++b)
        commands << QStringLiteral("0102000509B00001") + hd::ToHex(quint64(b), 2);
    SectionIndex = 0;
    commands << QStringLiteral("0102000509D3000100");
    CommandQueue.AddStrings(commands);
}

// Remembers whether an image was valid before, then drops that state. The image may not be sent
// again until LoadReadBack or ImageReadDone allows it.
void TEncoderForm::BeginReadBack() {
    ReadBackBlocks.Begin(0);
    ReadBackValidBefore = ReadBackValid;
    ReadBackValid = false;
    m_imageSendable = false;
}

// Called at the regular ends of a read. The image becomes sendable only if its blocks came whole.
void TEncoderForm::ImageReadDone() {
    if (ReadBackBlocks.CameWhole(0))
        m_imageSendable = true;
}

void TEncoderForm::StoreReadBackBlock() {
    // The image has seven blocks; a block beyond them has no place.
    if (ReadBackBlockCount >= kBlocks)
        return;
    // Counts blocks that arrive, whole or not, so a short one still uses up its place. Bytes
    // beyond 1316 are cut off before the block is placed.
    ++ReadBackBlockCount;
    // Placed in the order they come; loaded at the seventh when all came whole.
    ReadBackBlocks.TakeNext(kBlocks, CarriedBytes(ItemCopies, 0x09B0).left(kBlockBytes));
}

// Copies at most as many bytes as both sides hold, then lets LoadSections decide whether they form
// a usable image. The result steers how the sections that follow are treated.
void TEncoderForm::LoadReadBack(QByteArrayView blocks) {
    std::memcpy(SectionSet->ReadBack.data(), blocks.data(),
                size_t(std::min<qsizetype>(blocks.size(), qsizetype(SectionSet->ReadBack.size()))));
    ReadBackValid = SectionSet->LoadSections();
    // More programs than the table has flags for is no selection.
    if (SectionSet->PrivateTable[0] > TDTV::kPrivateTableSize - 5)
        SectionSet->PrivateTable.fill(0);
    // The stored NIT can be shown at once; it does not depend on the programs of the input.
    if (ReadBackValid)
        ShowNitNodes();
    // An image without a PAT or without a stored choice of programs holds
    // nothing an upload could take away.
    if (!ReadBackValid || StoredSelection() == 0)
        m_imageSendable = true;
}

// ---- the tree ----

void TEncoderForm::ShowProgramNodes() {
    // Rebuilds the program nodes from the found PAT and sets up the lists beside them. Afterwards
    // node i below the PMT group and entry i of every list stand for the same program, which
    // ShowPmtNodes, ShowServiceNames and AlignStoredPrograms rely on.
    plat::TTreeNode* group = PsiGroup(QStringLiteral("PMT"));
    if (!group)
        return;
    TDTV& set = *SectionSet;
    group->DeleteChildren();
    for (auto* list : {&InputPatList, &OutputPatList})
        list->clear();
    for (auto* list : {&InputPmtList, &OutputPmtList, &PmtCopyList})
        list->clear();
    for (auto* list : {&InputSdtList, &OutputSdtList, &SdtCopyList})
        list->clear();
    const QString label = WindowTexts.text("Label103");
    for (TPatInfo* p = set.FoundPat; p; p = p->next) {
        if (numberOf(p) == 0)
            continue;
        plat::TTreeNode* node = AddTreeChild(group, label + QLatin1Char(':') + QString::number(numberOf(p)),
                                             kProgramImageOff);
        node->SetStateIndex(plat::csUnchecked);
        // The data holds the program's position in InputPatList, not a pointer, so it must not be
        // cast to a record.
        node->SetData(reinterpret_cast<void*>(intptr_t(InputPatList.size())));
        InputPatList.push_back(p);
    }
    group->Expand(false);
    // All lists get the same length, filled with null, so they can be indexed by program before
    // their tables have arrived.
    const size_t n = InputPatList.size();
    for (auto* list : {&InputPmtList, &OutputPmtList, &PmtCopyList})
        list->assign(n, nullptr);
    for (auto* list : {&InputSdtList, &OutputSdtList, &SdtCopyList})
        list->assign(n, nullptr);
    OutputPatList.assign(n, nullptr);
    if (int(n) != StoredSelection() && ReadBackValid) {
        // The stored selection was made on other programs: the outputs
        // start again as copies of the input, the stored tables go.
        ReadBackValid = false;
        set.ClearOutput();
        set.OutPat = CopyPatList(set.FoundPat, false);
        // With the stored image dropped, the NIT nodes must now come from the found NIT.
        ShowNitNodes();
    }
    if (!ReadBackValid || StoredSelection() == 0) {
        // Without a selection, the output PAT has the same programs as the input in the same
        // order, so they pair up one by one, leaving out the network entry.
        size_t i = 0;
        for (TPatInfo* p = set.OutPat; p && i < n; p = p->next)
            if (numberOf(p) != 0)
                OutputPatList[i++] = p;
        return;
    }
    // The stored PAT lists the selected programs in search order, then the
    // channels'. A selected program that upload left out has no entry: the
    // read's end finds each entry's own program (AlignStoredPrograms).
    TPatInfo* stored = set.OutPat;
    // Skips a network entry at the head of the stored PAT, which belongs to no program.
    if (stored && numberOf(stored) == 0)
        stored = stored->next;
    // Hands out the stored entries in order to the selected programs. With flags 1, 0, 1 and
    // stored entries A and B, program 0 gets A, program 1 a copy of its input, and program 2 gets
    // B.
    for (size_t i = 0; i < n; ++i) {
        if (set.PrivateTable[i + 1] != 0 && stored) {
            OutputPatList[i] = stored;
            stored = stored->next;
        } else {
            // Not selected, or selected but left out of the upload stored.
            TPatInfo* entry = CopyPatList(InputPatList[i], true);
            // The copy belongs to no PAT list, so it is kept here for FreeMadeRecords to free.
            MadePatEntries.push_back(entry);
            OutputPatList[i] = entry;
        }
    }
}

void TEncoderForm::ShowPmtNodes() {
    TDTV& set = *SectionSet;
    plat::TTreeNode* group = PsiGroup(QStringLiteral("PMT"));
    if (!group || set.FoundPmts.empty())
        return;
    // Works on the PMT parsed last, so it has to run once after each PMT section. The copy is the
    // last of its own list, since parsePmts adds to both together.
    TPmtInfo* pmt = set.FoundPmts.back();
    TPmtInfo* copy = set.FoundPmtCopies.empty() ? nullptr : set.FoundPmtCopies.back();
    const size_t n = InputPatList.size();
    if (pmt)
        for (size_t i = 0; i < n && int(i) < group->Count(); ++i) {
            if (numberOf(InputPatList[i]) != PsiGet16(pmt->program_number))
                continue;
            InputPmtList[i] = pmt;
            PmtCopyList[i] = copy;
            plat::TTreeNode* program = group->Item(int(i));
            for (TStreamInfo* st = pmt->streams; st; st = st->next) {
                plat::TTreeNode* stream = AddTreeChild(program, psi::StreamTypeName(st->stream_type), kProgramImageOff);
                // Stream nodes carry the input's record; the descriptor nodes below them show only
                // a name.
                stream->SetData(st);
                for (const TDescriptorInfo* d = st->descriptors; d; d = d->next)
                    AddTreeChild(stream, psi::DescriptorTagName(d->descriptor_tag), kProgramImageOff);
            }
            plat::TTreeNode* descriptors = AddTreeChild(program, QStringLiteral("PMT_Descriptors"), kProgramImageOff);
            for (const TDescriptorInfo* d = pmt->descriptors; d; d = d->next)
                AddTreeChild(descriptors, psi::DescriptorTagName(d->descriptor_tag), kProgramImageOff);
            break;
        }
    if (ReadBackValid && StoredSelection() != 0) {
        for (size_t i = 0; i < n; ++i) {
            // Compares with the output's program number, which may differ from the input's. There
            // is no break, so the last stored PMT with that number wins.
            for (TPmtInfo* stored : set.OutPmts)
                if (stored && OutputPatList[i] && PsiGet16(stored->program_number) == numberOf(OutputPatList[i]))
                    OutputPmtList[i] = stored;
            // Until a stored PMT matches, the program's output is the copy of its input PMT, which
            // is still null if that PMT has not arrived.
            if (!OutputPmtList[i])
                OutputPmtList[i] = PmtCopyList[i];
        }
        return;
    }
    // Without a selection the newest output PMT goes to the first program with its number.
    TPmtInfo* last = set.OutPmts.empty() ? nullptr : set.OutPmts.back();
    if (!last)
        return;
    for (size_t i = 0; i < n; ++i)
        if (OutputPatList[i] && numberOf(OutputPatList[i]) == PsiGet16(last->program_number)) {
            OutputPmtList[i] = last;
            break;
        }
}

void TEncoderForm::ShowServiceNames() {
    TDTV& set = *SectionSet;
    plat::TTreeNode* group = PsiGroup(QStringLiteral("PMT"));
    if (!group)
        return;
    const size_t n = std::min<size_t>(InputPatList.size(), size_t(group->Count()));
    for (size_t i = 0; i < n; ++i) {
        // The copy was parsed from the same section, so its services stand in the same order. Both
        // lists are stepped together, and a match in one gives its twin in the other.
        TServiceInfo* copy = set.FoundSdtCopy ? set.FoundSdtCopy->services : nullptr;
        for (TServiceInfo* s = set.FoundSdt ? set.FoundSdt->services : nullptr; s; s = s->next) {
            if (PsiGet16(s->service_id) == numberOf(InputPatList[i])) {
                InputSdtList[i] = s;
                SdtCopyList[i] = copy;
                plat::TTreeNode* node = group->Item(int(i));
                // The name is added to the text already there, so this must run once for each
                // ShowProgramNodes, which makes the plain text anew.
                node->SetText(node->Text() + QLatin1Char(' ') + serviceNameOf(set, s));
                break;
            }
            copy = copy ? copy->next : nullptr;
        }
    }
    const bool selection = ReadBackValid && StoredSelection() != 0;
    for (size_t i = 0; i < OutputSdtList.size(); ++i) {
        // With a stored selection only ticked programs look up a stored service; the others take
        // the copy below.
        if (selection && SectionSet->PrivateTable[i + 1] != 1)
            continue;
        for (TServiceInfo* s = set.OutSdt ? set.OutSdt->services : nullptr; s; s = s->next)
            if (OutputPatList[i] && PsiGet16(s->service_id) == numberOf(OutputPatList[i])) {
                OutputSdtList[i] = s;
                break;
            }
    }
    // Programs without an output service fall back to the copy of their input service, which stays
    // null when the SDT does not list them.
    for (size_t i = 0; i < OutputSdtList.size(); ++i)
        if (!OutputSdtList[i])
            OutputSdtList[i] = SdtCopyList[i];
}

void TEncoderForm::ShowCatNodes() {
    plat::TTreeNode* group = PsiGroup(QStringLiteral("CAT"));
    if (!group)
        return;
    // The nodes carry the output CAT (the stored one, or the search's own
    // copy): an EMM PID moved on them leaves the input CAT as found, so the
    // PID map routes the old PID to the new one.
    int n = 1;
    for (TCatInfo* c = SectionSet->OutCat; c; c = c->next)
        AddTreeChild(group, QStringLiteral("CA:") + QString::number(n++), kProgramImageOn)->SetData(c);
}

void TEncoderForm::ShowNitNodes() {
    if (!PsiGroup(QStringLiteral("NIT")))
        return;
    // A valid stored image shows its own NIT, otherwise the one found in the input.
    psi::ShowInputNit(TSTreeView, TsInputRoot, ReadBackValid ? SectionSet->OutNit : SectionSet->FoundNit,
                      kProgramImageOn);
}

// ShowProgramNodes assumed that every selected program has a stored entry. Here, with all PMTs
// known, that pairing is corrected if the stored PAT has fewer entries than there are selected
// programs.
void TEncoderForm::AlignStoredPrograms() {
    TDTV& set = *SectionSet;
    const auto& table = set.PrivateTable;
    const size_t n = InputPatList.size();
    std::vector<size_t> selected;
    for (size_t i = 0; i < n && i + 1 < table.size(); ++i)
        if (table[i + 1] != 0)
            selected.push_back(i);
    // The stored PAT also lists the channels that were carried. Their numbers are collected so
    // that these entries are not taken for programs of the input.
    std::set<uint16_t> channelNumbers;
    for (size_t k = 0; k < size_t(kChannels); ++k)
        if (n + 1 + k < table.size() && table[n + 1 + k] != 0)
            channelNumbers.insert(uint16_t(Get(ChannelParams[k], rec::ProgramNumber, 2)));
    std::vector<TPatInfo*> stored;
    for (TPatInfo* p = set.OutPat; p; p = p->next)
        if (numberOf(p) != 0 && !channelNumbers.count(numberOf(p)))
            stored.push_back(p);
    const size_t m = selected.size(), j = stored.size();
    if (j >= m)
        return; // every selected program was stored, in order
    const auto storedPmt = [&set](uint16_t number) {
        TPmtInfo* found = nullptr;
        for (TPmtInfo* p : set.OutPmts)
            if (p && PsiGet16(p->program_number) == number)
                found = p;
        return found;
    };
    // How plainly a stored entry is a program's output: its number kept,
    // its PMT PID kept, its PMT's streams of the same types on the same PIDs.
    const auto likeness = [&](size_t i, const TPatInfo* entry) {
        // Scores 8 for the number, 4 for the PMT PID, 1 for the PCR PID, 1 for each stream on its
        // old PID and 2 for equal stream types. An unchanged program with two streams gets 8 + 4 +
        // 1 + 2 + 2 = 17; with only its number changed it still gets 9.
        const TPatInfo* input = InputPatList[i];
        int score = numberOf(input) == numberOf(entry) ? 8 : 0;
        score += (PsiGet16(input->pid) & 0x1FFF) == (PsiGet16(entry->pid) & 0x1FFF) ? 4 : 0;
        const TPmtInfo* in = i < InputPmtList.size() ? InputPmtList[i] : nullptr;
        const TPmtInfo* out = storedPmt(numberOf(entry));
        if (!in || !out)
            return score;
        score += (PsiGet16(in->pcr_pid) & 0x1FFF) == (PsiGet16(out->pcr_pid) & 0x1FFF) ? 1 : 0;
        bool sameTypes = true;
        const TStreamInfo *a = in->streams, *b = out->streams;
        // Compares the streams by position. The bonus for equal types also needs both lists to end
        // together.
        for (; a && b; a = a->next, b = b->next) {
            sameTypes = sameTypes && a->stream_type == b->stream_type;
            score += (PsiGet16(a->elementary_pid) & 0x1FFF) == (PsiGet16(b->elementary_pid) & 0x1FFF) ? 1 : 0;
        }
        return score + (sameTypes && !a && !b ? 2 : 0);
    };
    // The stored entries keep the selection's order: the pairing that makes
    // the closest pairs; between equals the earlier programs keep theirs.
    constexpr int kNone = std::numeric_limits<int>::min() / 2;
    // best[a][b] is the highest score when the first b stored entries are shared out among the
    // first a selected programs. The mark for impossible cells lies far from the integer limit, so
    // it cannot be mistaken for a score.
    std::vector<std::vector<int>> best(m + 1, std::vector<int>(j + 1, kNone));
    best[0][0] = 0;
    for (size_t a = 1; a <= m; ++a)
        for (size_t b = 0; b <= j && b <= a; ++b) {
            // Either program a is left out and the score of the row above stays, or it takes entry
            // b and adds its likeness.
            best[a][b] = best[a - 1][b];
            if (b > 0 && best[a - 1][b - 1] != kNone)
                best[a][b] = std::max(best[a][b], best[a - 1][b - 1] + likeness(selected[a - 1], stored[b - 1]));
        }
    std::vector<TPatInfo*> entryOf(m, nullptr);
    // Walks back from the full result. A value that differs from the row above means this program
    // took the entry; an equal one means it was left out. With two programs, one entry and a
    // likeness of 12 for both, the last row equals the one above, so the first program keeps the
    // entry.
    for (size_t a = m, b = j; a > 0 && b > 0; --a)
        if (best[a][b] != best[a - 1][b])
            entryOf[a - 1] = stored[--b];
    // Only collected in the loop and made unique after it, when the outputs of all selected
    // programs are in place.
    std::vector<size_t> leftOut;
    for (size_t k = 0; k < m; ++k) {
        const size_t i = selected[k];
        TPatInfo* entry = entryOf[k];
        if (!entry) {
            entry = CopyPatList(InputPatList[i], true);
            MadePatEntries.push_back(entry);
            leftOut.push_back(i);
        }
        OutputPatList[i] = entry;
        // A program without a stored entry gets no stored PMT, even if one has the same number,
        // and takes its input's copy.
        TPmtInfo* pmt = entryOf[k] ? storedPmt(numberOf(entry)) : nullptr;
        OutputPmtList[i] = pmt ? pmt : PmtCopyList[i];
        OutputSdtList[i] = SdtCopyList[i];
        if (entryOf[k])
            for (TServiceInfo* s = set.OutSdt ? set.OutSdt->services : nullptr; s; s = s->next)
                if (PsiGet16(s->service_id) == numberOf(entry)) {
                    OutputSdtList[i] = s;
                    break;
                }
    }
    // Ticked again with its input values, which are made unique as a tick
    // makes them.
    for (size_t i : leftOut)
        MakeProgramUnique(int(i));
}

// Brings the tree and the channels to the state of the stored selection. The alignment comes
// first, because the service lookup below uses the output numbers it settles.
void TEncoderForm::ApplyProgramSelection() {
    plat::TTreeNode* group = PsiGroup(QStringLiteral("PMT"));
    if (!group)
        return;
    AlignStoredPrograms();
    const auto& table = SectionSet->PrivateTable;
    const int nodes = group->Count();
    // Slot k belongs to node k - 1, since slot 0 holds the count. The loop also stops at the
    // table's end if there are more nodes than flags.
    for (int k = 1; k <= nodes && k < int(table.size()); ++k) {
        const size_t i = size_t(k - 1);
        plat::TTreeNode* node = group->Item(k - 1);
        const bool ticked = table[size_t(k)] == 1;
        node->SetStateIndex(ticked ? plat::csChecked : plat::csUnchecked);
        psi::SetNodeImageDeep(node, ticked ? kProgramImageOn : kProgramImageOff);
        // A program without an input service takes the stored service of its
        // own output number, not the next one in the SDT: the services before
        // it belong to programs that have one.
        if (ticked && i < InputSdtList.size() && !InputSdtList[i] && i < OutputPatList.size() && OutputPatList[i])
            for (TServiceInfo* s = SectionSet->OutSdt ? SectionSet->OutSdt->services : nullptr; s; s = s->next)
                if (PsiGet16(s->service_id) == numberOf(OutputPatList[i])) {
                    OutputSdtList[i] = s;
                    break;
                }
    }
    // A channel's stored service is the one of its program number; a
    // channel the upload left out has none and keeps its own.
    const int m = nodes + 1;
    // The channel flags lie behind those of the programs: with three program nodes, channel 0 is
    // at slot 4. A slot beyond the table counts as off.
    for (int k = kChannels - 1; k >= 0; --k) {
        const size_t at = size_t(m + k);
        const bool on = at < table.size() && table[at] == 1;
        const uint16_t number = uint16_t(Get(ChannelParams[size_t(k)], rec::ProgramNumber, 2));
        if (on)
            for (const TServiceInfo* s = SectionSet->OutSdt ? SectionSet->OutSdt->services : nullptr; s; s = s->next)
                if (PsiGet16(s->service_id) == number) {
                    copyServiceInto(s, ChannelService[size_t(k)], ChannelServiceDescriptor[size_t(k)]);
                    break;
                }
        // The carried mark is set for every channel, while the tick is shown only if the window
        // has a node for it.
        ChannelParams[size_t(k)][rec::Carried] = on ? 1 : 0;
        if (OwnFlag && TsChannelNodes[size_t(k)])
            TsChannelNodes[size_t(k)]->SetStateIndex(on ? plat::csChecked : plat::csUnchecked);
    }
    // Links each channel's service to exactly its own descriptor, since copyServiceInto fills the
    // records without setting these pointers.
    for (int k = 0; k < kChannels; ++k) {
        ChannelServiceDescriptor[size_t(k)]->next = nullptr;
        ChannelService[size_t(k)]->descriptors = ChannelServiceDescriptor[size_t(k)];
    }
    if (OwnFlag) {
        // The records behind the selected nodes may have changed, so the pages that show them are
        // filled again.
        TSTreeViewChange(TSTreeView->Selected());
        ChanelListChange(ChanelList->Selected());
    }
}
