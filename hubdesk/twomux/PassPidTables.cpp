// The pass-through PIDs read back from the device's PID tables into
// "pass_pid" (12-character items: input PID, output 1 PID, output 2 PID,
// "FFFF" where not passed) and the outputs' PID lists.
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/PageHost.h"

#include <stdexcept>

using namespace twomux;

namespace {

const QString kNoRecord = QStringLiteral("FFFFFFFF");

} // namespace

void TwoOutputMux::AcquirePassPids() {
    if (Bar3)
        Bar3->SetPosition(0);
    frm.WaitMs(500);
    auto step = [this] {
        if (Bar3)
            StepBar(Bar3);
        StepBar(Bar2);
    };
    const QString flags = ReadSelectionFlags();
    WriteMuxValue(flags, QStringLiteral("o_mux_info"));
    const QString pidValue = ReadMuxValue(QStringLiteral("o_pid"));
    std::array<QString, 2> outputs{Field(pidValue, EntryEnd, 1), Field(pidValue, EntryEnd, 2)};
    const QString emmCounts = ReadMuxValue(QStringLiteral("i_emm_pid_count"));
    QString pass;
    for (int c = 1; c <= 8; ++c) {
        // The channel's program records come first in its tables.
        int k = 0;
        for (int p = 1; p <= 30; ++p)
            if (IsChosen(flags, c, 1, p) || IsChosen(flags, c, 2, p))
                k += ProgramPidCount(c, p);
        if (HasSelectedScrambledProgram(c)) {
            const QString emm = Field(emmCounts, EntryEnd, c);
            k += emm.isEmpty() ? 0 : Decimal(emm, QStringLiteral("i_emm_pid_count"));
        }
        if (k > 256)
            throw std::runtime_error("program records past the table");
        step();
        const QString first = QueryOrThrow(QString::number(0x18 + c - 1, 16).toUpper(), 0);
        QStringList inputs;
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
            passed << record;
            for (int o = 0; o < 2; ++o)
                if (record.mid(4 * o, 4) != QLatin1String("FFFF"))
                    outputs[o] += record.mid(4 * o, 4) + ItemEnd;
        }
        QString entry;
        for (qsizetype i = 0; i < inputs.size(); ++i)
            entry += inputs[i] + passed.value(i);
        // A second table shorter than the first cannot be paired.
        if (entry.size() % 12 != 0)
            entry.clear();
        pass += entry + EntryEnd;
    }
    WriteMuxValue(outputs[0] + EntryEnd + outputs[1] + EntryEnd, QStringLiteral("o_pid"));
    WriteMuxValue(pass, QStringLiteral("pass_pid"));
    step();
}
