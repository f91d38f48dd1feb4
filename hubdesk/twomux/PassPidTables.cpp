// The pass-through PIDs read back from the device's PID tables into
// "pass_pid" (12-character items: input PID, output 1 PID, output 2 PID,
// "FFFF" where not passed) and the outputs' PID lists.
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "platform/Controls.h"
#include <array>
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mux/PidDialogs.h"
#include "platform/IniFile.h"

#include <QScopeGuard>

#include <stdexcept>

using namespace twomux;

namespace {

// Eight F digits fill a table slot that holds no record. AcquirePassPids skips such slots in both
// tables before it pairs what is left.
const QString kNoRecord = QStringLiteral("FFFFFFFF");

} // namespace

// Works only because BuildMuxPidMap lays a channel's records out in a fixed order: program PIDs,
// then EMM PIDs, then pass-through PIDs. The first k records are counted from the selected
// programs and skipped, and the rest is taken as pass-through. If the order of the map or the way
// records are counted changes, the other side must change with it.
void TwoOutputMux::AcquirePassPids() {
    if (Bar3)
        Bar3->SetPosition(0);
    frm.link.WaitMs(500);
    auto step = [this] {
        if (Bar3)
            StepBar(Bar3);
        StepBar(Bar2);
    };
    // The selection is read from the device and stored first, so the counts below describe the
    // programs whose records are in its tables, not a selection changed on the page since.
    const QString flags = ReadSelectionFlags();
    WriteMuxValue(flags, QStringLiteral("o_mux_info"));
    const QString pidValue = ReadMuxValue(QStringLiteral("o_pid"));
    // The output lists start from what "o_pid" already holds, and the PIDs found below are
    // appended to them.
    std::array<QString, 2> outputs{Field(pidValue, EntryEnd, 1), Field(pidValue, EntryEnd, 2)};
    const QString emmCounts = ReadMuxValue(QStringLiteral("i_emm_pid_count"));
    QString pass;
    for (int c = 1; c <= 8; ++c) {
        // The channel's program records come first in its tables.
        int k = 0;
        // One character per program, "1" when either output carries it. A program in both outputs
        // is counted once, since its two output PIDs share one record.
        const QString chosen = ChosenInEitherOutput(flags, c);
        for (int p = 1; p <= 30; ++p)
            if (chosen.at(p - 1) == QLatin1Char('1'))
                k += CountProgramPids(c, p);
        // EMM records stand in the table only when a scrambled program is selected, so their count
        // is added only then. An empty count is taken as zero.
        if (HasSelectedScrambledProgram(c)) {
            const QString emm = Field(emmCounts, EntryEnd, c);
            k += emm.isEmpty() ? 0 : Decimal(emm, QStringLiteral("i_emm_pid_count"));
        }
        step();
        // The input table of channel c is register 0x18 + c - 1, sent as upper-case hex: channel 1
        // asks for "18", channel 3 for "1A", channel 8 for "1F". The output table lies eight
        // registers higher, from "20" to "27".
        const QString first = QueryOrThrow(QString::number(0x18 + c - 1, 16).toUpper(), 0);
        QStringList inputs;
        // A record is eight digits, so with k = 5 reading starts at digit 40. The last four digits
        // are the input PID; the first four are not kept.
        for (int e = k; e < 256; ++e) {
            const QString record = first.mid(8 * e, 8);
            if (record != kNoRecord)
                inputs << record.mid(4, 4);
        }
        step();
        const QString second = QueryOrThrow(QString::number(0x20 + c - 1, 16).toUpper(), 0);
        QStringList passed;
        for (int e = k; e < 256; ++e) {
            const QString record = second.mid(8 * e, 8);
            if (record == kNoRecord)
                continue;
            // The whole record is kept, "FFFF" halves included, because the pass_pid item needs
            // both outputs. Only the halves that are real PIDs go into the output lists.
            passed << record;
            for (int o = 0; o < 2; ++o)
                if (record.mid(4 * o, 4) != QLatin1String("FFFF"))
                    outputs[o] += record.mid(4 * o, 4) + ItemEnd;
        }
        QString entry;
        // Records pair by position: input "0100" and output record "0200FFFF" become the item
        // "01000200FFFF". The loop runs over the inputs, so a surplus output record is not used.
        for (qsizetype i = 0; i < inputs.size(); ++i)
            entry += inputs[i] + passed.value(i);
        // A second table shorter than the first cannot be paired.
        if (entry.size() % 12 != 0)
            entry.clear();
        // The end mark is written for an empty channel too, otherwise the entries of later
        // channels would move up to a wrong channel number.
        pass += entry + EntryEnd;
    }
    WriteMuxValue(outputs[0] + EntryEnd + outputs[1] + EntryEnd, QStringLiteral("o_pid"));
    WriteMuxValue(pass, QStringLiteral("pass_pid"));
    step();
}

// Finds the stored item by rebuilding its 12 digits from the cells of the selected row, since the
// row keeps no index into "pass_pid". It therefore depends on the cell order and the blanks that
// ShowPassPids writes.
void TwoOutputMux::Button24Click() {
    plat::TListItem* row = ListView2->Selected();
    if (!row)
        return;
    // The caption is the channel number. Text that is not a number converts to 0 and is turned
    // away by the same range check.
    const int n = row->Caption().toInt();
    if (n < 1 || n > 8)
        return;
    // An empty cell stands for "FFFF", so the cells "0100", "0200" and "" give "01000200FFFF".
    auto part = [row](int i) {
        const QString pid = row->SubItems.Strings(i);
        return pid.isEmpty() ? QStringLiteral("FFFF") : pid;
    };
    const QString item = part(0) + part(1) + part(2);
    const QString pass = ReadMuxValue(QStringLiteral("pass_pid"));
    QString entry = Field(pass, EntryEnd, n);
    qsizetype at = -1;
    // Of several equal items, channel 1 gives up the first and channels 2 to 8 the last. Digits at
    // the end that do not fill an item are passed over.
    for (qsizetype r = 0; r + 12 <= entry.size(); r += 12)
        // A "not passed" typed as "ffff" shows as an empty cell too.
        if (entry.mid(r, 12).compare(item, Qt::CaseInsensitive) == 0 && (at < 0 || n != 1))
            at = r;
    WriteAllOrNone([&] {
        if (at >= 0)
            WriteMuxValue(WithEntry(pass, n, entry.remove(at, 12)), QStringLiteral("pass_pid"));
        for (int o = 1; o <= 2; ++o)
            if (!row->SubItems.Strings(o).isEmpty())
                RemoveMuxOutputPid(o, row->SubItems.Strings(o));
    });
    // The row goes last, so an exception from the writes leaves it on the page.
    row->Delete();
}

// The output PIDs are taken out of the outputs' lists one by one while the items naming them are
// still at hand; only then is "pass_pid" blanked.
void TwoOutputMux::Button26Click() {
    const QString pass = ReadMuxValue(QStringLiteral("pass_pid"));
    WriteAllOrNone([&] {
        for (int c = 1; c <= 8; ++c) {
            const QString entry = Field(pass, EntryEnd, c);
            // Within an item, output 1 starts at digit 4 and output 2 at digit 8, which is what r
            // + 4 * o addresses.
            for (qsizetype r = 0; r + 12 <= entry.size(); r += 12)
                for (int o = 1; o <= 2; ++o)
                    if (!IsPidNotPassed(entry.mid(r + 4 * o, 4)))
                        RemoveMuxOutputPid(o, entry.mid(r + 4 * o, 4));
        }
        WriteMuxValue(QString(8, EntryEnd), QStringLiteral("pass_pid"));
    });
    ListView2->Items.Clear();
}

// A reset sets "out" to "1", and while it stands nothing is read: AcquirePassPids needs the
// program data to know how many leading records to skip. The handler passes itself on as the call
// to repeat if the link is busy.
void TwoOutputMux::Button27Click() {
    if (ReadMuxValue(QStringLiteral("out")) == QLatin1String("1")) {
        frm.text.Say(QStringLiteral("Please refresh input program firstly!"), QStringLiteral("请先提取节目！"));
        return;
    }
    RunPageExchange({BitBtn28}, [this] {
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        try {
            // A half-read table writes nothing.
            plat::IniBatch batch(frm.store.OpenSettings().FileName());
            AcquirePassPids();
            batch.commit();
        } catch (const std::exception&) {
            Bar3->SetPosition(0);
            Bar2->SetPosition(0);
            frm.text.Say(QStringLiteral("Reading the pass-through PIDs failed!"), QStringLiteral("读取透传PID失败！"));
            return;
        }
        // The list is filled from the stored "pass_pid", so it can be rebuilt only after the batch
        // has been committed.
        ShowPassPids();
        Bar3->SetPosition(0);
        Bar2->SetPosition(0);
    }, [this] { Button27Click(); }, QStringLiteral("Button27Click"));
}

// Sends each channel's two tables one after the other, in the register order 18, 20, 19, 21 and so
// on up to 1F, 27. Failures are gathered and reported after the last table instead of stopping the
// series.
void TwoOutputMux::Button25Click() {
    RunPageExchange({Button25}, [this] {
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        Bar3->SetPosition(0);
        frm.window.setEnabled(false);
        // A PID dialog opened while this send waited its turn keeps the
        // window disabled: its close gives it back.
        const auto enable = qScopeGuard([this] {
            // Dialogs already destroyed leave null pointers in the list. They are dropped first,
            // or they would count as open and the window would stay disabled.
            QList<QPointer<QWidget>>& holding = frm.frame.equipmentDialogs().HoldingMainWindow;
            holding.removeAll(nullptr);
            if (holding.isEmpty())
                frm.window.setEnabled(true);
        });
        StepBar(Bar3);
        // The series goes on past a write not completed, which only leaves
        // its step of the bar out (and a line in the log).
        PidRecordsLeftOut.clear();
        UnansweredSteps unanswered;
        for (int c = 0; c < 8; ++c)
            for (int reg : {0x18 + c, 0x20 + c}) {
                const QString code = QString::number(reg, 16).toUpper();
                const bool written = MuxCommand(code, 0);
                // An answer is awaited only for a command that went out. In the log a bare code
                // means no good answer came, while a code with text in brackets means the command
                // could not be sent.
                if (written && WaitMuxAck() == 1)
                    StepBar(Bar3);
                else
                    unanswered.Note(written ? code : code + QStringLiteral(" (") + LastMuxError + QLatin1Char(')'));
            }
        unanswered.Log(Section());
        Bar3->SetPosition(0);
        TellPidRecordsLeftOut();
    }, [this] { Button25Click(); }, QStringLiteral("Button25Click"));
}
