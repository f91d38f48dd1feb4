// The scrambling multiplexer's output selection: the stream state and CA
// choice routines, the input and output trees built from the keys, and the
// collectors driven by the user's keys on the output check tree.
#include "hubdesk/SharedDeviceState.h"
#include "tests/hubdesk/mux/MuxFixture.h"

#include <QTest>

#include <functional>

namespace {

// These tests store a device's lists as settings strings, run the multiplexer on them, and compare
// the strings, tree nodes and shared state that result. Device data goes in with put(), a build
// routine turns it into the input or output tree, key presses change the boxes, and a collector
// writes the boxes back to the stream states and the flag text. The output tree must be built
// before any key press or collector call, since both work on its nodes. Settings and trees are
// shared by the steps of one test, so a later step starts from what earlier ones left.
class ScramblerSelectionTest : public MuxFixture {
protected:
    // "level:text:box" of every node below the branch (box: x checked, o
    // unchecked, ~ partly checked, - none).
    static QStringList shape(const plat::TTreeNode* branch) {
        QStringList out;
        // A std::function, because the lambda has to call itself by name. Each node is listed
        // before its children, so the expected lists in the tests read top to bottom like the
        // tree.
        std::function<void(const plat::TTreeNode*)> walk = [&](const plat::TTreeNode* n) {
            for (int i = 0; i < n->Count(); ++i) {
                const plat::TTreeNode* c = n->Item(i);
                // Indexed by StateIndex(): 0 gives "-", 1 "o", 2 "x", 3 "~". The range check below
                // turns any other index into "-" instead of reading past the string.
                const char* boxes = "-ox~";
                const int s = c->StateIndex();
                out << QStringLiteral("%1:%2:%3")
                           .arg(c->Level())
                           .arg(c->Text())
                           .arg(QLatin1Char(s >= 0 && s <= 3 ? boxes[s] : '-'));
                walk(c);
            }
        };
        walk(branch);
        return out;
    }
    // Looks only at the root's direct children, so a deeper node with the same text is not picked
    // up.
    plat::TTreeNode* outputBranch(const char* text) const {
        plat::TTreeNode* root = mux().RzCheckTree1->Items.GetFirstNode();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Item(i)->Text() == text)
                return root->Item(i);
        return nullptr;
    }
    plat::TTreeNode* inputBranch(int channel, const char* text) const {
        // Channels count from 1 and child nodes from 0. The channel's node must already be in the
        // tree, as nothing checks for it here.
        plat::TTreeNode* ch = mux().TreeView8->Items.GetFirstNode()->Item(channel - 1);
        for (int i = 0; i < ch->Count(); ++i)
            if (ch->Item(i)->Text() == text)
                return ch->Item(i);
        return nullptr;
    }
    // Returns the first node with this exact text, searching the whole tree in order. A test
    // should pass a text that occurs once: a PID carried by two programs would find the upper one.
    plat::TTreeNode* outputNode(const QString& text) const {
        for (plat::TTreeNode* n : mux().RzCheckTree1->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    // The user selects the node and presses the space key.
    void toggle(const QString& text) const {
        plat::TTreeNode* n = outputNode(text);
        // A failed ASSERT returns from this helper only; the calling test goes on with the box
        // unchanged.
        ASSERT_NE(n, nullptr) << text.toStdString();
        // The key goes to the tree, not to a node, so the selection has to be set first.
        mux().RzCheckTree1->SetSelected(n);
        QTest::keyClick(mux().RzCheckTree1, Qt::Key_Space);
    }

    // Three programs on CH1 and five on CH2; CH1's first CA system (0B00)
    // chosen for the output; CH1's programs and CH2's fifth in the output,
    // after them one added by hand.
    void device() const {
        // A backslash ends a channel, a comma ends a program and, in the PID lists, a period ends
        // a stream. The lists of one kind run parallel: the same place in each belongs to the same
        // program.
        put("O_Pro_No", "0001,0002,0003,\\0011,0012,0013,0014,0015,\\");
        put("O_Pro_Name", "A,B,C,\\, Two , Three ,,Five,\\");
        put("N_Pro_No", "0101,0102,0103,\\0111,0112,0113,0114,0115,\\");
        put("N_pmt_pid", "0030,0031,0032,\\,,,,0040,\\");
        put("O_pcr_pid", "0100,0110,0120,\\,,,,0130,\\");
        put("N_pcr_pid", "0100,0110,0120,\\,,,,0130,\\");
        put("O_video_pid", "0100,0110,0120,\\,,,,,\\");
        put("N_video_pid", "0100,0110,0120,\\,,,,,\\");
        put("video_pid_stat", "3,1,3,\\0,0,0,0,0,\\");
        put("O_audio_pid", "0101.0102.,0103.0104.,0105.0106.,\\,,,,0120.0121.,\\");
        // Only program 1 has output audio PIDs that differ from its input ones (0201 against
        // 0101), which shows that the output tree is labelled from this list.
        put("N_audio_pid", "0201.0202.,0103.0104.,0105.0106.,\\,,,,0120.0121.,\\");
        // Two bits per stream, lowest first: 0 absent, 1 present, 3 present and in the output. 13
        // is binary 11 01, so program 3 has stream 1 out and stream 2 in; 12 is 11 00, so CH2's
        // fifth program has no stream 1 to show.
        put("audio_pid_stat", "15,5,13,\\0,0,0,0,12,\\");
        put("O_Pri_PID", ",,,\\,,,,,\\");
        put("N_Pri_PID", ",,,\\,,,,,\\");
        put("Pri_PID_stat", "0,0,0,\\0,0,0,0,0,\\");
        // Program 3 carries 0B00 as its second CA system, so its ECM bit there is the second one,
        // while program 1 uses the first.
        put("CA_Sys_ID", "0B00.,,0C00.0B00.,\\,,,,,\\");
        put("O_ECM_PID", "0500.,,0501.0502.,\\,,,,,\\");
        put("N_ECM_PID", "0500.,,0501.0502.,\\,,,,,\\");
        put("ECM_PID_stat", "0,0,1,\\0,0,0,0,0,\\");
        put("CA_ID", "0B00,0C00,\\0D00,\\");
        // One bit per CA entry of the channel: 1 chooses CH1's first entry, and CH2 has none
        // chosen.
        put("sf_flag", "1\\0\\");
        // 70 flags per channel, 140 in all. The ones after the first three stand at places 73 and
        // 75, which are programs 3 and 5 of channel 2.
        put("o_mux_info", "111" + QString(69, '0') + "1" + QString(1, '0') + "1" + QString(65, '0'));
        // Channels count from 0 here, and 8 marks the program added by hand. Together with the
        // next list, "1" and "4" name program 5 of channel 2.
        put("o_i_td", "0,0,0,1,8,");
        put("o_i_pg", "0,1,2,4,0,");
        // Starts with no PID booked, so whatever is found here later comes from the build.
        put("o_pid", "\\\\");
    }
};

// Setting a stream writes 3 into its two-bit field and clearing writes 1. With 5 (01 01), setting
// stream 2 gives 13 (11 01). Stream 16 uses the top two bits and ECM descriptor 32 the top bit, so
// the words must be handled as unsigned 32-bit numbers: 1 plus 3 shifted by 30 is 3221225473.
TEST_F(ScramblerSelectionTest, StateRoutinesChangeOnlyTheirBitsAndItem) {
    struct Case {
        const char* what;
        const char* key;
        QString before;
        std::function<bool(MuxPrograms&)> change;
        // The routine's own result. A video state of 0 still reports true although nothing
        // changes; false is for items that cannot be addressed or read.
        bool ok;
        // Equal to the text before where a call is refused, which proves that nothing was written.
        QString after;
    } cases[] = {
        {"audio stream 2 put into the output", "audio_pid_stat", "7,5,\\\\",
         [](MuxPrograms& m) { return m.SetStreamOutputScrambler(1, 2, 2, 2); }, true, "7,13,\\\\"},
        {"and taken out again", "audio_pid_stat", "7,13,\\\\",
         [](MuxPrograms& m) { return m.ClearStreamOutputScrambler(1, 2, 2, 2); }, true, "7,5,\\\\"},
        {"field 2 removed", "audio_pid_stat", "7,5,\\\\",
         [](MuxPrograms& m) { return m.RemoveStreamScrambler(1, 2, 1, 2); }, true, "7,1,\\\\"},
        {"private stream 16 on channel 2", "Pri_PID_stat", "\\1,\\",
         [](MuxPrograms& m) { return m.SetStreamOutputScrambler(2, 1, 3, 16); }, true, "\\3221225473,\\"},
        {"video set", "video_pid_stat", "1,\\\\", [](MuxPrograms& m) { return m.SetStreamOutputScrambler(1, 1, 1, 0); },
         true, "3,\\\\"},
        {"video cleared", "video_pid_stat", "3,\\\\",
         [](MuxPrograms& m) { return m.ClearStreamOutputScrambler(1, 1, 1, 0); }, true, "1,\\\\"},
        {"no video stays 0 when set", "video_pid_stat", "0,\\\\",
         [](MuxPrograms& m) { return m.SetStreamOutputScrambler(1, 1, 1, 0); }, true, "0,\\\\"},
        {"no video stays 0 when cleared", "video_pid_stat", "0,\\\\",
         [](MuxPrograms& m) { return m.ClearStreamOutputScrambler(1, 1, 1, 0); }, true, "0,\\\\"},
        {"CA entry 3 of channel 2 chosen", "sf_flag", "0\\0\\",
         [](MuxPrograms& m) { return m.SetCaSelectedScrambler(2, 3); }, true, "0\\4\\"},
        {"and cleared", "sf_flag", "0\\4\\", [](MuxPrograms& m) { return m.ClearCaSelectedScrambler(2, 3); }, true,
         "0\\0\\"},
        {"a clear drops the bits above the sixteenth", "sf_flag", "65541\\0\\",
         [](MuxPrograms& m) { return m.ClearCaSelectedScrambler(1, 1); }, true, "4\\0\\"},
        {"an empty entry is chosen from nothing", "sf_flag", "\\\\",
         [](MuxPrograms& m) { return m.SetCaSelectedScrambler(1, 31); }, true, "1073741824\\\\"},
        {"an item of channel 2 written in place", "ena_out", "1,0,\\0,0,\\",
         [](MuxPrograms& m) { return m.SetStreamStateItem(0, 2, 2, "1"); }, true, "1,0,\\0,1,\\"},
        {"a missing item writes nothing", "ena_out", "1,\\\\",
         [](MuxPrograms& m) { return m.SetStreamStateItem(0, 1, 2, "1"); }, false, "1,\\\\"},
        {"a missing channel writes nothing", "ECM_PID_stat", "1,\\",
         [](MuxPrograms& m) { return m.SetStreamStateItem(4, 2, 1, "1"); }, false, "1,\\"},
        {"a separator in the text writes nothing", "video_pid_stat", "1,\\\\",
         [](MuxPrograms& m) { return m.SetStreamStateItem(1, 1, 1, "3,"); }, false, "1,\\\\"},
        {"a state that is no number is left alone", "audio_pid_stat", "x,\\\\",
         [](MuxPrograms& m) { return m.SetStreamOutputScrambler(1, 1, 2, 1); }, false, "x,\\\\"},
        {"ECM of CA descriptor 2 put into the output", "ECM_PID_stat", "1,5,\\\\",
         [](MuxPrograms& m) { return m.SetEcmOutputScrambler(1, 2, 2); }, true, "1,7,\\\\"},
        {"ECM of CA descriptor 32", "ECM_PID_stat", "\\0,\\",
         [](MuxPrograms& m) { return m.SetEcmOutputScrambler(2, 1, 32); }, true, "\\2147483648,\\"},
        {"ECM of CA descriptor 3 taken out", "ECM_PID_stat", "1,7,\\\\",
         [](MuxPrograms& m) { return m.ClearEcmOutputScrambler(1, 2, 3); }, true, "1,3,\\\\"},
        {"an ECM already out stays", "ECM_PID_stat", "1,\\\\",
         [](MuxPrograms& m) { return m.ClearEcmOutputScrambler(1, 1, 2); }, true, "1,\\\\"},
        {"no CA descriptor 33", "ECM_PID_stat", "1,\\\\", [](MuxPrograms& m) { return m.SetEcmOutputScrambler(1, 1, 33); },
         false, "1,\\\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case stores its own starting text, so none depends on the one before, even where
        // its name says "again".
        put(c.key, c.before);
        EXPECT_EQ(c.change(mux()), c.ok);
        EXPECT_EQ(get(c.key), c.after);
    }
}

// Checks how stored words are turned into node positions and box states. The five programs of CH1
// each hold a different mix of words and PID lists.
TEST_F(ScramblerSelectionTest, QueriesReadFieldsAndStreamKinds) {
    put("audio_pid_stat", "65,15,5,13,7,\\\\");
    put("N_audio_pid", "0101.0102.0103.,0101.0102.,0101.0102.,0101.0102.,,\\\\");
    put("video_pid_stat", "3,0,1,3,3,\\\\");
    put("N_video_pid", "0100,0100,0100,0100,,\\\\");
    put("sf_flag", "\\4\\");
    // 65 is binary 01 00 00 01, so only fields 1 and 4 hold a stream. The first node maps to field
    // 1, the second to field 4, and a third, which does not exist, gives 17, one past the last
    // field. The third argument 1 means audio here, whereas audio is kind 2 in
    // StreamKindOutputState.
    const int fields[] = {mux().StreamFieldOfNode(1, 1, 1, 1), mux().StreamFieldOfNode(1, 1, 1, 2),
                          mux().StreamFieldOfNode(1, 1, 1, 3)};
    EXPECT_EQ(std::vector<int>(std::begin(fields), std::end(fields)), (std::vector<int>{1, 4, 17}));
    // States: 0 none of the streams in the output, 1 all, 2 some, 100 no PID listed. Program 5
    // gives 100 although its words are 7 and 3, so the empty PID list decides. Program 2's video
    // word 0 counts as 1.
    struct Case {
        int program, kind, state;
    } cases[] = {{2, 2, 1}, {3, 2, 0}, {4, 2, 2}, {5, 2, 100}, {1, 1, 1}, {2, 1, 1}, {3, 1, 0}, {5, 1, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(mux().StreamKindOutputState(1, c.program, c.kind), c.state) << c.program << " kind " << c.kind;
    EXPECT_FALSE(mux().IsCaSelectedScrambler(1, 1)); // empty entry
    EXPECT_TRUE(mux().IsCaSelectedScrambler(2, 3));
    EXPECT_FALSE(mux().IsCaSelectedScrambler(2, 2));
}

TEST_F(ScramblerSelectionTest, StateWordsReadBitByBitAndFieldByField) {
    // 0x80000006: bits n = 2, 3 and 32 set; fields 1 (10), 2 (01) and 16 (10).
    const uint32_t word = 0x80000006u;
    // n counts from 1. The rows 0 and 33, and 17 for fields, lie outside the word and must read as
    // 0 rather than shift by an invalid amount.
    const struct {
        int n, bit, field;
    } cases[] = {{0, 0, 0}, {1, 0, 2}, {2, 1, 1}, {3, 1, 0}, {16, 0, 2}, {17, 0, 0}, {32, 1, 0}, {33, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MuxPrograms::BitOfWord(word, c.n), c.bit) << c.n;
        EXPECT_EQ(MuxPrograms::TwoBitFieldOfWord(word, c.n), c.field) << c.n;
    }
}

// The bit to change depends on where the program lists the system: 0C00 is second in program 1
// (value 2) and first in program 2 (value 1). Channel 2 carries it too but keeps its 0, since only
// channel 1 was asked for.
TEST_F(ScramblerSelectionTest, EcmOfACaSystemFollowsEveryProgramCarryingIt) {
    put("CA_Sys_ID", "0B00.0C00.,0C00.,0D00.,\\0C00.,\\");
    put("ECM_PID_stat", "0,0,0,\\0,\\");
    EXPECT_TRUE(mux().SetEcmOutputForCaScrambler(1, "0C00"));
    EXPECT_EQ(get("ECM_PID_stat"), "2,1,0,\\0,\\");
    EXPECT_TRUE(mux().ClearEcmOutputForCaScrambler(1, "0C00"));
    EXPECT_EQ(get("ECM_PID_stat"), "0,0,0,\\0,\\");
}

// A star marks what is chosen for the output: programs by their o_mux_info flag, CA systems by
// their sf_flag bit.
TEST_F(ScramblerSelectionTest, InputTreeShowsProgramsAndCaSystemsOfEachChannel) {
    device();
    mux().BuildInputTreeScrambler(1);
    mux().BuildInputTreeScrambler(2);
    EXPECT_EQ(shape(inputBranch(1, "PMT")), (QStringList{"3:0001:A*:-", "3:0002:B*:-", "3:0003:C*:-"}));
    EXPECT_EQ(shape(inputBranch(1, "CAT")), (QStringList{"3:0B00*:-", "3:0C00:-"}));
    // The flagged name trimmed and starred, the others as stored.
    EXPECT_EQ(shape(inputBranch(2, "PMT")),
              (QStringList{"3:0011::-", "3:0012: Two :-", "3:0013:Three*:-", "3:0014::-", "3:0015:Five*:-"}));
    EXPECT_EQ(shape(inputBranch(2, "CAT")), QStringList{"3:0D00:-"});
    EXPECT_EQ(mux().TreeView8->Items.GetFirstNode()->Item(1)->ImageIndex(), 6);

    // No programs: an empty "PMT", the CAT still shown; built again, no
    // node twice.
    put("O_Pro_No", "\\0011,\\");
    // Only the program numbers were emptied; names and flags are still stored. The number list
    // alone therefore decides which programs appear.
    mux().BuildInputTreeScrambler(1);
    mux().BuildInputTreeScrambler(1);
    EXPECT_TRUE(shape(inputBranch(1, "PMT")).isEmpty());
    EXPECT_EQ(shape(inputBranch(1, "CAT")), (QStringList{"3:0B00*:-", "3:0C00:-"}));
    EXPECT_EQ(mux().TreeView8->Items.GetFirstNode()->Item(0)->ImageIndex(), 4);
}

// A program's box sums up its streams: all in gives "x", none "o", a mix "~". Building also
// writes: it sets ECM bits and books PIDs, so the stored strings are checked along with the nodes.
TEST_F(ScramblerSelectionTest, OutputTreeShowsTheOutputProgramsWithTheirBoxesAndBooksTheirPids) {
    device();
    mux().BuildPmtCatTreeScrambler();
    EXPECT_EQ(shape(outputBranch("CAT")), QStringList{"2:1-1-0B00:-"});
    EXPECT_EQ(shape(outputBranch("PMT")), (QStringList{
                                              "2:1-0001:A:x",
                                              "3:Video_PID:0100:x",
                                              "3:Audio_PID:x",
                                              "4:0201:x",
                                              "4:0202:x",
                                              "3:CA_SYS_ID:-",
                                              "4:0B00:-",
                                              "3:ECM:-",
                                              "4:0500:-",
                                              "2:1-0002:B:o",
                                              "3:Video_PID:0110:o",
                                              "3:Audio_PID:o",
                                              "4:0103:o",
                                              "4:0104:o",
                                              "2:1-0003:C:~",
                                              "3:Video_PID:0120:x",
                                              "3:Audio_PID:~",
                                              "4:0105:o",
                                              "4:0106:x",
                                              "3:CA_SYS_ID:-",
                                              "4:0C00:-",
                                              "4:0B00:-",
                                              "3:ECM:-",
                                              "4:0501:-",
                                              "4:0502:-",
                                              "2:2-0015:Five:x",
                                              "3:Audio_PID:x",
                                              "4:0121:x",
                                              "2:Add-::x",
                                          }));
    // The chosen CA system's ECM put into the output of the programs carrying it.
    EXPECT_EQ(get("ECM_PID_stat"), "1,0,3,\\0,0,0,0,0,\\");
    // PMT, PCR and video PIDs first, then the audio, then the ECM PIDs; a
    // stream not shown (0120 of "Five") is booked too.
    EXPECT_EQ(get("o_pid"), "0030,0100,0031,0110,0032,0120,0201,0202,0103,0104,0105,0106,0500,0501,0502,\\"
                            "0040,0130,0120,0121,\\");
    // The table takes the N_Pro_No numbers in output order, not the O_Pro_No numbers that label
    // the nodes.
    EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 5), (QStringList{"0101", "0102", "0103", "0115", "0"}));

    // Built again: the same nodes, nothing booked twice.
    mux().BuildPmtCatTreeScrambler();
    // Nodes are replaced rather than added to, and PIDs already booked are skipped: 15 on CH1 and
    // 4 on CH2 stay 19. A PCR PID equal to the video PID, such as 0100, also counts once.
    EXPECT_EQ(shape(outputBranch("PMT")).size(), 29);
    EXPECT_EQ(get("o_pid").count(','), 19);
}

// Program 1 gets unreadable video, audio and ECM states, and the third output entry an unreadable
// channel.
TEST_F(ScramblerSelectionTest, AStateThatIsNoNumberShowsThatProgramWithoutStreams) {
    device();
    put("video_pid_stat", "x,1,3,\\0,0,0,0,0,\\");
    put("audio_pid_stat", ",5,13,\\0,0,0,0,12,\\");
    put("ECM_PID_stat", "?,0,1,\\0,0,0,0,0,\\");
    put("o_i_td", "0,0,z,0,");
    mux().BuildPmtCatTreeScrambler();
    // The program list ends at the item that is no number.
    const QStringList pmt = shape(outputBranch("PMT"));
    EXPECT_EQ(pmt.first(), "2:1-0001:A:x");
    EXPECT_EQ(pmt.at(1), "2:1-0002:B:o");
    // One node for A and five for B: the program, its video, the audio node and two audio streams.
    // The valid "0" after "z" is not reached.
    EXPECT_EQ(pmt.size(), 6);
    mux().CollectOutputSelectionScrambler();
    // The collector must not replace a state it could not read with a number. A is still checked
    // and gets its flag, B is unchecked, and C never came into the tree, so a single "1" remains.
    EXPECT_EQ(get("video_pid_stat"), "x,1,3,\\0,0,0,0,0,\\");
    EXPECT_EQ(frm->state.SelectionFlagsText, "1" + QString(139, '0'));
}

// Follows one round trip: build, key presses, collect, rebuild. The presses cover a single stream
// that completes its program and whole programs switched on and off, so boxes must pass both up
// and down the tree.
TEST_F(ScramblerSelectionTest, CollectorsStoreWhatTheUsersKeysLeftOnTheOutputTree) {
    device();
    mux().BuildPmtCatTreeScrambler();
    toggle("0105");     // C's first audio: C becomes checked
    toggle("1-0002:B"); // checked with every stream
    toggle("1-0001:A"); // unchecked with every stream
    EXPECT_EQ(outputNode("1-0003:C")->StateIndex(), plat::csChecked);
    EXPECT_EQ(outputNode("0104")->StateIndex(), plat::csChecked);
    EXPECT_EQ(outputNode("0202")->StateIndex(), plat::csUnchecked);
    // Only the flags first: the states stay as stored.
    mux().CollectSelectionFlagsScrambler();
    EXPECT_EQ(get("video_pid_stat"), "3,1,3,\\0,0,0,0,0,\\");
    // A is now 0, B and C are 1, and place 75 is CH2's fifth program. Place 73, set in o_mux_info,
    // is 0 here because that program is not in the output tree.
    const QString flags = "011" + QString(71, '0') + "1" + QString(65, '0');
    EXPECT_EQ(frm->state.SelectionFlagsText, flags);

    // Emptied so that the second collector has to write the flags itself instead of passing on the
    // text left by the first.
    frm->state.SelectionFlagsText.clear();
    mux().CollectOutputSelectionScrambler();
    // A's audio goes from 15 to 5, B's from 5 to 15 and C's from 13 to 15. The 12 of CH2's fifth
    // program stays, so its absent first stream is not turned into a present one. The stored
    // o_mux_info is not touched by the collector.
    expectValues({
        {"Scr", "video_pid_stat", "1,3,3,\\0,0,0,0,0,\\"},
        {"Scr", "audio_pid_stat", "5,15,15,\\0,0,0,0,12,\\"},
        {"Scr", "Pri_PID_stat", "0,0,0,\\0,0,0,0,0,\\"},
        {"Scr", "o_mux_info", "111" + QString(69, '0') + "1" + QString(1, '0') + "1" + QString(65, '0')},
    });
    // The program added by hand (o_i_td 8) has no flag of its own.
    EXPECT_EQ(frm->state.SelectionFlagsText, flags);

    // Rebuilt from what was stored, the tree shows the same boxes.
    mux().BuildPmtCatTreeScrambler();
    // A is unchecked although its o_mux_info flag is still 1: with readable states, the box
    // follows the streams.
    EXPECT_EQ(outputNode("1-0001:A")->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(outputNode("1-0002:B")->StateIndex(), plat::csChecked);
    EXPECT_EQ(outputNode("0105")->StateIndex(), plat::csChecked);
}

// The flag's place is channel times 70 plus program plus 1, with both stored from 0: 1 * 70 + 69 +
// 1 = 140. Program index 70 on the first channel would come out as 71, the first flag of channel
// 2, so it must be dropped.
TEST_F(ScramblerSelectionTest, FlagsOfOutputProgramsAtTheEdges) {
    struct Case {
        const char* what;
        const char* td;
        const char* pg;
        int flag; // the one "1", 0: none
    } cases[] = {
        {"program 70 of channel 2 is the last flag", "1,", "69,", 140},
        {"program 1 of channel 1 the first", "0,", "0,", 1},
        {"a channel the device does not have", "2,", "0,", 0},
        {"a program past 70", "0,", "70,", 0},
    };
    // Both channels list no programs, so the flags come from the output entries alone.
    put("O_Pro_No", "\\\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("o_i_td", c.td);
        put("o_i_pg", c.pg);
        mux().BuildPmtCatTreeScrambler();
        mux().CollectSelectionFlagsScrambler();
        // Always 140 characters, also when no flag is set. The case's flag counts from 1, the
        // string from 0.
        QString expected(140, '0');
        if (c.flag)
            expected[c.flag - 1] = '1';
        EXPECT_EQ(frm->state.SelectionFlagsText, expected);
    }
}

} // namespace
