// The four ECM PID pools of the scrambling multiplexer page, one per CA.
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <array>

#include "common/HexText.h"

// Fills each pool with 255 entries "PID;flag;", all free. CA 1 gets 1A01 to 1AFF and CA 4 gets
// 1D01 to 1DFF, so the pools never overlap.
void ScramblerConsole::FillEcmPidTables() {
    for (int n = 1; n <= 4; ++n)
        for (int i = 1; i <= 255; ++i)
            EcmPidTable[n - 1][i - 1] = hd::ToHex(0x1900 + 0x100 * n + i, 4) + QStringLiteral(";0;");
}

namespace {

// The PID is matched as text, so it must be spelled as in the pool. One that is not in the pool
// changes nothing.
void markEcmPid(std::array<QString, 255>& table, const QString& pid, const char* flag) {
    for (QString& entry : table)
        if (!entry.isEmpty() && SettingsStore::GetField(entry, QLatin1Char(';'), 1) == pid)
            entry = pid + QLatin1String(flag);
}

} // namespace

void ScramblerConsole::MarkEcmPidUsed(int ca, const QString& pid) {
    if (ca >= 1 && ca <= 4)
        markEcmPid(EcmPidTable[ca - 1], pid, ";1;");
}

void ScramblerConsole::MarkEcmPidFree(int ca, const QString& pid) {
    if (ca >= 1 && ca <= 4)
        markEcmPid(EcmPidTable[ca - 1], pid, ";0;");
}

// Takes the first free entry in pool order, or an empty string when all are used. It does not
// reserve the PID: until MarkEcmPidUsed is called, the next call gives the same one.
QString ScramblerConsole::FirstFreeEcmPid(int ca) const {
    if (ca < 1 || ca > 4)
        return QString();
    for (const QString& entry : EcmPidTable[ca - 1])
        if (SettingsStore::GetField(entry, QLatin1Char(';'), 2) != QLatin1String("1"))
            return SettingsStore::GetField(entry, QLatin1Char(';'), 1);
    return QString();
}
