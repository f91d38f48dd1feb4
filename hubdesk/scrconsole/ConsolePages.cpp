// The standalone scrambler console, and the access-criteria and PID grids of
// the scrambling multiplexer page. The console comes with its page; until
// then the device selection shows the empty tab.
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "platform/Controls.h"
#include <array>
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "platform/StringGrid.h"
#include "platform/Timer.h"

#include <QBoxLayout>

namespace {

// Data rows of the two grids; each grid is created with one row more for the headings in row 0.
constexpr int kAcRows = 200;
constexpr int kPidRows = 32;

// Splits a text in which each item is closed by end: "3,7," gives "3" and "7". An empty text
// splits into one empty piece, which is removed too, so the result is an empty list. Text without
// a closing end after it is dropped.
QStringList endedItems(const QString& text, QChar end) {
    QStringList items = text.split(end);
    items.removeLast(); // what follows the last end
    return items;
}

} // namespace

// Builds the three views once and hands them to the multiplexer's scrambler tabs 3, 4 and 5. They
// stay empty of data until the Show methods fill them from the shared state.
ScramblerConsole::ScramblerConsole(const PageServices& f) : Subsystem(f) {
    StringGrid1 = Named(new plat::TStringGrid(4, kAcRows + 1), "StringGrid1");
    StringGrid2 = Named(new plat::TStringGrid(3, kPidRows + 1), "StringGrid2");
    // The AC table takes hex digits only (kept as typed) and Backspace.
    StringGrid1->OnCellKeyPress = [](QChar& c) { DevicePage::HexKeyPress(c); };
    frm.parts.mux().ScramblerTab(3)->addWidget(StringGrid1);
    frm.parts.mux().ScramblerTab(4)->addWidget(StringGrid2);
    ListView11 = Named(new plat::TListView, "ListView11");
    ListView11->Columns.Add(QString(15, QLatin1Char(' ')) + QStringLiteral("Program Name"), 160);
    // One pair of columns per CA follows the program name, nine columns in all.
    for (int n = 1; n <= 4; ++n) {
        ListView11->Columns.Add(QStringLiteral("AC Index%1").arg(n), 70);
        ListView11->Columns.Add(QStringLiteral("ECM PID%1").arg(n), 70);
    }
    ListView11->OnDblClick = [this] { frm.text.Guarded([this] { ListView11DblClick(); }); };
    frm.parts.mux().ScramblerTab(5)->addWidget(ListView11);
}

// The console is created at the first call and kept. Later calls switch its Timer2 on again, which
// StopConsolePolling may have switched off, and start its tick count from zero.
void ScramblerConsole::ShowScramblerConsole() {
    if (!Console) {
        Console = new TJrjFormMain(frm);
        JrjFormMain = Console;
        frm.frame.PageLayout(QStringLiteral("jrj"))->addWidget(Console);
    } else {
        Console->Timer2->SetEnabled(true);
        Console->TickCount = 0;
    }
    frm.frame.RzSizePanel1->hide();
    // The console takes the language as a number: 1 for Chinese, 2 for English. It is set at each
    // showing, so a change of language made in between is picked up.
    Console->SetLanguage(frm.text.Chinese() ? 1 : 2);
    Console->show();
}

// Does nothing before the console was first shown, as there is no timer yet.
void ScramblerConsole::StopConsolePolling() {
    if (Console)
        Console->Timer2->SetEnabled(false);
}

void ScramblerConsole::ReadScramblerAcTable() {
    ScramblerMuxPage& page = frm.parts.devPages().scramblerMuxPage();
    // Taken only once every record came whole: a failed read keeps the table.
    QString table;
    QString indexes;
    // The device is asked for the list of indexes first, then for one record per index. The
    // records are strung together, each ended by "\", the form that ShowAcTable and
    // FillAcAssocCombos take apart.
    page.ReadScramblerAcIndexes(indexes);
    const QStringList list = endedItems(indexes, QLatin1Char(','));
    for (int j = 1; j <= list.size(); ++j) {
        QString record;
        page.ReadScramblerAcRecord(list[j - 1].toInt(), record);
        // An index without a record adds nothing, since a bare "\" would show up as an empty row
        // and an empty choice.
        if (!record.isEmpty())
            table += record + QLatin1Char('\\');
        // The bar moves one step per five records and starts over when full, so it shows activity
        // and not a share of the work: twelve records move it twice.
        if (j % 5 == 0) {
            QProgressBar* bar = frm.parts.mux().ProgressBar12;
            bar->setValue(bar->value() >= bar->maximum() ? bar->minimum() : bar->value() + 1);
        }
    }
    frm.state.AcListText = table;
}

void ScramblerConsole::ShowAcTable() {
    const bool cn = frm.text.Chinese();
    const QStringList headings =
        cn ? QStringList{QStringLiteral("     编号"), QStringLiteral("     AC索引"),
                         QStringLiteral("   Access Criteria Data(16进制)"), QStringLiteral("      ECM私有描述(16进制)")}
           : QStringList{QStringLiteral("  No."), QStringLiteral("    AC Index"),
                         QStringLiteral("    Access Criteria Data(HEX)"), QStringLiteral("  ECM Private Descirptor(HEX)")};
    for (int c = 0; c < 4; ++c)
        StringGrid1->SetCells(c, 0, headings[c]);
    // The whole grid is blanked first, or a shorter table would leave rows of the longer one
    // before it.
    for (int r = 1; r <= kAcRows; ++r)
        for (int c = 0; c < 4; ++c)
            StringGrid1->SetCells(c, r, QString());
    const QStringList entries = endedItems(frm.state.AcListText, QLatin1Char('\\'));
    // Column 0 is the position in the list, not part of the record; the other three columns are
    // the record's first three comma fields. Records past row 200 are not shown but stay in
    // AcListText.
    for (int r = 1; r <= entries.size() && r <= kAcRows; ++r) {
        StringGrid1->SetCells(0, r, QString::number(r));
        for (int c = 1; c <= 3; ++c)
            StringGrid1->SetCells(c, r, SettingsStore::GetField(entries[r - 1], QLatin1Char(','), c));
    }
}

void ScramblerConsole::ShowPidHeadings() {
    const bool cn = frm.text.Chinese();
    const QStringList headings =
        cn ? QStringList{QStringLiteral("         通道"), QStringLiteral("             旧PID"),
                         QStringLiteral("             新PID")}
           : QStringList{QStringLiteral("         CH"), QStringLiteral("            Old_PID"),
                         QStringLiteral("            New_PID")};
    for (int c = 0; c < 3; ++c)
        StringGrid2->SetCells(c, 0, headings[c]);
}

// Leaves row 0, the headings, alone.
void ScramblerConsole::ClearPidGrid() {
    for (int r = 1; r <= kPidRows; ++r)
        for (int c = 0; c < 3; ++c)
            StringGrid2->SetCells(c, r, QString());
}

// Reads both channels before PidMapText is replaced, then shows the stored text. ShowPidMapGrid
// can be called by itself to show that text again without asking the device.
void ScramblerConsole::ShowScramblerPidMap() {
    ScramblerMuxPage& page = frm.parts.devPages().scramblerMuxPage();
    std::array<QString, 2> maps;
    for (int channel = 0; channel < 2; ++channel)
        page.ReadScramblerPidMap(channel, maps[std::size_t(channel)]);
    frm.state.PidMapText = maps[0] + QLatin1Char('\\') + maps[1] + QLatin1Char('\\');
    ShowPidMapGrid();
}

void ScramblerConsole::ShowPidMapGrid() {
    ShowPidHeadings();
    ClearPidGrid();
    int row = 1;
    // The channels count from 0 here, but fields and the shown channel number count from 1. The
    // rows of the second channel follow on directly after those of the first.
    for (int channel = 0; channel < 2; ++channel)
        for (const QString& item :
             endedItems(SettingsStore::GetField(frm.state.PidMapText, QLatin1Char('\\'), channel + 1), QLatin1Char(','))) {
            // The break leaves only the inner loop; with the grid full, the second channel's loop
            // ends at its first item in the same way.
            if (row > kPidRows)
                break;
            StringGrid2->SetCells(0, row, QString::number(channel + 1));
            // An item is two PIDs of four characters with nothing between them: "01001F00" shows
            // as old PID 0100 and new PID 1F00.
            StringGrid2->SetCells(1, row, item.mid(0, 4));
            StringGrid2->SetCells(2, row, item.mid(4, 4));
            ++row;
        }
}
