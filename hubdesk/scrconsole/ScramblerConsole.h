#pragma once
// The standalone scrambler console shown in the "jrj" tab, and the
// access-criteria grid of the scrambling multiplexer page.
#include "hubdesk/Subsystem.h"

#include <QString>

#include <array>

class QWidget;
class TForm16;
class TJrjFormMain;
namespace plat {
class TListView;
class TStringGrid;
}

class ScramblerConsole : public Subsystem {
public:
    // Puts the AC grid and the PID grid on the scrambling multiplexer page.
    explicit ScramblerConsole(const PageServices& frm);

    // Opens the standalone scrambler console in the "jrj" tab: made once,
    // in the main window's language each time.
    void ShowScramblerConsole();
    // Another device selected: the console stops polling its scrambler.
    void StopConsolePolling();
    // The console once shown; it lives in the "jrj" page.
    TJrjFormMain* Console = nullptr;
    // Fills the scrambling multiplexer's AC grid from AcListText.
    void ShowAcTable();
    // AcListText from the connected scrambling multiplexer's AC records
    // (an empty record left out), stepping ProgressBar12 every fifth.
    void ReadScramblerAcTable();
    // PidMapText from both channels' PID maps of the connected device,
    // shown in StringGrid2.
    void ShowScramblerPidMap();
    // StringGrid2 drawn from PidMapText, one row a pair, CH1's pairs first.
    void ShowPidMapGrid();
    // StringGrid2's headings in the window's language.
    void ShowPidHeadings();
    // Every data row of StringGrid2 emptied.
    void ClearPidGrid();
    // AcListText from rows 1-200 of StringGrid1 (a row without "No." or
    // whose AC index is empty or no number left out). A repeated AC index
    // (compared as numbers) gives AcListText its previous text back and is
    // returned (the later row's text); else the result is empty.
    QString CollectAcTable();
    // The last entry's index + 1 with empty fields, or "0,,,\" first.
    void AddEmptyAcEntry();
    // PidMapText from StringGrid2, channel 1's rows then channel 2's: 0;
    // 1, said, and PidMapText as it was, for a channel that is no number or
    // a PID that is not 4 hex digits.
    int CollectScramblerPidMap();
    // PidMapText from the low-rate encoder multiplexer's StringGrid3, one
    // channel: 0; 1, said, and PidMapText as it was, for a filled pair that
    // is not two 4-digit hex PIDs. A row with an empty cell is left out.
    int CollectEncoderMuxPidMap();
    // The grid's row moved out: the rows below move up, the last empties.
    static void DeleteGridRow(plat::TStringGrid* grid, int row, int lastRow);
    // "Program AC": one row per output program, its name and per CA its AC
    // index and ECM PID; a double click on a program ticked for output opens
    // its AC dialog, else says so.
    void FillProgramAcList();
    void ListView11DblClick();
    plat::TListView* ListView11 = nullptr;
    // "AC Info": 4 columns, 201 rows; "PID": 3 columns, 33 rows; row 0 the
    // headings.
    plat::TStringGrid* StringGrid1 = nullptr;
    plat::TStringGrid* StringGrid2 = nullptr;

    // Entry i (1..255) of CA n (1..4) holds PID 0x1900 + 0x100 n + i as four
    // hex digits, ";", flag "0" free or "1" used, ";".
    void FillEcmPidTables();
    // Every entry of CA n's table whose PID is exactly that text becomes used.
    void MarkEcmPidUsed(int ca, const QString& pid);
    // ... or free.
    void MarkEcmPidFree(int ca, const QString& pid);
    // PID of CA n's first entry not marked used; empty when all are (or
    // before the tables were filled).
    QString FirstFreeEcmPid(int ca) const;

    // Edits of CA n's association text on one channel (1 or 2); each leaves
    // the text as part 1 "\" part 2 "\". Programs compare by value.
    // Appends "program.ac.caid.ecm." and ",".
    void AddProgramCaEntry(int ca, int channel, const QString& entry);
    // Field 2 of the program's entries; then every entry of both channels
    // holding AC index "255" goes.
    void SetProgramAcIndex(int ca, int channel, const QString& program, const QString& acIndex);
    // Field 4 of the program's entries, as four upper-case hex digits.
    void SetProgramEcmPid(int ca, int channel, const QString& program, const QString& pid);
    // On both channels, field 3 of every entry whose CA id has the value of
    // oldId (hex) becomes newId; the rest of every entry stays as it was.
    // An oldId that is not hex matches nothing.
    void ReplaceCaEntryId(int ca, const QString& oldId, const QString& newId);
    // Colour index of an ECMG (lamp 1) or EMMG (lamp 2) lamp for a CA
    // system's 3-bit link status: 0 yellow, 1 red, 2 green.
    static int StatusLampColour(int status, int lamp);

    // Keeps in each CA's association text only the entries of programs
    // selected for output (SelectionFlagsText, program numbers as exact
    // texts), each once; a CA switched off is left with no entry ("\\").
    void PruneProgramCaEntries();
    // The dialog's four AC choices from AcListText (each entry's index) and
    // each CA's ECM PID choices from its table's free entries.
    void FillAcAssocCombos(TForm16& dialog) const;
    // Field 2 (field 1: the AC index) or field 4 (any other: the ECM PID) of
    // the program's entry of CA ca (1..4) on channel 1 or 2; programs
    // compared by value (HexToInt), the last entry holding it wins; empty
    // when none does.
    QString GetProgramCaField(int ca, int channel, int field, const QString& program) const;

    // EcmPidTable[n - 1][i - 1]; empty before the first fill.
    std::array<std::array<QString, 255>, 4> EcmPidTable;
    // The console window once it exists; the main window's dialogs disable
    // it while they are open.
    QWidget* JrjFormMain = nullptr;

private:
    // The refusal of a PID map: said, PidMapText back to `before`; 1.
    int RefusePidMap(const QString& before);
};
