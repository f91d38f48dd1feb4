// The input and output program trees of the "CH Data" tab, filled from the
// keys the input read stored and from the output keys.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/twomux/MuxTestData.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include <functional>

namespace {

// Together with the three leading entries of a key this makes 29 commas, so the first output's
// record is as long as kSlots29, the empty record of the second. With "0001,0002,0003," it gives 3
// + 26 commas and then the backslash that ends the record.
const QString k26 = QString(26, ',');
const QString kSlots29 = QString(29, ',') + "\\";

// The tests write or read program keys, call the show and clear methods, and compare the trees as
// lists of "level:text" strings. Level 0 is the root, 1 a channel, 2 a program, 3 a value or group
// heading, and 4 an entry of a group.
class ProgramTreesTest : public TwoMuxFixture {
protected:
    // Flattens the whole tree in item order, so one comparison catches a missing, doubled or moved
    // node. Only the root's expansion is recorded, as a trailing "+"; an expanded or collapsed
    // channel does not change the result.
    static QStringList shape(plat::TTreeView* tree) {
        QStringList out;
        for (plat::TTreeNode* node : tree->Items)
            out << QString::number(node->Level()) + ":" + node->Text() + (node->Level() == 0 && node->Expanded() ? "+" : "");
        return out;
    }

    // One body serves both languages, so the two runs differ in captions only. PMT_PID, PCR_PID,
    // CA_SYSTEM_PID and ECM_PID read the same in both and are therefore written out instead of
    // going through t().
    void inputTreeInLanguage(bool chinese) {
        openOnDevice(chinese);
        readChannel3();
        auto t = [chinese](const char* en, const char* zh) { return QString::fromUtf8(chinese ? zh : en); };
        const QString name = t("Program Name:", "节目名称:"), no = t("Program No:", "节目号:"),
                      provider = t("Provider:", "提供商:"), encrypt = t("Encrypt:", "加密:"), yes = t("Yes", "是"),
                      notScrambled = t("No", "否"), video = t("Video_PID:", "视频PID:"),
                      audio = t("Audio_PID", "音频PID"), program = t("Program", "节目");
        // The three programs cover the optional lines: the first has a video line and two audio
        // PIDs, the second has no video line but is encrypted and so has the CA and ECM groups,
        // and the third has no groups at all. A PCR PID of 1FFF is still shown, and an empty
        // provider keeps its caption.
        EXPECT_EQ(nodes(two().TreeView2, 3),
                  (QStringList{"2:" + program + "1  节目", "3:" + name + "节目", "3:" + no + "0065", "3:" + provider,
                               "3:" + encrypt + notScrambled, "3:PMT_PID:0100", "3:PCR_PID:0101", "3:" + video + "0101",
                               "3:" + audio, "4:0102", "4:0103",
                               "2:" + program + "2  B", "3:" + name + "B", "3:" + no + "0066", "3:" + provider + "Prov",
                               "3:" + encrypt + yes, "3:PMT_PID:0110", "3:PCR_PID:0111", "3:" + audio, "4:0112",
                               "3:CA_SYSTEM_PID", "4:0B00", "4:0C00", "3:ECM_PID", "4:0201", "4:0202",
                               "2:" + program + "3  C", "3:" + name + "C", "3:" + no + "0067", "3:" + provider,
                               "3:" + encrypt + notScrambled, "3:PMT_PID:0120", "3:PCR_PID:1FFF"}));
        // Only channel 3 was read, so its programs must not turn up under any other channel.
        for (int c : {1, 2, 4, 5, 6, 7, 8})
            EXPECT_TRUE(nodes(two().TreeView2, c).isEmpty()) << c;
        EXPECT_EQ(two().TreeView2->Items.Item(0)->Text(),
                  t("Input Programs Information", "输入节目信息"));
        EXPECT_EQ(two().TreeView2->Selected()->Text(), "CH1");
    }
};

TEST_F(ProgramTreesTest, NewDeviceShowsItsChannelNodesExpanded) {
    openOnDevice();
    two().ShowInputPrograms();
    two().ShowOutputPrograms(0);
    EXPECT_EQ(shape(two().TreeView2),
              (QStringList{"0:Input Programs Information+", "1:CH1", "1:CH2", "1:CH3", "1:CH4", "1:CH5", "1:CH6",
                           "1:CH7", "1:CH8"}));
    EXPECT_EQ(shape(two().TreeView3), (QStringList{"0:Output Programs Information+", "1:CH1", "1:CH2"}));
    EXPECT_TRUE(frm->frame.PageControl1->TabVisible(frm->frame.Pages.at("TabSheet2")));
}

TEST_F(ProgramTreesTest, InputTreeInEnglish) {
    inputTreeInLanguage(false);
}

TEST_F(ProgramTreesTest, InputTreeInChinese) {
    inputTreeInLanguage(true);
}

// Three of the slots are filled. The empty ones must give no node, and a group appears only where
// its count is above 0.
TEST_F(ProgramTreesTest, OutputTreeShowsTheFilledSlots) {
    openOnDevice();
    setKey("oprogram_id", "0001,0002,0003," + k26 + "\\" + kSlots29);
    setKey("oprogram_name", "X,Y,Z," + k26 + "\\" + kSlots29);
    setKey("o_program_provider_name", ",,," + k26 + "\\" + kSlots29);
    setKey("o_pmt_pid", "0100,0110,0120," + k26 + "\\" + kSlots29);
    setKey("o_pcr_pid", "0101,0111,0121," + k26 + "\\" + kSlots29);
    // A video PID of 1FFF leaves the video line out: X has none below, while Y and Z show 0112 and
    // 0122.
    setKey("o_video_pid", "1FFF,0112,0122," + k26 + "\\" + kSlots29);
    setKey("o_audio_number", "1,0,0," + k26 + "\\" + kSlots29);
    // Entries within one slot end in a dot and slots are parted by commas, so "0401." is one audio
    // PID, matching the count of 1 for the first program.
    setKey("o_audio_pid", "0401.,,," + k26 + "\\" + kSlots29);
    setKey("o_ca_number", "0,2,0," + k26 + "\\" + kSlots29);
    // The count of 2 in o_ca_number goes with both this list and the CA system ids, which is why Y
    // gets two entries in each group.
    setKey("o_ecm_pid", ",0301.0302.,," + k26 + "\\" + kSlots29);
    setKey("o_ca_system_id", ",0B00.0C00.,," + k26 + "\\" + kSlots29);
    two().ShowOutputPrograms(0);
    EXPECT_EQ(nodes(two().TreeView3, 1),
              (QStringList{"2:Program1  X", "3:Program Name:X", "3:Program No:0001", "3:Provider:", "3:PMT_PID:0100",
                           "3:PCR_PID:0101", "3:Audio_PID", "4:0401",
                           "2:Program2  Y", "3:Program Name:Y", "3:Program No:0002", "3:Provider:", "3:PMT_PID:0110",
                           "3:PCR_PID:0111", "3:Video_PID:0112", "3:CA_SYSTEM_PID", "4:0B00", "4:0C00",
                           "3:ECM_PID", "4:0301", "4:0302",
                           "2:Program3  Z", "3:Program Name:Z", "3:Program No:0003", "3:Provider:", "3:PMT_PID:0120",
                           "3:PCR_PID:0121", "3:Video_PID:0122"}));
    EXPECT_TRUE(nodes(two().TreeView3, 2).isEmpty());

    // Rebuilt, not added to.
    two().ShowOutputPrograms(0);
    // 8 nodes for X, 13 for Y and 7 for Z; a second call that added to the tree would give 56.
    EXPECT_EQ(nodes(two().TreeView3, 1).size(), 28);
    two().ClearOutputTree();
    EXPECT_TRUE(nodes(two().TreeView3, 1).isEmpty());
}

TEST_F(ProgramTreesTest, ClearsAndWhatTheShowMethodsLeaveAlone) {
    openOnDevice();
    readChannel3();
    const QStringList built = shape(two().TreeView2);

    // 9 lies past the eight channels, so the call must leave the tree alone.
    two().ClearInputTree(9);
    EXPECT_EQ(shape(two().TreeView2), built);

    // Another tab shown: the programs stay as they are, their details once.
    two().PageControl2->SetActivePageIndex(1);
    two().ShowInputPrograms();
    EXPECT_EQ(shape(two().TreeView2), built);
    two().PageControl2->SetActivePageIndex(0);

    // A count that is no number leaves out its group alone.
    QString audio = key("i_audio_number");
    // The second program's audio count goes from 1 to x. Its PID 0112 must go, while its CA group,
    // which comes later in the same program, and the whole third program must still be built.
    setKey("i_audio_number", audio.replace("2,1,0,", "2,x,0,"));
    two().ShowInputPrograms();
    QStringList without = nodes(two().TreeView2, 3);
    EXPECT_FALSE(without.contains("4:0112"));
    EXPECT_TRUE(without.contains("3:CA_SYSTEM_PID"));
    EXPECT_TRUE(without.contains("2:Program3  C"));

    two().ClearInputTree(3);
    EXPECT_TRUE(nodes(two().TreeView2, 3).isEmpty());
    // The root and the eight channel nodes remain; clearing a channel removes what is below it,
    // not the channel itself.
    EXPECT_EQ(two().TreeView2->Items.Count(), 9);
}

// A right click on every kind of node of both trees, filled as a user gets
// them (the inputs read, programs selected, sent and read back from the
// device): neither tree has a popup menu, and nothing changes.
TEST_F(ProgramTreesTest, ARightClickOnAnyNodeOffersNothingAndChangesNothing) {
    openOnDevice();
    serveAllInputs();
    fake.SetServeBack(true);
    {
        // Scoped to the setup, so the scripted dialogs are gone before the right clicks begin.
        testsupport::ScriptedDialogs dialogs;
        clickButton(two().BitBtn2);
        selectInto(3, 1, 1);
        selectInto(3, 2, 2);
        clickButton(two().Button34);
        clickButton(two().Button7);
        ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    }
    // The level is tested first, so Parent() is asked only of nodes at level 4, which have one.
    auto under = [](const char* group) {
        return [group](plat::TTreeNode* n) { return n->Level() == 4 && n->Parent()->Text() == QLatin1String(group); };
    };
    // Each kind has to occur in both trees, or the ASSERT_NE below ends the test. The programs
    // selected above must therefore bring audio, CA and ECM entries to the output tree as well.
    const struct Kind {
        const char* what;
        std::function<bool(plat::TTreeNode*)> is;
    } kinds[] = {
        {"the root", [](plat::TTreeNode* n) { return n->Level() == 0; }},
        {"a channel", [](plat::TTreeNode* n) { return n->Level() == 1; }},
        {"a program", [](plat::TTreeNode* n) { return n->Level() == 2; }},
        {"a value", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Text().startsWith("PCR_PID:"); }},
        {"the audio group", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Text() == "Audio_PID"; }},
        {"the CA system group", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Text() == "CA_SYSTEM_PID"; }},
        {"the ECM group", [](plat::TTreeNode* n) { return n->Level() == 3 && n->Text() == "ECM_PID"; }},
        {"an audio PID", under("Audio_PID")},
        {"a CA system id", under("CA_SYSTEM_PID")},
        {"an ECM PID", under("ECM_PID")},
    };
    // Looks at all top-level widgets, since activePopupWidget() reports only the popup that is
    // active at the moment.
    auto openMenus = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMenu*>(w) && w->isVisible() ? 1 : 0;
        return n;
    };
    for (plat::TTreeView* tree : {two().TreeView2, two().TreeView3}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        // A node under a collapsed parent has no visible rectangle to click on. The shape is taken
        // afterwards because it records the root's expansion.
        tree->FullExpand();
        const QStringList before = shape(tree);
        for (const Kind& k : kinds) {
            SCOPED_TRACE(k.what);
            plat::TTreeNode* node = nullptr;
            for (plat::TTreeNode* n : tree->Items)
                if (!node && k.is(n))
                    node = n;
            ASSERT_NE(node, nullptr);
            clickTree(tree, node);
            const QPoint at = tree->visualItemRect(node).center();
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
            // A simulated right click delivers only press and release to the widget, so the
            // context menu request is sent separately, at the same point.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(tree->viewport(), &menu);
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(openMenus(), 0);
            EXPECT_EQ(tree->Selected(), node);
            EXPECT_EQ(shape(tree), before);
        }
    }
}

TEST_F(ProgramTreesTest, ShowMethodsDoNothingForAnotherKind) {
    openOnDevice();
    readChannel3();
    const QStringList built = shape(two().TreeView2);
    writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tMux", "\tQAM Modulator", "\t\tQ"});
    frm->tree.LoadEquipmentTree(treePath());
    clickNode("Q");
    // Without this the test would prove nothing: the show methods are expected to hold back only
    // because the selected device is of another kind.
    ASSERT_NE(frm->tree.DeviceTypeCode, DeviceKind::TwoOutputMux);
    // Clearing still works for the other kind and empties channel 3, so a show method that did run
    // would bring the count above 9.
    two().ClearInputTree(0);
    two().ShowInputPrograms();
    two().ShowOutputPrograms(0);
    EXPECT_EQ(two().TreeView2->Items.Count(), 9); // left as cleared
    // Confirms that there were programs to clear, and so that the count of 9 means something.
    EXPECT_NE(shape(two().TreeView2), built);
}

} // namespace
