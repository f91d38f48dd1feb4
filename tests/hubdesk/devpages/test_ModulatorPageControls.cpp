// The spin buttons and key filters of the modulator pages and the H.264
// encoder's input choice, clicked and typed as the user does.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/QtPrinters.h"

#include <functional>
#include <QGroupBox>

namespace {

// The window is open before each test body runs, so the tests can send real mouse and key events.
// A body first calls showPage with a kind's code, then reaches the widgets through page().
class ModulatorPageControlsTest : public MainWindowFixture {
protected:
    // The base set-up comes first and the window is shown after it. press() needs this order, as a
    // widget counts as visible only when its parents are shown too.
    void SetUp() override {
        MainWindowFixture::SetUp();
        openShown();
    }
    DeviceParameterPages& page() { return frm->parts.devPages(); }
    // The kind is stored in the tree as well as passed to the frame, so both agree on the device.
    // Pending events are then handled, so that the page is in place before a click is sent to it.
    void showPage(const QString& code) {
        frm->tree.DeviceTypeCode = devkind::FromCode(code);
        frm->frame.ShowDevicePages(frm->tree.DeviceTypeCode);
        QCoreApplication::processEvents();
    }
    // On the button's circle: the rest of a wide button takes no clicks.
    static void choose(plat::TRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    // A failed ASSERT_TRUE leaves only this helper, not the calling test: the click is skipped,
    // the failure is recorded and the caller carries on.
    static void press(QToolButton* arrow) {
        ASSERT_TRUE(arrow->isVisible());
        QTest::mouseClick(arrow, Qt::LeftButton);
    }
};

TEST_F(ModulatorPageControlsTest, SpinButtonsStepUnlessTheirOwnTestStopsThem) {
    // These are the start values, read before any page has been shown. The range walk in the next
    // test relies on the 35000.
    EXPECT_EQ(page().qamPage().WRFEdit->Text(), "35000");
    EXPECT_EQ(page().qamPage().WATEdit->Text(), "0");
    EXPECT_EQ(page().qpskPage().qpsk1->Text(), "450");
    EXPECT_EQ(page().qpskPage().qpsk2->Text(), "1000");
    EXPECT_EQ(page().qpskPage().qpsk3->Text(), "0");
    EXPECT_EQ(page().qpskPage().ComboBoxIO->Text(), "Input");

    enum Way { Down, Up };
    // An edit and its spin button, on the page of the code's kind.
    struct Case {
        const char* code;
        // Edit and spin button are held as getters, so the widgets are looked up only when a case
        // runs, after its page has been shown.
        std::function<plat::TEdit*()> edit;
        std::function<plat::TSpinButton*()> spin;
        const char* before;
        Way way;
        const char* after;
    };
    // Turns two member pointers into a pair of getters, first the edit and second its spin button.
    // The member pointers are captured by value because the getters outlive this call.
    const auto qam = [this](plat::TEdit* QamModulatorPage::*e, plat::TSpinButton* QamModulatorPage::*b) {
        return std::pair<std::function<plat::TEdit*()>, std::function<plat::TSpinButton*()>>{
            [this, e] { return page().qamPage().*e; }, [this, b] { return page().qamPage().*b; }};
    };
    const auto qpsk = [this](plat::TEdit* QpskModulatorPage::*e, plat::TSpinButton* QpskModulatorPage::*b) {
        return std::pair<std::function<plat::TEdit*()>, std::function<plat::TSpinButton*()>>{
            [this, e] { return page().qpskPage().*e; }, [this, b] { return page().qpskPage().*b; }};
    };
    const auto if1 = qam(&QamModulatorPage::WRFEdit, &QamModulatorPage::SpinButton1);
    const auto att2 = qam(&QamModulatorPage::WATEdit, &QamModulatorPage::SpinButton2);
    const auto rf3 = qpsk(&QpskModulatorPage::qpsk1, &QpskModulatorPage::SpinButton3);
    const auto att4 = qpsk(&QpskModulatorPage::qpsk3, &QpskModulatorPage::SpinButton4);
    // The buttons add or subtract a whole step; each stays only where its
    // own test says (QAM and the attenuations' down: on the end exactly).
    const Case cases[] = {
        {"5", if1.first, if1.second, "35000", Down, "35000"},
        {"5", if1.first, if1.second, "35000", Up, "35125"},
        {"5", if1.first, if1.second, "44000", Up, "44000"},
        {"5", if1.first, if1.second, "44000", Down, "43875"},
        {"5", if1.first, if1.second, "35010", Down, "34885"},
        {"5", if1.first, if1.second, "34885", Down, "34760"},
        {"5", if1.first, if1.second, "43885", Up, "44010"},
        {"5", if1.first, if1.second, "44010", Up, "44135"},
        {"5", if1.first, if1.second, "35010", Up, "35135"},
        {"5", if1.first, if1.second, "abc", Up, "abc"},
        {"5", att2.first, att2.second, "20", Up, "20"},
        {"5", att2.first, att2.second, "20", Down, "19.5"},
        {"5", att2.first, att2.second, "0.5", Down, "0"},
        {"5", att2.first, att2.second, "0", Down, "0"},
        {"5", att2.first, att2.second, "19.7", Up, "20.2"},
        {"5", att2.first, att2.second, "0.2", Down, "-0.3"},
        {"61", rf3.first, rf3.second, "250", Down, "250"},
        {"61", rf3.first, rf3.second, "249.9", Down, "249.9"},
        {"61", rf3.first, rf3.second, "250.000005", Down, "250.000000"},
        {"61", rf3.first, rf3.second, "250.000003", Down, "249.999998"},
        {"61", rf3.first, rf3.second, "749.999998", Up, "750.000003"},
        {"61", rf3.first, rf3.second, "750", Up, "750"},
        {"62", rf3.first, rf3.second, "300", Down, "300"},
        {"62", rf3.first, rf3.second, "300", Up, "300.000005"},
        {"63", rf3.first, rf3.second, "2149.999998", Up, "2150.000003"},
        {"64", rf3.first, rf3.second, "73", Up, "73"},
        {"64", rf3.first, rf3.second, "67.000003", Down, "66.999998"},
        {"65", rf3.first, rf3.second, "1700", Up, "1700"},
        {"65", rf3.first, rf3.second, "1.000000", Up, "1.000005"},
        {"61", att4.first, att4.second, "20", Up, "20"},
        {"61", att4.first, att4.second, "20.3", Up, "20.3"},
        {"61", att4.first, att4.second, "19.5", Up, "20.0"},
        {"61", att4.first, att4.second, "19.8", Up, "20.3"},
        {"61", att4.first, att4.second, "0", Down, "0"},
        {"61", att4.first, att4.second, "0.3", Down, "-0.2"},
        {"61", att4.first, att4.second, "-0.2", Down, "-0.7"},
        {"61", att4.first, att4.second, "2.5", Down, "2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.before + (c.way == Up ? " up" : " down"));
        // The page must be shown before the arrow is pressed, since press() refuses a hidden one.
        showPage(c.code);
        plat::TEdit* edit = c.edit();
        plat::TSpinButton* spin = c.spin();
        // Each case sets its own start text, so no case depends on the one before. Setting it from
        // code also allows texts such as "249.9", which the QPSK edits' key filter would not let a
        // user type.
        edit->SetText(c.before);
        press(c.way == Up ? spin->UpButton() : spin->DownButton());
        EXPECT_EQ(edit->Text(), c.after);
    }
}

TEST_F(ModulatorPageControlsTest, TheIfButtonsReachEveryStepOfTheRangeAndStop) {
    showPage("5");
    int steps = 0;
    // The null first value differs from the edit's text, so the loop starts; it ends when a press
    // leaves the text unchanged.
    for (QString before; before != page().qamPage().WRFEdit->Text(); ++steps) {
        before = page().qamPage().WRFEdit->Text();
        press(page().qamPage().SpinButton1->UpButton());
    }
    // The last press changes nothing but is counted, hence the minus one: (44000 - 35000) / 125 =
    // 72 real steps.
    EXPECT_EQ(steps - 1, 72);
    EXPECT_EQ(page().qamPage().WRFEdit->Text(), "44000");
}

TEST_F(ModulatorPageControlsTest, QpskEditsTakeDigitsOnly) {
    showPage("61");
    for (plat::TEdit* e : {page().qpskPage().qpsk1, page().qpskPage().qpsk2, page().qpskPage().qpsk3}) {
        e->clear();
        // The point, letter and minus are dropped one by one while the digits around them stay, so
        // the six keys leave "450".
        QTest::keyClicks(e, "4.5a-0");
        EXPECT_EQ(e->Text(), "450") << e->objectName().toStdString();
        // Backspace must pass the filter although it is not a digit, or typed text could not be
        // corrected.
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->Text(), "45");
    }
}

TEST_F(ModulatorPageControlsTest, DigitalInputsSwitchTheAudioChoiceOff) {
    showPage("11");
    DeviceParameterPages& p = page();
    ASSERT_TRUE(p.h264Page().SystemParameterTab->isVisible());
    EXPECT_EQ(p.h264Page().PageControl46->tabText(0), "System parameter");
    // The second audio choice is made while the buttons still take clicks, so the loop can check
    // that it survives being disabled.
    choose(p.h264Page().h2642[1]); // "inbalance"
    struct Step {
        int input; // 0 CVBS .. 3 SDI
        // The inputs alternate between digital and analogue, so each step after the first has to
        // flip the enabled state; in the order 0, 1, 2, 3 it would change only once.
        bool audio;
    } steps[] = {{3, false}, {0, true}, {2, false}, {1, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(p.h264Page().h2641[std::size_t(s.input)]->text().toStdString());
        choose(p.h264Page().h2641[std::size_t(s.input)]);
        EXPECT_EQ(p.h264Page().h2642[0]->isEnabled(), s.audio);
        EXPECT_EQ(p.h264Page().h2642[1]->isEnabled(), s.audio);
        EXPECT_TRUE(p.h264Page().h2642[1]->Checked()); // the choice itself is kept
    }
}

} // namespace
