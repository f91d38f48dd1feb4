// "Add PID To PMT": a PID the single-channel multiplexer passes through,
// chosen under the output tree's "PIDs", made a stream or the PCR of an
// output program; the program's values and the pass-through removal are
// written together, a refused OK writes nothing.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>

namespace {

using singlemuxtest::dump;
using singlemuxtest::entries;
using testsupport::ScriptedDialogs;

using singlemuxtest::word;

// Output programs CH1 program 1 and CH2 program 3; CH2 passes its
// program 1's video PID 0100 as 0200, which the output tree lists as
// "2-Video_PID:0100->0200".
class AddPidToPmtTest : public SingleMuxValuesFixture {
protected:
    // The values come first and the tree last, because BuildOutputTreeSingleMux makes its nodes
    // from what is stored and held in memory at that moment. The keys share one layout: a
    // "\"-ended entry per channel and in it a ","-ended item per program, so the same position in
    // each key describes the same program.
    void SetUp() override {
        SingleMuxValuesFixture::SetUp();
        // The two lists are read in pairs and count from 0: the second pair, 1 and 2, is channel
        // 2, program 3.
        put("o_i_td", "0,1,");
        put("o_i_pg", "0,2,");
        put("O_Service_Id", entries({"101,", "201,202,203,"}));
        put("N_Service_Id", entries({"1101,", "1201,1202,1203,"}));
        put("O_Pro_Name", entries({"aNews,", "A,B,C,"}));
        put("Pro_Name", entries({"aNews,", "A,B,C,"}));
        put("N_pmt_pid", entries({"0400,", "0410,0420,0430,"}));
        put("O_pmt_pid", entries({"0040,", "0041,0042,0043,"}));
        put("N_pcr_pid", entries({"0500,", "0310,0320,0330,"}));
        put("O_pcr_pid", entries({"0110,", "0101,0120,0130,"}));
        put("PCR_sch", entries({"0,", "1,1,5,"}));
        put("N_video_pid", entries({"0500,", "0310,0320,0330,"}));
        put("O_video_pid", entries({"0110,", "0100,0120,0130,"}));
        put("V_sch", entries({"0,", "1,1,5,"}));
        // Audio and private PIDs nest one level deeper, each PID ended by ".". Channel 2's
        // ",,0331.," gives programs 1 and 2 no audio and program 3 one stream.
        put("N_audio_pid", entries({"0501.,", ",,0331.,"}));
        put("O_audio_pid", entries({"0111.,", ",,0131.,"}));
        put("A_sch", entries({"0.,", ",,1.,"}));
        put("N_Pri_PID", entries({",", ",,,"}));
        put("O_Pri_PID", entries({",", ",,,"}));
        put("P_sch", entries({",", ",,,"}));
        // An item is the old and the new PID, four hex digits each: "01000200" passes 0100 as
        // 0200. This key has eight entries, the others nine.
        put("pass_pid", entries({"00120012,", "01000200,"}, 8));
        put("o_pid", entries({"", "0200,"}));
        // Names the device whose streams PmtStreamList holds. It has to be the selected "S",
        // otherwise the dialog adds no stream.
        mux().DescriptorListsDevice = "S";
        // Channels end in "\", programs in "|" and streams in ";", each stream being its type and
        // PID. The PIDs are decimal here and hex in the keys above: 816 is 0330, the video of
        // channel 2's program 3, and 817 is 0331, its audio.
        mux().PmtStreamList = entries({"2,1280,;4,1281,;|", "2,784,;|2,800,;|2,816,;4,817,;|"});
        // The pass-through nodes come from these words, not from pass_pid. Channel index 1 gives
        // the "2-" of the node's text, and 0100 being an O_video_pid of that channel gives
        // "Video".
        mux().MapWordText = word(1, 1, 0x100, 0x200);
        mux().BuildOutputTreeSingleMux();
    }
    void put(const QString& key, const QString& v) const { set("S", key, v); }
    // The default tells a key that is absent from one stored empty.
    QString get(const QString& key) const { return value("S", key, QStringLiteral("missing")); }
    plat::TTreeNode* treeNode(const QString& text) const {
        for (plat::TTreeNode* n : frm->parts.singleMux().TreeView6->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    // The node chosen and "Add to PMT" given; the second output program
    // chosen.
    TForm15* openOn(const QString& nodeText) {
        // The dialog takes its PID from the selected node, so the selection must precede the
        // click.
        frm->parts.singleMux().TreeView6->SetSelected(treeNode(nodeText));
        frm->parts.singleMux().AddtoPMT1Click();
        // Read after the click, since the dialog is made on its first use. The click returns while
        // the dialog is still open, which lets the test work its controls.
        TForm15* d = frm->frame.equipmentDialogs().Form15;
        EXPECT_TRUE(d && d->isVisible());
        EXPECT_FALSE(frm->window.isEnabled());
        // One Down moves from the first program to the second, "2-203:C". With fewer than two
        // programs the list is left as it opened.
        if (d && d->Edit1->Items.Count() > 1)
            QTest::keyClick(d->Edit1, Qt::Key_Down);
        return d;
    }
    // Moves down only: a list already at or past index stays as it is. The index must exist in the
    // list, for the loop ends only when it is reached.
    static void choose(plat::TComboBox* combo, int index) {
        while (combo->ItemIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
    }
};

// The program's items of one key of channel 2, program 3.
QString item3(const QString& value) {
    // Sections count from 0, so channel 2 is section 1 and program 3 is section 2:
    // "0500,\0310,0320,0330,\" gives "0330".
    return value.section('\\', 1, 1).section(',', 2, 2);
}

// A video choice replaces the program's video: 0330 becomes 0200, V_sch takes the channel index 1,
// and the stream "2,816,;" becomes "2,8191,;" in its old place. Audio and private choices append
// instead: "0331." becomes "0331.0200." and the new stream goes last. The PCR choice changes the
// three PCR items and leaves the streams alone.
TEST_F(AddPidToPmtTest, EachChoiceWritesTheProgramsValuesAndLeavesThePassThrough) {
    QWidget console; // the scrambler console, once it exists
    frm->parts.scrConsole().JrjFormMain = &console;
    const struct Case {
        const char* what;
        int radio;     // 1 system define, 2 user define, 3 PCR
        int type;      // ComboBox1 index
        const char* typed;
        QStringList want; // item 3 of N_video, O_video, V_sch, N_pcr, O_pcr, PCR_sch, N_audio, O_audio, A_sch, N_Pri, O_Pri, P_sch
        const char* streams; // the program's PmtStreamList item
        const char* message; // refused: nothing written ("" without a word)
    } cases[] = {
        {"MPEG-2 Video", 1, 1, "", {"0200", "0100", "1", "0330", "0130", "5", "0331.", "0131.", "1.", "", "", ""},
         "2,8191,;4,817,;", nullptr},
        {"MPEG-1 Audio", 1, 2, "", {"0330", "0130", "5", "0330", "0130", "5", "0331.0200.", "0131.0100.", "1.1.", "", "", ""},
         "2,816,;4,817,;3,8191,;", nullptr},
        {"Private PES", 1, 5, "", {"0330", "0130", "5", "0330", "0130", "5", "0331.", "0131.", "1.", "0200.", "0100.", "1."},
         "2,816,;4,817,;6,8191,;", nullptr},
        {"user define: 7", 2, 0, "7", {"0330", "0130", "5", "0330", "0130", "5", "0331.", "0131.", "1.", "0200.", "0100.", "1."},
         "2,816,;4,817,;7,8191,;", nullptr},
        {"user define: 255", 2, 0, "255", {"0330", "0130", "5", "0330", "0130", "5", "0331.", "0131.", "1.", "0200.", "0100.", "1."},
         "2,816,;4,817,;255,8191,;", nullptr},
        {"user define: 6", 2, 0, "6", {}, nullptr, ""},
        {"user define: 256", 2, 0, "256", {}, nullptr, ""},
        {"user define: empty", 2, 0, "", {}, nullptr, "user define: a stream type from 7 to 255!"},
        {"user define: no number", 2, 0, "1e1", {}, nullptr, "user define: a stream type from 7 to 255!"},
        {"Set Program Pcr PID", 3, 0, "", {"0330", "0130", "5", "0200", "0100", "1", "0331.", "0131.", "1.", "", "", ""},
         "2,816,;4,817,;", nullptr},
    };
    // Same order as the items of want, since the two lists are compared position by position.
    const char* const keys[] = {"N_video_pid", "O_video_pid", "V_sch", "N_pcr_pid", "O_pcr_pid", "PCR_sch",
                                "N_audio_pid", "O_audio_pid", "A_sch", "N_Pri_PID", "O_Pri_PID", "P_sch"};
    // Comparing the whole file also catches a write to a key that the test does not name.
    const QByteArray start = readBytes(settingsPath());
    const QString streamsStart = mux().PmtStreamList;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // File and memory are both put back: PmtStreamList is not part of the settings file, so
        // restoring the file alone would carry one row's new stream into the next.
        writeBytes(settingsPath(), start);
        mux().PmtStreamList = streamsStart;
        ScriptedDialogs boxes;
        TForm15* d = openOn("2-Video_PID:0100->0200");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->StaticText2->text(), "0200");
        // Built from the channel, O_Service_Id and the name: "aNews" is shown without its leading
        // guard letter.
        EXPECT_EQ(d->Edit1->Items.ToStringList(), (QStringList{"1-101:News", "2-203:C"}));
        plat::TRadioButton* radio = c.radio == 1 ? d->s1 : c.radio == 2 ? d->s2 : d->s3;
        // Clicks near the left edge, where the button's indicator is, because the default point,
        // the widget's middle, may lie beyond the caption.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(5, radio->height() / 2));
        EXPECT_EQ(d->ComboBox1->isEnabled(), c.radio == 1);
        EXPECT_EQ(d->Edit2->isEnabled(), c.radio == 2);
        if (c.radio == 1)
            choose(d->ComboBox1, c.type);
        if (c.radio == 2) {
            // Emptied first, so that the typed text is not added to what the field held; the row
            // with nothing typed then really tests an empty field.
            d->Edit2->clear();
            QTest::keyClicks(d->Edit2, c.typed);
        }
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        // A null message means accepted and an empty one refused without a box. 6 and 256, just
        // outside 7 to 255, are refused silently, while an empty field and "1e1" bring the text.
        if (c.message) {
            EXPECT_EQ(boxes.texts(), *c.message ? QStringList{c.message} : QStringList{});
            EXPECT_EQ(readBytes(settingsPath()), start);
            EXPECT_EQ(mux().PmtStreamList, streamsStart);
            EXPECT_TRUE(d->isVisible());
            QTest::mouseClick(d->BitBtn2, Qt::LeftButton); // Cancel writes nothing
            EXPECT_EQ(readBytes(settingsPath()), start);
        } else {
            EXPECT_TRUE(boxes.texts().isEmpty());
            QStringList got;
            for (const char* key : keys)
                got << item3(get(key));
            EXPECT_EQ(got, c.want);
            EXPECT_EQ(get("pass_pid"), entries({"00120012,", ""}, 8)); // 01000200 left channel 2
            EXPECT_EQ(mux().PmtStreamList.section('\\', 1, 1).section('|', 2, 2), c.streams);
            // The channel's other programs are as they were.
            EXPECT_EQ(get("N_video_pid").section('\\', 1, 1).section(',', 0, 1), "0310,0320");
            EXPECT_EQ(get("N_pcr_pid").section('\\', 1, 1).section(',', 0, 1), "0310,0320");
        }
        // Holds for both branches: an accepted OK closes the dialog itself, a refused one left it
        // open until Cancel.
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(frm->window.isEnabled());
        EXPECT_TRUE(console.isEnabled());
    }
    // console is a local of this test, so the pointer to it must not outlive the test.
    frm->parts.scrConsole().JrjFormMain = nullptr;
}

TEST_F(AddPidToPmtTest, TheNewVideoStreamReachesThePmtAndLeavesThePassThroughMap) {
    ScriptedDialogs boxes;
    TForm15* d = openOn("2-Video_PID:0100->0200");
    choose(d->ComboBox1, 1); // MPEG-2 Video
    QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(boxes.texts().isEmpty());
    // Send Setting puts the output PID in place of 8191 before it builds.
    SingleMux& sm = mux();
    sm.SetDescriptorPid(2, 3, 1, 2, get("N_video_pid").section('\\', 1, 1).section(',', 2, 2));
    QByteArray block;
    ASSERT_TRUE(sm.BuildPmt(2, 3, block));
    // The section is looked up by its output values, N_pmt_pid 0430 and N_Service_Id 1203, not by
    // the original 0043 and 203.
    const auto pmt = fixtures::DecodePmt(
        fixtures::SectionsFromPackets(std::vector<uint8_t>(block.begin(), block.end()), 0x0430), 1203);
    ASSERT_TRUE(pmt);
    ASSERT_EQ(pmt->streams.size(), 2u);
    EXPECT_EQ(pmt->streams[0].type, 2);
    EXPECT_EQ(pmt->streams[0].pid, 0x0200);
    EXPECT_EQ(pmt->streams[1].pid, 817);
    QString words;
    // MapWordText held only channel 2's word, so the word expected for channel 1 shows that the
    // map is built from pass_pid: "00120012" gives kind 1, channel 0, 0x12 to 0x12, which is
    // 1073889298.
    ASSERT_TRUE(sm.BuildPassPidMap(words));
    EXPECT_EQ(words, QString::number((1u << 30) | (0x12u << 13) | 0x12) + ","); // only CH1's EIT is left
}

TEST_F(AddPidToPmtTest, RefusedWithoutAProgramOrAPidEntry) {
    const QByteArray start = readBytes(settingsPath());
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        // No output program.
        put("o_i_td", "");
        // The pass-through node outlives the emptied program lists, as it comes from the map word;
        // only the dialog's program list is empty.
        put("o_i_pg", "");
        mux().BuildOutputTreeSingleMux();
        // A snapshot of its own, because the two writes above already changed the file from start.
        const QByteArray empty = readBytes(settingsPath());
        ScriptedDialogs boxes;
        TForm15* d = openOn("2-Video_PID:0100->0200");
        EXPECT_EQ(d->Edit1->Items.Count(), 0);
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(readBytes(settingsPath()), empty);
        d->close();
        // The programs must be back in the file before the tree is rebuilt, or there would be no
        // "1-101:News" node to choose below.
        writeBytes(settingsPath(), start);
        mux().BuildOutputTreeSingleMux();
        // A node that is no PID entry.
        for (const char* text : {"PMT", "1-101:News"}) {
            boxes.clear();
            // With both programs back, openOn chooses one, so the refusal can only come from the
            // node.
            d = openOn(text);
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
            // Only the number of boxes is checked, as the loop runs in both languages.
            EXPECT_EQ(boxes.count(), 1u) << text;
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(readBytes(settingsPath()), start);
            QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
            EXPECT_TRUE(frm->window.isEnabled());
        }
    }
}

// No Read of the device since the start: no streams in memory. A stream
// choice ends OK without a word, nothing stored, the dialog open.
TEST_F(AddPidToPmtTest, ADeviceNotReadHasNoStreamsToAddTo) {
    // The stored values stay complete; only what a Read leaves in memory is gone. The PCR choice
    // is not among the rows because it adds no stream.
    mux().PmtStreamList.clear();
    mux().DescriptorListsDevice.clear();
    const QByteArray start = readBytes(settingsPath());
    const struct {
        const char* what;
        int type;            // ComboBox1 index; -1 user define
        const char* typed;
    } rows[] = {{"MPEG-1 Video", 0, ""}, {"MPEG-2 Video", 1, ""}, {"MPEG-1 Audio", 2, ""},
                {"Private PES", 5, ""}, {"user define: 7", -1, "7"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ScriptedDialogs boxes;
        TForm15* d = openOn("2-Video_PID:0100->0200");
        ASSERT_NE(d, nullptr);
        plat::TRadioButton* radio = r.type < 0 ? d->s2 : d->s1;
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(5, radio->height() / 2));
        if (r.type >= 0) {
            choose(d->ComboBox1, r.type);
        } else {
            d->Edit2->clear();
            QTest::keyClicks(d->Edit2, r.typed);
        }
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(frm->window.isEnabled());
        EXPECT_EQ(readBytes(settingsPath()), start);
        // The PID must stay passed through when no stream was added for it.
        EXPECT_EQ(get("pass_pid"), entries({"00120012,", "01000200,"}, 8));
        EXPECT_TRUE(mux().PmtStreamList.isEmpty());
        QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
        EXPECT_TRUE(frm->window.isEnabled());
    }
}

// The streams in memory were read from another single-channel multiplexer
// (read there, then this one chosen): adding a stream to this device's
// program must not change that device's PMT; nothing is stored, as for a
// device not read.
TEST_F(AddPidToPmtTest, StreamsReadFromAnotherDeviceAreLeftAlone) {
    // The list stays filled and only its owner changes, so the refusal has to come from the
    // device's name, not from an empty list.
    mux().DescriptorListsDevice = "Other";
    const QString others = mux().PmtStreamList;
    const QByteArray start = readBytes(settingsPath());
    ScriptedDialogs boxes;
    TForm15* d = openOn("2-Video_PID:0100->0200");
    // No radio button or type is chosen first: a video node opens the dialog on "system define"
    // with this type.
    QTest::mouseClick(d->BitBtn1, Qt::LeftButton); // MPEG-1 Video, as opened
    EXPECT_EQ(mux().PmtStreamList, others);
    EXPECT_EQ(readBytes(settingsPath()), start);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(d->isVisible());
    d->close();
}

TEST_F(AddPidToPmtTest, TheNodesLabelChoosesWhatTheDialogOffers) {
    // CH1 passes its audio PID 0111 and its PCR 0110 as well.
    mux().MapWordText += word(1, 0, 0x111, 0x211) + word(1, 0, 0x110, 0x210);
    // SetUp has 0110 as both video and PCR of channel 1. Moving the video to 0120 leaves 0110 as
    // PCR only, which gives the node its "PCR" label.
    put("O_video_pid", entries({"0120,", "0100,0120,0130,"}));
    mux().BuildOutputTreeSingleMux();
    const struct {
        const char* node;
        plat::TRadioButton* TForm15::*checked;
        const char* type;
    } rows[] = {
        {"2-Video_PID:0100->0200", &TForm15::s1, "MPEG-1 Video"},
        {"1-Audio_PID:0111->0211", &TForm15::s1, "MPEG-1 Audio"},
        {"1-PCR:0110->0210", &TForm15::s3, nullptr},
    };
    for (const auto& r : rows) {
        TForm15* d = openOn(r.node);
        ASSERT_NE(d, nullptr) << r.node;
        EXPECT_EQ(d->StaticText2->text(), QString(r.node).right(4));
        // The rows name the button by pointer to member, as no dialog exists yet when the table is
        // made.
        EXPECT_TRUE((d->*r.checked)->Checked()) << r.node;
        if (r.type)
            EXPECT_EQ(d->ComboBox1->Text(), r.type);
        QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
    }
}

TEST_F(AddPidToPmtTest, TextsInChinese) {
    frm->text.LanguageFlag = 1;
    // Deleting null does nothing, so this works whether or not the dialog was made before; the
    // language flag has to be set ahead of the openOn that makes the new one.
    delete frm->frame.equipmentDialogs().Form15.data(); // made in the language of its first use
    TForm15* d = openOn("2-Video_PID:0100->0200");
    EXPECT_EQ(d->windowTitle(), "增加到PMT表");
    EXPECT_EQ(d->StaticText3->text(), "输出节目");
    EXPECT_EQ(d->s1->text(), "系统定义");
    EXPECT_EQ(d->s2->text(), "用户定义");
    EXPECT_EQ(d->s3->text(), "替换PCR");
    EXPECT_EQ(d->BitBtn1->text(), "确定");
    EXPECT_EQ(d->BitBtn2->text(), "取消");
    EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    d->close();
    // Closing by close(), without OK or Cancel, must enable the main window again too.
    EXPECT_TRUE(frm->window.isEnabled());
}

} // namespace
