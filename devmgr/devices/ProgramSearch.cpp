#include "devmgr/devices/ProgramSearch.h"

#include "common/HexText.h"
#include "devmgr/psi/SectionBuffers.h"

namespace {

const QString kClearPrograms = QStringLiteral("0101000413900000|30000");
const QString kReadPresence = QStringLiteral("0102000413800000");

} // namespace

TProgramSearch::TProgramSearch(TProgramSearchHost& host, bool& searchRunning, bool& readAllRunning,
                               int& searchAllIndex)
    : SearchRunning(searchRunning), ReadAllRunning(readAllRunning), SearchAllIndex(searchAllIndex), m_host(host) {}

QString TProgramSearch::InputSelectCommand(int input) {
    return QStringLiteral("01010005120000010") + QString::number(input);
}

QString TProgramSearch::SlotRead(uint8_t slot, const char* wait) {
    return QStringLiteral("0102000512300001") + hd::ToHex(slot, 2) + QString::fromLatin1(wait);
}

QString TProgramSearch::FilterCommand(const std::array<uint8_t, 10>& image) {
    return QStringLiteral("0101000E1210000A") + hd::BytesToHex(QByteArrayView(image.data(), qsizetype(image.size()))) +
           QStringLiteral("|100000");
}

// ---- reads ----

void TProgramSearch::StartRead(int input) {
    m_reading = true;
    CurrentInput = input;
    m_host.EnableSearchControls(false);
    m_host.ClearInput(input);
    m_host.QueueCommand(InputSelectCommand(input));
    SlotNumber = 0;
    // Nothing known of the programs before the PAT: empty slots are stepped
    // over up to slot 5.
    ProgramsDone = 0;
    ProgramTotal = -1;
    m_readTookPat = false;
    m_host.QueueCommand(SlotRead(0));
    m_host.LogKey("ReadChs", {input + 1});
}

void TProgramSearch::ReadInput(int input) {
    m_host.BeforeStart();
    StartRead(input);
}

void TProgramSearch::ReadNextInput(int first) {
    if (first <= 0)
        m_chainCut = false;
    for (int i = qMax(first, 0); i < 8; ++i) {
        if (m_host.InputType(i) == 0)
            continue;
        StartRead(i);
        return;
    }
    ReadAllRunning = false;
    m_host.EnableSearchControls(true);
    m_host.ChainEnded(m_inReply, !std::exchange(m_chainCut, false));
}

void TProgramSearch::NextSlot() {
    ++SlotNumber;
    m_host.QueueCommand(SlotRead(SlotNumber));
}

void TProgramSearch::NextTableSlot() {
    // The tables lie in slots 0..4: one found further on is a slot the
    // device never filled for this input, and the read ends there.
    if (SlotNumber < 5)
        NextSlot();
    else
        EndFailedRead();
}

void TProgramSearch::EndInputRead() {
    m_reading = false;
    const int input = CurrentInput;
    if (m_host.ReadYesBeforeNextInput()) {
        m_host.LogKey("ReadYes");
        m_host.InputFinished(input);
        m_host.EnableSearchControls(true);
        if (ReadAllRunning)
            ReadNextInput(input + 1);
        return;
    }
    m_host.InputFinished(input);
    m_host.EnableSearchControls(true);
    if (ReadAllRunning)
        ReadNextInput(input + 1);
    m_host.LogKey("ReadYes");
}

void TProgramSearch::EndFailedRead() {
    m_reading = false;
    m_host.LogKey("ReadNo");
    m_host.EnableSearchControls(true);
    if (ReadAllRunning)
        ReadNextInput(CurrentInput + 1);
}

// ---- searches ----

void TProgramSearch::SearchInput(int input) {
    m_host.BeforeStart();
    SkippedSteps = 0;
    m_host.SetOutstanding(2);
    m_host.QueueCommand(kClearPrograms);
    m_host.QueueCommand(kReadPresence);
    CurrentInput = input;
    m_host.EnableSearchControls(false);
    m_host.ClearInputForSearch(input);
    StartPatFilter();
    m_host.LogKey("waitforclear");
}

void TProgramSearch::SearchAll() {
    m_host.BeforeStart();
    SkippedSteps = 0;
    m_host.SetOutstanding(2);
    m_host.QueueCommand(kClearPrograms);
    m_host.QueueCommand(kReadPresence);
    SearchAllIndex = 0;
    SearchNextInput();
    m_host.LogKey("waitforclear");
}

void TProgramSearch::SearchNextInput() {
    if (SearchAllIndex == -1)
        return;
    if (SearchAllIndex < m_host.EnabledInputCount()) {
        SearchRunning = true;
        SkippedSteps = 0;
        m_host.LogKey("Searchchanel", {SearchAllIndex + 1});
        CurrentInput = SearchAllIndex;
        m_host.EnableSearchControls(false);
        m_host.EmptyInputPmts(CurrentInput);
        m_host.ClearInputForSearch(CurrentInput);
        StartPatFilter();
        ++SearchAllIndex;
        return;
    }
    SearchAllIndex = -1;
    m_host.EnableSearchControls(true);
    SearchRunning = false;
}

void TProgramSearch::EndSearchOfInput(bool found) {
    if (found)
        m_host.InputFinished(CurrentInput);
    SearchRunning = false;
    m_host.LogKey(found ? "SearchYes" : "SearchNo");
    m_host.EnableSearchControls(true);
    SearchNextInput();
}

// ---- filter steps ----

void TProgramSearch::QueueFilter(uint8_t mode, int pid, int tableId, int extension, bool send, const char* table) {
    SectionFilterImage = {SlotNumber, mode, uint8_t(pid >> 8), uint8_t(pid), uint8_t(tableId), 0, 0,
                          uint8_t(extension >> 8), uint8_t(extension), 0};
    if (!send)
        return;
    m_host.QueueCommand(FilterCommand(SectionFilterImage));
    if (table)
        m_host.LogText(m_host.SearchCaption() + " " + QString::fromLatin1(table) + " ...");
}

void TProgramSearch::StartPatFilter() {
    SearchRunning = true;
    m_host.QueueCommand(InputSelectCommand(CurrentInput));
    SlotNumber = 0;
    QueueFilter(0x00, 0x0000, 0x00, 0, true, "PAT");
}

void TProgramSearch::StartSdtFilter() {
    // Without the device's whole answer of which tables the input carries
    // the search cannot tell a missing table from one not asked.
    if (m_host.TablePresence(CurrentInput) < 0) {
        EndSearchOfInput(false);
        return;
    }
    ++SlotNumber;
    if (!(m_host.TablePresence(CurrentInput) & 0x02)) {
        --SlotNumber;
        ++SkippedSteps;
        SkipSdtOtherStep();
        return;
    }
    QueueFilter(0x01, 0x0011, 0x42, 0, true, "SDT");
}

void TProgramSearch::SkipSdtOtherStep() {
    ++SlotNumber;
    QueueFilter(0x01, 0x0011, 0x46, 0, false, nullptr);
    StartCatFilter();
}

void TProgramSearch::StartCatFilter() {
    ++SlotNumber;
    if (!(m_host.TablePresence(CurrentInput) & 0x01)) {
        --SlotNumber;
        ++SkippedSteps;
        StartNitFilter();
        return;
    }
    QueueFilter(0x01, 0x0001, 0x01, 0, true, "CAT");
}

void TProgramSearch::StartNitFilter() {
    ++SlotNumber;
    if (!(m_host.TablePresence(CurrentInput) & 0x04)) {
        --SlotNumber;
        ++SkippedSteps;
        StartPmtFilters();
        return;
    }
    QueueFilter(0x01, 0x0010, 0x40, 0, true, "NIT");
}

void TProgramSearch::StartPmtFilters() {
    ProgramsDone = 0;
    for (const auto& [number, pid] : m_host.FirstPatPrograms(CurrentInput)) {
        ++SlotNumber;
        ++ProgramsDone;
        QueueFilter(0x09, pid, 0x02, number, true, nullptr);
        m_host.QueueCommand(SlotRead(SlotNumber, "|100000"));
    }
    ProgramTotal = ProgramsDone;
    m_host.LogKey("SearchCount", {ProgramTotal});
    m_host.LogText(m_host.SearchCaption() + " PMT ...");
    ProgramsDone = 1;
    // Nothing to wait for: the input is searched, with no program.
    if (ProgramTotal == 0)
        EndSearchOfInput(true);
}

// ---- replies ----

void TProgramSearch::HandleFilterStatus(int verdict) {
    if (!SearchRunning)
        return;
    if (verdict == 1) {
        if (SlotNumber + SkippedSteps <= 4)
            m_host.QueueCommand(SlotRead(SlotNumber, "|4000"));
        return;
    }
    ++SkippedSteps;
    --SlotNumber;
    m_host.LogKey("SearchNo");
    switch (SlotNumber + SkippedSteps) {
    case 1: SkipSdtOtherStep(); break;
    case 2: StartCatFilter(); break;
    case 3: StartNitFilter(); break;
    case 4: StartPmtFilters(); break;
    default:
        // The PAT or a PMT was not found: nothing of the input stays.
        m_host.EmptyCommandQueue();
        m_host.ClearInput(CurrentInput);
        m_host.EnableSearchControls(true);
        SearchRunning = false;
        SearchNextInput();
        break;
    }
}

void TProgramSearch::DropPmtRequests(int programNumber) {
    // The filter and the read queued for that program, found by their texts.
    static const QLatin1String filter("0101000E1210000A");
    for (const QString& command : m_host.QueuedCommands()) {
        if (!command.startsWith(filter))
            continue;
        const QByteArray image = QByteArray::fromHex(command.mid(filter.size(), 20).toLatin1());
        if (image.size() != 10 || uint8_t(image[1]) != 0x09 ||
            ((uint8_t(image[7]) << 8) | uint8_t(image[8])) != programNumber)
            continue;
        m_host.DropQueuedCommand(command);
        m_host.DropQueuedCommand(SlotRead(uint8_t(image[0]), "|100000"));
        return;
    }
}

void TProgramSearch::HandleSectionReply(const QByteArray& data, int carried, bool whole) {
    // An item of no bytes is a slot of no table: it steps on or ends the
    // read or search like any other. One whose section came cut is a
    // failed exchange, never an empty slot: the read or search of the
    // input fails there.
    m_inReply = true;
    if (!whole && carried > 0)
        FailSlot();
    else
        HandleSections(data, carried);
    m_inReply = false;
}

void TProgramSearch::SectionNeverCame() {
    // Not even an empty slot: the read's answer went wrong. Its completion
    // is counted already.
    if (SearchRunning || m_reading)
        FailSlot();
}

void TProgramSearch::FailSlot() {
    if (SearchRunning) {
        // What was queued for this input's tables is answered into no one's.
        m_host.EmptyCommandQueue();
        EndSearchOfInput(false);
    } else {
        m_chainCut = m_chainCut || ReadAllRunning;
        EndFailedRead();
    }
}

void TProgramSearch::HandleSections(const QByteArray& data, int carried) {
    const hd::SectionReader sections =
        psi::ReadSections(psi::SectionBuffer::InputMuxCapture, QByteArrayView(data).first(qBound(0, carried, int(data.size()))));
    // A section that did not come whole has not arrived: the slot holds no
    // table.
    QByteArrayView current = sections.FirstSection();
    for (;;) {
        const QByteArray section = current.toByteArray();
        const int tableId = uint8_t(section.isEmpty() ? 0xFF : section[0]);
        switch (tableId) {
        case 0x00: {
            // A read's PAT is its first table: a second one is a spare slot
            // (zero-filled slots read as PATs) and would wipe what was read.
            if (!SearchRunning && m_readTookPat) {
                HandleUnknownSlot();
                return;
            }
            if (!SearchRunning)
                m_readTookPat = true;
            const int programs = m_host.TakeSection(CurrentInput, section);
            ProgramTotal = programs;
            if (SearchRunning) {
                m_host.LogKey("SearchYes");
                StartSdtFilter();
            } else {
                ProgramsDone = 0;
                NextTableSlot();
            }
            return;
        }
        case 0x42:
            m_host.TakeSection(CurrentInput, section);
            if (SearchRunning) {
                m_host.LogKey("SearchYes");
                SkipSdtOtherStep();
            } else {
                NextTableSlot();
            }
            return;
        case 0x01:
            m_host.TakeSection(CurrentInput, section);
            if (SearchRunning) {
                m_host.LogKey("SearchYes");
                StartNitFilter();
            } else {
                NextTableSlot();
            }
            return;
        case 0x40:
            m_host.TakeSection(CurrentInput, section);
            if (SearchRunning) {
                m_host.LogKey("SearchYes");
                StartPmtFilters();
            } else {
                NextTableSlot();
            }
            return;
        case 0x02: {
            m_host.TakeSection(CurrentInput, section);
            // A PMT behind this one that came whole; one cut there is
            // fetched whole by its own filter and read.
            const QByteArrayView next = sections.SectionBehind(current);
            if (SearchRunning) {
                m_host.LogKey("Program", {ProgramsDone, ProgramTotal});
                if (!next.isEmpty()) {
                    DropPmtRequests((uint8_t(next[3]) << 8) | uint8_t(next[4]));
                    ++ProgramsDone;
                    current = next;
                    continue;
                }
                if (ProgramsDone == ProgramTotal)
                    EndSearchOfInput(true);
                ++ProgramsDone;
                return;
            }
            m_host.LogKey("ReadProgramDone", {ProgramsDone + 1, ProgramTotal});
            if (!next.isEmpty()) {
                ++ProgramsDone;
                current = next;
                continue;
            }
            ++SlotNumber;
            if (ProgramsDone + 1 == ProgramTotal) {
                EndInputRead();
            } else if (ProgramsDone + 1 > ProgramTotal || SlotNumber == 0) {
                // More PMTs than the PAT announced, or the slot number
                // wrapped: what follows is no program of this input.
                EndFailedRead();
            } else {
                m_host.QueueCommand(SlotRead(SlotNumber));
                ++ProgramsDone;
            }
            return;
        }
        default:
            if (SearchRunning) {
                EndSearchOfInput(false);
                return;
            }
            HandleUnknownSlot();
            return;
        }
    }
}

void TProgramSearch::HandleUnknownSlot() {
    if (SlotNumber < 5 && ProgramTotal < 128 && ProgramTotal != ProgramsDone &&
        !(m_host.SlotZeroEmptyEndsRead() && SlotNumber == 0)) {
        NextSlot();
        return;
    }
    EndFailedRead();
}
