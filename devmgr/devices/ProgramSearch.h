#pragma once
// The program search and read of the inputs of the IP-output and the
// scrambling multiplexer: a search sets one section filter after the other
// (PAT, SDT, CAT, NIT, one PMT a program) and reads each captured slot; a
// read fetches the slots the device captured earlier. The steps live here,
// fed with the filter verdicts and section replies; what the windows do
// around them (queue, log, lists, trees, controls) is the host's.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

class TProgramSearchHost {
public:
    virtual ~TProgramSearchHost() = default;

    // ---- the command queue and its count ----
    virtual void QueueCommand(const QString& command) = 0;
    virtual void EmptyCommandQueue() = 0;
    // False when no such command waits.
    virtual bool DropQueuedCommand(const QString& command) = 0;
    virtual QStringList QueuedCommands() const = 0;
    virtual void SetOutstanding(int count) = 0;

    // ---- log and controls ----
    // The window's text of `key`, each "%d" replaced by the next number.
    virtual void LogKey(const char* key, std::initializer_list<int> numbers = {}) = 0;
    virtual void LogText(const QString& text) = 0;
    // The search button's caption, before " PAT ..." and its siblings.
    virtual QString SearchCaption() const = 0;
    virtual void EnableSearchControls(bool enable) = 0;

    // ---- the inputs ----
    virtual int InputType(int input) const = 0;
    virtual int EnabledInputCount() const = 0;
    // Bit 0 CAT, bit 1 SDT, bit 2 NIT present on the input; -1 when the
    // device's answer did not come whole.
    virtual int TablePresence(int input) const = 0;
    // Before a read or search starts (the scrambling multiplexer switches
    // its time-table insertion off).
    virtual void BeforeStart() {}
    // The input's lists and table nodes emptied; a search's clearing may
    // do more (the output program map sent again).
    virtual void ClearInput(int input) = 0;
    virtual void ClearInputForSearch(int input) { ClearInput(input); }
    virtual void EmptyInputPmts(int input) = 0;
    // The program numbers and PMT PIDs of the first PAT of the input,
    // program 0 left out.
    virtual std::vector<std::pair<int, int>> FirstPatPrograms(int input) const = 0;
    // One section, from its table_id byte, parsed into the input's lists and
    // shown; for a PAT the number of programs the input's PATs list.
    virtual int TakeSection(int input, const QByteArray& section) = 0;
    // A search or read of the input ended with its tables.
    virtual void InputFinished(int /*input*/) {}
    // The chained read passed the last input; the completion of the read
    // whose reply ended it is still to come when `replyPending`.
    // `whole`: no input's read of the chain ended on a section cut short.
    virtual void ChainEnded(bool replyPending, bool whole) = 0;

    // ---- the differences ----
    // A read whose slot 0 holds no known table ends there.
    virtual bool SlotZeroEmptyEndsRead() const = 0;
    // At the end of an input read "ReadYes" is logged before the next
    // input's read starts.
    virtual bool ReadYesBeforeNextInput() const = 0;
};

class TProgramSearch {
public:
    // The flags the window keeps (its frame reads and resets them).
    TProgramSearch(TProgramSearchHost& host, bool& searchRunning, bool& readAllRunning, int& searchAllIndex);

    static constexpr int SectionBytes = 1030;

    bool& SearchRunning;
    bool& ReadAllRunning;
    int& SearchAllIndex;
    int CurrentInput = 0;
    uint8_t SlotNumber = 0;
    std::array<uint8_t, 10> SectionFilterImage{};
    int SkippedSteps = 0;
    int ProgramsDone = 0;
    int ProgramTotal = 0;

    // ---- starts (after the window's refusals) ----
    void ReadInput(int input);
    void ReadNextInput(int first);
    void SearchInput(int input);
    void SearchAll();
    void SearchNextInput();

    // ---- filter steps ----
    void StartPatFilter();
    void StartSdtFilter();
    void SkipSdtOtherStep();
    void StartCatFilter();
    void StartNitFilter();
    void StartPmtFilters();

    // ---- replies ----
    void HandleFilterStatus(int verdict);
    // The data of one section read item, how many bytes it carried and
    // whether its section came whole (an item of no bytes is an empty slot).
    void HandleSectionReply(const QByteArray& data, int carried, bool whole);
    // A slot read answered without its item: the read or search of the
    // input fails there, as for a section that came cut.
    void SectionNeverCame();

    // The commands as they are queued.
    static QString InputSelectCommand(int input);
    static QString SlotRead(uint8_t slot, const char* wait = "");
    static QString FilterCommand(const std::array<uint8_t, 10>& image);

private:
    void QueueFilter(uint8_t mode, int pid, int tableId, int extension, bool send, const char* table);
    void StartRead(int input);
    void NextSlot();
    // A read after a table other than a PMT.
    void NextTableSlot();
    // A read's slot that holds no table of the input.
    void HandleUnknownSlot();
    void EndSearchOfInput(bool found);
    void EndInputRead();
    void EndFailedRead();
    void FailSlot();
    void HandleSections(const QByteArray& data, int carried);
    void DropPmtRequests(int programNumber);

    TProgramSearchHost& m_host;
    // A read of an input's slots runs.
    bool m_reading = false;
    bool m_inReply = false;
    // An input's read of this chain ended on a section cut short.
    bool m_chainCut = false;
    // The read took its input's PAT.
    bool m_readTookPat = false;
};
