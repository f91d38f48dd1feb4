#pragma once
// The six-channel QPSK demodulator's page (TabSheet18, its tabs in
// PageControl4): "Tuner Parameter" reads and sets one of six tuners by the
// hardware version; "Program" reads the input programs of the six channels
// into the device's section, moves programs into the one output with new
// numbers and PIDs, edits and deletes them and sends the output. The
// program keys live only in the section; the trees are rebuilt from them.
#include "hubdesk/demod/DemodNitTab.h"
#include "hubdesk/demod/DemodRealTime.h"
#include "hubdesk/demod/DemodTunerPanel.h"
#include "hubdesk/devpages/DevicePage.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

class QBoxLayout;
class QLabel;
class QWidget;
namespace plat {
class TButton;
class TComboBox;
class TEdit;
class TListView;
class TPageControl;
class TProgressBar;
class TRadioButton;
class TShape;
class TTreeNode;
class TTreeView;
}

class Demod6Page : public DevicePage {
public:
    // The "TS Data" fields a Set writes.
    enum TsField { kTsId, kOnid, kTsRate };

    // The section of the device the page's exchange works on: the senders
    // of its frames read their keys from it.
    QString Section() const;
    explicit Demod6Page(const PageServices& frm);

    // ---- "Tuner Parameter" (Demod6Tuner.cpp).
    // Channel n = 1..6 read (ch61Click .. ch66Click).
    void ChannelClick(int n);
    void ch61Click() { ChannelClick(1); }
    void ch62Click() { ChannelClick(2); }
    void ch63Click() { ChannelClick(3); }
    void ch64Click() { ChannelClick(4); }
    void ch65Click() { ChannelClick(5); }
    void ch66Click() { ChannelClick(6); }
    void BitBtn33Click(); // Get
    void BitBtn34Click(); // Set
    int CheckedChannel() const;
    // Another device clicked: the tuner, TS data, program trees and lists,
    // pass-through list and rate chart emptied before its channel read.
    void ResetForNewDevice();

    // ---- "Program": input list (Demod6Programs.cpp).
    void BitBtn35Click(); // Read
    void BitBtn40Click(); // Search
    void ShowDemodPrograms();
    void TreeView261Click();
    // ---- Output read-out, selection, editing and send (Demod6Output.cpp,
    // Demod6Selection.cpp).
    void ShowDemodOutputPrograms();
    void BitBtn36Click(); // Select
    void TreeView361DblClick();
    void BitBtn37Click(); // Read Out
    void BitBtn38Click(); // Send
    void BitBtn39Click(); // Delete

    // ---- Tab change, "TS Data" and the "PID" tab's commands
    // (Demod6Tabs.cpp).
    void PageControl4Change();
    void BitBtn49Click(); // TS Data: Read
    void BitBtn50Click(); // TS Data: Set
    void BitBtn45Click(); // PID: Delete
    void BitBtn46Click(); // PID: Clear
    void BitBtn47Click(); // PID: Acquire (the list rebuilt)
    void BitBtn48Click(); // PID: FreeSend
    // The PID tab's Delete, Clear, FreeSend and Acquire under its list.
    void BuildPidButtons(QBoxLayout* tab);

    plat::TPageControl* PageControl4 = nullptr;
    QWidget *TabSheet19 = nullptr, *TabSheet20 = nullptr, *TabSheet21 = nullptr, *TabSheet22 = nullptr,
            *TabSheet23 = nullptr, *TabSheet24 = nullptr;

    std::array<plat::TRadioButton*, 6> ch6{}; // ch61 .. ch66
    plat::TEdit *Frequency6 = nullptr, *rate6 = nullptr, *Local6 = nullptr, *quality6 = nullptr, *Power6 = nullptr;
    plat::TComboBox *mode6 = nullptr, *LBN6 = nullptr, *sw226 = nullptr;
    QLabel* Label423 = nullptr;
    plat::TShape* Shape16 = nullptr;
    plat::TButton *BitBtn33 = nullptr, *BitBtn34 = nullptr;

    // "TS Data": the values the CH1 read shows.
    plat::TEdit *Edit6 = nullptr, *Edit32 = nullptr, *Edit34 = nullptr;
    plat::TButton *BitBtn49 = nullptr, *BitBtn50 = nullptr;
    plat::TButton *BitBtn45 = nullptr, *BitBtn46 = nullptr, *BitBtn47 = nullptr, *BitBtn48 = nullptr;

    // "NIT": net_id_61, net_name_61, Listview361 (QAM), Listview461 (QPSK),
    // BitBtn30 / BitBtn42 (Add QAM / QPSK), BitBtn31 Edit, BitBtn32 Delete,
    // BitBtn41 Clear, BitBtn43 Send.
    demod::NitTab Nit;
    void BitBtn30Click();
    void BitBtn42Click();
    void BitBtn31Click();
    void BitBtn32Click();
    void BitBtn41Click();
    void BitBtn43Click();

    // "Real Time Data": Chart2 with FastLineSeries1, Edit36 current, Edit37
    // maximum, Edit38 set rate; the shell's Timer6 ticks it.
    demod::RealTimeTab RealTime;
    void Timer6Timer();

    plat::TTreeView *TreeView261 = nullptr, *TreeView361 = nullptr;
    plat::TListView *ListView561 = nullptr, *ListView661 = nullptr;
    plat::TProgressBar *ProgressBar2 = nullptr, *ProgressBar3 = nullptr;
    plat::TButton *BitBtn35 = nullptr, *BitBtn36 = nullptr, *BitBtn37 = nullptr, *BitBtn38 = nullptr,
                  *BitBtn39 = nullptr, *BitBtn40 = nullptr;

    // The per-program keys in record order.
    static const QStringList& ProgramKeys();

private:
    void BuildTunerTab();
    demod::TunerPanel Panel() const;
    // An output program node carries the input channel c and program p it
    // stands for: its edits and Delete act on that program whatever nodes
    // stand before it.
    static void SetOutputSource(plat::TTreeNode* program, int c, int p);
    // c and p of an output program node; none for another node.
    static std::optional<std::pair<int, int>> OutputSource(const plat::TTreeNode* program);
    void BuildProgramTab();
    void BuildTsDataTab();
    // Lamp and fields from a status text by the version code.
    void ShowStatus(const QString& status);
    void Show22kRow(const QString& status);
    // The TS data read into its edits, the rate shown at most 150000.
    void ShowTsData(const QString& ts, uint32_t wholeRate);
    // The Read proper, inside a hold and a connected link.
    void ReadPrograms();
    // The input tree's program nodes of channel c (0-based) and root.
    plat::TTreeNode* InputRoot() const;
    plat::TTreeNode* OutputRoot() const;
};
