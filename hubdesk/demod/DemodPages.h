#pragma once
// The QPSK demodulator pages (4, 6/6B and 7 in 1): the demodulators'
// command layer on the device link, and the pages, each a class of its own.
// The routines read and write on the link the calling handler connected;
// a read that times out or finds the link gone throws plat::SocketError to
// that handler, except inside the polls named below, where a time-out
// starts the next poll and a lost link ends the wait at once as a failure.
#include "hubdesk/devpages/DevicePage.h"
#include "platform/Controls.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QBoxLayout;
namespace plat {
class TTimer;
}

namespace nitedit {
struct NitTab;
struct NitEditTarget;
}
namespace demod {
using nitedit::NitTab;
struct RealTimeTab;
}
class Demod4Page;
class Demod6Page;
class Demod7Page;

class DemodPages : public DevicePage {
public:
    // Puts the pages' controls on their pages.
    explicit DemodPages(const PageServices& frm);
    ~DemodPages() override;

    // Test seam: only the tests use it.
    Demod4Page& page4() const { return *m_page4; }
    Demod6Page& page6() const { return *m_page6; }
    Demod7Page& page7() const { return *m_page7; }

    // ---- The tree handler's and start-up's entries.
    void CH1Click();
    void ch61Click();
    void ch71Click();
    void ShowDemodPrograms();
    void BitBtn37Click();
    void ShowDemod7Programs();
    void BitBtn55Click();
    // Empty program keys of a six- or seven-channel demodulator.
    void ResetDemodProgramKeys(const QString& name, int channels);
    // Another demodulator of 4, 6 or 7 channels clicked: its page lets go of
    // every value of the one shown before.
    void ResetForNewDevice(int channels);
    // The poll of the page for that many channels that goes on, for the
    // device clicked, when another demodulator of its kind is clicked: the
    // four-channel refresh, the other pages' rate charts.
    plat::TTimer* PollKeptFor(int channels) const;

    // ===== "PID" tabs (DemodPassPids.cpp) =====
    // The list of the page with that many channels (6: ListView261, 7:
    // ListView271) refilled from pass_pid: one row per whole 8-digit entry.
    void ShowPassPids(int channels);
    // "Add": the pass-through dialog TForm13 in six- or seven-channel mode,
    // the main window disabled until it closes.
    void BitBtn44Click();
    void BitBtn67Click();
    // "Delete": the list's selected entry out of its channel's group and its
    // new PID out of the channel's o_pid. "Clear": every new PID out of its
    // channel's o_pid, pass_pid emptied. Nothing is sent.
    void DeletePassPid(plat::TListView* list);

    // ===== "NIT" tabs (DemodNitTab.cpp), on the [system] keys of output 1.
    // page: 1 six-channel, 2 seven-in-one (the dialog's page).
    void LoadNitTab(const demod::NitTab& tab);
    // The NIT tab of a page as the entry dialog stores into it.
    nitedit::NitEditTarget NitTarget(int page) const;
    // The tab's buttons (Add QAM, Add QPSK, Edit, Delete, Clear, Send) bound
    // to its page's handlers, and its lists to the row click.
    void BindNitTab(const demod::NitTab& tab, int page, const std::array<std::function<void()>, 6>& handlers);
    // A click on a row of one list clears the other's selection (the
    // six-channel page only: exclusive).
    void NitRowClicked(const demod::NitTab& tab, bool qamList, bool exclusive);
    void NitAdd(bool satellite, int page);
    void NitEdit(const demod::NitTab& tab, int page);
    void NitDelete(const demod::NitTab& tab);
    void NitClear(const demod::NitTab& tab);
    // The alarm poll stopped and started again on every way out; "Finish!"
    // only when the device answered.
    void NitSend(const demod::NitTab& tab, bool sevenInOne);
    void ClearPassPids(plat::TListView* list, int channels);

    // ===== "Real Time Data" tabs (DemodRealTime.cpp) =====
    // One tick of a page's chart on the shared RateChartState: the set
    // rate, a sample drawn, the current and highest rates, an alarm row
    // while the device reports a rate overflow. A tick that fails ends
    // there and switches the alarm poll off; one that finds the link held
    // skips its second; a timer started for another device stops. The
    // seven-in-one page reads through the twins.
    void RateTick(const demod::RealTimeTab& tab, bool sevenInOne, plat::TTimer* timer);
    // "Real Time Data" (tab 5 of tabs) entered: the chart starts afresh on
    // the selected device, after the exchange that holds the link if one
    // does and only if the tab is still shown then.
    void StartRateMonitor(plat::TPageControl* tabs, plat::TTimer* timer);
    // The shared chart state as a page's chart starts: sample 1, output 1.
    void RestartRateChart();
    // One rate value in Mbit/s from a TS data and a real-time read; throws
    // when the TS data holds no set rate.
    int RateValue(bool sevenInOne);
    // The set rate in kbit/s of a TS data read; throws when there is none.
    int SetRate(bool sevenInOne);

    // ---- Four-channel demodulator (class 0x05), channel n = 1..4.
    // Status text of 8 or 9 fields; sets the version code ("1" + byte).
    void ReadDemod4Status(int n, QString& text);
    // Sends the tuner text (with its 22K field when with22k) and tells the
    // outcome.
    void SetDemod4Tuner(int n, const QString& text, bool with22k);
    // The channel's programs into entry n of iprogram_name, i_video_pid and
    // i_audio_pid (one write); nothing stored when no reply came.
    void ReadDemod4Programs(int n);

    // ---- Six-channel demodulator (class 0x06).
    // TS data text: tsid; onid; rate; version. A version byte that is not
    // two decimal digits throws std::invalid_argument.
    void ReadDemodTsData(QString& text);
    // The same with the device's output rate whole.
    void ReadDemodTsData(QString& text, uint32_t& wholeRate);
    void SetDemodTsData(const QString& text);
    int ReadDemodRealTime(int selector);
    // Channel n = 1..6; 12 status bytes when the version code is above 32.
    void ReadDemodTunerStatus(int n, QString& text);
    void SetDemodTuner(int n, const QString& text);
    // Channel index i = 0..5. Selector 0 starts the channel's program
    // search and waits for its end; 1..5 read the channel block, served
    // from the cache while ChannelCacheFlag is 1.
    void ReadDemodChannelInfo(int i, int selector, int progress, QString& text);
    // The 20-field program record text.
    void ReadDemodProgram(int i, int j, QString& text);
    // The channel's pass-through entries, each new PID added to o_pid.
    void ReadDemodPassPids(int i, QString& text);
    void SendDemodPassPids(int i);
    void ClearDemodPassPids(int i);
    void SendDemodEmmPids(int i);
    // 0 when the device acknowledged with DemodOkReply, 1 otherwise.
    // The polls each step makes for it; tests shorten them.
    int BeginPolls = 10000, EndPolls = 100, ApplyPolls = 100000;
    // The polls of a channel's program search; tests shorten them.
    int SearchPolls = 10000;
    int BeginDemodChannelSend(int i);
    int EndDemodChannelSend();
    int ApplyDemodOutput();
    // The program's record from its keys, byte 150 = 01. A key item not in
    // its form throws frames::BadValue before a byte goes out.
    void SendDemodProgram(int i, int j);
    // The program's record as SendDemodProgram writes it.
    QByteArray DemodProgramRecord(int i, int j) const;
    // The NIT of output 1; a section the frame cannot carry whole is
    // refused with a message and nothing is written (returns false).
    bool SendDemodNit();
    void SendDemodEmptyNit();

    // ---- The seven-in-one twins: nothing sent or read, out texts empty,
    // statuses nonzero.
    void SetDemod7TsData(const QString&) {}
    void ReadDemod7TsData(QString&) {}
    int ReadDemod7RealTime(int) { return 1; }
    void SendDemod7PassPids(int) {}
    void ClearDemod7PassPids(int) {}
    void SendDemod7Nit() {}
    void SendDemod7EmptyNit() {}
    int BeginDemod7ChannelSend(int) { return 1; }
    void SendDemod7EmmPids(int) {}
    void SendDemod7Program(int, int) {}
    int EndDemod7ChannelSend() { return 1; }
    int ApplyDemod7Output() { return 1; }
    void ReadDemod7ChannelInfo(int, int, int, QString&) {}
    void ReadDemod7TunerStatus(int, QString&) {}
    void SetDemod7Tuner(int, const QString&) {}
    void ShowDemod7OutputPrograms() {}

    // The version code's value (0 when it is no number).
    int VersionValue() const;

    // The device whose programs the pages show.
    QString DemodDeviceName;
    int DemodProgramLimit = 29;
    // The channel-block cache and its flag (set and cleared by the caller).
    QByteArray ChannelBlockCache = QByteArray(63, '\0');
    int ChannelCacheFlag = 0;

    // Channel 1 of each page (the tree handler checks it).
    plat::TRadioButton* CH1 = nullptr;
    plat::TRadioButton* ch61 = nullptr;
    plat::TRadioButton* ch71 = nullptr;
    // The six-channel (the page's own) and seven-in-one pages' tabs: 0
    // "Tuner Parameter", 1 "Program", 2 "TS Data", 3 "NIT", 4 "PID", 5
    // "Real Time Data".
    plat::TPageControl* PageControl4 = nullptr;
    plat::TPageControl* PageControl5 = nullptr;
    plat::TListView* ListView261 = nullptr;
    plat::TButton* BitBtn44 = nullptr; // "Add"
    plat::TListView* ListView271 = nullptr;
    plat::TButton* BitBtn67 = nullptr; // "Add"

private:
    // The page's tab control with its six tabs on the page; their layouts.
    std::array<QBoxLayout*, 6> BuildTabs(plat::TPageControl*& tabs, const char* name, const char* page,
                                         const std::array<const char*, 6>& sheets);
    // The "PID" tab's list and "Add" button.
    void BuildPidTab(QBoxLayout* tab, plat::TListView*& list, const char* listName, plat::TButton*& add,
                     const char* addName, int channels);
    QByteArray Read(int n);
    // Reads the 4-byte header; true when it is 01 06 00 00. Any other head
    // takes what has come with it off the link.
    bool DataHeaderRead();
    // Takes the bytes that have come in off the link, without waiting.
    void DropArrived();
    // Waits for DemodOkReply after a send step: 0 acknowledged, 1 other
    // bytes, polls run out or link lost.
    int WaitOkReply(int polls, bool stepProgress);
    void SetTuner(int device, int n, const QString& text, bool with22k);
    std::unique_ptr<Demod4Page> m_page4;
    std::unique_ptr<Demod6Page> m_page6;
    std::unique_ptr<Demod7Page> m_page7;
};
