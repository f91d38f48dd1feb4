// The time-table target list the sender thread walks, the window's values it
// reads, its start, and the time offset section it sends.
#include "hubdesk/mainwin/TimeTables.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mainwin/TimeTableSender.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QThread>

#include <stdexcept>

namespace timetables {

std::optional<int> TimeDifferenceHours(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    int d = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    // 24 itself stays 24, and negative numbers pass unchanged.
    if (d > 24)
        d = 24 - d;
    return d;
}

int ModifiedJulianDate(const QDate& day) {
    const int y = day.year() - 1900;
    const int m = day.month();
    // January and February count as months 13 and 14 of the year before. For 1 January 2000, y is
    // 100 and l is 1: 14956 + 1 + 36159 + 428 = 51544.
    const int l = (m == 1 || m == 2) ? 1 : 0;
    return 14956 + day.day() + int((y - l) * 365.25) + int((m + 1 + l * 12) * 30.6001);
}

QByteArray TimeOffsetSection(const QDateTime& t) {
    // Two decimal digits in one byte: 59 becomes 0x59.
    auto bcd = [](int v) { return char(((v / 10) << 4) | (v % 10)); };
    const int mjd = ModifiedJulianDate(t.date());
    QByteArray s;
    s += char(0x73);
    s += char(0x70);
    // Counts the bytes after this one: two of date, three of time, two for the empty descriptor
    // loop and four of CRC. A descriptor added here would have to raise it.
    s += char(0x0B);
    s += char((mjd >> 8) & 0xFF);
    s += char(mjd & 0xFF);
    s += bcd(t.time().hour());
    s += bcd(t.time().minute());
    s += bcd(t.time().second());
    s += char(0xF0);
    s += char(0x00);
    // Taken while s holds just the ten bytes before the CRC, which is then appended high byte
    // first.
    const uint32_t crc = SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), int(s.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((crc >> shift) & 0xFF);
    return s;
}

std::pair<bool, bool> ListedOutputs(const QString& list, const QString& ip) {
    std::pair<bool, bool> on{false, false};
    // Entries are counted by their ';', so text after the last one is not read.
    const int count = int(list.count(QLatin1Char(';')));
    for (int i = 1; i <= count; ++i) {
        const QString entry = SettingsStore::GetField(list, QLatin1Char(';'), i);
        if (SettingsStore::GetField(entry, QLatin1Char(','), 1) != ip)
            continue;
        on.first = on.first || SettingsStore::GetField(entry, QLatin1Char(','), 2) == QLatin1String("0");
        on.second = on.second || SettingsStore::GetField(entry, QLatin1Char(','), 3) == QLatin1String("0");
    }
    return on;
}

} // namespace timetables

QString PageHost::TdtTargetList() const {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    return m_tdtTargetList;
}

void PageHost::SetTdtTargetList(const QString& list) {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    m_tdtTargetList = list;
}

PageHost::TdtView PageHost::TdtSnapshot() const {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    return m_tdtView;
}

// Reads widgets, so it belongs on the user-interface thread; the sender gets only the copy. The
// lock is taken after the reading and covers just the assignment. A missing widget leaves its
// value empty or false, and empty hours later count as a difference of 0.
void PageHost::RefreshTdtSnapshot() {
    TdtView view;
    view.hours = mux_t ? mux_t->Text() : QString();
    view.realTimePage = m_twoMux && m_twoMux->PageControl2 && m_twoMux->PageControl2->ActivePageIndex() == 2;
    const plat::TTreeNode* node = TreeView1 ? TreeView1->Selected() : nullptr;
    // The kind is named by the parent node, so a selected top-level node doesn't count.
    view.twoMuxSelected = node && node->Parent() && devkind::Named(node->Parent()) == DeviceKind::TwoOutputMux;
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    m_tdtView = view;
}

// `send` runs with m_tdtMutex held, and that mutex is not recursive: calling TdtTargetList,
// TdtSnapshot or BuildTimeOffsetSection from inside it would deadlock.
bool PageHost::SendWhileListed(const QString& ip, int output, const std::function<void()>& send) {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    const auto [out1, out2] = timetables::ListedOutputs(m_tdtTargetList, ip);
    if (!(output == 1 ? out1 : out2))
        return false;
    send();
    return true;
}

bool PageHost::StartSendTdt() {
    // A device that takes the connection and stays silent must not hold
    // the two-output multiplexers' busy flag for good.
    idtcpclnt_TDT.setReadTimeout(ScaledMs(2000));
    m_sendTdt->Start();
    return true;
}

void PageHost::BuildTimeOffsetSection(QString& text) {
    // Takes the hours from the snapshot and not from mux_t, since the caller may be the sender
    // thread.
    const std::optional<int> d = timetables::TimeDifferenceHours(TdtSnapshot().hours);
    if (!d)
        throw std::invalid_argument("time difference is not a whole number");
    // The converted number is stored, not the typed one: 30 goes to the settings as -6. The lambda
    // holds its own copy, as a queued call can run after this method has returned.
    const QString stored = QString::number(*d);
    auto store = [this, stored] {
        OpenSettings().WriteString(QStringLiteral("System"), QStringLiteral("time_difference"), stored);
    };
    // The settings file belongs to the user-interface thread.
    if (QThread::currentThread() == thread())
        store();
    else
        QMetaObject::invokeMethod(this, [this, store] { Guarded(store); }, Qt::QueuedConnection);
    // The shift moves the date as well: 23:00 with a difference of 2 gives 01:00 and the next
    // day's MJD.
    const QDateTime t = LocalClock().addSecs(qint64(*d) * 3600);
    text = QString::fromLatin1(timetables::TimeOffsetSection(t).toHex().toUpper());
}
