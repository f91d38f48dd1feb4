// The seven-in-one demodulator's page: its device routines are empty, so
// the tests check what stays in the settings and the window, and that the
// device sees a connection and no frame.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include "hubdesk/demod/Demod7Page.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabBar>

namespace {

class Demod7PageTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    // Serves as a recorder here: the tests that look at its frames expect none, so the channel
    // class it is given plays no part.
    FakeDemodulator fake{dev, demod::SixChannel};

    // Selects the device first and then brings the seven-channel page to the front, so that clicks
    // on its tabs and buttons reach visible widgets.
    void open(const char* language = "0") {
        openOnDevice(dev, "QPSK Demodulator(7 in 1)", language);
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet25"));
    }
    Demod7Page& page7() const { return frm->parts.demod().page7(); }
    void enterTab(int index) {
        QTabBar* bar = frm->parts.demod().PageControl5->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(frm->parts.demod().PageControl5->ActivePageIndex(), index);
    }
};

TEST_F(Demod7PageTest, SelectingEmptiesTheTsDataAndTheVersion) {
    set("D", "pass_pid", "x");
    open();
    // The "x" written before the selection is gone: the key starts over as seven empty groups, one
    // backslash for each channel.
    EXPECT_EQ(key("pass_pid"), QString(7, '\\'));
    EXPECT_EQ(key("o_mux_info"), QString(490, '0'));
    EXPECT_EQ(key("o_i_td"), QString(30, ','));
    EXPECT_TRUE(page7().Edit44->Text().isEmpty());
    EXPECT_TRUE(page7().Edit46->Text().isEmpty());
    // The version would have to come from the device. As nothing is read, the text stays empty and
    // the info panel has no version row.
    EXPECT_TRUE(frm->tree.HardwareVersionText.isEmpty());
    EXPECT_FALSE(infoPanel().join("|").contains("Version")) << infoPanel().join("|").toStdString();
    EXPECT_TRUE(fake.Frames().isEmpty());
    // Checked next to the empty frame list: the link itself is made, though no request goes over
    // it.
    EXPECT_GE(dev.connectionCount(), 1);
}

// The caption in the LNB list's row, as each page's form has it.
TEST_F(Demod7PageTest, LnbRowCaptionsAsEachPageHasThem) {
    open();
    // Finds the list's row in the grid of its parent widget and returns the label in column 0 of
    // that row. The parent has to be laid out by a QGridLayout with an item in that column.
    auto caption = [](QWidget* list) {
        auto* grid = qobject_cast<QGridLayout*>(list->parentWidget()->layout());
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(list), &row, &column, &rows, &columns);
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        return label ? label->text() : QString();
    };
    // The seven-channel page says "LBN" where the other two say "LNB". The captions are compared
    // letter for letter, so making them alike would fail this test.
    const std::pair<QWidget*, const char*> rows[] = {{page7().LBN7, "voltage for LBN"},
                                                     {frm->parts.demod().page6().LBN6, "voltage for LNB"},
                                                     {frm->parts.demod().page4().LBN, "voltage for LNB"}};
    for (const auto& [list, text] : rows)
        EXPECT_EQ(caption(list), QString::fromLatin1(text)) << list->objectName().toStdString();
}

TEST_F(Demod7PageTest, SearchResetsSevenChannelsWithoutTraffic) {
    open();
    set("D", "Pro_Name", "A,\\\\\\\\\\\\\\");
    set("D", "o_mux_info", QString(490, '1'));
    enterTab(1);
    int steps = 0;
    // Counts only values above zero, so the bar's return to 0 at the end adds nothing and seven
    // steps stand for seven channels.
    QObject::connect(page7().ProgressBar5, &QProgressBar::valueChanged, [&](int v) { steps += v > 0; });
    ScriptedDialogs dialogs;
    // The answer is given before the click because the question is asked while the click is still
    // being handled.
    dialogs.answer(plat::MsgResult::Yes);
    click(page7().BitBtn58);
    EXPECT_EQ(dialogs.texts(), QStringList{"If Continue,All Setting will be Clear(Y/N)?"});
    EXPECT_EQ(key("Pro_Name"), QString(7, '\\'));
    EXPECT_EQ(key("o_pid"), QString(7, '\\'));
    EXPECT_EQ(key("o_mux_info"), QString(490, '0'));
    EXPECT_EQ(key("o_i_pg"), QString(30, ','));
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(page7().ProgressBar5->Position(), 0);
    EXPECT_TRUE(fake.Frames().isEmpty());
    EXPECT_TRUE(page7().BitBtn58->isEnabled());
}

TEST_F(Demod7PageTest, SendFailsAndDeleteFindsNoProgramInBothLanguages) {
    for (const char* language : {"0", "1"}) {
        // The first pass has no window yet and opens one on the device. The second rebuilds it
        // after changing the language, then selects the device and page again.
        if (frm) {
            frm.reset();
            set("system", "language", language);
            openShown();
            clickNode("D");
            frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet25"));
        } else {
            open(language);
        }
        enterTab(1);
        ScriptedDialogs dialogs;
        // Send reports "Error!" in either language, while the Delete message is translated. One
        // recorder collects both, so the list also fixes their order.
        click(page7().BitBtn56);
        click(page7().BitBtn57);
        const bool cn = QString::fromLatin1(language) == "1";
        // The English text contains a full-width apostrophe, and the comparison is exact.
        EXPECT_EQ(dialogs.texts(), (QStringList{"Error!", cn ? QString::fromUtf8("请选择节目！")
                                                              : QString("You haven＇t Choosed program!")}));
        EXPECT_TRUE(page7().BitBtn56->isEnabled());
        EXPECT_TRUE(fake.Frames().isEmpty());
    }
}

TEST_F(Demod7PageTest, PidListOfSevenChannelsDeleteAndClear) {
    open();
    set("D", "pass_pid", "00200030\\\\\\\\\\\\00400050\\");
    set("D", "o_pid", "0030,\\\\\\\\\\\\0050,\\");
    enterTab(4);
    plat::TListView* list = frm->parts.demod().ListView271;
    // Six backslashes stand between the two entries in the key, which puts the second in the
    // seventh group. Two rows therefore come from channels 1 and 7.
    ASSERT_EQ(list->Items.Count(), 2);
    EXPECT_EQ(list->Items.Item(1)->Caption(), "7");
    // Row 1 is channel 7's entry. Deleting it must empty the last group and leave its closing
    // backslash in place.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->Items.Item(1)).center());
    click(page7().BitBtn68);
    EXPECT_EQ(key("pass_pid"), "00200030\\\\\\\\\\\\\\");
    EXPECT_EQ(key("o_pid"), "0030,\\\\\\\\\\\\\\");
    click(page7().BitBtn69);
    EXPECT_EQ(key("pass_pid"), QString(7, '\\'));
    EXPECT_EQ(key("o_pid"), QString(7, '\\'));
    ScriptedDialogs dialogs;
    // With the list already cleared, the button still ends with "Finish!" and sends nothing.
    click(page7().BitBtn71);
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish!"});
    EXPECT_TRUE(fake.Frames().isEmpty());
}

TEST_F(Demod7PageTest, RealTimeTabStopsTheAlarmPollAtItsFirstTick) {
    open();
    // Switched on by hand, so that its stopping can be put down to Timer8's tick.
    frm->alarms.Timer1->SetEnabled(true);
    enterTab(5);
    EXPECT_TRUE(page7().Timer8->Enabled());
    // Entering the tab only starts Timer8; the alarm poll runs on until the first tick.
    EXPECT_TRUE(frm->alarms.Timer1->Enabled());
    // The handler is called directly, so the test does not depend on the timer's interval.
    page7().Timer8->OnTimer();
    EXPECT_FALSE(frm->alarms.Timer1->Enabled());
    page7().Timer8->OnTimer();
    EXPECT_TRUE(page7().Timer8->Enabled());
    // Leaving the tab has to stop Timer8 again.
    enterTab(0);
    EXPECT_FALSE(page7().Timer8->Enabled());
}

TEST_F(Demod7PageTest, TsDataAndTunerSetCheckButSendNothing) {
    open();
    enterTab(2);
    ScriptedDialogs dialogs;
    // 999 is just below the range and is refused; 38000 then passes and reports "Finish!" without
    // a frame. The tuner's 2999 is likewise one below its lowest frequency. All three messages
    // gather in one list, in the order of the clicks.
    type(page7().Edit46, "999");
    click(page7().BitBtn60);
    type(page7().Edit46, "38000");
    click(page7().BitBtn60);
    enterTab(0);
    type(page7().Frequency7, "2999");
    click(page7().BitBtn52);
    EXPECT_EQ(dialogs.texts(), (QStringList{"scope 1000 - 150000", "Finish!", "Down Frequency Overflow!"}));
    EXPECT_TRUE(fake.Frames().isEmpty());
}

} // namespace
