// "Select" and "Delete" of the "CH Data" tab: input programs moved into the
// outputs by mouse, their numbers and PIDs, the shared streams, the output
// tree and the refusals, which leave the settings file as it was.
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using testsupport::ScriptedDialogs;

// An output key whose output 1 (or 2) holds these items, the other output empty.
QString out1(const QStringList& items) {
    QString e = items.join(',') + ',';
    e += QString(29 - items.size(), ',');
    return e + '\\' + QString(29, ',') + '\\';
}
QString out2(const QStringList& items) {
    QString e = items.join(',') + ',';
    e += QString(29 - items.size(), ',');
    return QString(29, ',') + '\\' + e + '\\';
}
QString bothOut(const QStringList& a, const QStringList& b) {
    return out1(a).section('\\', 0, 0) + '\\' + out2(b).section('\\', 1, 1) + '\\';
}
// A value of eight channel entries with entry c set.
QString channelEntry(int c, const QString& entry) {
    QStringList e(8);
    e[c - 1] = entry;
    return e.join('\\') + '\\';
}

class ProgramSelectionTest : public TwoMuxFixture {
protected:
    void openNewDevice(bool chinese = false) {
        openOnDevice(chinese);
        for (const auto& [k, v] : TwoOutputMux::NewDeviceValues())
            setKey(k.toLatin1().constData(), v);
    }
    // A refusal: the message, and not a byte of the file changed, no node added.
    void expectRefused(int c, int p, int o, const QString& message) {
        const QByteArray before = readBytes(settingsPath());
        const int nodes = two().TreeView3->Items.Count();
        const QString inputText = channelNode(two().TreeView2, c, p)->Text();
        ScriptedDialogs dialogs;
        selectInto(c, p, o);
        EXPECT_EQ(dialogs.texts(), QStringList{message});
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(two().TreeView3->Items.Count(), nodes);
        EXPECT_EQ(channelNode(two().TreeView2, c, p)->Text(), inputText);
    }
};

TEST_F(ProgramSelectionTest, PcrInVideoAndAudioSharedPerOutput) {
    openNewDevice();
    // Program 1 carries its PCR in its video PID; programs 1 and 2 share
    // the audio PID 0102.
    setInputPrograms(1, {{"0001", "One", "0100", "0101", "0101", {"0102"}},
                         {"0002", "Two", "0110", "0111", "0112", {"0102"}}});
    ScriptedDialogs dialogs;
    selectInto(1, 1, 1);
    selectInto(1, 2, 1);
    selectInto(1, 2, 2);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    expectValues({
        {"Mux", "o_pid", "0100,0101,0101,0102,0110,0111,0112,0102,\\0110,0111,0112,0102,\\"},
        {"Mux", "i_share_pid_1", channelEntry(1, "0101,0102,")},
        {"Mux", "o_share_pid_1", channelEntry(1, "0101,0102,")},
        {"Mux", "i_share_pid_2", channelEntry(1, "0102,")},
        {"Mux", "o_share_pid_2", channelEntry(1, "0102,")},
        {"Mux", "o_pmt_pid", bothOut({"0100", "0110"}, {"0110"})},
        {"Mux", "o_pcr_pid", bothOut({"0101", "0111"}, {"0111"})},
        {"Mux", "o_video_pid", bothOut({"0101", "0112"}, {"0112"})},
        {"Mux", "o_audio_pid", bothOut({"0102.", "0102."}, {"0102."})},
        {"Mux", "oprogram_id", bothOut({"0001", "0002"}, {"0002"})},
        {"Mux", "o_i_td", bothOut({"0", "0"}, {"0"})},
        {"Mux", "o_i_pg", bothOut({"0", "1"}, {"1"})},
    });
    const QString flags = key("o_mux_info");
    EXPECT_EQ(flags, "11" + QString(29, '0') + "1" + QString(448, '0'));
    EXPECT_EQ(nodes(two().TreeView3, 1),
              (QStringList{"2:Program1 One", "3:Program Name:One", "3:Program No:0001", "3:Provider:",
                           "3:PMT_PID:0100", "3:PCR_PID:0101", "3:Video_PID:0101", "3:Audio_PID", "4:0102",
                           "2:Program2 Two", "3:Program Name:Two", "3:Program No:0002", "3:Provider:",
                           "3:PMT_PID:0110", "3:PCR_PID:0111", "3:Video_PID:0112", "3:Audio_PID", "4:0102"}));
    EXPECT_EQ(channelNode(two().TreeView2, 1, 1)->Text(), "Program1  One*");
    EXPECT_EQ(channelNode(two().TreeView2, 1, 2)->Text(), "Program2  Two*");
}

TEST_F(ProgramSelectionTest, NumbersAndPidsAsTheRulesGiveThem) {
    struct Case {
        const char* what;
        int channel;
        TwoMuxFixture::InputProgram program;
        QStringList oidsBefore; // output 1's program numbers already there
        QString opidBefore;     // output 1's PID list already there
        QString number, pmt, pcr, video, name, provider, opid;
    } cases[] = {
        {"number 0005 on CH3", 3, {"0005", "N", "0100", "0101", "0102"}, {}, "", "0025", "0120", "0121", "0122", "N", "",
         "0120,0121,0122,"},
        {"0025 taken", 3, {"0005", "N", "0100", "0101", "0102"}, {"0025"}, "", "0026", "0120", "0121", "0122", "N", "",
         "0120,0121,0122,"},
        // By value: an edited number stands as typed.
        {"002a taken", 3, {"000A", "N", "0100", "0101", "0102"}, {"002a"}, "", "002B", "0120", "0121", "0122", "N",
         "", "0120,0121,0122,"},
        {"PMT 1FF8 on CH1 stays", 1, {"0001", "N", "1FF8", "0101", "0102"}, {}, "", "0001", "1FF8", "0101", "0102",
         "N", "", "1FF8,0101,0102,"},
        {"PMT 1FF8 on CH2 searches from 0020", 2, {"0001", "N", "1FF8", "0101", "0102"}, {}, "0020,0021,", "0011",
         "0022", "0111", "0112", "N", "", "0020,0021,0022,0111,0112,"},
        {"no PCR keeps 1FFF", 2, {"0001", "N", "0100", "1FFF", "0102"}, {}, "", "0011", "0110", "1FFF", "0112", "N", "",
         "0110,1FFF,0112,"},
        {"a shifted 1FFF is a PCR", 2, {"0001", "N", "0100", "1FEF", "1FFF"}, {}, "", "0011", "0110", "0020", "1FFF",
         "N", "", "0110,0020,1FFF,"},
        {"names cut to 9 and 8 bytes", 1, {"0001", "ABCDEFGHIJKL", "0100", "0101", "0102", {}, {}, {}, "节目节目节"},
         {}, "", "0001", "0100", "0101", "0102", "ABCDEFGHI", "节目节目", "0100,0101,0102,"},
        {"a two-byte character is never cut", 1, {"0001", "节目节目节", "0100", "0101", "0102"}, {}, "", "0001", "0100",
         "0101", "0102", "节目节目", "", "0100,0101,0102,"},
    };
    openNewDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [k, v] : TwoOutputMux::NewDeviceValues())
            setKey(k.toLatin1().constData(), v);
        if (!c.oidsBefore.isEmpty()) {
            QStringList ids = c.oidsBefore, td, pg;
            for (int i = 0; i < ids.size(); ++i)
                td << "7", pg << QString::number(i);
            setKey("oprogram_id", out1(ids));
            setKey("o_i_td", out1(td));
            setKey("o_i_pg", out1(pg));
        }
        setKey("o_pid", c.opidBefore + "\\\\");
        setInputPrograms(c.channel, {c.program});
        two().ShowOutputPrograms(0);
        ScriptedDialogs dialogs;
        selectInto(c.channel, 1, 1);
        EXPECT_TRUE(dialogs.texts().isEmpty());
        const int n = int(c.oidsBefore.size());
        auto item = [&](const char* k) { return key(k).section('\\', 0, 0).section(',', n, n); };
        EXPECT_EQ(item("oprogram_id"), c.number);
        EXPECT_EQ(item("o_pmt_pid"), c.pmt);
        EXPECT_EQ(item("o_pcr_pid"), c.pcr);
        EXPECT_EQ(item("o_video_pid"), c.video);
        EXPECT_EQ(item("oprogram_name"), c.name);
        EXPECT_EQ(item("o_program_provider_name"), c.provider);
        EXPECT_EQ(item("o_i_td"), QString::number(c.channel - 1));
        EXPECT_EQ(key("o_pid"), c.opid + "\\\\");
        // The program node shows the whole name.
        plat::TTreeNode* program = channelNode(two().TreeView3, 1, n + 1);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->Text(), QStringLiteral("Program%1 ").arg(n + 1) + c.program.name);
    }
}

TEST_F(ProgramSelectionTest, ScrambledProgramAndChineseLabels) {
    openNewDevice(true);
    setInputPrograms(3, {{"0001", "节目", "0100", "0101", "1FFF", {"0102", "0103"}, {"0b00", "0C00"}, {"0201", "0202"},
                          "P", "1"}});
    ScriptedDialogs dialogs;
    selectInto(3, 1, 2);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    expectValues({
        {"Mux", "o_ca_system_id", out2({"0B00.0C00."})},
        {"Mux", "o_ecm_pid", out2({"0221.0222."})},
        {"Mux", "o_audio_pid", out2({"0122.0123."})},
        {"Mux", "o_ca_number", out2({"2"})},
        {"Mux", "oprogram_name_ca_state", out2({"1"})},
        {"Mux", "o_pid", "\\0120,0121,1FFF,0122,0123,0B00,0C00,0221,0222,\\"},
    });
    EXPECT_EQ(nodes(two().TreeView3, 2),
              (QStringList{"2:节目1 节目", "3:节目名称:节目", "3:节目号:0021", "3:提供商:P", "3:PMT_PID:0120",
                           "3:PCR_PID:0121", "3:音频PID", "4:0122", "4:0123", "3:ECM_PID", "4:0221", "4:0222"}));
    // The groups in their order, each with its PIDs.
    plat::TTreeNode* program = channelNode(two().TreeView3, 2, 1);
    ASSERT_EQ(program->Count(), 7);
    EXPECT_EQ(program->Item(5)->Text(), "音频PID");
    EXPECT_EQ(program->Item(5)->Count(), 2);
    EXPECT_EQ(program->Item(6)->Text(), "ECM_PID");
    EXPECT_EQ(program->Item(6)->Item(1)->Text(), "0222");
}

TEST_F(ProgramSelectionTest, RefusalsChangeNothing) {
    openNewDevice();
    setInputPrograms(1, {{"0001", "One", "0100", "0101", "0102"}, {"0002", "Two", "0110", "0111", "0112"}});
    setInputPrograms(2, {{"0001", "Full", "0100", "0101", "0102"}});
    ScriptedDialogs ok;
    selectInto(1, 1, 1);
    ASSERT_TRUE(ok.texts().isEmpty());

    // Nothing selected where it must be.
    {
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs dialogs;
        clickTree(two().TreeView2, channelNode(two().TreeView2, 1));
        clickButton(two().BitBtn6);
        clickTree(two().TreeView2, channelNode(two().TreeView2, 1, 2));
        clickTree(two().TreeView3, channelNode(two().TreeView3, 1, 1));
        clickButton(two().BitBtn6);
        EXPECT_EQ(dialogs.texts(), (QStringList{"You haven＇t Choosed program!", "You haven＇t choosed Channel!"}));
        EXPECT_EQ(readBytes(settingsPath()), before);
    }
    expectRefused(1, 1, 1, "program repeat!");
    // 254 pass-through PIDs on CH2: its program's 3 PIDs would pass 256.
    setKey("pass_pid", channelEntry(2, QString("010001000100").repeated(254)));
    expectRefused(2, 1, 1, "PID exceed maximum(256个)!");
    setKey("pass_pid", QString(8, '\\'));
    // An output of 28 programs takes a 29th, and no 30th.
    {
        QStringList ids, td, pg;
        for (int i = 0; i < 28; ++i)
            ids << twomux::Hex4(unsigned(0x1000 + i)), td << "7", pg << QString::number(i);
        setKey("oprogram_id", out2(ids));
        setKey("o_i_td", out2(td));
        setKey("o_i_pg", out2(pg));
        two().ShowOutputPrograms(0);
        ScriptedDialogs dialogs;
        selectInto(2, 1, 2);
        EXPECT_TRUE(dialogs.texts().isEmpty());
        EXPECT_EQ(channelNode(two().TreeView3, 2)->Count(), 29);
        EXPECT_EQ(key("oprogram_id").section('\\', 1, 1).section(',', 28, 28), "0011");
    }
    expectRefused(1, 2, 2, "Exceed maximum program number!");
    frm->text.LanguageFlag = 1;
    clickTree(two().TreeView3, channelNode(two().TreeView3, 1));
    {
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs dialogs;
        clickTree(two().TreeView2, channelNode(two().TreeView2, 1));
        clickButton(two().BitBtn6);
        EXPECT_EQ(dialogs.texts(), QStringList{"请选择节目！"});
        EXPECT_EQ(dialogs.last().caption, "提示");
        EXPECT_EQ(readBytes(settingsPath()), before);
    }
}

// Output 2 holds programs in some of its 29 slots; "Select" takes the slot
// after the last one, or, when that is slot 29, the first slot without a
// program number. Only a full output refuses, and no filled slot changes.
TEST_F(ProgramSelectionTest, SelectFindsAFreeSlotUnlessTheOutputHoldsTwentyNine) {
    struct Case {
        const char* what;
        int last;         // output 2's last slot holding a program number
        QList<int> gaps;  // slots before it without one
        int slot;         // where the new program goes; 0: refused
    } cases[] = {
        {"a gap before slot 29, which is filled", 29, {4}, 4},
        {"a gap, and free slots after the last", 4, {2}, 5},
        {"no gap", 3, {}, 4},
        {"29 programs", 29, {}, 0},
    };
    openNewDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [k, v] : TwoOutputMux::NewDeviceValues())
            setKey(k.toLatin1().constData(), v);
        setInputPrograms(1, {{"0001", "One", "0100", "0101", "0102"}});
        // A slot without a number still holds what a device left in it.
        QStringList ids, td, pg, names;
        for (int s = 1; s <= 29; ++s) {
            const bool held = s <= c.last;
            ids << (held && !c.gaps.contains(s) ? twomux::Hex4(unsigned(0x1000 + s)) : QString());
            td << (held ? "7" : "");
            pg << (held ? QString::number(s - 1) : "");
            names << (held ? QStringLiteral("S%1").arg(s) : "");
        }
        setKey("oprogram_id", out2(ids));
        setKey("o_i_td", out2(td));
        setKey("o_i_pg", out2(pg));
        setKey("oprogram_name", out2(names));
        two().ShowOutputPrograms(0);
        if (c.slot == 0) {
            expectRefused(1, 1, 2, "Exceed maximum program number!");
            continue;
        }
        ScriptedDialogs dialogs;
        selectInto(1, 1, 2);
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        auto item = [&](const char* k, int s) { return twomux::Item(key(k), 2, s); };
        for (int s = 1; s <= 29; ++s) {
            SCOPED_TRACE(s);
            if (s == c.slot) {
                EXPECT_EQ(item("oprogram_id", s), "0001");
                EXPECT_EQ(item("o_i_td", s), "0");
                EXPECT_EQ(item("o_i_pg", s), "0");
                EXPECT_EQ(item("oprogram_name", s), "One");
            } else {
                EXPECT_EQ(item("oprogram_id", s), ids[s - 1]);
                EXPECT_EQ(item("o_i_td", s), td[s - 1]);
                EXPECT_EQ(item("oprogram_name", s), names[s - 1]);
            }
        }
        const int programs = c.last - int(c.gaps.size()) + 1;
        EXPECT_EQ(channelNode(two().TreeView3, 2)->Count(), programs);
        // The new node edits its own slot.
        plat::TTreeNode* added = channelNode(two().TreeView3, 2, programs);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->Text(), QStringLiteral("Program%1 One").arg(programs));
        ScriptedDialogs edit;
        edit.answerInput("Neu");
        doubleClickTree(two().TreeView3, added->Item(0));
        EXPECT_EQ(item("oprogram_name", c.slot), "Neu");
    }
}

TEST_F(ProgramSelectionTest, DeleteKeepsSharedPidsBookedAndTheMark) {
    openNewDevice();
    // Programs 1 and 2 share their PCR 0101.
    setInputPrograms(1, {{"0001", "One", "0100", "0101", "0102", {"0103"}},
                         {"0002", "Two", "0110", "0101", "0112"}});
    ScriptedDialogs ok;
    selectInto(1, 1, 1);
    selectInto(1, 2, 1);
    selectInto(1, 1, 2);
    ASSERT_TRUE(ok.texts().isEmpty());
    ASSERT_EQ(key("o_pid"), "0100,0101,0102,0103,0110,0101,0112,\\0100,0101,0102,0103,\\");

    // Program 1 out of output 1: its PCR stays booked for program 2, the
    // input mark stays while output 2 carries it.
    clickTree(two().TreeView3, channelNode(two().TreeView3, 1, 1));
    clickButton(two().BitBtn8);
    EXPECT_TRUE(ok.texts().isEmpty());
    expectValues({
        {"Mux", "o_pid", "0110,0101,0112,\\0100,0101,0102,0103,\\"},
        {"Mux", "oprogram_id", bothOut({"0002"}, {"0001"})},
        {"Mux", "o_i_pg", bothOut({"1"}, {"0"})},
        {"Mux", "o_pcr_pid", bothOut({"0101"}, {"0101"})},
        {"Mux", "o_audio_pid", bothOut({""}, {"0103."})},
        {"Mux", "o_audio_number", bothOut({"0"}, {"1"})},
    });
    EXPECT_EQ(key("o_mux_info"), "01" + QString(28, '0') + "1" + QString(449, '0'));
    EXPECT_EQ(channelNode(two().TreeView2, 1, 1)->Text(), "Program1  One*");
    EXPECT_EQ(channelNode(two().TreeView3, 1)->Count(), 1);
    EXPECT_EQ(channelNode(two().TreeView3, 1, 1)->Text(), "Program1  Two");
    EXPECT_EQ(two().TreeView3->Selected(), channelNode(two().TreeView3, 1, 1));

    // Out of output 2 too: the mark goes, output 2 is empty and nothing is selected.
    clickTree(two().TreeView3, channelNode(two().TreeView3, 2, 1));
    clickButton(two().BitBtn8);
    EXPECT_EQ(channelNode(two().TreeView2, 1, 1)->Text(), "Program1  One");
    EXPECT_EQ(key("o_pid"), "0110,0101,0112,\\\\");
    EXPECT_EQ(key("oprogram_id").section('\\', 1, 1), QString(29, ','));
    EXPECT_EQ(two().TreeView3->Selected(), nullptr);

    // The next selection does not hand out program 2's PCR a second time.
    setInputPrograms(1, {{"0001", "One", "0100", "0101", "0102", {"0103"}},
                         {"0002", "Two", "0110", "0101", "0112"},
                         {"0003", "Three", "0101", "0121", "0122"}});
    ScriptedDialogs more;
    selectInto(1, 3, 1);
    EXPECT_TRUE(more.texts().isEmpty());
    EXPECT_EQ(key("o_pmt_pid").section('\\', 0, 0).section(',', 1, 1), "0102");
    EXPECT_EQ(key("o_pid").section('\\', 0, 0), "0110,0101,0112,0102,0121,0122,");

    // Delete without a program node.
    ScriptedDialogs refused;
    const QByteArray before = readBytes(settingsPath());
    clickTree(two().TreeView3, channelNode(two().TreeView3, 1));
    clickButton(two().BitBtn8);
    EXPECT_EQ(refused.texts(), QStringList{"You haven＇t Choosed program!"});
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(ProgramSelectionTest, APidGivenOutIsFreeInItsOutputOrTheSameStreamsThere) {
    openNewDevice();
    // CH1: One carries its PCR in its video PID (a shared pair), Three and
    // Four share the ECM PID 0200. CH2: Two's PMT 00F1 and Five's PMT 01F0
    // start at 0101 and 0200.
    setInputPrograms(1, {{"0001", "One", "0100", "0101", "0101"},
                         {"0003", "Three", "0300", "0301", "0302", {}, {"0B00"}, {"0200"}},
                         {"0004", "Four", "0310", "0311", "0312", {}, {"0B00"}, {"0200"}}});
    setInputPrograms(2, {{"0002", "Two", "00F1", "1FFF"}, {"0005", "Five", "01F0", "1FFF"}});
    ScriptedDialogs dialogs;
    auto output1 = [&](const char* k, int n) { return key(k).section('\\', 0, 0).section(',', n - 1, n - 1); };

    // One in and out again: its pair 0101 -> 0101 stays in the shared lists.
    selectInto(1, 1, 1);
    clickTree(two().TreeView3, channelNode(two().TreeView3, 1, 1));
    clickButton(two().BitBtn8);
    ASSERT_EQ(key("o_pid"), "\\\\");
    ASSERT_EQ(key("o_share_pid_1"), channelEntry(1, "0101,"));
    // Two's PMT takes the free 0101; One back in gets another PID for its
    // PCR and video, and the pair says so.
    selectInto(2, 1, 1);
    selectInto(1, 1, 1);
    EXPECT_EQ(output1("o_pmt_pid", 1), "0101");
    EXPECT_EQ(output1("o_pmt_pid", 2), "0100");
    EXPECT_EQ(output1("o_pcr_pid", 2), "0102");
    EXPECT_EQ(output1("o_video_pid", 2), "0102");
    expectValues({{"Mux", "i_share_pid_1", channelEntry(1, "0101,")},
                  {"Mux", "o_share_pid_1", channelEntry(1, "0102,")}});

    // Five's PMT takes 0200; Three's ECM 0200 would start there and takes
    // a free PID; Four, sharing that ECM, gets the same one.
    selectInto(2, 2, 1);
    selectInto(1, 2, 1);
    selectInto(1, 3, 1);
    EXPECT_EQ(output1("o_pmt_pid", 3), "0200");
    EXPECT_EQ(output1("o_ecm_pid", 4), "0201.");
    EXPECT_EQ(output1("o_ecm_pid", 5), "0201.");
    // In output 2 the ECM keeps its start value, as nothing else has it.
    selectInto(1, 2, 2);
    EXPECT_EQ(key("o_ecm_pid").section('\\', 1, 1).section(',', 0, 0), "0200.");
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();

    // Every stream of output 1 on a PID of its own, but the ones shared.
    QStringList pids;
    for (int n = 1; n <= 5; ++n)
        for (const char* k : {"o_pmt_pid", "o_pcr_pid", "o_video_pid"})
            if (output1(k, n) != "1FFF" && !(k == std::string("o_video_pid") && output1(k, n) == output1("o_pcr_pid", n)))
                pids << output1(k, n);
    pids << "0201";
    EXPECT_EQ(QSet<QString>(pids.begin(), pids.end()).size(), pids.size()) << pids.join(',').toStdString();
}

} // namespace
