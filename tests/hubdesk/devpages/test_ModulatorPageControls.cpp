// The spin buttons and key filters of the modulator pages and the H.264
// encoder's input choice, clicked and typed as the user does.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/QtPrinters.h"

#include <QGroupBox>

namespace {

class ModulatorPageControlsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        openShown();
    }
    DeviceParameterPages& page() { return frm->devPages(); }
    void showPage(const QString& code) {
        frm->DeviceTypeCode = devkind::FromCode(code);
        frm->ShowDevicePages(frm->DeviceTypeCode);
        QCoreApplication::processEvents();
    }
    // On the button's circle: the rest of a wide button takes no clicks.
    static void choose(plat::TRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    static void press(QToolButton* arrow) {
        ASSERT_TRUE(arrow->isVisible());
        QTest::mouseClick(arrow, Qt::LeftButton);
    }
};

TEST_F(ModulatorPageControlsTest, SpinButtonsStepWithinTheirRanges) {
    EXPECT_EQ(page().WRFEdit->Text(), "35000");
    EXPECT_EQ(page().WATEdit->Text(), "0");
    EXPECT_EQ(page().qpsk1->Text(), "450");
    EXPECT_EQ(page().qpsk2->Text(), "1000");
    EXPECT_EQ(page().qpsk3->Text(), "0");
    EXPECT_EQ(page().ComboBoxIO->Text(), "Input");

    enum Way { Down, Up };
    struct Case {
        const char* code;
        plat::TEdit* DeviceParameterPages::*edit;
        plat::TSpinButton* DeviceParameterPages::*spin;
        const char* before;
        Way way;
        const char* after;
    } cases[] = {
        {"5", &DeviceParameterPages::WRFEdit, &DeviceParameterPages::SpinButton1, "35000", Down, "35000"},
        {"5", &DeviceParameterPages::WRFEdit, &DeviceParameterPages::SpinButton1, "35000", Up, "35125"},
        {"5", &DeviceParameterPages::WRFEdit, &DeviceParameterPages::SpinButton1, "44000", Up, "44000"},
        {"5", &DeviceParameterPages::WRFEdit, &DeviceParameterPages::SpinButton1, "35010", Down, "35000"},
        {"5", &DeviceParameterPages::WRFEdit, &DeviceParameterPages::SpinButton1, "43990", Up, "44000"},
        {"5", &DeviceParameterPages::WRFEdit, &DeviceParameterPages::SpinButton1, "35010", Up, "35135"},
        {"5", &DeviceParameterPages::WRFEdit, &DeviceParameterPages::SpinButton1, "abc", Up, "abc"},
        {"5", &DeviceParameterPages::WATEdit, &DeviceParameterPages::SpinButton2, "20", Up, "20"},
        {"5", &DeviceParameterPages::WATEdit, &DeviceParameterPages::SpinButton2, "20", Down, "19.5"},
        {"5", &DeviceParameterPages::WATEdit, &DeviceParameterPages::SpinButton2, "0.5", Down, "0"},
        {"5", &DeviceParameterPages::WATEdit, &DeviceParameterPages::SpinButton2, "0", Down, "0"},
        {"5", &DeviceParameterPages::WATEdit, &DeviceParameterPages::SpinButton2, "19.7", Up, "20"},
        {"5", &DeviceParameterPages::WATEdit, &DeviceParameterPages::SpinButton2, "0.2", Down, "0"},
        {"61", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "250", Down, "250"},
        {"61", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "250.000005", Down, "250.000000"},
        {"61", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "750", Up, "750"},
        {"62", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "300", Down, "300"},
        {"62", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "300", Up, "300.000005"},
        {"63", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "2149.999998", Up, "2150.000000"},
        {"64", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "73", Up, "73"},
        {"64", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "67.000003", Down, "67.000000"},
        {"65", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "1700", Up, "1700"},
        {"65", &DeviceParameterPages::qpsk1, &DeviceParameterPages::SpinButton3, "1.000000", Up, "1.000005"},
        {"61", &DeviceParameterPages::qpsk3, &DeviceParameterPages::SpinButton4, "20", Up, "20"},
        {"61", &DeviceParameterPages::qpsk3, &DeviceParameterPages::SpinButton4, "19.5", Up, "20.0"},
        {"61", &DeviceParameterPages::qpsk3, &DeviceParameterPages::SpinButton4, "0", Down, "0"},
        {"61", &DeviceParameterPages::qpsk3, &DeviceParameterPages::SpinButton4, "2.5", Down, "2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.before + (c.way == Up ? " up" : " down"));
        showPage(c.code);
        plat::TEdit* edit = page().*c.edit;
        plat::TSpinButton* spin = page().*c.spin;
        edit->SetText(c.before);
        press(c.way == Up ? spin->UpButton() : spin->DownButton());
        EXPECT_EQ(edit->Text(), c.after);
    }
}

TEST_F(ModulatorPageControlsTest, TheIfButtonsReachEveryStepOfTheRangeAndStop) {
    showPage("5");
    int steps = 0;
    for (QString before; before != page().WRFEdit->Text(); ++steps) {
        before = page().WRFEdit->Text();
        press(page().SpinButton1->UpButton());
    }
    EXPECT_EQ(steps - 1, 72);
    EXPECT_EQ(page().WRFEdit->Text(), "44000");
}

TEST_F(ModulatorPageControlsTest, QpskEditsTakeDigitsOnly) {
    showPage("61");
    for (plat::TEdit* e : {page().qpsk1, page().qpsk2, page().qpsk3}) {
        e->clear();
        QTest::keyClicks(e, "4.5a-0");
        EXPECT_EQ(e->Text(), "450") << e->objectName().toStdString();
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->Text(), "45");
    }
}

TEST_F(ModulatorPageControlsTest, DigitalInputsSwitchTheAudioChoiceOff) {
    showPage("11");
    DeviceParameterPages& p = page();
    ASSERT_TRUE(p.SystemParameterTab->isVisible());
    EXPECT_EQ(p.PageControl46->tabText(0), "System parameter");
    choose(p.h2642[1]); // "inbalance"
    struct Step {
        int input; // 0 CVBS .. 3 SDI
        bool audio;
    } steps[] = {{3, false}, {0, true}, {2, false}, {1, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(p.h2641[std::size_t(s.input)]->text().toStdString());
        choose(p.h2641[std::size_t(s.input)]);
        EXPECT_EQ(p.h2642[0]->isEnabled(), s.audio);
        EXPECT_EQ(p.h2642[1]->isEnabled(), s.audio);
        EXPECT_TRUE(p.h2642[1]->Checked()); // the choice itself is kept
    }
}

} // namespace
