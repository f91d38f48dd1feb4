/*
 * Opens the equipment dialogs through the main window's launchers and through page buttons, then
 * checks titles, contents and which windows stay usable. The tests share the small tree written in
 * SetUp, call the launchers on shell() and read the dialogs back through the pointers in
 * EquipmentDialogs. Where the scrambler console matters, a plain QWidget takes its place in
 * JrjFormMain for the length of the test. Closing a dialog has to undo whatever disabling its
 * opening did, since the table loops open the next one right after.
 */
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/EquipmentKindDialog.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QTest>

namespace {

using testsupport::ScriptedDialogs;

class DialogLauncherTest : public MainWindowFixture {
protected:
    // The number of leading tabs is a line's depth: F1 is a point, "QAM Modulator" a kind under it
    // and DEV a device under that kind. The tree is written before open(), so the window starts
    // with these nodes for select() to find. DEV gets no settings here, hence no address.
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tQAM Modulator", "\t\tDEV", "\tStand Alone Scrambler(Mux)", "\t\tSCR"});
        open();
    }
};

TEST_F(DialogLauncherTest, EveryDialogOpensInBothLanguagesDisablingWhatItsLauncherDisables) {
    QWidget console; // the scrambler console, once it exists
    // The console widget lives on this test's stack while the fixture outlives the test body, so
    // the pointer is set back to null at the end; otherwise it would dangle during teardown.
    frm->parts.scrConsole().JrjFormMain = &console;
    EquipmentDialogs& d = shell().equipmentDialogs();
    // Only the Add Equipment Type and Add PID To PMT launchers disable the
    // main window (and the console); the equipment dialog disables the
    // console alone; the others leave both as they are.
    enum class Off { Nothing, Console, Both };
    // A row pairs a launch with a getter instead of a pointer, because the dialog may not exist
    // until the launch has run. N3Click appears twice: with a kind selected it opens the equipment
    // dialog, with a frequency point selected the kind dialog.
    const struct {
        const char* name;
        std::function<void()> launch;
        std::function<QWidget*()> dialog;
        const char* english;
        const char* chinese;
        Off off;
    } cases[] = {
        {"equipment", [&] { select("QAM Modulator"); shell().N3Click(); }, [&] { return d.Form2.data(); },
         "Add Equipment", "增加设备", Off::Console},
        {"kind", [&] { select("F1"); shell().N3Click(); }, [&] { return d.Form11.data(); }, "Add Equipmen Type",
         "增加设备类型", Off::Both},
        {"MAC", [&] { select("DEV"); shell().ShowMacSettingDialog(); }, [&] { return d.Form4.data(); },
         "System Setting", "系统设置", Off::Nothing},
        {"system setting", [&] { select("DEV"); shell().ShowSystemSettingDialog(); }, [&] { return d.Form18.data(); },
         "系统设置", "系统设置", Off::Nothing},
        {"PID", [&] { shell().ShowPidDialog(); }, [&] { return d.Form6.data(); }, "PID", "PID透传", Off::Nothing},
        {"PID pass-through", [&] { shell().ShowPidPassDialog(1); }, [&] { return d.Form13.data(); }, "PID", "PID透传",
         Off::Nothing},
        {"Add PID To PMT", [&] { shell().ShowAddPidToPmtDialog("0100", 1); }, [&] { return d.Form15.data(); },
         "Add PID To PMT", "增加到PMT表", Off::Both},
        {"program AC", [&] { select("SCR"); shell().ShowProgramAcDialog(1); }, [&] { return d.Form16.data(); },
         "Set Program AC", "节目AC关联", Off::Nothing},
        {"multiplexer NIT", [&] { shell().ShowMuxNitEditDialog(0); }, [&] { return d.Form8.data(); }, "NIT Edit",
         "NIT表操作", Off::Nothing},
        {"demodulator NIT", [&] { shell().ShowDemodNitEditDialog(1); }, [&] { return d.Form12.data(); }, "NIT Edit",
         "NIT表操作", Off::Nothing},
    };
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        // The kept dialogs take the language they were made in.
        delete d.Form15.data();
        // On the first pass there may be nothing to delete yet, which is harmless for a null
        // pointer. On the second pass it forces a new dialog, made after the flag changed to 1.
        delete d.Form16.data();
        for (const auto& c : cases) {
            ScriptedDialogs boxes; // the MAC dialog cannot reach a device without an address
            boxes.allowUnusedAnswers();
            c.launch();
            QWidget* w = c.dialog();
            ASSERT_NE(w, nullptr) << c.name;
            EXPECT_TRUE(w->isVisible()) << c.name << " " << language;
            EXPECT_EQ(w->windowTitle(), QString::fromUtf8(language ? c.chinese : c.english)) << c.name;
            EXPECT_EQ(w->parentWidget(), nullptr) << c.name; // usable while the main window is not
            // The three Off values turn into two checks: the main window is disabled for Both
            // alone, the console for Console and Both. For "equipment" that means an enabled
            // window beside a disabled console.
            EXPECT_EQ(frm->window.isEnabled(), c.off != Off::Both) << c.name;
            EXPECT_EQ(console.isEnabled(), c.off == Off::Nothing) << c.name;
            // Closing must give both windows back whatever the row disabled. A window left
            // disabled here would also spoil the checks of the next row.
            w->close();
            EXPECT_TRUE(frm->window.isEnabled()) << c.name;
            EXPECT_TRUE(console.isEnabled()) << c.name;
        }
    }
    frm->parts.scrConsole().JrjFormMain = nullptr;
}

// Form6, Form8 and Form13 leave the main window enabled when the launchers of the test above open
// them. Here the same dialogs come up through page buttons and the window must be disabled, so the
// disabling belongs to the way a dialog is opened, not to the dialog.
TEST_F(DialogLauncherTest, ThePagesDisableTheMainWindowForTheDialogsTheyOpen) {
    EquipmentDialogs& d = shell().equipmentDialogs();
    const struct {
        const char* name;
        std::function<void()> click;
        std::function<QWidget*()> dialog;
    } cases[] = {
        {"two-output multiplexer PID Add", [&] { frm->parts.twoMux().Button23Click(); }, [&] { return d.Form6.data(); }},
        {"two-output multiplexer NIT Add", [&] { frm->parts.twoMux().Button28Click(); }, [&] { return d.Form8.data(); }},
        {"six-channel demodulator PID Add", [&] { frm->parts.demod().BitBtn44Click(); }, [&] { return d.Form13.data(); }},
    };
    for (const auto& c : cases) {
        c.click();
        QWidget* w = c.dialog();
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        EXPECT_FALSE(frm->window.isEnabled()) << c.name;
        w->close();
        EXPECT_TRUE(frm->window.isEnabled()) << c.name;
    }
}

TEST_F(DialogLauncherTest, AnExistingKindIsRefusedWithTheWindowsUsableAndTheDialogOpen) {
    QWidget console;
    frm->parts.scrConsole().JrjFormMain = &console;
    select("F1");
    shell().N3Click();
    TForm11* kind = shell().equipmentDialogs().Form11;
    ASSERT_NE(kind, nullptr);
    EXPECT_FALSE(frm->window.isEnabled());
    // Looked up by text, so the test does not depend on the list's order. SetUp already put this
    // kind under F1, which is what gets it refused.
    kind->ComboBox1->SetItemIndex(kind->ComboBox1->Items.IndexOf("QAM Modulator"));
    ScriptedDialogs boxes;
    QTest::mouseClick(kind->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"Equipment type already exist!"});
    EXPECT_TRUE(kind->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());
    EXPECT_TRUE(console.isEnabled());
    // Entries read "depth:text". The list equals the tree from SetUp, so the refused kind left no
    // second node behind.
    EXPECT_EQ(treeShape(), (QStringList{"0:F1", "1:QAM Modulator", "2:DEV", "1:Stand Alone Scrambler(Mux)", "2:SCR"}));
    kind->close();
    frm->parts.scrConsole().JrjFormMain = nullptr;
}

TEST_F(DialogLauncherTest, LaunchersFillTheDialogsOfTheirPages) {
    EquipmentDialogs& d = shell().equipmentDialogs();
    // "Add PID To PMT": the program's label and the stream kind, one dialog
    // shown again.
    shell().ShowAddPidToPmtDialog("Program 1", 2);
    // Kept to compare with the pointer after the second launch: the dialog is closed in between,
    // not destroyed, so its fields must be refilled. Kind 2 checks s1, kind 9 must move the check
    // to s3.
    TForm15* pmt = d.Form15;
    EXPECT_EQ(pmt->StaticText2->text(), "Program 1");
    EXPECT_TRUE(pmt->s1->Checked());
    EXPECT_EQ(pmt->ComboBox1->Text(), "MPEG-1 Audio");
    EXPECT_TRUE(pmt->ComboBox1->isEnabled());
    EXPECT_FALSE(pmt->Edit2->isEnabled());
    pmt->close();
    shell().ShowAddPidToPmtDialog("Program 2", 9);
    EXPECT_EQ(d.Form15.data(), pmt);
    EXPECT_TRUE(pmt->s3->Checked());
    pmt->close();

    shell().ShowPidPassDialog(1);
    // The argument picks the length of the list: 1 gives six entries, 2 gives seven, also when the
    // dialog has been shown before.
    EXPECT_EQ(d.Form13->Edit1->Items.ToStringList(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    d.Form13->close();
    shell().ShowPidPassDialog(2);
    EXPECT_EQ(d.Form13->Edit1->Items.Count(), 7);
    d.Form13->close();

    // A nonzero satellite value brings four polarisation choices and GHZ, zero brings five QAM
    // choices and MHZ. The label depends on the launcher too: in Chinese the multiplexer and the
    // demodulator name the satellite choice differently.
    const struct {
        int language;
        bool demod;
        int satellite;
        const char* label;
        const char* unit;
        const char* selected;
        int items;
    } nits[] = {
        {0, false, 0, "QAM Number:", "MHZ", "64QAM", 5},
        {0, true, 1, "Polarize Mode:", "GHZ", "linearity-plane", 4},
        {1, false, 1, "调制模式:", "GHZ", "线性-水平", 4},
        {1, true, 1, "极化方式:", "GHZ", "线性-水平", 4},
        {1, true, 0, "QAM参数:", "MHZ", "64QAM", 5},
    };
    for (const auto& n : nits) {
        frm->text.LanguageFlag = n.language;
        // Set before the launch because Edit2 is expected to show it, in the demodulator rows as
        // well as the multiplexer ones.
        frm->parts.twoMux().net_id->SetText("0001");
        if (n.demod)
            shell().ShowDemodNitEditDialog(n.satellite);
        else
            shell().ShowMuxNitEditDialog(n.satellite);
        // The two forms are different types, so one side is cast to the shared base to give the
        // conditional a single type.
        TNitEditForm* f = n.demod ? static_cast<TNitEditForm*>(d.Form12.data()) : d.Form8.data();
        EXPECT_EQ(f->Label5->text(), QString::fromUtf8(n.label)) << n.label;
        EXPECT_EQ(f->Label6->text(), n.unit) << n.label;
        EXPECT_EQ(f->ComboBox1->Text(), QString::fromUtf8(n.selected)) << n.label;
        EXPECT_EQ(f->ComboBox1->Items.Count(), n.items) << n.label;
        EXPECT_EQ(f->Edit2->Text(), "0001");
        EXPECT_EQ(f->Edit3->Text(), "100");
        EXPECT_EQ(f->Edit4->Text(), "6.875");
        f->close();
    }
}

TEST_F(DialogLauncherTest, ProgramAcDialogShowsTheProgramsAssociationsOfTheCaSystemsSwitchedOn) {
    // Output program 2 is program 2 (position 1) of input channel 2.
    set("SCR", "o_i_td", "0,1,");
    set("SCR", "o_i_pg", "0,1,");
    set("SCR", "N_Pro_Name", "A,\\X,Second,\\");
    set("SCR", "O_Pro_No", "0001,\\0011,0012,\\");
    select("SCR");
    // A backslash ends an entry and a comma ends a field. The first fields, 3 and 5, become the
    // choices in the AC boxes.
    frm->state.AcListText = "3,0A0B,,\\5,,,\\";
    frm->parts.scrConsole().FillEcmPidTables();
    // The system number counts from 1 here, while the dialog's arrays count from 0: taking 1A01
    // for system 1 shortens ecm[0] and makes it start at 1A02.
    frm->parts.scrConsole().MarkEcmPidUsed(1, "1A01");
    // The leading backslash closes an empty first channel, so both entries belong to channel 2.
    // They begin with 0012, the number of its second program, followed by AC, a system value and
    // the ECM PID. The last match wins, which gives AC 5 and PID 1A05.
    frm->state.CaAssociationText[0] = "\\0012.3.0B00.1A01.,12.5.0B00.1A05.,\\"; // the later entry counts
    frm->state.CaAssociationText[1] = "\\0012.3.0B00.1B07.,\\";
    auto& switches = frm->parts.devPages().scramblerMuxPage().CaSwitches;
    switches[0]->SetItemIndex(0); // ON
    switches[1]->SetItemIndex(1); // OFF

    shell().ShowProgramAcDialog(2);
    TForm16* d = shell().equipmentDialogs().Form16;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shell().ProgramAcPosition, 2);
    EXPECT_EQ(d->name->text(), "Second");
    EXPECT_EQ(d->ac[0]->Items.ToStringList(), (QStringList{"3", "5"}));
    EXPECT_EQ(d->ecm[0]->Items.Count(), 254); // 1A01 is taken
    EXPECT_EQ(d->ecm[0]->Items[0], "1A02");
    EXPECT_EQ(d->ac[0]->Text(), "5");
    EXPECT_EQ(d->ecm[0]->Text(), "1A05");
    EXPECT_TRUE(d->ac[0]->isEnabled());
    // A system switched off still shows its stored association, AC 3, but its boxes cannot be
    // changed.
    EXPECT_FALSE(d->ac[1]->isEnabled());
    EXPECT_FALSE(d->ecm[1]->isEnabled());
    EXPECT_EQ(d->ac[1]->Text(), "3");
    EXPECT_EQ(d->ac[2]->ItemIndex(), -1); // no entry
    d->close();

    // The dialog is made once.
    shell().ShowProgramAcDialog(1);
    EXPECT_EQ(shell().equipmentDialogs().Form16.data(), d);
    EXPECT_EQ(d->name->text(), "A");
    // Program 1 lies in channel 1, whose association part is empty. The 5 left from program 2 has
    // to be cleared, or the reused dialog would show another program's AC.
    EXPECT_EQ(d->ac[0]->ItemIndex(), -1);
}

// The equipment dialog keeps the scrambler console disabled while it is
// open, and a page's dialog keeps it disabled with the main window: neither
// one's close gives the console back while the other is still open.
TEST_F(DialogLauncherTest, TheConsoleStaysDisabledWhileTheEquipmentDialogOrAPageDialogIsOpen) {
    QWidget console;
    frm->parts.scrConsole().JrjFormMain = &console;
    EquipmentDialogs& d = shell().equipmentDialogs();
    // Both closing orders are run, because a console given back by whichever dialog closes first
    // would pass in neither. The second pass also needs the first to have left both windows
    // enabled.
    for (bool equipmentFirst : {true, false}) {
        SCOPED_TRACE(equipmentFirst ? "equipment dialog closed last" : "page dialog closed last");
        select("QAM Modulator");
        shell().N3Click();
        ASSERT_NE(d.Form2.data(), nullptr);
        frm->parts.twoMux().Button23Click();
        ASSERT_NE(d.Form6.data(), nullptr);
        EXPECT_FALSE(console.isEnabled());
        // Form2 and Form6 have different types, so one branch is cast to QWidget* for the
        // conditional to compile.
        QWidget* first = equipmentFirst ? static_cast<QWidget*>(d.Form6.data()) : d.Form2.data();
        QWidget* last = equipmentFirst ? static_cast<QWidget*>(d.Form2.data()) : d.Form6.data();
        first->close();
        EXPECT_FALSE(console.isEnabled());
        last->close();
        EXPECT_TRUE(console.isEnabled());
        EXPECT_TRUE(frm->window.isEnabled());
    }
    frm->parts.scrConsole().JrjFormMain = nullptr;
}

} // namespace
