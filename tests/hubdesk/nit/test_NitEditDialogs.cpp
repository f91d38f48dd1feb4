// The "NIT Edit" dialogs as the user drives them from the pages' NIT tabs:
// "Add" and "Edit" typed into the real dialog store the stream in the
// [system] keys of the page's output and refresh the page's lists; every
// refusal leaves Setting.vqs as it was; every way out enables the main
// window again.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/demod/Demod7Page.h"
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/nit/NitEditDialogs.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/FileDialogs.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeDemodulator.h"
#include "tests/support/FakeTwoOutputMux.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTabBar>

namespace {

using testsupport::FakeDemodulator;
using testsupport::FakeTcpDevice;
using testsupport::FakeTwoOutputMux;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// The two-output multiplexer counts as two pages, one for each output. Both use the same widgets
// and the same dialog and differ in the chosen radio button and in the key suffix, "1" or "2".
enum class Page { MuxCh1, MuxCh2, Demod6, Demod7 };

// Drives the real main window against three fake devices. A test calls openIn() to build the
// window, enter() to reach a NIT tab, then takes tab() and dialog() to get at the widgets. The
// page widgets go with frm, so pointers from tab() must be fetched again after frm.reset().
class NitEditDialogTest : public MainWindowFixture {
protected:
    // Declared before the fakes below, which hold on to them: members are built in this order and
    // destroyed in reverse.
    FakeTcpDevice muxDev, d6Dev, d7Dev;
    FakeTwoOutputMux mux{muxDev};
    FakeDemodulator d6{d6Dev, demod::SixChannel};
    FakeDemodulator d7{d7Dev, demod::SixChannel};

    void SetUp() override {
        // The base fixture comes first, since the tree and the settings written below belong to
        // it.
        MainWindowFixture::SetUp();
        mux.SetRegister(0x80, hexBytes("01 82"));
        d6.SetVersionCode(26);
        for (FakeTcpDevice* d : {&muxDev, &d6Dev, &d7Dev})
            d->start();
        writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tMux", "\tQPSK Demodulator-6(6B)", "\t\tD6",
                   "\tQPSK Demodulator(7 in 1)", "\t\tD7"});
        // One stream of each family on each output before the test.
        for (const char* o : {"1", "2"}) {
            // Every item ends in a comma, so "1," is a list of one. The stream ids differ by
            // family, 1 for cable and 2 for satellite, so an entry read from or written to the
            // wrong family's keys shows up.
            for (const auto& [k, v] : {std::pair{"qam_ts_id_", "1,"}, std::pair{"qam_net_id_", "1,"},
                                       std::pair{"qam_rf_", "474,"}, std::pair{"qam_symbol_rate_", "6.875,"},
                                       std::pair{"qam_parameter_", "64QAM,"}, std::pair{"qpsk_ts_id_", "2,"},
                                       std::pair{"qpsk_net_id_", "1,"}, std::pair{"qpsk_rf_", "12.5,"},
                                       std::pair{"qpsk_symbol_rate_", "27.5,"},
                                       std::pair{"qpsk_parameter_", "linearity-plane,"}})
                set("system", QString::fromLatin1(k) + o, v);
        }
        set("system", "net_id", "7");
        set("system", "net_name", "DTV");
    }

    // Language "0" is English and "1" Chinese. It is written before openShown(), so the window
    // starts with it. The addresses are those of the devices that SetUp has already started.
    void openIn(const char* language) {
        set("system", "language", language);
        openShown();
        frm->link.IdTCPClient.setReadTimeout(300);
        set("Mux", "IP Address", muxDev.address());
        set("D6", "IP Address", d6Dev.address());
        set("D7", "IP Address", d7Dev.address());
    }

    // The page's device clicked, its page and NIT tab shown (the two-output
    // multiplexer's with the output chosen).
    void enter(Page p) {
        // MuxCh1 clicks no radio button, so it lands on output 1 only while that is the one
        // chosen. A test that has been on CH2 must choose it again, as show() does in the size
        // test.
        const bool twoMux = p == Page::MuxCh1 || p == Page::MuxCh2;
        clickNode(twoMux ? "Mux" : p == Page::Demod6 ? "D6" : "D7");
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at(twoMux ? "TabSheet2" : p == Page::Demod6 ? "TabSheet18"
                                                                                                 : "TabSheet25"));
        plat::TPageControl* tabs = twoMux ? frm->parts.twoMux().PageControl2
                                   : p == Page::Demod6 ? frm->parts.demod().PageControl4
                                                       : frm->parts.demod().PageControl5;
        QTabBar* bar = tabs->tabBar();
        // The NIT tab is the fourth, index 3, in all three tab controls. A failed ASSERT here
        // leaves enter() only; the test body goes on.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        ASSERT_EQ(tabs->ActivePageIndex(), 3);
        if (p == Page::MuxCh2)
            clickRadio(frm->parts.twoMux().Radiobutton9);
    }
    nitedit::NitTab tab(Page p) const {
        if (p == Page::Demod6)
            return frm->parts.demod().page6().Nit;
        if (p == Page::Demod7)
            return frm->parts.demod().page7().Nit;
        TwoOutputMux& m = frm->parts.twoMux();
        // The fields are filled by position, so this order has to follow the one in NitTab.
        // Nothing here depends on the output: CH1 and CH2 give the same widgets.
        return {m.net_id, m.net_name, m.ListView3, m.ListView4, m.BitBtn19, m.BitBtn23, m.BitBtn20, m.BitBtn21,
                m.BitBtn22, m.BitBtn24};
    }
    // Both demodulator pages share Form12, the multiplexer uses Form8. The result is null once the
    // dialog has been freed, so ask again after each opening instead of keeping the pointer.
    TNitEditForm* dialog(Page p) const {
        EquipmentDialogs& d = shell().equipmentDialogs();
        return p == Page::Demod6 || p == Page::Demod7 ? static_cast<TNitEditForm*>(d.Form12.data()) : d.Form8.data();
    }

    // The checks matter because a click on a hidden or disabled button would do nothing, and the
    // test would then fail further on with a less telling message.
    static void click(QWidget* b) {
        ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // On the indicator: a radio button takes clicks on its label only.
    static void clickRadio(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        ASSERT_TRUE(b->isChecked()) << b->objectName().toStdString();
    }
    static void type(plat::TEdit* e, const QString& text) {
        // Selecting all and deleting first also makes an empty text work: keyClicks() then adds
        // nothing and the box stays blank, which the refusal cases need.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // Chinese comes through the input method, as it is typed.
    static void typeChinese(plat::TEdit* e, const QString& text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        // QTest::keyClicks() passes characters on as Latin-1, which has no place for a character
        // such as U+7F51. A commit event carries the whole string unchanged.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(e, &commit);
    }
    static void clickRow(plat::TListView* v, int row) {
        // A row scrolled out of view has its rectangle outside the viewport and the click would
        // miss it, which matters with the 50 cable rows of the size test. The delay of 1000 ms
        // keeps the click from pairing with an earlier one as a double click.
        v->scrollToItem(v->Items.Item(row));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualItemRect(v->Items.Item(row)).center(), 1000);
    }
    static QStringList rows(plat::TListView* v) { return listRows(v); }
    // The dialog's four boxes typed, the list entry moved down `downs` times.
    static void fill(TNitEditForm* d, const QStringList& values, int downs) {
        type(d->Edit1, values[0]);
        type(d->Edit2, values[1]);
        type(d->Edit3, values[2]);
        type(d->Edit4, values[3]);
        // Moves on from the dialog's own preselection, so 0 keeps that entry and 1 takes the next
        // one.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(d->ComboBox1, Qt::Key_Down);
    }
    QString sys(const QString& k) const { return value("system", k); }
};

// Each case adds a second row and then edits the first, so both appending to the comma lists and
// replacing an item inside them are checked on the same keys.
TEST_F(NitEditDialogTest, AddAndEditStoreTheStreamOfEveryPageAndOutput) {
    const struct Case {
        const char* language;
        Page page;
        bool satellite;
        const char* output; // key suffix
        const char* mode;   // the entry chosen one below the preselection
    } cases[] = {
        {"0", Page::MuxCh1, false, "1", "128QAM"},
        {"0", Page::MuxCh1, true, "1", "linearity-plumb"},
        {"1", Page::Demod6, false, "1", "128QAM"},
        {"0", Page::MuxCh2, true, "2", "linearity-plumb"},
        {"0", Page::Demod6, true, "1", "linearity-plumb"},
        {"0", Page::Demod7, false, "1", "128QAM"},
        {"1", Page::MuxCh2, false, "2", "128QAM"},
        {"1", Page::Demod6, true, "1", "线性-垂直"},
        {"1", Page::Demod7, true, "1", "线性-垂直"},
    };
    const QString english = QStringLiteral("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.page) << " satellite " << c.satellite << " language " << c.language);
        // Taken before openIn() writes the language and the addresses, so that putting it back at
        // the end gives the next case the one-row lists of SetUp.
        const QByteArray before = readBytes(settingsPath());
        frm.reset();
        openIn(c.language);
        enter(c.page);
        const nitedit::NitTab t = tab(c.page);
        const QString family = c.satellite ? "qpsk" : "qam";
        const QString o = QString::fromLatin1(c.output);
        // Builds the key from family, field and output, for example "qam_ts_id_1".
        auto key = [&](const char* field) { return family + '_' + field + '_' + o; };
        plat::TListView* list = c.satellite ? t.qpsk : t.qam;
        ASSERT_EQ(rows(list).size(), 1);

        // Add: the page's own network id and name go to [system] with the entry.
        type(t.netId, "9");
        type(t.netName, "Net A");
        click(c.satellite ? t.addQpsk : t.addQam);
        TNitEditForm* d = dialog(c.page);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(frm->window.isEnabled());
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(QLatin1String(c.language) == english ? "NIT Edit" : "NIT表操作"));
        const QStringList typed = c.satellite ? QStringList{"10", "20", "11.95000", "27.4050"}
                                              : QStringList{"10", "20", "306.0000", "6.8750"};
        // One step down from the preselection: from 64QAM to 128QAM for cable, from
        // linearity-plane to linearity-plumb for satellite. In the Chinese cases the stored text
        // is the Chinese one.
        fill(d, typed, 1);
        click(d->Button1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frm->window.isEnabled());
        // The accepted dialog may be hidden and still waiting for its deletion, so either state
        // will do.
        EXPECT_TRUE(dialog(c.page) == nullptr || !dialog(c.page)->isVisible());
        const QString mode = QString::fromUtf8(c.mode);
        expectValues({{"system", "net_id", "9"}, {"system", "net_name", "Net A"}});
        // The new item follows the old one in all five lists. They run in parallel: item 2 of each
        // key together makes up row 2.
        EXPECT_EQ(sys(key("ts_id")), (c.satellite ? "2,10," : "1,10,"));
        EXPECT_EQ(sys(key("net_id")), "1,20,");
        EXPECT_EQ(sys(key("rf")), (c.satellite ? "12.5,11.95000," : "474,306.0000,"));
        EXPECT_EQ(sys(key("symbol_rate")), (c.satellite ? "27.5,27.4050," : "6.875,6.8750,"));
        EXPECT_EQ(sys(key("parameter")), (c.satellite ? "linearity-plane," : "64QAM,") + mode + ',');
        ASSERT_EQ(rows(list).size(), 2);
        EXPECT_EQ(rows(list)[1], QStringList({typed[0], typed[1], typed[2], typed[3], mode}).join(' '));
        // The other output's keys stay.
        const QString other = o == "1" ? "2" : "1";
        EXPECT_EQ(sys(family + "_ts_id_" + other), (c.satellite ? "2," : "1,"));

        // Edit of the first row: the dialog comes filled from it.
        clickRow(list, 0);
        click(t.edit);
        // Fetched again, because the dialog of the Add step may be gone by now.
        d = dialog(c.page);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Edit1->Text(), c.satellite ? "2" : "1");
        EXPECT_EQ(d->Edit3->Text(), c.satellite ? "12.5" : "474");
        // 64QAM, the mode of the first cable row, is entry 2 of its list; linearity-plane is entry
        // 0 of the satellite one.
        EXPECT_EQ(d->ComboBox1->ItemIndex(), c.satellite ? 0 : 2);
        type(d->Edit3, c.satellite ? "12.3" : "482");
        click(d->Button1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frm->window.isEnabled());
        // Only item 1 changes: "474,306.0000," becomes "482,306.0000,".
        EXPECT_EQ(sys(key("rf")), (c.satellite ? "12.3,11.95000," : "482,306.0000,"));
        EXPECT_EQ(sys(key("ts_id")), (c.satellite ? "2,10," : "1,10,"));
        // A row's text is its cells joined by spaces: stream id, network id, frequency, rate,
        // mode. Index 2 is the frequency.
        EXPECT_EQ(rows(list)[0].split(' ')[2], c.satellite ? "12.3" : "482");
        // The window goes before the file is put back, so nothing it might still write can land on
        // the restored settings.
        frm.reset();
        MainWindowFixture::writeBytes(settingsPath(), before);
    }
}

// Compares the settings file byte by byte, after the refusal and again after Cancel.
TEST_F(NitEditDialogTest, RefusalsWriteNothingAndKeepTheDialogOpen) {
    openIn("0");
    enter(Page::MuxCh1);
    const nitedit::NitTab t = tab(Page::MuxCh1);
    const struct Case {
        const char* what;
        QStringList typed; // the four boxes
        QString netId, netName;
        // The apostrophe in the first message is the full-width U+FF07, so the text has to be
        // decoded as UTF-8 before comparing.
        const char* message;
    } cases[] = {
        {"no network name", {"10", "20", "306", "6.875"}, "7", "", "ID and descriptor can＇t be blank!"},
        {"no network id", {"10", "20", "306", "6.875"}, "", "DTV", "ID and descriptor can＇t be blank!"},
        {"empty stream id", {"", "20", "306", "6.875"}, "7", "DTV", "Please input data!"},
        {"list separator in the stream id", {"1,2", "20", "306", "6.875"}, "7", "DTV", "Please input data!"},
        {"list separator in the rate", {"10", "20", "306", "6,875"}, "7", "DTV", "Please input data!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the page's network id and name are typed, so the comparison also proves
        // that typing them writes nothing until the dialog accepts.
        const QByteArray before = readBytes(settingsPath());
        type(t.netId, c.netId);
        type(t.netName, c.netName);
        click(t.addQam);
        TNitEditForm* d = dialog(Page::MuxCh1);
        fill(d, c.typed, 0);
        // Made before the click, since the message comes up while the click is being handled.
        ScriptedDialogs boxes;
        click(d->Button1);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(frm->window.isEnabled());
        // A QPointer turns null when its object is destroyed, which a raw pointer could not tell.
        // The deletion is posted, and processEvents() alone does not deliver it, hence the
        // explicit sendPostedEvents() below.
        const QPointer<TNitEditForm> held(d);
        click(d->Button2); // Cancel
        QCoreApplication::processEvents();
        EXPECT_TRUE(frm->window.isEnabled());
        EXPECT_EQ(readBytes(settingsPath()), before);
        // Closing frees the dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(held.isNull());
        EXPECT_EQ(dialog(Page::MuxCh1), nullptr);
    }

    // "Edit" without a selected row opens nothing.
    t.qam->SetSelected(nullptr);
    t.qpsk->SetSelected(nullptr);
    ScriptedDialogs boxes;
    click(t.edit);
    EXPECT_EQ(boxes.texts(), QStringList{"Please choose PID needing to be modify PID!"});
    EXPECT_TRUE(frm->window.isEnabled());
}

TEST_F(NitEditDialogTest, EntriesGoInAsTypedWhileTheSizeRuleCountsTheEntryAdded) {
    openIn("0");
    // Serves for CH2 as well, as both outputs share these widgets, and stays valid because this
    // test never resets frm.
    const nitedit::NitTab t = tab(Page::MuxCh1);
    // n cable rows of output o (the one satellite row of SetUp stays).
    auto cableRows = [&](int o, int n) {
        // Sets all five keys to n items each, replacing whatever an earlier case stored. The
        // symbol rate gets "1," too, which the last check of this test relies on.
        for (const auto& k : nitedit::EntryKeys("qam", o)) {
            const QString item = k.startsWith("qam_parameter") ? "64QAM," : k.startsWith("qam_rf") ? "474," : "1,";
            set("system", k, item.repeated(n));
        }
    };
    // The page entered, its output chosen again so that its lists show the keys.
    auto show = [&](Page p) {
        enter(p);
        TwoOutputMux& m = frm->parts.twoMux();
        // Clicking a radio button that is already checked changes nothing, so the other output is
        // chosen first and then the wanted one.
        clickRadio(p == Page::MuxCh2 ? m.td1 : m.Radiobutton9);
        clickRadio(p == Page::MuxCh2 ? m.Radiobutton9 : m.td1);
    };
    // Adds one cable entry under the given network name and returns the messages shown. After a
    // refusal the dialog is still open and the caller has to close it.
    auto add = [&](Page p, const QString& name) {
        show(p);
        type(t.netId, "7");
        // The first character decides for the whole name, which is enough as each name here
        // repeats a single character.
        if (name.isEmpty() || name.front().unicode() < 0x80)
            type(t.netName, name);
        else
            typeChinese(t.netName, name);
        click(t.addQam);
        fill(dialog(p), {"10", "20", "306", "6.875"}, 0);
        ScriptedDialogs boxes;
        click(dialog(p)->Button1);
        QCoreApplication::processEvents();
        return boxes.texts();
    };

    // 19 x (rows + the new one) + 18 + the name's bytes: 1024 still goes in.
    // A Chinese character takes two bytes of the section.
    const struct {
        const char* what;
        Page page;
        int cable;   // rows of the cable list, one satellite row besides
        int name;    // characters of the network name
        bool stored;
        bool chinese = false;
    } cases[] = {
        {"three and two rows on CH2, a name of 10", Page::MuxCh2, 3, 10, true},
        {"50 rows, a name of 38: 1025", Page::MuxCh1, 49, 38, false},
        {"50 rows, a name of 100: 1087", Page::MuxCh1, 49, 100, false},
        {"50 rows, a Chinese name of 19 characters: 1025", Page::MuxCh1, 49, 19, false, true},
        {"50 rows, a Chinese name of 18 characters: 1023", Page::MuxCh1, 49, 18, true, true},
        {"50 rows, a name of 37: 1024", Page::MuxCh1, 49, 37, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int o = c.page == Page::MuxCh2 ? 2 : 1;
        cableRows(o, c.cable);
        // Only the stream ids get a second item; the other satellite keys of output 2 keep one.
        if (c.page == Page::MuxCh2)
            set("system", "qpsk_ts_id_2", "2,3,");
        const QString name = c.chinese ? QString(c.name, QChar(0x7F51)) : QString(c.name, 'N');
        const QByteArray before = readBytes(settingsPath());
        const QStringList messages = add(c.page, name);
        if (!c.stored) {
            EXPECT_EQ(messages, QStringList{"NIT overlong!"});
            EXPECT_EQ(readBytes(settingsPath()), before);
            ASSERT_TRUE(dialog(c.page)->isVisible());
            // Without Cancel the main window would stay disabled and the next case could not click
            // its way in.
            click(dialog(c.page)->Button2);
            QCoreApplication::processEvents();
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(sys(QStringLiteral("qam_ts_id_%1").arg(o)), QString("1,").repeated(c.cable) + "10,");
        EXPECT_EQ(sys("net_name"), name);
    }

    // An edit is not measured: the 51 rows take a name of 38 characters.
    ASSERT_EQ(t.qam->Items.Count() + t.qpsk->Items.Count(), 51);
    // A letter other than the 'N' of the cases, so the stored name can only come from this edit.
    type(t.netName, QString(38, 'M'));
    clickRow(t.qam, 0);
    click(t.edit);
    type(dialog(Page::MuxCh1)->Edit1, "99");
    {
        ScriptedDialogs boxes;
        click(dialog(Page::MuxCh1)->Button1);
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
    EXPECT_EQ(sys("qam_ts_id_1"), "99," + QString("1,").repeated(48) + "10,");
    EXPECT_EQ(sys("net_name"), QString(38, 'M'));

    // What the dialog let in can still make a section past 1024 bytes
    // (57 + 38 + 19 x 51 = 1064): that NIT is refused where it is built,
    // here in "Save Equipment Parameters" > "NIT Table", and no file is made.
    plat::ScriptedFileDialogService files;
    files.answer(dir.filePath("big.bin"));
    {
        ScriptedDialogs boxes;
        frm->frame.Nit2->trigger();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(boxes.texts()[0].startsWith("NIT overlong! The section would take 1064 bytes, more than 1024"))
            << boxes.texts()[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("big.bin")));

    // Values go in as typed: the dialog reads none of them as a number.
    cableRows(1, 1);
    show(Page::MuxCh1);
    type(t.netId, "65536");
    type(t.netName, "DTV");
    click(t.addQam);
    // Letters, a leading space and a second decimal point all pass, as does the network id 65536,
    // one above what 16 bits hold. Of the odd inputs tried in these tests, only blanks and commas
    // are refused.
    fill(dialog(Page::MuxCh1), {"1F", " 2", "3.0.6", "6.8x"}, 0);
    {
        ScriptedDialogs boxes;
        click(dialog(Page::MuxCh1)->Button1);
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
    expectValues({{"system", "net_id", "65536"},
                  {"system", "qam_ts_id_1", "1,1F,"},
                  {"system", "qam_net_id_1", "1, 2,"},
                  {"system", "qam_rf_1", "474,3.0.6,"},
                  {"system", "qam_symbol_rate_1", "1,6.8x,"}});
}

// Needs no window: both functions work on plain strings. A position is the offset just after the
// n-th separator, or after the last one if there are fewer.
TEST(NitEditLists, PositionsAndItemReplacement) {
    const struct {
        const char* list;
        int n;
        int position;
        const char* edited; // the list with item n replaced by "X"
    } cases[] = {
        {"a,b,", 3, 4, "a,b,X,"},
        {"a,b,", 1, 2, "X,b,"},
        {"a,b,", 2, 4, "a,X,"},
        {"11.9,12.1,12.5,", 2, 10, "11.9,X,12.5,"},
        {"", 1, 0, "X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nitedit::findPostion(c.list, u',', c.n), c.position) << c.list << " " << c.n;
        EXPECT_EQ(nitedit::EditNit(c.list, "X", c.n), c.edited) << c.list << " " << c.n;
    }
    // Zero separators give the start of the list, which is where item 1 begins.
    EXPECT_EQ(nitedit::findPostion("a,b,", u',', 0), 0);
}

} // namespace
