// The single QAM modulator's program read: one capture request a table
// (PAT, SDT, CAT, NIT, then every PMT), the device's status item, the read
// of the captured section, its parse and its branch of the input tree.
#include "devmgr/devices/QAM_One.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionBuffers.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <QLabel>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSectionItem = 0x8022;
constexpr int kSectionItemSize = 1029;

// These ids are the PAT, SDT, CAT, NIT and PMT, in the order they are requested.
// ParseProgramSection ignores a section with another id without counting a failure, so the read
// stays running.
bool handledTable(int tableId) {
    return tableId == 0x00 || tableId == 0x42 || tableId == 0x01 || tableId == 0x40 || tableId == 0x02;
}

} // namespace

QString TFormQAM_One::CaptureRead(int sequence) {
    // The sequence travels as one byte, so 260 goes as "04". DropQueuedPmtRead rebuilds this text
    // to find a queued read, so both must come from this method.
    return QStringLiteral("0102000580220001") + hd::ToHex(quint64(sequence & 0xFF), 2) + "|4000";
}

// SectionRequest holds a running number in byte 0 and these nine bytes behind it. Each call moves
// the number on, so call it once for each request and read SectionRequest[0] afterwards for the
// matching CaptureRead.
QString TFormQAM_One::NextCaptureRequest(std::array<uint8_t, 9> bytes, bool slow) {
    std::copy(bytes.begin(), bytes.end(), SectionRequest.begin() + 1);
    SectionRequest[0] = uint8_t(SectionRequest[0] + 1);
    // The device's own length field: 0x000C and a lower-case "c".
    return QStringLiteral("0101000c8020000A") +
           hd::BytesToHex(QByteArrayView(SectionRequest.data(), SectionRequest.size())) +
           (slow ? QStringLiteral("|4000") : QString());
}

void TFormQAM_One::QueueCaptureRequest(const std::array<uint8_t, 9>& bytes, const char* table, bool slow) {
    CommandQueue.Add(NextCaptureRequest(bytes, slow));
    Log(Button4->text() + " " + QString::fromLatin1(table) + " ...");
}

std::vector<int> TFormQAM_One::AskedItems(const QString& command) const {
    // A capture request is answered by the status item 0x09D2, not by the item 0x8020 it writes,
    // so the base class cannot work out the answer from the text. The prefix holds a lower-case
    // "c", hence the comparison without case.
    if (command.startsWith(QLatin1String("0101000c8020"), Qt::CaseInsensitive))
        return {0x09D2};
    return TBaseForm::AskedItems(command);
}

void TFormQAM_One::Button8Click() {
    if (Busy())
        return;
    CommandQueue.Add(QStringLiteral("01020002FFF5"));
    if (IN_TS_TreeView->Selected())
        RequestPat();
    else
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
}

void TFormQAM_One::RequestPat() {
    plat::TTreeNode* root = InputRoot(0);
    if (root) {
        root->SetExpanded(true);
        // The first child stays and loses the nodes of the last read under it.
        if (root->Count() > 0)
            root->Item(0)->DeleteChildren();
    }
    ProgramReadFailures = 0;
    ProgramReadRunning = true;
    // The PAT request is ten zero bytes with number 0. It is built here because NextCaptureRequest
    // would already number it 1, and TableNotRead takes number 0 as the sign of a failed PAT.
    SectionRequest.fill(0);
    CommandQueue.Add(QStringLiteral("0101000c8020000A") +
                     hd::BytesToHex(QByteArrayView(SectionRequest.data(), SectionRequest.size())) + "|4000");
    Log(Button4->text() + " PAT ...");
}

void TFormQAM_One::RequestSdt() {
    // PID 0x0011 and table id 0x42 are the SDT's standard ones. This is the one capture request
    // queued without the "|4000" ending.
    QueueCaptureRequest({0x01, 0x00, 0x11, 0x42, 0, 0, 0, 0, 0}, "SDT", false);
}

void TFormQAM_One::RequestCat() {
    QueueCaptureRequest({0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0}, "CAT", true);
}

void TFormQAM_One::RequestNit() {
    // The last byte is carried over from the request before; the other requests all leave 0 there.
    QueueCaptureRequest({0x00, 0x00, 0x10, 0x40, 0, 0, 0, 0, SectionRequest[9]}, "NIT", true);
}

void TFormQAM_One::RequestPmts() {
    PmtReadCount = 0;
    for (const TPatInfo* p = PatList; p; p = p->next) {
        // Program number 0 in a PAT points to the NIT's PID, not to a PMT, so it is neither
        // requested nor counted.
        const uint16_t number = PsiGet16(p->program_number);
        if (number == 0)
            continue;
        // A PID has 13 bits; the mask drops the three bits above it.
        const uint16_t pid = PsiGet16(p->pid) & 0x1FFF;
        CommandQueue.Add(NextCaptureRequest(
            {0x08, uint8_t(pid >> 8), uint8_t(pid), 0x01, 0, 0, uint8_t(number >> 8), uint8_t(number), 0}, true));
        ++PmtReadCount;
        // Each PMT request is queued together with its own read, while the earlier tables get
        // theirs from ProgramReadStatus. The read must follow the request, whose number it
        // repeats.
        CommandQueue.Add(CaptureRead(SectionRequest[0]));
    }
    PmtTotal = PmtReadCount;
    Log(WithNumbers(WindowTexts.text("SearchCount"), {PmtTotal}));
    Log(Button4->text() + " PMT ...");
    // From here on the counter is the ordinal of the next PMT to show, starting at 1, no longer
    // the number of requests.
    PmtReadCount = 1;
    // A PAT without programs leaves nothing to wait for: the read ends.
    if (PmtTotal == 0) {
        ProgramReadRunning = false;
        Log(WindowTexts.text("ReadYes"));
    }
}

void TFormQAM_One::ProgramReadStatus() {
    if (!ProgramReadRunning)
        return;
    // A status item without its byte is a failed capture, not the last one's.
    if (RegisterImage.Whole(0x09D2) && RegisterImage.Value(0x09D2, 0, 1) == 1) {
        // The sum is the step reached: SDT 1, CAT 2, NIT 3, PMTs from 4. Above 3 the reads are
        // queued already, so adding one here would read a PMT twice.
        if (SectionRequest[0] + ProgramReadFailures <= 3)
            CommandQueue.Add(CaptureRead(SectionRequest[0]));
        return;
    }
    TableNotRead();
}

// Moves on to the table after the failed one. A failure adds one to the failures and takes one
// from the request number, so their sum still names the failed step. If the SDT fails, number 1
// and failures 0 become 0 and 1; the sum 1 asks for the CAT, which is numbered 1 again and gives
// step 2.
void TFormQAM_One::TableNotRead() {
    ++ProgramReadFailures;
    // Without a PAT there are no programs to ask for. The number then wraps from 0 to 255, the sum
    // is 256 and the switch requests nothing.
    if (SectionRequest[0] == 0)
        ProgramReadRunning = false;
    SectionRequest[0] = uint8_t(SectionRequest[0] - 1);
    Log(WindowTexts.text("ReadNo"));
    switch (SectionRequest[0] + ProgramReadFailures) {
    case 1: RequestCat(); break;
    case 2: RequestNit(); break;
    case 3: RequestPmts(); break;
    default: ProgramReadRunning = false; break;
    }
}

void TFormQAM_One::DropQueuedPmtRead(int programNumber) {
    // The loop runs over a snapshot because the queue itself is changed inside it.
    for (const QString& command : CommandQueue.Snapshot()) {
        if (!command.startsWith(QLatin1String("0101000c8020000A")))
            continue;
        // The prefix takes 16 characters and the ten request bytes the next 20, which leaves any
        // "|4000" out. Byte 1 being 0x08 marks a PMT request, and bytes 7 and 8 hold its program
        // number.
        const QByteArray request = QByteArray::fromHex(command.mid(16, 20).toLatin1());
        if (request.size() == 10 && uint8_t(request[1]) == 0x08 &&
            ((uint8_t(request[7]) << 8) | uint8_t(request[8])) == programNumber) {
            CommandQueue.RemoveFirst(command);
            // The paired read carries the request's number and has to go with it, or it would ask
            // for a capture that was not requested.
            CommandQueue.RemoveFirst(CaptureRead(uint8_t(request[0])));
            return;
        }
    }
}

void TFormQAM_One::ParseProgramSection() {
    if (!ProgramReadRunning)
        return;
    // Only the bytes this item carried: a shorter item leaves the last
    // one's bytes behind it.
    const QByteArray data =
        RegisterImage.Data(kSectionItem).left(std::min(RegisterImage.Length(kSectionItem), kSectionItemSize));
    // An empty item gets -1, which passes the filter below and then ends as a table not read.
    const int tableId = data.isEmpty() ? -1 : uint8_t(data[0]);
    if (tableId >= 0 && !handledTable(tableId))
        return;
    const hd::SectionReader sections = psi::ReadSections(psi::SectionBuffer::QamOneCapture, data);
    const QByteArrayView section = sections.FirstSection();
    if (section.isEmpty()) {
        // A table that did not come whole was not read.
        TableNotRead();
        return;
    }
    // The parsers get a bare pointer without a length, so they work on a copy prepared for them
    // instead of the view into the item.
    const std::vector<uint8_t> s = psi::SectionWithParseRoom(section);
    int32_t version = 0;
    switch (tableId) {
    case 0x00: {
        // The PMT records belong to the programs of the old PAT, so a new PAT frees them before
        // the list it came with.
        for (TPmtInfo*& p : PmtRecords)
            FreePmt(p);
        PmtRecords.clear();
        FreePatList(PatList);
        ParsePAT(&version, s.data(), &PatList, &PatTransportStreamId);
        SectionVersion = version;
        Log(WindowTexts.text("ReadYes"));
        RequestSdt();
        ShowPatTree(0);
        break;
    }
    case 0x42: {
        FreeSdt(SdtRecord);
        ParseSDT(&version, s.data(), &SdtRecord);
        SectionVersion = version;
        Log(WindowTexts.text("ReadYes"));
        ShowSdtTree(0);
        if (SdtRecord)
            NitEditor->SdtNetworkIds[0] = hd::ToHex(PsiGet16(SdtRecord->original_network_id), 4);
        RequestCat();
        break;
    }
    case 0x01: {
        FreeCatList(CatList);
        psi::ParseCatSection(version, section, CatList);
        SectionVersion = version;
        Log(WindowTexts.text("ReadYes"));
        RequestNit();
        ShowCatTree(0);
        break;
    }
    case 0x40: {
        FreeNit(NitRecord);
        ParseNIT(&version, s.data(), &NitRecord);
        SectionVersion = version;
        if (!NitEditor->NitVersions.empty())
            NitEditor->NitVersions[0] = uint8_t(version);
        Log(WindowTexts.text("ReadYes"));
        RequestPmts();
        FreeNit(NitEditor->ChannelNits[0]);
        // The editor gets a copy of its own, since this window and the editor each free their NIT
        // separately.
        NitEditor->ChannelNits[0] = NitRecord ? CopyNit(NitRecord, false) : nullptr;
        ShowNitTree(0);
        break;
    }
    case 0x02: {
        // One item can carry several PMT sections. With 3 programs and two sections in the first
        // item, the log shows 1 and 2 of 3 and the counter ends at 3; the next item shows 3 of 3
        // and ends the read.
        for (QByteArrayView pmtSection = section;;) {
            TPmtInfo* pmt = nullptr;
            const std::vector<uint8_t> bytes = psi::SectionWithParseRoom(pmtSection);
            ParsePMT(&version, bytes.data(), &pmt);
            SectionVersion = version;
            PmtRecords.push_back(pmt);
            ShowPmtTree(pmt, 0);
            Log(WithNumbers(WindowTexts.text("Program"), {PmtReadCount, PmtTotal}));
            // Another PMT section behind this one, come whole within the
            // item? One cut there is fetched whole by its own request.
            const QByteArrayView next = sections.SectionBehind(pmtSection);
            if (next.isEmpty())
                break;
            // Its own request and read are queued still: they go.
            DropQueuedPmtRead((uint8_t(next[3]) << 8) | uint8_t(next[4]));
            ++PmtReadCount;
            pmtSection = next;
        }
        // Compared before the increment, while the counter still names the section just shown.
        if (PmtTotal == PmtReadCount) {
            ProgramReadRunning = false;
            Log(WindowTexts.text("ReadYes"));
        }
        ++PmtReadCount;
        break;
    }
    default:
        break;
    }
}

// ---- the input tree ----

plat::TTreeNode* TFormQAM_One::InputRoot(int n) const {
    // Gives null for a missing tree or an index without a top-level node; RequestPat checks for
    // that.
    return IN_TS_TreeView && n >= 0 && n < IN_TS_TreeView->topLevelItemCount()
               ? static_cast<plat::TTreeNode*>(IN_TS_TreeView->topLevelItem(n))
               : nullptr;
}

void TFormQAM_One::ShowPatTree(int root) {
    psi::ShowInputPat(IN_TS_TreeView, InputRoot(root), PatList, Label103->text(), psi::kEntryNodeImage);
}

void TFormQAM_One::ShowSdtTree(int root) {
    psi::ShowInputSdt(IN_TS_TreeView, InputRoot(root), SdtRecord);
}

void TFormQAM_One::ShowCatTree(int root) {
    psi::ShowInputCat(IN_TS_TreeView, InputRoot(root), CatList, psi::kEntryNodeImage);
}

void TFormQAM_One::ShowNitTree(int root) {
    psi::ShowInputNit(IN_TS_TreeView, InputRoot(root), NitRecord, psi::kEntryNodeImage);
}

void TFormQAM_One::ShowPmtTree(const TPmtInfo* pmt, int root) {
    psi::ShowInputPmt(IN_TS_TreeView, InputRoot(root), pmt, psi::kEntryNodeImage);
}
