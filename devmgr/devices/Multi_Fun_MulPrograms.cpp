// The multi-function multiplexer's program search and read: section
// requests per table, the capture buffers fetched and parsed into the
// inputs' records, the input tree and every output editor's input side.
#include "devmgr/devices/Multi_Fun_Mul.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionBuffers.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/OutputPidRules.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <QGroupBox>
#include <QLabel>

namespace {

// Upper limit in bytes on what ParseSection takes from register 0x1230 for one capture buffer.
// Anything the item carries beyond it is cut off before parsing.
constexpr int kCaptureSize = 1030;
// Program nodes of the input tree and the tables' images.
constexpr int kTableImage = 3;
constexpr int kEntryImage = 4;

QString hex4(quint64 v) {
    return hd::ToHex(v, 4);
}

// Finds a named table group below an input's root node. Gives null when the input has no root or
// the group is absent, so callers test the result before they touch the node.
plat::TTreeNode* groupOf(const std::vector<plat::TTreeNode*>& roots, int input, const char* name) {
    if (input < 0 || input >= int(roots.size()))
        return nullptr;
    return psi::FindChildExact(roots[size_t(input)], QString::fromLatin1(name));
}

void freeNodeData(plat::TTreeNode* node) {
    node->DeleteChildren();
}

} // namespace

// ---- commands ----

QString TForm_Multi_Fun_MuL::selectInputCommand(int input) const {
    // The input number is one decimal digit behind a zero, so the two characters make the single
    // data byte only for inputs 0 to 9. Input 3 ends the command with 03.
    return "0101000512000001" + QStringLiteral("0") + QString::number(input);
}

// Asks for one capture buffer, whose content ParseSection later takes from register 0x1230. The
// suffix goes unchanged behind the command text. The buffer number is reduced to one byte, so 256
// would name buffer 0 again.
QString TForm_Multi_Fun_MuL::fetchCommand(int buffer, const char* resend) const {
    return "0102000512300001" + hd::ToHex(quint64(buffer & 0xFF), 2) + QString::fromLatin1(resend);
}

// Sends the whole SectionFilter. The lengths in the fixed prefix count ten filter bytes (000A, and
// 000E with the four bytes before them), so the array and the prefix must change together.
QString TForm_Multi_Fun_MuL::requestCommand() const {
    return "0101000E1210000A" + hd::BytesToHex(QByteArrayView(SectionFilter.data(), SectionFilter.size())) +
           "|100000";
}

void TForm_Multi_Fun_MuL::logRequest(const char* table) {
    Log(Button2->text() + " " + QString::fromLatin1(table) + " ...");
}

// Common continuation after a table has been handled. A search goes on with the request given as
// next, while a read has nothing to request and simply fetches the following buffer. Searching
// must therefore still have its right value when this is called.
void TForm_Multi_Fun_MuL::tableDone(void (TForm_Multi_Fun_MuL::*next)()) {
    if (Searching) {
        Log(WindowTexts.text("SearchYes"));
        (this->*next)();
    } else {
        nextTableBuffer();
    }
}

void TForm_Multi_Fun_MuL::nextTableBuffer() {
    // The read's limit holds on every table, not only on empty buffers:
    // a device whose every buffer holds a table would be read for ever.
    if (SectionIndex() >= 10) {
        // Reached when the table in buffer 10 has been handled: buffer 9 still leads to a fetch of
        // buffer 10, but buffer 10 leads nowhere. PMTs do not pass through here, because a long
        // program list may well reach higher buffers.
        endFailedRead();
        return;
    }
    nextBuffer();
}

// Marks the current input's read as incomplete. When all inputs are being read this does not stop
// the run, since endReadOfInput moves on to the next input.
void TForm_Multi_Fun_MuL::endFailedRead() {
    Log(WindowTexts.text("ReadNo"));
    endReadOfInput(false);
}

void TForm_Multi_Fun_MuL::nextBuffer() {
    // Byte 0 of the filter is the buffer number, in a read as well as in a search. It wraps from
    // 255 to 0, which is why the PMT branch of parseSection tests for 0xFF before coming here.
    SectionFilter[0] = uint8_t(SectionFilter[0] + 1);
    CommandQueue.Add(fetchCommand(SectionIndex(), ""));
}

void TForm_Multi_Fun_MuL::ClearDevicePsi() {
    Log(WindowTexts.text("Clear"));
    // Every output's tables are overwritten only on hardware known to be
    // earlier: a device whose version did not come whole keeps them.
    if (HardwareVersion >= 3 || HardwareVersion < 0) {
        // OutstandingCount must equal the number of commands queued here, as the buttons refuse to
        // start anything through RefuseWhileBusy on that count.
        OutstandingCount = 2;
        CommandQueue.AddStrings({"0101000413900000|30000", "0102000413800000"});
        return;
    }
    QStringList commands;
    const QString ff1316 = QString(2 * 1316, QLatin1Char('F'));
    // Each of the four outputs gets 19 commands: one to select it, eight with 1316 bytes of FF,
    // two of zeros and eight with 1024 bytes of FF. That makes 76 in all. The selection has to
    // come first, because most of the commands behind it do not name the output.
    for (int n = 0; n < 4; ++n) {
        const QString output = hd::ToHex(quint64(n), 2);
        commands << "0101000511000001" + QStringLiteral("0") + QString::number(n);
        commands << "01010528" "11400524" + ff1316;
        for (int b = 0; b < 7; ++b)
            commands << "0101052911100525" + hd::ToHex(quint64(b), 2) + ff1316;
        commands << "0101002F1120002B" + QString(2 * 49, QLatin1Char('0'));
        commands << QStringLiteral("0101000A11200006000000000000");
        for (int i = 0; i < 8; ++i)
            commands << "0101040612A00402" + output + hd::ToHex(quint64(i), 2) + QString(2 * 1024, QLatin1Char('F'));
    }
    OutstandingCount = int(commands.size());
    CommandQueue.AddStrings(commands);
}

void TForm_Multi_Fun_MuL::EnableSearchButtons(bool on) {
    // The form is switched before the group box is asked below: Qt reports a widget inside a
    // disabled parent as disabled, so the other order would give Button3 the old state. Button3
    // and Button8 follow the group box and not the argument directly.
    setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                       static_cast<QWidget*>(Button6), static_cast<QWidget*>(Button7)})
        w->setEnabled(on);
    Button3->setEnabled(GroupBox78->isEnabled());
    Button8->setEnabled(Button3->isEnabled());
}

void TForm_Multi_Fun_MuL::allocatePidsIfAsked() {
    if (!PidFixedOperation)
        return;
    // Each strip lets events run: the editors are taken by position and
    // the renumbering ends with the window's removal.
    const THandlerHold hold(this);
    for (size_t k = 0; k < OutputEditors.size() && !hold.Leaving(); ++k)
        OutputEditors[k]->AllocateOutputPids();
}

// ---- the search ----

int TForm_Multi_Fun_MuL::inputToStart() {
    // Returns -1 both when commands are still outstanding and when no input is selected, so a
    // caller only has to test for a negative number. Nothing has been changed or queued at that
    // point.
    if (RefuseWhileBusy(OutstandingCount))
        return -1;
    const int input = SelectedInput();
    if (input < 0)
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
    return input;
}

void TForm_Multi_Fun_MuL::Button2Click() {
    const int input = inputToStart();
    if (input < 0)
        return;
    SkippedTables = 0;
    SetTimeInsertion(false);
    // The clearing commands are queued ahead of the PAT request. CurrentInput must be set before
    // RequestPat, which puts it into the select command.
    ClearDevicePsi();
    CurrentInput = input;
    EnableOperations(false);
    ClearInput(input);
    RequestPat();
    Log(WindowTexts.text("waitforclear"));
}

void TForm_Multi_Fun_MuL::Button6Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    ChanelList->collapseAll();
    SkippedTables = 0;
    SetTimeInsertion(false);
    ClearDevicePsi();
    // Starts the run over all inputs. From here on each finished input calls SearchNextInput,
    // until the index has passed the last input.
    SearchAllIndex = 0;
    SearchNextInput();
    Log(WindowTexts.text("waitforclear"));
}

void TForm_Multi_Fun_MuL::SearchNextInput() {
    // -1 means that no search over all inputs is running. A search of a single input also ends by
    // calling this method, and this test makes that call do nothing.
    if (SearchAllIndex == -1)
        return;
    if (SearchAllIndex < InputCount) {
        Searching = true;
        SkippedTables = 0;
        Log(WindowTexts.text("Searchchanel").replace("%d", QString::number(SearchAllIndex + 1)));
        CurrentInput = SearchAllIndex;
        EnableOperations(false);
        ClearInput(CurrentInput);
        RequestPat();
        // The index already names the following input while the current one is searched: during
        // the search of input 0 it is 1. The end of that search can then call this method again
        // without any argument.
        ++SearchAllIndex;
        return;
    }
    // Operations stay disabled while the PIDs are renumbered, since events can run in between. The
    // index goes back to -1 only afterwards.
    EnableOperations(false);
    if (SearchAllIndex == InputCount)
        allocatePidsIfAsked();
    SearchAllIndex = -1;
    EnableOperations(true);
    Searching = false;
}

void TForm_Multi_Fun_MuL::RequestPat() {
    Searching = true;
    CommandQueue.Add(selectInputCommand(CurrentInput));
    // An all-zero filter is the PAT request itself: buffer 0, PID 0, table id 0. It also resets
    // the buffer number from which the later requests count on.
    SectionFilter.fill(0);
    CommandQueue.Add(requestCommand());
    logRequest("PAT");
}

// Requests a table into the next buffer, or returns false if the device did not capture it, in
// which case the caller goes on to the next table. The four bytes fill filter positions 1 to 4. In
// 01001142 the middle 0011 is the PID and 42 the table id.
bool TForm_Multi_Fun_MuL::sendRequest(const char* bytes, int presenceBit, const char* table) {
    SectionFilter[0] = uint8_t(SectionFilter[0] + 1);
    const QByteArray b = QByteArray::fromHex(bytes);
    for (int i = 0; i < 4; ++i)
        SectionFilter[size_t(1 + i)] = uint8_t(b[i]);
    for (int i = 5; i < 10; ++i)
        SectionFilter[size_t(i)] = 0;
    // The presence bits are consulted only from hardware version 3 on. Older or unknown versions
    // get the request in any case, and a missing table then shows up in SearchStatus.
    const quint64 presence = RegisterImage.Value(0x1380, CurrentInput, 1);
    if (HardwareVersion < 3 || (presence >> presenceBit) & 1) {
        CommandQueue.Add(requestCommand());
        logRequest(table);
        return true;
    }
    // Not captured by the device: the buffer is not used up.
    SectionFilter[0] = uint8_t(SectionFilter[0] - 1);
    // Keeps buffer number plus SkippedTables equal to the table's place in the search: PAT 0, SDT
    // 1, other SDT 2, CAT 3, NIT 4. With the SDT skipped, the other SDT takes buffer 1 and the CAT
    // buffer 2, and 2 + 1 is still 3. SearchStatus relies on this sum.
    ++SkippedTables;
    return false;
}

void TForm_Multi_Fun_MuL::RequestSdt() {
    if (!sendRequest("01001142", 1, "SDT"))
        SkipOtherSdt();
}

void TForm_Multi_Fun_MuL::SkipOtherSdt() {
    // The other SDT is never asked for; its buffer is used up all the same.
    SectionFilter[0] = uint8_t(SectionFilter[0] + 1);
    RequestCat();
}

void TForm_Multi_Fun_MuL::RequestCat() {
    if (!sendRequest("01000101", 0, "CAT"))
        RequestNit();
}

void TForm_Multi_Fun_MuL::RequestNit() {
    if (!sendRequest("01001040", 2, "NIT"))
        RequestPmts();
}

void TForm_Multi_Fun_MuL::RequestPmts() {
    // Queues the requests for all programs at once, each directly followed by its own fetch. The
    // counter first counts the requests and is then set to 1, the number of the program awaited
    // next.
    ProgramsDone = 0;
    const ChanelNodeDate* r =
        CurrentInput >= 0 && CurrentInput < int(InputRecords.size()) ? InputRecords[size_t(CurrentInput)].get() : nullptr;
    for (const TPatInfo* e = r ? r->Pat : nullptr; e; e = e->next) {
        // Program number 0 is the PAT's entry for the network PID and has no PMT, so it gets no
        // request and is not counted.
        const uint16_t number = PsiGet16(e->program_number);
        if (number == 0)
            continue;
        // A PID has 13 bits and the upper three of the field are reserved. PID 0x1234 goes into
        // bytes 2 and 3 as 12 34, and program 0x0102 into bytes 7 and 8 as 01 02.
        const uint16_t pid = PsiGet16(e->pid) & 0x1FFF;
        SectionFilter[0] = uint8_t(SectionFilter[0] + 1);
        SectionFilter[1] = 0x09;
        SectionFilter[2] = uint8_t(pid >> 8), SectionFilter[3] = uint8_t(pid);
        SectionFilter[4] = 0x02;
        SectionFilter[5] = 0, SectionFilter[6] = 0;
        SectionFilter[7] = uint8_t(number >> 8), SectionFilter[8] = uint8_t(number);
        SectionFilter[9] = 0;
        ++ProgramsDone;
        CommandQueue.AddStrings({requestCommand(), fetchCommand(SectionIndex(), "|100000")});
    }
    ProgramsExpected = ProgramsDone;
    Log(WindowTexts.text("SearchCount").replace("%d", QString::number(ProgramsExpected)));
    logRequest("PMT");
    ProgramsDone = 1;
}

void TForm_Multi_Fun_MuL::SearchStatus() {
    if (!Searching)
        return;
    // Found only when the item carried its state byte.
    const QByteArray state = CarriedBytes(RegisterImage, 0x1220);
    if (!state.isEmpty() && uint8_t(state[0]) == 1) {
        // Only the tables up to the NIT are fetched from here. For PMTs the sum is above 4 and
        // RequestPmts has already queued the fetch behind each request.
        if (SectionIndex() + SkippedTables <= 4)
            CommandQueue.Add(fetchCommand(SectionIndex(), "|4000"));
        return;
    }
    // The table was not found, so its buffer is given back: SkippedTables rises by one and the
    // buffer number falls by one. Their sum stays at the place of the missing table, and the
    // switch below picks the request that follows it.
    ++SkippedTables;
    if (SectionIndex() == 0) {
        // No PAT: this input's search is over.
        ClearInput(CurrentInput);
        EnableOperations(true);
        Searching = false;
    }
    // With the PAT missing, the byte goes from 0 to 255. The sum is then far above 4 and the
    // default branch ends this input's search.
    SectionFilter[0] = uint8_t(SectionFilter[0] - 1);
    if (SectionIndex() + SkippedTables > 4)
        ++ProgramsDone;
    Log(WindowTexts.text("SearchNo"));
    // Example: a missing SDT was in buffer 1 with nothing skipped. Now the buffer number is 0 and
    // SkippedTables is 1, so case 1 passes over the other SDT and asks for the CAT, which gets
    // buffer 2.
    switch (SectionIndex() + SkippedTables) {
    case 1:
        SkipOtherSdt();
        break;
    case 2:
        RequestCat();
        break;
    case 3:
        RequestNit();
        break;
    case 4:
        RequestPmts();
        break;
    default:
        // A missing PMT ends the search of this input. The requests and fetches of its other
        // programs are dropped first, so that they cannot run into the next input's search.
        CommandQueue.Clear();
        ClearInput(CurrentInput);
        EnableOperations(true);
        Searching = false;
        SearchNextInput();
        break;
    }
}

void TForm_Multi_Fun_MuL::endSearchOfInput() {
    // Cleared before SearchNextInput, which sets it again if another input follows.
    Searching = false;
    EnableOperations(true);
    SearchNextInput();
}

// ---- the read ----

void TForm_Multi_Fun_MuL::Button1Click() {
    // Reads a single input: ReadingAllInputs is not set here. Only buffer 0 is fetched now, and
    // each parsed buffer decides in parseSection whether another one is queued.
    const int input = inputToStart();
    if (input < 0)
        return;
    CurrentInput = input;
    Log(WindowTexts.text("ReadChs").replace("%d", QString::number(input + 1)));
    EnableOperations(false);
    ClearInput(input);
    CommandQueue.Add(selectInputCommand(input));
    startInputRead();
    CommandQueue.Add(fetchCommand(0, ""));
}

void TForm_Multi_Fun_MuL::startInputRead() {
    SectionFilter[0] = 0;
    ReadTookPat = false;
    // Another input's counts would let a PMT without this input's PAT end
    // its read complete.
    ProgramsDone = 0;
    ProgramsExpected = 0;
}

void TForm_Multi_Fun_MuL::ReadNextInput(int input) {
    EnableOperations(false);
    // Past the last input the run is over. PIDs are renumbered once here for all inputs, and then
    // the outputs are read. ReadingAllInputs is cleared before readOutputs starts.
    if (input > InputCount - 1) {
        if (InputCount == CurrentInput + 1)
            allocatePidsIfAsked();
        ReadingAllInputs = false;
        EnableOperations(true);
        // Called while the last input's reply is handled: its completion comes.
        readOutputs(true);
        return;
    }
    ReadingAllInputs = true;
    CurrentInput = input;
    ClearInput(input);
    CommandQueue.AddStrings({selectInputCommand(input), fetchCommand(0, "")});
    startInputRead();
    Log(WindowTexts.text("ReadChs").replace("%d", QString::number(input + 1)));
}

void TForm_Multi_Fun_MuL::endReadOfInput(bool complete) {
    // ReadNextInput changes CurrentInput, so the number of the finished input is kept here. In a
    // run over all inputs this call also queues the next input's first commands.
    const int input = CurrentInput;
    if (input >= 0 && input < int(InputRecords.size()))
        InputRecords[size_t(input)]->ReadComplete = complete;
    EnableOperations(true);
    if (ReadingAllInputs)
        ReadNextInput(input + 1);
}

// ---- sections ----

void TForm_Multi_Fun_MuL::ParseSection() {
    const QByteArray carried = CarriedBytes(RegisterImage, 0x1230).left(kCaptureSize);
    // A read's buffer that holds a table cut short was not read: that
    // input's read fails (an empty buffer holds no table and is passed).
    if (!Searching && !carried.isEmpty() && !RegisterImage.Whole(0x1230)) {
        if (CurrentInput >= 0 && CurrentInput < int(InputRecords.size()))
            endFailedRead();
        return;
    }
    parseSection(carried);
}

void TForm_Multi_Fun_MuL::parseSection(const QByteArray& data) {
    // Data for an input without a record is dropped, and neither the search nor the read is
    // carried on from here.
    if (CurrentInput < 0 || CurrentInput >= int(InputRecords.size()))
        return;
    ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    // A section that did not come whole has not arrived: the buffer holds
    // no table.
    const hd::SectionReader sections = psi::ReadSections(psi::SectionBuffer::MultiFunCapture, data);
    const QByteArrayView section = sections.FirstSection();
    // -1 stands for a buffer without a complete section and leads to the default branch, as does a
    // spare buffer.
    const int tableId = section.isEmpty() ? -1 : uint8_t(section[0]);
    std::vector<uint8_t> s = psi::SectionWithParseRoom(section);
    int32_t version = 0;
    // A read's PAT is its first table: a second one is a spare buffer
    // (zero-filled buffers read as PATs) and would wipe what was read.
    const bool spareBuffer = tableId == 0x00 && !Searching && ReadTookPat;
    switch (spareBuffer ? -1 : tableId) {
    case 0x00: {
        if (!Searching)
            ReadTookPat = true;
        // The previous list is freed before the parser fills the record again, so a repeated
        // search or read replaces the table. The other tables below do the same with their own
        // lists.
        FreePatList(r.Pat);
        int32_t tsId = 0;
        ParsePAT(&version, s.data(), &r.Pat, &tsId);
        r.PatTsId = uint16_t(tsId);
        r.SectionVersion = version;
        ShowPatTree();
        // A read counts finished PMTs from 0. ShowPatTree has just set ProgramsExpected from the
        // new PAT, so both counters now belong to this input.
        if (!Searching)
            ProgramsDone = 0;
        tableDone(&TForm_Multi_Fun_MuL::RequestSdt);
        return;
    }
    case 0x42:
        FreeSdt(r.Sdt);
        ParseSDT(&version, s.data(), &r.Sdt);
        r.SectionVersion = version;
        MergeSdtServices();
        tableDone(&TForm_Multi_Fun_MuL::SkipOtherSdt);
        return;
    case 0x46:
        FreeSdt(r.OtherSdt);
        // The other SDT is parsed under the table id of the actual SDT. Only the working copy is
        // changed, while the section itself keeps 0x46.
        s[0] = 0x42;
        ParseSDT(&version, s.data(), &r.OtherSdt);
        r.SectionVersion = version;
        ShowOtherSdtTree();
        tableDone(&TForm_Multi_Fun_MuL::RequestCat);
        return;
    case 0x01: {
        FreeCatList(r.Cat);
        if (psi::ParseCatSection(version, section, r.Cat) != 0 && r.Cat) {
            r.SectionVersion = version;
            ShowCatTree();
        }
        tableDone(&TForm_Multi_Fun_MuL::RequestNit);
        return;
    }
    case 0x40:
        FreeNit(r.Nit);
        ParseNIT(&version, s.data(), &r.Nit);
        if (r.Nit) {
            r.SectionVersion = version;
            ShowNitTree();
        }
        tableDone(&TForm_Multi_Fun_MuL::RequestPmts);
        return;
    case 0x41:
        // A NIT of another network is not kept. In a search it counts as no NIT and the PMTs come
        // next; a read passes on to the following buffer.
        if (Searching) {
            Log(WindowTexts.text("SearchNo"));
            RequestPmts();
        } else {
            nextTableBuffer();
        }
        return;
    case 0x02: {
        TPmtInfo* pmt = nullptr;
        ParsePMT(&version, s.data(), &pmt);
        r.SectionVersion = version;
        r.Pmts.push_back(pmt);
        ShowPmtTree();
        // A further PMT section behind this one, come whole within the item.
        const QByteArrayView further = sections.SectionBehind(section);
        const QString progress = WindowTexts.text(Searching ? "Program" : "ReadProgress");
        // A search counts the program being awaited, starting at 1, and a read the programs
        // already finished, starting at 0. The second PMT of five is therefore shown as 2 in both
        // cases.
        const int shown = Searching ? ProgramsDone : ProgramsDone + 1;
        // The first %d is replaced by position, so that the second one is left for the expected
        // total.
        Log(QString(progress).replace(progress.indexOf("%d"), 2, QString::number(shown)).replace("%d", QString::number(ProgramsExpected)));
        if (!further.isEmpty()) {
            if (Searching) {
                // Exactly the request and fetch of the PMT that came with
                // this one: the queue may hold time tables and polls too.
                const QString number = hex4((uint8_t(further[3]) << 8) | uint8_t(further[4]));
                const QStringList queued = CommandQueue.Snapshot();
                for (int i = 0; i + 1 < queued.size(); ++i) {
                    // The prefix is 16 characters long, so filter byte n stands at 16 + 2n: byte 1
                    // at 18 and the program number, bytes 7 and 8, at 30. Only a PMT request for
                    // this program with a fetch right behind it matches.
                    const QString& q = queued[i];
                    if (q.startsWith("0101000E1210000A") && q.mid(18, 2) == "09" && q.mid(30, 4) == number &&
                        queued[i + 1].startsWith("0102000512300001")) {
                        // The later entry goes first, so that index i still names the request.
                        CommandQueue.Delete(i + 1);
                        CommandQueue.Delete(i);
                        break;
                    }
                }
            }
            // Counts the PMT just handled, then parses the same data again from the further
            // section on. The call returns after it, so the end of the search or read is decided
            // by the last section of the buffer.
            ++ProgramsDone;
            parseSection(data.mid(sections.OffsetOf(further)));
            return;
        }
        if (Searching) {
            // The counter started at 1, so with three programs it is 3 when the third PMT arrives.
            // It is compared before it is raised.
            const bool last = ProgramsExpected == ProgramsDone;
            ++ProgramsDone;
            if (last) {
                Searching = false;
                EnableSearchButtons(true);
                Log(WindowTexts.text("SearchYes"));
                EnableOperations(true);
                SearchNextInput();
            }
            return;
        }
        // This counter started at 0 and is raised only after the fetch, so with three programs it
        // is 2 when the last PMT arrives.
        if (ProgramsDone + 1 == ProgramsExpected) {
            EnableOperations(false);
            // In a run over all inputs the renumbering waits for ReadNextInput, which does it once
            // after the last input.
            if (!ReadingAllInputs)
                allocatePidsIfAsked();
            endReadOfInput(true);
            // After what the next input's read logs.
            Log(WindowTexts.text("ReadYes"));
        } else if (ProgramsDone + 1 > ProgramsExpected || SectionIndex() == 0xFF) {
            // More PMTs than the PAT announced, or the buffer number would
            // wrap to the PAT's: what follows is no program of this input.
            endFailedRead();
        } else {
            nextBuffer();
            ++ProgramsDone;
        }
        return;
    }
    default:
        if (Searching) {
            Log(WindowTexts.text("SearchNo"));
            r.ReadComplete = false;
            endSearchOfInput();
            return;
        }
        // A read passes over empty buffers until one of these limits is met. Both counters are 0
        // before any PAT, so an empty first buffer already ends the read as failed.
        if (SectionIndex() >= 10 || ProgramsExpected >= 64 || ProgramsExpected == ProgramsDone) {
            endFailedRead();
        } else {
            nextBuffer();
        }
        return;
    }
}

void TForm_Multi_Fun_MuL::CheckBox1Click() {
    if (CheckBox1->Checked())
        PidFixedOperation = plat::messageBox(WindowTexts.text("PIDCount"), Glob ? Glob->GetSelfCaption() : QString(),
                                             plat::MsgIcon::Question, plat::MsgButtons::YesNo,
                                             this) == plat::MsgResult::Yes;
    else
        PidFixedOperation = false;
    // Shows the answer in the box: a No takes the tick out again.
    CheckBox1->SetChecked(PidFixedOperation);
}

// ---- trees ----

void TForm_Multi_Fun_MuL::ShowPatTree() {
    // A new PAT brings a new program list, so the services have to be filled up and shown again by
    // MergeSdtServices.
    SdtMerged = false;
    const ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    ProgramsExpected = 0;
    for (const TPatInfo* e = r.Pat; e; e = e->next)
        if (PsiGet16(e->program_number) != 0)
            ++ProgramsExpected;
    psi::ShowInputPat(ChanelList, InputNodes[size_t(CurrentInput)], r.Pat, Label103->text(), kEntryImage);
    InputNodes[size_t(CurrentInput)]->SetExpanded(true);
    for (TTS_TFrom* editor : OutputEditors) {
        plat::TTreeNode* item = editor->InputNode(CurrentInput);
        if (!item)
            continue;
        // Runs from the last child to the first, because each deletion moves the later ones down
        // by one.
        for (int i = item->Count() - 1; i >= 0; --i)
            editor->DeleteNode(item->Item(i));
        ShowInputPat(editor, CurrentInput, r.Pat);
        item->SetExpanded(true);
        if (plat::TTreeNode* pmt = editor->GroupNode("PMT"))
            pmt->SetExpanded(true);
    }
}

void TForm_Multi_Fun_MuL::MergeSdtServices() {
    // Runs once per PAT. ShowPmtTree calls it too, so the services are there even if a PMT arrives
    // without any SDT before it.
    if (SdtMerged)
        return;
    ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    if (!r.Sdt)
        r.Sdt = new TSdtInfo{};
    // Every program gets a service: "None" for those the SDT lacks.
    TServiceInfo** tail = &r.Sdt->services;
    while (*tail)
        tail = &(*tail)->next;
    for (const TPatInfo* e = r.Pat; e; e = e->next) {
        const uint16_t number = PsiGet16(e->program_number);
        if (number == 0)
            continue;
        bool found = false;
        for (const TServiceInfo* s = r.Sdt->services; s && !found; s = s->next)
            found = PsiGet16(s->service_id) == number;
        if (found)
            continue;
        *tail = CopyServiceList(nullptr, true, uint8_t(number >> 8), uint8_t(number));
        tail = &(*tail)->next;
    }
    ShowSdtTree();
    SdtMerged = true;
}

void TForm_Multi_Fun_MuL::ShowSdtTree() {
    const ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    psi::ShowInputSdt(ChanelList, InputNodes[size_t(CurrentInput)], r.Sdt);
    for (TTS_TFrom* editor : OutputEditors)
        ShowInputSdt(editor, CurrentInput, r.Sdt);
}

void TForm_Multi_Fun_MuL::ShowPmtTree() {
    // The services must be shown before the streams are hung below the program nodes.
    MergeSdtServices();
    const ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    // parseSection has just appended this PMT, so the last element is the new one. It may be null
    // if the parser produced nothing.
    const TPmtInfo* pmt = r.Pmts.empty() ? nullptr : r.Pmts.back();
    if (!pmt)
        return;
    plat::TTreeNode* group = groupOf(InputNodes, CurrentInput, "PMT");
    for (int i = 0; group && i < group->Count(); ++i) {
        plat::TTreeNode* program = group->Item(i);
        // The node's data holds the program number itself and not a pointer. The streams go below
        // the first matching node and replace what was there.
        if (reinterpret_cast<intptr_t>(program->Data()) != PsiGet16(pmt->program_number))
            continue;
        program->DeleteChildren();
        for (const TStreamInfo* st = pmt->streams; st; st = st->next)
            AddInputNode(program, psi::StreamTypeName(st->stream_type), kEntryImage);
        break;
    }
    for (TTS_TFrom* editor : OutputEditors)
        ShowInputPmt(editor, CurrentInput, pmt);
}

void TForm_Multi_Fun_MuL::ShowCatTree() {
    const ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    if (plat::TTreeNode* group = groupOf(InputNodes, CurrentInput, "CAT")) {
        freeNodeData(group);
        // Entries are numbered from 1 in list order, as CA:1, CA:2 and so on.
        int m = 1;
        for (const TCatInfo* c = r.Cat; c; c = c->next, ++m)
            AddInputNode(group, "CA:" + QString::number(m), kEntryImage);
        group->SetExpanded(true);
    }
    for (TTS_TFrom* editor : OutputEditors) {
        ShowInputCat(editor, CurrentInput, r.Cat);
        if (plat::TTreeNode* cat = editor->GroupNode("CAT"))
            cat->SetExpanded(true);
    }
}

void TForm_Multi_Fun_MuL::ShowNitTree() {
    const ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    // The descriptor groups hang below the network node, as in the editors.
    psi::ShowInputNit(ChanelList, InputNodes[size_t(CurrentInput)], r.Nit, kEntryImage, false);
    for (TTS_TFrom* editor : OutputEditors)
        ShowInputNit(editor, CurrentInput, r.Nit);
}

// Adds one input's NIT to an output editor as a new entry, without removing earlier ones. The
// title carries the input number counted from 1: input 0 with network 0x3001 gives
// 1___Network_id:3001.
void TForm_Multi_Fun_MuL::ShowInputNit(TTS_TFrom* editor, int input, const TNitInfo* nit) {
    plat::TTreeNode* group = editor ? editor->GroupNode("NIT") : nullptr;
    if (!group || !nit)
        return;
    plat::TTreeNode* entry = editor->AddChildNode(
        group, QString::number(input + 1) + "___Network_id:" + hex4(PsiGet16(nit->network_id)), OutImageNotInUse);
    entry->SetStateIndex(plat::csUnchecked);
    auto data = std::make_unique<NitNodeData>();
    // The entry gets its own copy, because the input's NIT is freed when the next one is parsed.
    // The copy then passes to the node together with its data.
    data->Nit = CopyNit(nit, false);
    data->Nit->word = 0;
    editor->SetNodeData(entry, std::move(data));
    plat::TTreeNode* network = editor->AddChildNode(entry, "Network_Descriptors", OutImageNotInUse);
    for (const TDescriptorInfo* d = nit->descriptors; d; d = d->next)
        editor->AddChildNode(network, psi::DescriptorNodeText(d), OutImageNotInUse);
    plat::TTreeNode* streams = editor->AddChildNode(entry, "Transport_Stream_Descriptors", OutImageNotInUse);
    for (const TTsInfo* ts = nit->transport_streams; ts; ts = ts->next) {
        plat::TTreeNode* node = editor->AddChildNode(
            streams, "transport_stream_id:" + QString::number(PsiGet16(ts->transport_stream_id)), OutImageNotInUse);
        for (const TDescriptorInfo* d = ts->descriptors; d; d = d->next)
            editor->AddChildNode(node, psi::DescriptorNodeText(d, true), OutImageNotInUse);
    }
    group->SetExpanded(true);
}

void TForm_Multi_Fun_MuL::ShowOtherSdtTree() {
    const ChanelNodeDate& r = *InputRecords[size_t(CurrentInput)];
    plat::TTreeNode* group = groupOf(InputNodes, CurrentInput, "Other");
    if (!group || !r.OtherSdt)
        return;
    // The old branch goes before the new one is built, so a repeated table does not appear twice.
    group->DeleteChildren();
    plat::TTreeNode* sdt = AddInputNode(group,
                                        "Other_SDT: TS_ID= " + hex4(PsiGet16(r.OtherSdt->transport_stream_id)) +
                                            " OR_ID" + hex4(PsiGet16(r.OtherSdt->original_network_id)),
                                        kTableImage);
    for (const TServiceInfo* s = r.OtherSdt->services; s; s = s->next) {
        QString text = Label103->text() + ":" + QString::number(PsiGet16(s->service_id));
        for (const TDescriptorInfo* d = s->descriptors; d; d = d->next) {
            QString name, provider;
            int type = 0;
            // Only the service descriptor, tag 0x48, gives a name. If it is absent or cannot be
            // decoded, the text stays at the label and service id. Provider and type are decoded
            // but not shown.
            if (d->descriptor_tag == 0x48 && psi::DecodeServiceDescriptor(d, name, provider, type))
                text += " " + name;
        }
        plat::TTreeNode* service = AddInputNode(sdt, text, kEntryImage);
        for (const TDescriptorInfo* d = s->descriptors; d; d = d->next)
            AddInputNode(service, psi::DescriptorTagName(d->descriptor_tag), kEntryImage);
    }
    group->SetExpanded(true);
}
