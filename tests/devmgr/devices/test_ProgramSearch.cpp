// The program search and read of the IP-output and scrambling multiplexers'
// inputs: the step logic on its own against a recording host, then both
// windows driven by their buttons against a fake multiplexer that captures
// the committed program-read stream's sections into its slots.
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"
#include "FakeQamOne.h"

#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/ProgramSearch.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTimer>


using testsupport::FakeAllInOneMux;
using testsupport::ScriptedDialogs;

namespace {

// ---- the step logic against a recording host ----

class RecordingHost : public TProgramSearchHost {
public:
    QStringList queue, logs;
    int outstanding = 0;
    int presence = 7;
    std::vector<std::pair<int, int>> programs = {{1, 0x1000}, {2, 0x1001}};
    bool slotZeroEnds = false;
    bool controls = true;
    int cleared = 0, finished = 0, chainEnds = 0;
    bool chainWhole = true;

    void QueueCommand(const QString& c) override { queue << c; }
    void EmptyCommandQueue() override { queue.clear(); }
    bool DropQueuedCommand(const QString& c) override { return queue.removeOne(c); }
    QStringList QueuedCommands() const override { return queue; }
    void SetOutstanding(int n) override { outstanding = n; }
    void LogKey(const char* key, std::initializer_list<int> numbers) override {
        QStringList parts{QString::fromLatin1(key)};
        for (int n : numbers)
            parts << QString::number(n);
        logs << parts.join(' ');
    }
    void LogText(const QString& text) override { logs << text; }
    QString SearchCaption() const override { return "Search"; }
    void EnableSearchControls(bool on) override { controls = on; }
    int InputType(int input) const override { return input < 3 ? 1 : 0; }
    int EnabledInputCount() const override { return 3; }
    int TablePresence(int) const override { return presence; }
    void ClearInput(int) override { ++cleared; }
    void EmptyInputPmts(int) override {}
    std::vector<std::pair<int, int>> FirstPatPrograms(int) const override { return programs; }
    int TakeSection(int, const QByteArray&) override { return int(programs.size()); }
    void InputFinished(int) override { ++finished; }
    void ChainEnded(bool, bool whole) override {
        ++chainEnds;
        chainWhole = whole;
    }
    bool SlotZeroEmptyEndsRead() const override { return slotZeroEnds; }
    bool ReadYesBeforeNextInput() const override { return false; }

    // The queued commands without their waits, taken off.
    QStringList take() {
        QStringList out;
        for (const QString& c : queue)
            out << c.section('|', 0, 0);
        queue.clear();
        return out;
    }
};

QString filter(int slot, int mode, int pid, int tableId, int extension = 0) {
    return "0101000E1210000A" + hd::ToHex(slot, 2) + hd::ToHex(mode, 2) + hd::ToHex(pid, 4) + hd::ToHex(tableId, 2) +
           "0000" + hd::ToHex(extension, 4) + "00";
}
QString read(int slot) {
    return "0102000512300001" + hd::ToHex(slot, 2);
}
// A section of this table_id, `length` bytes after the length field.
QByteArray section(int tableId, int length, int extension = 1) {
    QByteArray s(3 + length, char(0));
    s[0] = char(tableId);
    s[1] = char(0xB0 | (length >> 8));
    s[2] = char(length);
    s[3] = char(extension >> 8);
    s[4] = char(extension);
    return s;
}

struct Engine {
    RecordingHost host;
    bool searchRunning = false, readAllRunning = false;
    int searchAllIndex = -1;
    TProgramSearch search{host, searchRunning, readAllRunning, searchAllIndex};
};

} // namespace

TEST(ProgramSearchSteps, SlotsFollowThePresenceOfTheTables) {
    struct Row {
        const char* what;
        int presence;
        QStringList filters; // after the PAT
    };
    const Row rows[] = {
        {"all tables: slot 2 never used", 7,
         {filter(1, 1, 0x11, 0x42), filter(3, 1, 0x01, 0x01), filter(4, 1, 0x10, 0x40), filter(5, 9, 0x1000, 2, 1),
          filter(6, 9, 0x1001, 2, 2)}},
        {"none: the PMTs from slot 2", 0, {filter(2, 9, 0x1000, 2, 1), filter(3, 9, 0x1001, 2, 2)}},
        {"CAT only", 1, {filter(2, 1, 0x01, 0x01), filter(3, 9, 0x1000, 2, 1), filter(4, 9, 0x1001, 2, 2)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine e;
        e.host.presence = row.presence;
        e.search.SearchInput(1);
        EXPECT_EQ(e.host.outstanding, 2);
        EXPECT_EQ(e.host.take(), (QStringList{"0101000413900000", "0102000413800000", "010100051200000101",
                                              filter(0, 0, 0, 0)}));
        EXPECT_TRUE(e.searchRunning);
        EXPECT_FALSE(e.host.controls);
        QStringList filters;
        e.search.HandleFilterStatus(1);
        EXPECT_EQ(e.host.take(), QStringList{read(0)});
        e.search.HandleSectionReply(section(0x00, 13), 16, true);
        // Every table step: the verdict, then its section.
        for (int guard = 0; guard < 10 && e.search.ProgramTotal == 2 && e.searchRunning; ++guard) {
            const QStringList queued = e.host.take();
            filters << queued.filter("1210000A");
            if (queued.size() != 1)
                break;
            e.search.HandleFilterStatus(1);
            EXPECT_EQ(e.host.take(), QStringList{read(e.search.SlotNumber)});
            const int id = e.search.SectionFilterImage[4];
            e.search.HandleSectionReply(section(id, 9), 12, true);
        }
        EXPECT_EQ(filters, row.filters);
        EXPECT_TRUE(e.host.logs.contains("SearchCount 2"));
    }
}

TEST(ProgramSearchSteps, FiltersThatFindNothing) {
    // The SDT found nothing: its slot goes to the CAT, the search goes on.
    {
        Engine e;
        e.search.SearchInput(0);
        e.host.take();
        e.search.HandleFilterStatus(1);
        e.search.HandleSectionReply(section(0x00, 13), 16, true);
        e.host.take();
        e.search.HandleFilterStatus(0);
        EXPECT_EQ(e.host.take(), QStringList{filter(2, 1, 0x01, 0x01)});
        EXPECT_EQ(e.search.SkippedSteps, 1);
        EXPECT_TRUE(e.searchRunning);
    }
    // The PAT found nothing: slot 0 wraps to 255, the queue is emptied,
    // the input cleared, the next input of a search over all follows.
    {
        Engine e;
        e.search.SearchAll();
        EXPECT_EQ(e.searchAllIndex, 1);
        e.host.queue << "0102000410440000";
        e.search.HandleFilterStatus(0);
        EXPECT_EQ(e.search.SlotNumber, 0);
        EXPECT_TRUE(e.host.logs.contains("SearchNo"));
        EXPECT_EQ(e.host.take(), (QStringList{"010100051200000101", filter(0, 0, 0, 0)}));
        EXPECT_EQ(e.searchAllIndex, 2);
        EXPECT_GE(e.host.cleared, 3);
        // A PMT not found ends that input too.
        e.search.HandleFilterStatus(1);
        e.search.HandleSectionReply(section(0x00, 13), 16, true);
        e.host.presence = 0;
        e.host.take();
        e.search.SkippedSteps = 3;
        e.search.SlotNumber = 1;
        e.search.StartPmtFilters();
        e.host.take();
        e.search.HandleFilterStatus(0);
        EXPECT_EQ(e.search.CurrentInput, 2);
        e.search.HandleFilterStatus(0);
        // Past the enabled inputs: over, the controls back.
        EXPECT_EQ(e.searchAllIndex, -1);
        EXPECT_FALSE(e.searchRunning);
        EXPECT_TRUE(e.host.controls);
    }
    // Slot numbers are 8 bits.
    {
        Engine e;
        e.search.SlotNumber = 255;
        e.host.presence = 2;
        e.search.CurrentInput = 0;
        e.search.StartSdtFilter();
        EXPECT_EQ(e.host.take(), QStringList{filter(0, 1, 0x11, 0x42)});
    }
}

TEST(ProgramSearchSteps, APatWithoutProgramsEndsTheSearchOfItsInput) {
    Engine e;
    e.host.programs.clear();
    e.host.presence = 0;
    e.search.SearchAll();
    e.search.HandleFilterStatus(1);
    e.host.take();
    e.search.HandleSectionReply(section(0x00, 9), 12, true);
    EXPECT_TRUE(e.host.logs.contains("SearchCount 0"));
    EXPECT_EQ(e.host.finished, 1);
    EXPECT_TRUE(e.host.logs.contains("SearchYes"));
    // The next input is on.
    EXPECT_EQ(e.search.CurrentInput, 1);
    EXPECT_TRUE(e.searchRunning);
}

namespace {
// A search of input 0 whose PAT names three programs: their PMT filters
// and reads are queued.
void QueueThreePmts(Engine& e) {
    e.host.programs = {{1, 0x1000}, {2, 0x1001}, {3, 0x1002}};
    e.host.presence = 0;
    e.search.SearchInput(0);
    e.search.HandleFilterStatus(1);
    e.host.take();
    e.search.HandleSectionReply(section(0x00, 17), 20, true);
}
} // namespace

TEST(ProgramSearchSteps, TwoPmtsInOneReplyAreBothTakenAndTheSecondsRequestsLeave) {
    Engine e;
    QueueThreePmts(e);
    QStringList queued = e.host.queue;
    EXPECT_EQ(queued.size(), 6);
    // The reply to slot 2 carries programs 1 and 2; program 2's filter and
    // read leave the queue, program 3's stay.
    e.host.queue = queued.mid(2);
    const QByteArray both = section(0x02, 13, 1) + section(0x02, 13, 2) + QByteArray(3, char(0x02));
    e.search.HandleSectionReply(both, int(both.size()), true);
    EXPECT_EQ(e.host.take(), (QStringList{filter(4, 9, 0x1002, 2, 3), read(4)}));
    EXPECT_TRUE(e.host.logs.contains("Program 1 3"));
    EXPECT_TRUE(e.host.logs.contains("Program 2 3"));
    EXPECT_EQ(e.search.ProgramsDone, 3);
    EXPECT_TRUE(e.searchRunning);
    // A following section longer than the bytes carried is not taken.
    const QByteArray cut = section(0x02, 13, 3) + section(0x02, 13, 4).left(8);
    e.search.HandleSectionReply(cut, int(cut.size()), true);
    EXPECT_EQ(e.host.finished, 1);
    EXPECT_FALSE(e.searchRunning);
    EXPECT_TRUE(e.host.logs.contains("SearchYes"));
}

// A PMT's slot read answered without its section fails the search of the
// input: the other programs' filters and reads queued for it leave, so none
// of them is answered into the next input's search.
TEST(ProgramSearchSteps, APmtThatNeverCameEndsItsInputWithNothingOfItQueued) {
    Engine e;
    QueueThreePmts(e);
    ASSERT_EQ(e.host.queue.size(), 6);
    // The first PMT's filter went out and its read was answered bare.
    e.host.queue = e.host.queue.mid(2);
    e.search.SectionNeverCame();
    EXPECT_FALSE(e.searchRunning);
    EXPECT_TRUE(e.host.logs.contains("SearchNo"));
    EXPECT_EQ(e.host.finished, 0);
    EXPECT_EQ(e.host.take(), QStringList{});
}

// What an unfilled slot answers: a byte of no table, or no bytes at all.
const QByteArray kNoTableSlots[] = {QByteArray(1, char(0xFF)), QByteArray()};

TEST(ProgramSearchSteps, AReadStepsOverEmptySlotsAndEndsByTheWindowsRule) {
    for (const QByteArray& slot : kNoTableSlots) {
        for (bool slotZeroEnds : {false, true}) {
            for (bool readAll : {false, true}) {
                SCOPED_TRACE(slot.toHex().toStdString() + (slotZeroEnds ? " slot 0 ends" : "") +
                             (readAll ? " reading all" : ""));
                Engine e;
                e.host.slotZeroEnds = slotZeroEnds;
                e.readAllRunning = readAll;
                if (readAll)
                    e.search.ReadNextInput(1);
                else
                    e.search.ReadInput(1);
                QStringList reads = e.host.take();
                EXPECT_EQ(reads, (QStringList{"010100051200000101", read(0)}));
                EXPECT_TRUE(e.host.logs.contains("ReadChs 2"));
                for (int i = 0; i < 8 && !e.host.logs.contains("ReadNo"); ++i) {
                    e.search.HandleSectionReply(slot, int(slot.size()), true);
                    reads << e.host.take();
                }
                ASSERT_TRUE(e.host.logs.contains("ReadNo"));
                if (readAll) {
                    // The next input follows.
                    EXPECT_EQ(e.search.CurrentInput, 2);
                    EXPECT_EQ(reads.mid(reads.size() - 2), (QStringList{"010100051200000102", read(0)}));
                    reads.resize(reads.size() - 2);
                } else {
                    EXPECT_EQ(e.host.logs.last(), "ReadNo");
                    EXPECT_TRUE(e.host.controls);
                }
                EXPECT_EQ(reads.last(), slotZeroEnds ? read(0) : read(5));
            }
        }
        // A search: that input failed, the next one is searched.
        Engine e;
        e.search.SearchAll();
        e.search.HandleFilterStatus(1);
        e.host.take();
        e.search.HandleSectionReply(slot, int(slot.size()), true);
        EXPECT_TRUE(e.host.logs.contains("SearchNo"));
        EXPECT_EQ(e.search.CurrentInput, 1);
        EXPECT_EQ(e.host.take(), (QStringList{"010100051200000101", filter(0, 0, 0, 0)}));
    }
    // A full read: PAT, SDT, one PMT after the other, then the chain goes on.
    Engine e;
    e.readAllRunning = true;
    e.search.ReadNextInput(0);
    e.host.take();
    for (int id : {0x00, 0x42, 0x01, 0x40})
        e.search.HandleSectionReply(section(id, 9), 12, true);
    EXPECT_EQ(e.host.take(), (QStringList{read(1), read(2), read(3), read(4)}));
    e.search.HandleSectionReply(section(0x02, 9, 1), 12, true);
    EXPECT_EQ(e.host.take(), QStringList{read(5)});
    e.search.HandleSectionReply(section(0x02, 9, 2), 12, true);
    EXPECT_EQ(e.host.finished, 1);
    EXPECT_EQ(e.host.take(), (QStringList{"010100051200000101", read(0)}));
    EXPECT_EQ(e.host.logs.last(), "ReadYes");
    EXPECT_EQ(e.search.CurrentInput, 1);
}

// ---- the windows against the fake multiplexer ----

namespace {

QStringList withoutWaits(const QStringList& commands) {
    QStringList out;
    for (const QString& c : commands)
        out << c.section('|', 0, 0);
    return out;
}

class ProgramSearchWindow : public devmgrtest::DeviceWindowTest {
protected:
    FakeAllInOneMux mux{device};
    devmgrtest::CaptureFake capture{mux};

    template <class Window>
    Window* open(int lag, int presence = 0x07) {
        const int model = std::is_same_v<Window, TForm_Ipm128> ? 4 : 3;
        QByteArray identity(65, char(0));
        identity[1] = 7, identity[2] = char(model);
        mux.SetRegister(0xFFF5, identity);
        mux.SetRegister(0x1350, QByteArray::fromHex("0100010000000000"));
        mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
        mux.SetRegister(0x1380, QByteArray(1, char(presence)) + QByteArray(7, char(presence)));
        // One IP output, so the read brings the device's program placement
        // (empty), which a search may then write back without the input.
        QByteArray rows(898, char(0)), second(898, char(0));
        rows[0] = 2, second[0] = 2, second[1] = 1;
        rows.replace(2, 14, QByteArray::fromHex("0001EF01010101005E0101010BB8"));
        mux.SetRegister(0x1042, QByteArray::fromHex("0000"), rows);
        mux.SetRegister(0x1042, QByteArray::fromHex("0001"), second);
        auto* w = load<Window>(7, model, lag);
        EXPECT_NE(w, nullptr);
        if (w)
            devmgrtest::AnswerWindowDefaults(mux, device, *w, model);
        showByTreeClick();
        EXPECT_TRUE(drain());
        EXPECT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }));
        mux.ClearLog();
        return w;
    }
    void clickNode(plat::TTreeView* tree, plat::TTreeNode* node) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    }
    template <class Window>
    bool searchDone(Window* w) {
        return turnUntil([&] { return !w->SearchRunning && w->Button1->isEnabled() && w->CommandQueue.Count() == 0; },
                         600);
    }
};

const QStringList kSearchAll = {
    "0101000413900000", "0102000413800000", "010100051200000100", filter(0, 0, 0, 0), read(0),
    filter(1, 1, 0x11, 0x42), read(1), filter(3, 1, 0x01, 0x01), read(3), filter(4, 1, 0x10, 0x40), read(4),
    filter(5, 9, 0x1000, 2, 1), read(5), filter(6, 9, 0x1001, 2, 2), read(6)};

} // namespace

TEST_F(ProgramSearchWindow, ASearchSetsTheFiltersReadsTheSlotsAndDrawsTheTree) {
    for (const QString kind : {"ipm", "scm"}) {
        for (int lag : {1, 2}) {
            SCOPED_TRACE((kind + QString::number(lag)).toStdString());
            capture.ClearSlots();
            TInputMuxFrame* w = kind == "ipm" ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(lag))
                                              : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(lag));
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
            const int lines = int(logTexts().size());
            {
                ScriptedDialogs none;
                QTest::mouseClick(w->Button2, Qt::LeftButton);
            }
            EXPECT_FALSE(w->Button1->isEnabled());
            // The IP-output multiplexer tells the device the program
            // placement without the input's programs, counted.
            QStringList expected = kSearchAll;
            if (kind == "ipm")
                expected.insert(2, "010100081046000401000000");
            EXPECT_EQ(w->OutstandingCount, kind == "ipm" ? 3 : 2);
            EXPECT_TRUE(w->CommandQueue.Snapshot().contains("0101000E1210000A00000000000000000000|100000"));
            ASSERT_TRUE(searchDone(w));
            EXPECT_EQ(withoutWaits(mux.Commands()), expected);
            EXPECT_TRUE(mux.Flagged().isEmpty()) << mux.Flagged().join(' ').toStdString();
            const QStringList log = logTexts().mid(lines);
            const QString search = lag == 1 ? QString::fromUtf8("搜索") : "Search";
            EXPECT_TRUE(log.contains(search + " PAT ..."));
            EXPECT_TRUE(log.contains(search + " PMT ..."));
            EXPECT_TRUE(log.contains(lag == 1 ? QString::fromUtf8("共有2套节目") : "Total 2 TV Programs."));
            EXPECT_EQ(log.last(), lag == 1 ? QString::fromUtf8("搜索完成！") : "Searching Complete!");

            plat::TTreeNode* root = psi::FindChannelNode(w->ChanelList, 0);
            const QStringList tree = devmgrtest::SubtreeTexts(root);
            const QString program = lag == 1 ? QString::fromUtf8("节目号:") : "Program No.:";
            EXPECT_EQ(tree.mid(0, 2), (QStringList{"CAT", "  SYS_ID:0B00 EMM_PID:0064"}));
            EXPECT_TRUE(tree.contains("  " + program + "1 Hubdesk Programme One - a service name long enough to "
                                                      "stretch the service description table over more than one "
                                                      "transport stream packet 0123456789 abcdefghijklmnopqrstuvwxyz "
                                                      "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 end"))
                << tree.join('\n').toStdString();
            EXPECT_TRUE(tree.contains("    MPEG-1 Audio:0100"));
            EXPECT_TRUE(tree.contains("    MPEG-1 Audio:0101"));
            EXPECT_TRUE(tree.contains("  Network_id3001"));
            EXPECT_TRUE(tree.contains("    Network_Descriptors"));
            EXPECT_TRUE(tree.contains("      transport_stream_id:1"));
            EXPECT_EQ(w->InPatLists[0].size(), 1u);
            EXPECT_EQ(w->InPmts[0].size(), 2u);
            if (auto* ipm = dynamic_cast<TForm_Ipm128*>(w)) {
                EXPECT_EQ(devmgrtest::SubtreeTexts(psi::FindChannelNode(ipm->ChanelList_In, 0)).size(), 2);
            } else {
                // The editor holds the same tables.
                TTSFormScm8* editor = static_cast<TFrom_Scm8*>(w)->TsClass->Editor();
                EXPECT_EQ(editor->PatLists[0].size(), 1u);
                EXPECT_EQ(editor->PmtLists[0].size(), 2u);
                EXPECT_EQ(editor->CatLists[0].size(), 1u);
                EXPECT_EQ(editor->NitActual[0].size(), 1u);
                EXPECT_EQ(editor->SdtActual[0].size(), 1u);
            }

            // A read of what the device captured: the same tables again.
            mux.ClearLog();
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            ASSERT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }));
            EXPECT_EQ(withoutWaits(mux.Commands()),
                      (QStringList{"010100051200000100", read(0), read(1), read(2), read(3), read(4), read(5), read(6)}));
            EXPECT_EQ(devmgrtest::SubtreeTexts(root), tree);
            EXPECT_EQ(logTexts().last(), lag == 1 ? QString::fromUtf8("读取完成！") : "Read Complete!");
            TearDown();
        }
    }
}

TEST_F(ProgramSearchWindow, WithoutTablesThePmtsTakeSlotTwoOnAndTwoPmtsInOneReplyAreBothTaken) {
    capture.JoinPmts();
    auto* w = open<TFrom_Scm8>(2, 0x00);
    clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    ASSERT_TRUE(searchDone(w));
    // Program 2's filter and read left the queue with its PMT in slot 2.
    EXPECT_EQ(withoutWaits(mux.Commands()),
              (QStringList{"0101000413900000", "0102000413800000", "010100051200000100", filter(0, 0, 0, 0), read(0),
                           filter(2, 9, 0x1000, 2, 1), read(2)}));
    EXPECT_EQ(w->InPmts[0].size(), 2u);
    EXPECT_TRUE(logTexts().contains("Searching Program  2/2  Finished ."));
    EXPECT_EQ(logTexts().last(), "Searching Complete!");
}

// Program 1's PMT fills the slot's 1030 bytes and its last three bytes are
// the header of a second PMT: its program number lies past the reply, so
// there is no second PMT and the search goes as without that header.
TEST_F(ProgramSearchWindow, AHeaderAtTheEndOfAFullReplyIsNoSecondPmt) {
    struct Run {
        QStringList wire, log;
    };
    std::vector<Run> runs;
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "with the header" : "without");
        QByteArray pmt(int(TProgramSearch::SectionBytes), char(0));
        pmt[0] = 0x02, pmt[1] = char(0xB4), pmt[2] = 0x00, pmt[4] = 0x01;
        if (header)
            pmt[1027] = 0x02, pmt[1028] = char(0x80), pmt[1029] = 0x00;
        capture.AddSection(0x1000, pmt);
        auto* w = open<TForm_Ipm128>(2);
        clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
        const int lines = int(logTexts().size());
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        ASSERT_TRUE(searchDone(w));
        runs.push_back({withoutWaits(mux.Commands()), logTexts().mid(lines)});
        EXPECT_EQ(runs.back().log.last(), "Searching Complete!");
        TearDown();
    }
    QStringList expected = kSearchAll;
    expected.insert(2, "010100081046000401000000");
    EXPECT_EQ(runs[0].wire, expected);
    EXPECT_EQ(runs[1].wire, runs[0].wire);
    EXPECT_EQ(runs[1].log, runs[0].log);
}

TEST_F(ProgramSearchWindow, APmtNotFoundEmptiesTheInputAndASearchOverAllGoesOn) {
    capture.Miss(0x1001);
    auto* w = open<TForm_Ipm128>(2);
    {
        ScriptedDialogs none;
        QTest::mouseClick(w->Button6, Qt::LeftButton);
    }
    ASSERT_TRUE(searchDone(w));
    EXPECT_EQ(w->SearchAllIndex, -1);
    // Inputs 0 and 1 (the enabled count is 2) were searched and emptied.
    const QStringList wire = withoutWaits(mux.Commands());
    EXPECT_EQ(wire.filter("01010005120000010").size(), 2);
    EXPECT_TRUE(wire.contains("010100051200000101"));
    EXPECT_TRUE(w->InPatLists[0].empty());
    EXPECT_TRUE(devmgrtest::SubtreeTexts(psi::FindChannelNode(w->ChanelList, 0)) ==
                (QStringList{"CAT", "PMT", "NIT"}));
    EXPECT_TRUE(logTexts().contains("Search Channel 2  ..."));
    EXPECT_TRUE(w->Button6->isEnabled());
}

TEST_F(ProgramSearchWindow, AReadOfEmptySlotsEndsByTheWindowsRule) {
    for (const QString kind : {"ipm", "scm"}) {
        SCOPED_TRACE(kind.toStdString());
        capture.ClearSlots();
        TInputMuxFrame* w = kind == "ipm" ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(2))
                                          : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(2));
        clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 2));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }));
        EXPECT_EQ(withoutWaits(mux.Commands()).last(), kind == "ipm" ? read(5) : read(0));
        EXPECT_EQ(logTexts().last(), "Read Failed!");
        TearDown();
    }
}

// A device that answers slot reads with items of no bytes: each read and
// search of an input fails there and the next input follows.
TEST_F(ProgramSearchWindow, SlotReadsAnsweredWithNoBytesFailAndTheNextInputFollows) {
    for (const QString kind : {"ipm", "scm"}) {
        SCOPED_TRACE(kind.toStdString());
        capture.ClearSlots();
        capture.AnswerEmpty();
        // The first show reads both enabled inputs.
        TInputMuxFrame* w = kind == "ipm" ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(2))
                                          : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(2));
        const QStringList firstRead = logTexts();
        const qsizetype from = firstRead.indexOf("Read 1 Channel Programs.");
        EXPECT_EQ(firstRead.mid(from, 4), (QStringList{"Read 1 Channel Programs.", "Read Failed!",
                                                       "Read 3 Channel Programs.", "Read Failed!"}))
            << firstRead.join('\n').toStdString();

        clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 2));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }));
        EXPECT_EQ(withoutWaits(mux.Commands()).last(), kind == "ipm" ? read(5) : read(0));
        EXPECT_EQ(logTexts().last(), "Read Failed!");

        mux.ClearLog();
        const qsizetype searchLines = logTexts().size();
        {
            ScriptedDialogs none;
            QTest::mouseClick(w->Button6, Qt::LeftButton);
        }
        ASSERT_TRUE(searchDone(w));
        const QStringList search = logTexts().mid(searchLines);
        EXPECT_EQ(search.count("Search failed!"), 2) << search.join('\n').toStdString();
        EXPECT_TRUE(search.contains("Search Channel 2  ..."));
        EXPECT_FALSE(search.contains("Searching Complete!"));
        const QStringList wire = withoutWaits(mux.Commands());
        EXPECT_EQ(wire.count(read(0)), 2);
        EXPECT_TRUE(wire.contains("010100051200000101"));
        EXPECT_EQ(w->SearchAllIndex, -1);
        EXPECT_TRUE(w->Button6->isEnabled());
        TearDown();
    }
}

// A read ends within its limit whatever the slots hold (spare slots
// zero-filled, each reading as a PAT; a table in every slot), keeping what it
// read; a normal read ends as before. Both windows.
TEST_F(ProgramSearchWindow, AReadEndsWithinItsLimitKeepingWhatItRead) {
    const QByteArray pat = capture.Section(0x0000, 0x00), sdt = capture.Section(0x0011, 0x42),
                     pmt1 = capture.Section(0x1000, 0x02, 1), pmt2 = capture.Section(0x1001, 0x02, 2);
    ASSERT_FALSE(pat.isEmpty() || sdt.isEmpty() || pmt1.isEmpty() || pmt2.isEmpty());
    struct Case {
        const char* name;
        std::map<int, QByteArray> filled;
        QByteArray spare;
        int lastSlot;
        bool complete;
        bool firstProgramStreams;
    };
    const Case cases[] = {
        {"zero-filled after a missing PMT", {{0, pat}, {1, sdt}, {5, pmt1}}, QByteArray(1030, '\0'), 6, false, true},
        {"the same SDT in every slot", {{0, pat}}, sdt, 5, false, false},
        {"a NIT in every slot", {{0, pat}}, capture.Section(0x0010, 0x40), 5, false, false},
        {"a CAT in every slot", {{0, pat}}, capture.Section(0x0001, 0x01), 5, false, false},
        {"PAT, SDT and both PMTs", {{0, pat}, {1, sdt}, {5, pmt1}, {6, pmt2}}, {}, 6, true, true},
    };
    for (const QString kind : {"ipm", "scm"}) {
        capture.ClearSlots();
        TInputMuxFrame* w = kind == "ipm" ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(2))
                                          : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(2));
        for (const Case& c : cases) {
            SCOPED_TRACE((kind + " " + c.name).toStdString());
            capture.ClearSlots();
            for (const auto& [slot, data] : c.filled)
                capture.SetSlot(slot, data);
            capture.SetSpare(c.spare);
            mux.ClearLog();
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            ASSERT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }, 100));
            QStringList expected{"010100051200000100"};
            for (int slot = 0; slot <= c.lastSlot; ++slot)
                expected << read(slot);
            EXPECT_EQ(withoutWaits(mux.Commands()), expected);
            EXPECT_EQ(logTexts().last(), c.complete ? "Read Complete!" : "Read Failed!");
            // The PAT's programs stay, with what their PMTs brought.
            EXPECT_EQ(w->InPatLists[0].size(), 1u);
            plat::TTreeNode* programs = devmgrtest::ChildNamed(psi::FindChannelNode(w->ChanelList, 0), "PMT");
            ASSERT_EQ(programs->Count(), 2);
            EXPECT_EQ(programs->Item(0)->Count() > 0, c.firstProgramStreams);
        }
        TearDown();
    }
}

TEST_F(ProgramSearchWindow, TheConfigurationReadReadsEveryEnabledInputThenTheOutputTables) {
    capture.ClearSlots();
    auto* w = open<TFrom_Scm8>(2);
    // The first show read the registers, then inputs 1 and 3 from slot 0
    // each, then queued the 20 output table reads counted as 21.
    const QStringList log = logTexts();
    EXPECT_TRUE(log.contains("Read 1 Channel Programs."));
    EXPECT_TRUE(log.contains("Read 3 Channel Programs."));
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_FALSE(w->OutputTablesReading);
    EXPECT_EQ(log.last(), "Read Parameter Complete!");
    // Refusals while a read runs.
    w->Button1->setEnabled(false);
    ScriptedDialogs boxes;
    w->Button2Click();
    w->Button6Click();
    EXPECT_EQ(boxes.texts(), QStringList(2, "Other Operation is in Progress, Please hold on..."));
}

TEST_F(ProgramSearchWindow, TheWindowAnswersATimerThroughoutASearchOverAllInputs) {
    auto* w = open<TForm_Ipm128>(2);
    QTest::mouseClick(w->Button6, Qt::LeftButton);
    channel->ReadTimeoutMs = 20;
    int turns = 0;
    for (; turns < 2000 && (w->SearchRunning || w->SearchAllIndex != -1 || w->CommandQueue.Count() > 0); ++turns) {
        bool fired = false;
        QTimer::singleShot(0, w, [&] { fired = true; });
        channel->RunTurn();
        ASSERT_TRUE(plat::pumpUntil([&] { return fired; }, 100)) << turns;
    }
    channel->ReadTimeoutMs = 0;
    EXPECT_GT(turns, 10);
    EXPECT_EQ(w->SearchAllIndex, -1);
    EXPECT_TRUE(w->Button6->isEnabled());
}

// A slot whose section comes cut is a failed exchange, not an empty slot:
// the input's read stops there with "Read Failed!", and the scrambling
// multiplexer's read of every input does not end "Read Parameter Complete!"
// over it. Both windows; the SDT, CAT or NIT slot.
TEST_F(ProgramSearchWindow, ASlotCutShortFailsTheInputsRead) {
    const QByteArray pat = capture.Section(0x0000, 0x00), pmt1 = capture.Section(0x1000, 0x02, 1),
                     pmt2 = capture.Section(0x1001, 0x02, 2);
    const std::map<int, QByteArray> tables = {
        {1, capture.Section(0x0011, 0x42)}, {3, capture.Section(0x0001, 0x01)}, {4, capture.Section(0x0010, 0x40)}};
    struct Case {
        const char* what;
        // The slot cut to its first ten bytes; 0 for none.
        int cut;
    };
    const Case cases[] = {{"whole", 0}, {"SDT cut", 1}, {"CAT cut", 3}, {"NIT cut", 4}};
    const auto fill = [&](int cut) {
        capture.ClearSlots();
        capture.SetSlot(0, pat);
        for (const auto& [slot, section] : tables)
            if (!section.isEmpty())
                capture.SetSlot(slot, slot == cut ? section.left(10) : section);
        capture.SetSlot(5, pmt1);
        capture.SetSlot(6, pmt2);
    };
    for (const QString kind : {"ipm", "scm"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((kind + " " + c.what).toStdString());
            if (c.cut && tables.at(c.cut).isEmpty())
                continue;
            fill(c.cut);
            TInputMuxFrame* w = kind == "ipm" ? static_cast<TInputMuxFrame*>(open<TForm_Ipm128>(2))
                                              : static_cast<TInputMuxFrame*>(open<TFrom_Scm8>(2));
            if (kind == "scm") {
                // The first show read every input: its stage ends by them.
                const QStringList log = logTexts();
                const qsizetype from = log.indexOf("Read 3 Channel Programs.");
                ASSERT_GE(from, 0) << log.join('\n').toStdString();
                EXPECT_EQ(log.mid(from).contains("Read Failed!"), c.cut != 0) << log.join('\n').toStdString();
            }
            const qsizetype lines = logTexts().size();
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            ASSERT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }, 100));
            const QStringList log = logTexts().mid(lines);
            EXPECT_EQ(log.last(), c.cut ? "Read Failed!" : "Read Complete!") << log.join('\n').toStdString();
            EXPECT_FALSE(c.cut && log.contains("Read Complete!"));
            // The read stops at the cut slot.
            if (c.cut)
                EXPECT_EQ(withoutWaits(mux.Commands()).last(), read(c.cut));
            TearDown();
            mux.ClearLog();
        }
    }
}

// The device's answer of which tables an input carries (0x1380) cut short:
// the search cannot tell a missing table from one not asked, so the input's
// search fails after its PAT; whole, the SDT, CAT and NIT follow.
TEST_F(ProgramSearchWindow, APresenceAnswerCutShortFailsTheSearch) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "whole");
        capture.ClearSlots();
        auto* w = open<TForm_Ipm128>(2);
        mux.SetRegister(0x1380, cut ? QByteArray(4, char(0x07)) : QByteArray(8, char(0x07)));
        clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
        const qsizetype lines = logTexts().size();
        {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            boxes.answer(plat::MsgResult::Yes);
            QTest::mouseClick(w->Button2, Qt::LeftButton);
        }
        ASSERT_TRUE(searchDone(w));
        const QStringList log = logTexts().mid(lines);
        const QStringList wire = withoutWaits(mux.Commands());
        EXPECT_EQ(log.contains("Search failed!"), cut) << log.join('\n').toStdString();
        EXPECT_EQ(wire.contains(filter(1, 1, 0x11, 0x42)), !cut) << wire.join(' ').toStdString();
        TearDown();
        mux.ClearLog();
    }
}
