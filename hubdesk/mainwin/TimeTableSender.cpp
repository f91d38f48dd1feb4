#include "hubdesk/mainwin/TimeTableSender.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mainwin/TimeTables.h"
#include "hubdesk/devpages/DeviceParameterPages.h"

#include <chrono>

SendTDT::SendTDT(PageHost& f) : Sleep([this](int ms) { WaitUnlessStopped(ms); }), frm(f) {}

SendTDT::~SendTDT() {
    Stop();
}

void SendTDT::Start() {
    std::lock_guard lk(m_);
    if (m_thread.joinable() || m_stop)
        return;
    m_thread = std::thread([this] { Execute(); });
}

bool SendTDT::Running() const {
    std::lock_guard lk(m_);
    return m_thread.joinable() && !m_done;
}

bool SendTDT::Stopping() const {
    std::lock_guard lk(m_);
    return m_stop;
}

void SendTDT::Stop() {
    std::unique_lock lk(m_);
    m_stop = true;
    m_cv.notify_all();
    if (!m_thread.joinable())
        return;
    // A connect or read started just after a disconnect is released by the
    // next one.
    while (!m_done) {
        lk.unlock();
        frm.idtcpclnt_TDT.disconnect();
        lk.lock();
        m_cv.wait_for(lk, std::chrono::milliseconds(20), [this] { return m_done; });
    }
    lk.unlock();
    m_thread.join();
}

void SendTDT::WaitUnlessStopped(int ms) {
    std::unique_lock lk(m_);
    m_cv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return m_stop; });
}

void SendTDT::Execute() {
    while (!Stopping())
        Turn();
    std::lock_guard lk(m_);
    m_done = true;
    m_cv.notify_all();
}

void SendTDT::Turn() {
    Sleep(1000);
    if (Stopping() || frm.TdtSkipCounter.load() % 2 != 0)
        return;
    Sleep(1000);
    if (Stopping() || frm.TwoMuxBusy.load() == 1 || frm.TdtSnapshot().realTimePage)
        return;
    const QString list = frm.TdtTargetList();
    const int count = int(list.count(QLatin1Char(';')));
    for (int i = 1; i <= count && !Stopping(); ++i)
        SendEntry(SettingsStore::GetField(list, QLatin1Char(';'), i));
}

void SendTDT::SendEntry(const QString& entry) {
    const QString ip = SettingsStore::GetField(entry, QLatin1Char(','), 1);
    // The turn walks the list as it was when it began: a multiplexer
    // deleted since has left the list and is skipped.
    const auto [listed1, listed2] = timetables::ListedOutputs(frm.TdtTargetList(), ip);
    const bool out1 = listed1 && SettingsStore::GetField(entry, QLatin1Char(','), 2) == QLatin1String("0");
    const bool out2 = listed2 && SettingsStore::GetField(entry, QLatin1Char(','), 3) == QLatin1String("0");
    if (!out1 && !out2)
        return;
    if (!frm.TryTakeTwoMuxBusy())
        return;
    // The multiplexer takes one connection at a time: the window's link to a
    // selected one is dropped, but never under an exchange that runs on it,
    // and no exchange takes it again before this entry is done.
    const bool dropsLink = frm.TdtSnapshot().twoMuxSelected;
    if (dropsLink && !frm.TryTakeLinkFromThread()) {
        frm.ReleaseTwoMuxBusy();
        return;
    }
    try {
        if (dropsLink)
            frm.IdTCPClient.disconnect();
        plat::TcpClient& client = frm.idtcpclnt_TDT;
        client.disconnect();
        client.setHost(ip);
        client.setPort(8192);
        client.connect(1000);
        client.read(4);
        // Output 2 gets its table whatever output 1's frame gave.
        if (out1)
            frm.devPages().SendTdtToMux(QStringLiteral("FE"), Sleep);
        if (out2)
            frm.devPages().SendTdtToMux(QStringLiteral("FF"), Sleep);
    } catch (const std::exception&) {
        // Nothing is shown and no alarm row is written; the next entry follows.
    }
    if (dropsLink)
        frm.ReleaseLinkFromThread();
    frm.ReleaseTwoMuxBusy();
}
