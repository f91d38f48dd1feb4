#pragma once
// The alarm list of the network management program (AlarmList, ListView1)
// and the periodic alarm poll that fills it. The main window owns it (it is
// a base of TFrmMain) and hands it to every page; a page that needs no more
// of the window than this includes this header, not Hubdesk.h.
#include <QString>

#include <cstdint>

class PageHost;
namespace plat {
class TListView;
class TTimer;
}

class AlarmList {
public:
    explicit AlarmList(PageHost& window) : m_window(window) {}
    AlarmList(const AlarmList&) = delete;
    AlarmList& operator=(const AlarmList&) = delete;

    void AddAlarmRow(const QString& name, const QString& ip, const QString& text);
    // The alarm poll over the encoders, two-output multiplexers and QAM
    // modulators of the tree. A tick that finds another exchange holding the
    // link is skipped; "Refresh Alarm" (refresh) waits its turn instead.
    void Timer1Timer(bool refresh = false);
    // Byte 22 of the modulator's 24-byte state block; 0: no transport stream.
    uint8_t QamHasInput();
    // The alarm period dialog ([System] Alarm, minutes).
    void Show1Click();
    // Reads the alarm word of the connected two-output multiplexer and adds a
    // row per alarm; a reply without the 01 06 00 00 header adds none.
    void PollMuxAlarms(const QString& name);
    // "Delete" and "Clear" of the list's popup.
    void N6Click();
    void MenuItem5Click();

    plat::TListView* ListView1 = nullptr; // AlarmList
    plat::TTimer* Timer1 = nullptr;       // alarm poll

private:
    PageHost& m_window;
};
