// The scrambling multiplexer page's AC and PID grids collected into their
// texts, and its program AC list.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nitstore/NitStore.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Controls.h"
#include "platform/StringGrid.h"

namespace {

// Data rows count from 1 up to and including these limits; the collecting loops leave out row 0.
constexpr int kAcGridRows = 200;
constexpr int kPidGridRows = 32;

// Both PIDs four characters and hexadecimal.
bool IsPidPair(const QString& old, const QString& now) {
    // The collected text joins both PIDs with nothing between them, 0100 and 0200 giving 01000200,
    // so the fixed width is what keeps them separable. A shorter number such as 100 is therefore
    // refused even though it is hexadecimal.
    return old.size() == 4 && now.size() == 4 && !IsNotHexText(old) && !IsNotHexText(now);
}

} // namespace

// Moves the rows below up by one and blanks lastRow; rows after lastRow stay as they are. With row
// 3 and lastRow 5, row 4 goes to 3, 5 to 4, and 5 is emptied. Going upwards matters, since each
// row must be copied before it is overwritten. Row 0 cannot be deleted.
void ScramblerConsole::DeleteGridRow(plat::TStringGrid* grid, int row, int lastRow) {
    if (row < 1 || row > lastRow)
        return;
    const int columns = grid->ColCount();
    for (int r = row; r < lastRow; ++r)
        for (int c = 0; c < columns; ++c)
            grid->SetCells(c, r, grid->Cells(c, r + 1));
    for (int c = 0; c < columns; ++c)
        grid->SetCells(c, lastRow, QString());
}

QString ScramblerConsole::CollectAcTable() {
    const QString before = frm.state.AcListText;
    QString text;
    QStringList indexes;
    for (int r = 1; r <= kAcGridRows; ++r) {
        if (StringGrid1->Cells(0, r).isEmpty())
            continue;
        // An empty index is no AC index either.
        const QString index = StringGrid1->Cells(1, r);
        if (index.isEmpty() || SettingsStore::IsNotDecimalText(index))
            continue;
        text += index + QLatin1Char(',') + StringGrid1->Cells(2, r) + QLatin1Char(',') + StringGrid1->Cells(3, r) +
                QStringLiteral(",\\");
        indexes << index;
    }
    // Indexes are compared as numbers, so 01 and 1 count as the same. On a repeat the shared list
    // keeps its earlier text, and the caller learns of it only from the returned index.
    QString repeated;
    for (int j = 0; j < indexes.size(); ++j)
        for (int k = 0; k < indexes.size(); ++k)
            if (j != k && indexes[j].toLongLong() == indexes[k].toLongLong())
                repeated = indexes[j];
    frm.state.AcListText = repeated.isEmpty() ? text : before;
    return repeated;
}

void ScramblerConsole::AddEmptyAcEntry() {
    const QStringList entries = frm.state.AcListText.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (entries.isEmpty()) {
        frm.state.AcListText = QStringLiteral("0,,,\\");
        return;
    }
    bool ok = false;
    const int last = entries.last().section(QLatin1Char(','), 0, 0).toInt(&ok);
    if (ok)
        frm.state.AcListText += QString::number(last + 1) + QStringLiteral(",,,\\");
}

int ScramblerConsole::CollectScramblerPidMap() {
    const QString before = frm.state.PidMapText;
    QString text;
    for (int channel = 1; channel <= 2; ++channel) {
        for (int r = 1; r <= kPidGridRows; ++r) {
            const QString ch = StringGrid2->Cells(0, r), old = StringGrid2->Cells(1, r), now = StringGrid2->Cells(2, r);
            if (ch.isEmpty() || old.isEmpty() || now.isEmpty())
                continue;
            if (SettingsStore::IsNotDecimalText(ch)) {
                frm.text.Say(QStringLiteral("Please input number!"), QStringLiteral("请输入数字！"));
                frm.state.PidMapText = before;
                return 1;
            }
            // A row for the other channel waits for its own pass, and its PIDs are checked only
            // there. A channel number other than 1 or 2 matches neither pass, so that row is
            // dropped without a message.
            if (ch.toInt() != channel)
                continue;
            if (!IsPidPair(old, now))
                return RefusePidMap(before);
            text += old + now + QLatin1Char(',');
        }
        text += QLatin1Char('\\');
    }
    frm.state.PidMapText = text;
    return 0;
}

// This grid has no channel column, so the PIDs are in columns 0 and 1 and the text has a single
// group with one closing backslash. It goes into the same PidMapText that CollectScramblerPidMap
// fills, so the later of the two calls decides what is there.
int ScramblerConsole::CollectEncoderMuxPidMap() {
    const plat::TStringGrid* grid = frm.parts.devPages().encoderMuxPage().StringGrid3;
    const QString before = frm.state.PidMapText;
    QString text;
    for (int r = 1; r <= EncoderMuxPage::kPidMapRows; ++r) {
        const QString old = grid->Cells(0, r), now = grid->Cells(1, r);
        if (old.isEmpty() || now.isEmpty())
            continue;
        if (!IsPidPair(old, now))
            return RefusePidMap(before);
        text += old + now + QLatin1Char(',');
    }
    frm.state.PidMapText = text + QLatin1Char('\\');
    return 0;
}

// Returns 1, the collectors' refusal code, so that they can return this call directly.
int ScramblerConsole::RefusePidMap(const QString& before) {
    frm.text.Say(QStringLiteral("Please input hex No:xxxx"), QStringLiteral("请输入16进制数，格式：xxxx！"));
    frm.state.PidMapText = before;
    return 1;
}

// Rows must stay in the order of OutputProgramList, because ListView11DblClick turns a row's index
// back into a program through that list. The eight sub-items are fields 1 and 2 of CA 1, then of
// CA 2, up to CA 4, looked up by the program's number and not its position.
void ScramblerConsole::FillProgramAcList() {
    MuxPrograms& mux = frm.parts.mux();
    ListView11->Items.BeginUpdate();
    ListView11->Items.Clear();
    for (const MuxPrograms::OutputProgram& out : mux.OutputProgramList()) {
        const QString number = mux.ProgramValue(QStringLiteral("O_Pro_No"), out.channel, out.program);
        plat::TListItem* row = ListView11->Items.Add();
        row->SetCaption(mux.ProgramValue(QStringLiteral("N_Pro_Name"), out.channel, out.program));
        for (int ca = 1; ca <= 4; ++ca) {
            row->SubItems.Add(GetProgramCaField(ca, out.channel, 1, number));
            row->SubItems.Add(GetProgramCaField(ca, out.channel, 2, number));
        }
    }
    ListView11->Items.EndUpdate();
}

void ScramblerConsole::ListView11DblClick() {
    const int k = ListView11->ItemIndex();
    const QList<MuxPrograms::OutputProgram> programs = frm.parts.mux().OutputProgramList();
    if (k < 0 || k >= programs.size())
        return;
    // The list counts channels and programs from 1 and the selection test from 0, hence the two
    // subtractions: channel 2, program 3 is asked for as 1 and 2. A result of 0 means the program
    // is ticked. The dialog takes the row counted from 1.
    if (frm.parts.nitStore().IsProgramNotSelectedScrambler(programs[k].channel - 1, programs[k].program - 1) == 0) {
        frm.frame.EnableMainWindows(false);
        frm.frame.ShowProgramAcDialog(k + 1);
    } else {
        frm.text.Say(QStringLiteral("please select scrambled program!"), QStringLiteral("请选择加扰节目！"));
    }
}
