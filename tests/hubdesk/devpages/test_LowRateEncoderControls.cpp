// The low-rate encoder page's channel controls as the operator edits them
// after a tree click read the device: picture bars and edits coupled within
// their limits, the coding format's aspect list and GOP choice, channel 4's
// input interface and the key filters.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "tests/hubdesk/ControlsApart.h"
#include "tests/hubdesk/devpages/EditBarCases.h"
#include "tests/hubdesk/devpages/LowRateEncoderDevice.h"
#include "tests/support/QtPrinters.h"

#include <QGroupBox>

namespace lowratecontrols {

using lowratefixture::LowRateEncoderFixture;

// Each test calls openPage() first, so the widgets hold what the page read, and then drives them
// as an operator would, with clicks and typed keys. Widgets are reached either by object name
// through ctl() or through the members of page(). Most checks look at the partner of the widget
// just touched: the bar after an edit, the list after a radio button, the group box after the
// input choice.
class LowRateEncoderControlsTest : public LowRateEncoderFixture {
protected:
    LowRateEncoderPage& page() { return frm->parts.devPages().lowRatePage(); }
    template <class W = QWidget>
    W* ctl(const QString& name) const {
        // findChild matches the type as well as the object name, so a widget of another class
        // under this name also counts as missing. EXPECT_NE records that with the name but does
        // not end the test.
        W* w = frm->window.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static QStringList items(plat::TComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->Items.Count(); ++i)
            out << box->Items.Strings(i);
        return out;
    }
};

TEST_F(LowRateEncoderControlsTest, PictureEditsAndBarsFollowEachOtherWithinTheirLimits) {
    openPage();
    // The read put the device's values into the edits, and the bars followed.
    EXPECT_EQ(ctl<plat::TScrollBar>("ScrollBar35")->Position(), 128);
    // ScrollBar38 belongs to channel 1's fourth picture value, the signed one, so -1 is an
    // ordinary position here.
    EXPECT_EQ(ctl<plat::TScrollBar>("ScrollBar38")->Position(), -1);
    // Each row gives the edit, the typed text, the text left in it, the bar and its position. A
    // value above the limit is rewritten in the edit as well (300 becomes 255), one below the
    // limit only stops the bar (-200 stays as text, the bar stands at -127), and an emptied edit
    // turns into 0.
    expectEditBarCases(frm.get(),
                       {
                           {"g4e1A", "300", "255", "ScrollBar35", 255},
                           {"g4e2B", "77", "77", "ScrollBar40", 77},
                           {"g4e4C", "256", "255", "ScrollBar49", 255},
                           {"g4e4C", "255", "255", "ScrollBar49", 255},
                           {"g4e3D", "200", "128", "ScrollBar46", 128},
                           {"g4e3D", "-200", "-200", "ScrollBar46", -127},
                           {"g4e3D", "-5", "-5", "ScrollBar46", -5},
                           {"g4e1C", "", "0", "ScrollBar37", 0},
                           {"g4e2D", "", "0", "ScrollBar42", 0},
                       },
                       [](plat::TEdit* e, const QString& keys) { type(e, keys); });

    // A text that is no number leaves the bar where it was, silently.
    type(ctl<plat::TEdit>("g4e4A"), "40");
    // The bar follows key by key: the 4 moves it from 40 to 4, and the a makes the text no number,
    // so the bar stays at 4.
    type(ctl<plat::TEdit>("g4e4A"), "4a");
    EXPECT_EQ(ctl<plat::TEdit>("g4e4A")->Text(), "4a");
    EXPECT_EQ(ctl<plat::TScrollBar>("ScrollBar47")->Position(), 4);

    // The user's scroll shows in the edit.
    QTest::keyClick(ctl<plat::TScrollBar>("ScrollBar36"), Qt::Key_End);
    EXPECT_EQ(ctl<plat::TEdit>("g4e1B")->Text(), "255");
    QTest::keyClick(ctl<plat::TScrollBar>("ScrollBar50"), Qt::Key_Home);
    EXPECT_EQ(ctl<plat::TEdit>("g4e4D")->Text(), "-127");
}

TEST_F(LowRateEncoderControlsTest, CodingFormatDecidesTheAspectListAndTheGop) {
    openPage();
    LowRateEncoderPage& p = page();
    const QStringList mpeg4{"1:1", "12:1", "10:1", "16:1", "40:33"};
    const QStringList mpeg2{"1:1", "4:3", "16:9", "2.21:1"};
    // Channel 3 read as MPEG2 with 16:9 and IBBP.
    EXPECT_EQ(p.Channels[2].aspect->Text(), "16:9");
    EXPECT_TRUE(ctl<plat::TRadioButton>("g4e3G")->Checked());

    // In these names the first digit is the channel and the second the control: 3 is MPEG2, 4 is
    // MPEG4, 9 the aspect list. Choosing MPEG4 drops the 16:9 and the GOP choice that were read,
    // back to the first aspect and g4e3E.
    click(ctl<plat::TRadioButton>("g4e34"));
    EXPECT_EQ(items(ctl<plat::TComboBox>("g4e39")), mpeg4);
    EXPECT_EQ(ctl<plat::TComboBox>("g4e39")->Text(), "1:1");
    EXPECT_FALSE(ctl<QGroupBox>("GroupBox134")->isEnabled());
    EXPECT_TRUE(ctl<plat::TRadioButton>("g4e3E")->Checked());
    // The other channels keep theirs.
    EXPECT_EQ(items(ctl<plat::TComboBox>("g4e29")), mpeg2);
    EXPECT_TRUE(ctl<QGroupBox>("GroupBox126")->isEnabled());

    // Going back to MPEG2 refills the list and frees the GOP group, but the earlier 16:9 and g4e3G
    // do not return.
    click(ctl<plat::TRadioButton>("g4e33"));
    EXPECT_EQ(items(ctl<plat::TComboBox>("g4e39")), mpeg2);
    EXPECT_EQ(ctl<plat::TComboBox>("g4e39")->Text(), "1:1");
    EXPECT_TRUE(ctl<QGroupBox>("GroupBox134")->isEnabled());
    EXPECT_TRUE(ctl<plat::TRadioButton>("g4e3E")->Checked());

    // What the user chose is what "Send Setting" sends: MPEG4 with 1:1 and IP.
    click(ctl<plat::TRadioButton>("g4e14"));
    // The channel number counts from 1 here, while Channels counts from 0. Comparing with mid()
    // makes a text with too few fields fail the check instead of indexing past the end of the
    // list.
    const QStringList sent = p.LowRateChannelText(1).split(';');
    EXPECT_EQ(sent.mid(1, 1), QStringList{"1"});
    EXPECT_EQ(sent.mid(5, 2), (QStringList{"1", "1"}));
}

TEST_F(LowRateEncoderControlsTest, SdiTakesThePictureAndSamplingChoicesAway) {
    openPage();
    LowRateEncoderPage& p = page();
    // Version 3.0 reads the input interface: CVBS.
    EXPECT_TRUE(p.scvbs->Checked());
    EXPECT_TRUE(ctl<QGroupBox>("GroupBox143")->isEnabled());
    EXPECT_TRUE(ctl<QGroupBox>("GroupBox117")->isEnabled());
    // g4eK is chosen first so that the check on g4eM proves SDI moved the choice.
    click(p.g4eK);
    click(p.ssdi);
    EXPECT_TRUE(p.g4eM->Checked());
    EXPECT_FALSE(p.g4eK->Checked());
    EXPECT_FALSE(ctl<QGroupBox>("GroupBox143")->isEnabled());
    EXPECT_FALSE(ctl<QGroupBox>("GroupBox117")->isEnabled());
    // Channel 4's other groups and the other channels' pictures stay usable.
    EXPECT_TRUE(p.Channels[3].gopGroup->isEnabled());
    EXPECT_TRUE(p.Channels[2].pictureGroup->isEnabled());
    // CVBS enables both groups again but does not bring back g4eK.
    click(p.scvbs);
    EXPECT_TRUE(ctl<QGroupBox>("GroupBox143")->isEnabled());
    EXPECT_TRUE(ctl<QGroupBox>("GroupBox117")->isEnabled());
    EXPECT_TRUE(p.g4eM->Checked());
}

TEST_F(LowRateEncoderControlsTest, EveryControlOfEveryTabStandsApart) {
    openPage();
    showTabsOf(page().PageControl10);
    EXPECT_EQ(testsupport::overlapsOfTabs(page().PageControl10), QStringList());
    // Channel 4's input interface stands below its picture values.
    showTabsOf(page().scvbs);
    // geometry() is relative to the parent widget, so the comparison holds only while both boxes
    // share one parent.
    const QRect picture = ctl<QGroupBox>("GroupBox143")->geometry();
    const QRect inputs = ctl<QGroupBox>("GroupBox166")->geometry();
    EXPECT_GE(inputs.top(), picture.bottom());
}

TEST_F(LowRateEncoderControlsTest, KeyFiltersOfThePidAndRateEdits) {
    openPage();
    // PID edits keep hex digits in the case typed, four at most: 0x1f loses its x, 123456 its last
    // two digits. A refused key alone leaves the old text, here 0020. The rate edit takes decimal
    // digits only, so it drops the a that a PID edit would keep.
    struct Case {
        const char* edit;
        const char* typed;
        const char* text;
    } cases[] = {
        {"g4e1pmt", "0x1f", "01f"}, {"g4e2video", "01G-a", "01a"}, {"g4e3pcr", "fFfF", "fFfF"},
        {"g4e4audio", "123456", "1234"}, {"g4e2pmt", "-", "0020"},     {"g4eraten", "12a-3.4", "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " <- " + c.typed);
        type(ctl<plat::TEdit>(c.edit), c.typed);
        EXPECT_EQ(ctl<plat::TEdit>(c.edit)->Text(), c.text);
    }
    // Backspace must pass the filter too; the edit still holds 1234 from its row above.
    QTest::keyClick(ctl<plat::TEdit>("g4e4audio"), Qt::Key_Backspace);
    EXPECT_EQ(ctl<plat::TEdit>("g4e4audio")->Text(), "123");
}

TEST_F(LowRateEncoderControlsTest, EveryChannelsControlsServeTheirOwnChannel) {
    openPage();
    const char* const pictures = "ABCD";
    for (int n = 1; n <= 4; ++n) {
        for (int i = 0; i < 4; ++i) {
            // Bars are numbered four to a channel from 35: channel 3's fourth is 35 + 8 + 3 = 46,
            // paired with g4e3D.
            const QString barName = QStringLiteral("ScrollBar%1").arg(35 + 4 * (n - 1) + i);
            const QString editName = QStringLiteral("g4e%1%2").arg(n).arg(QLatin1Char(pictures[i]));
            SCOPED_TRACE((barName + " / " + editName).toStdString());
            auto* bar = ctl<plat::TScrollBar>(barName);
            auto* edit = ctl<plat::TEdit>(editName);
            showTabsOf(bar);
            QTest::keyClick(bar, Qt::Key_End);
            // The fourth value of each channel runs from -127 to 128, the other three from 0 to
            // 255.
            EXPECT_EQ(edit->Text(), i == 3 ? "128" : "255");
            QTest::keyClick(bar, Qt::Key_Home);
            EXPECT_EQ(edit->Text(), i == 3 ? "-127" : "0");
            // The numbers 10 to 43 differ for every pair and lie within both ranges, so a bar tied
            // to another channel's edit would show a wrong position.
            type(edit, QString::number(10 * n + i));
            EXPECT_EQ(bar->Position(), 10 * n + i);
        }
        // The 9 is appended after arg() because "%19" in the pattern would be taken as place
        // marker 19. The same goes for the 4 and the 3 below.
        const QString aspect = QStringLiteral("g4e%1").arg(n) + "9";
        click(ctl<plat::TRadioButton>(QStringLiteral("g4e%1").arg(n) + "4"));
        EXPECT_EQ(ctl<plat::TComboBox>(aspect)->Items.Count(), 5) << n;
        EXPECT_FALSE(page().Channels[std::size_t(n - 1)].gopGroup->isEnabled()) << n;
        click(ctl<plat::TRadioButton>(QStringLiteral("g4e%1").arg(n) + "3"));
        EXPECT_EQ(ctl<plat::TComboBox>(aspect)->Items.Count(), 4) << n;
        EXPECT_TRUE(page().Channels[std::size_t(n - 1)].gopGroup->isEnabled()) << n;
        for (const char* pid : {"pmt", "video", "audio", "pcr"}) {
            const QString name = QStringLiteral("g4e%1%2").arg(n).arg(QLatin1String(pid));
            // The x, g and minus are refused, which leaves 1B, so each PID edit of each channel is
            // shown to have the filter.
            type(ctl<plat::TEdit>(name), "x1g-B");
            EXPECT_EQ(ctl<plat::TEdit>(name)->Text(), "1B") << name.toStdString();
        }
    }
}

} // namespace lowratecontrols
