// The program AC dialog of the scrambling multiplexer page, and the
// association texts and ECM PID pools it edits.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ProgramAcDialog.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Controls.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLineEdit>

namespace {

using testsupport::ScriptedDialogs;

class ProgramAcDialogTest : public MainWindowFixture {
protected:
    TForm16* d = nullptr;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tStand Alone Scrambler(Mux)", "\t\tSCR"});
        // Output program 2 is program 0012 (position 2) of input channel 2.
        set("SCR", "o_i_td", "0,1,");
        set("SCR", "o_i_pg", "0,1,");
        set("SCR", "N_Pro_Name", "A,\\X,Second,\\");
        set("SCR", "O_Pro_No", "0001,\\0011,0012,\\");
        set("SCR", "o_pid", "0100,\\1B07,\\"); // the output's PIDs per channel
        openShown();
        select("SCR");
        ScramblerConsole& console = frm->parts.scrConsole();
        console.FillEcmPidTables();
        console.MarkEcmPidUsed(2, "1B07");
        frm->state.CaAssociationText[1] = "\\0012.3.0B00.1B07.,\\";
        frm->state.AcListText = "3,0A0B,,\\7,,,\\";
        auto& page = frm->parts.devPages().scramblerMuxPage();
        for (int ca = 0; ca < 3; ++ca)
            page.CaSwitches[ca]->SetItemIndex(0); // ON
        page.CaTabs[0].superCasId->SetText("0A00FFFF");
        page.CaTabs[2].superCasId->SetText("0C00ABCD");
    }
    void openDialog() {
        // As the "Program AC" list's double click does.
        frm->frame.EnableMainWindows(false);
        shell().ShowProgramAcDialog(2);
        d = shell().equipmentDialogs().Form16;
        ASSERT_NE(d, nullptr);
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    }
    void retype(plat::TComboBox* box, const QString& text) {
        box->setFocus();
        box->lineEdit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, text);
    }
};

} // namespace

TEST_F(ProgramAcDialogTest, OkStoresEveryCaTogetherAndKeepsThePoolsRight) {
    openDialog();
    EXPECT_EQ(d->windowTitle(), "Set Program AC");
    EXPECT_FALSE(frm->window.isEnabled());
    EXPECT_EQ(d->ac[1]->Text(), "3");
    EXPECT_EQ(d->ecm[1]->Text(), "1B07");
    EXPECT_FALSE(d->ac[3]->isEnabled()); // CA4 off

    // CA2 emptied: its PID is set aside.
    retype(d->ac[1], "");
    // CA3 chosen: the first free PID of its pool is proposed.
    retype(d->ac[2], "7");
    d->ecm[2]->setFocus();
    EXPECT_EQ(d->ecm[1]->Text(), "");
    EXPECT_EQ(d->ecm[2]->Text(), "1C01");
    // CA1: a PID out of range, then one the output has, then a good one.
    retype(d->ac[0], "3");
    d->ecm[0]->setFocus();
    EXPECT_EQ(d->ecm[0]->Text(), "1A01");
    ScriptedDialogs boxes;
    const QStringList typed{"0010", "100", "1a30"};
    for (const QString& pid : typed) {
        retype(d->ecm[0], pid);
        d->ac[0]->setFocus();
        d->ecm[0]->setFocus();
    }
    EXPECT_EQ(boxes.texts(), (QStringList{"Please input hex No.(from 0020 to 1FFE)", "PID Repeat,please set other value!"}));
    EXPECT_EQ(d->ecm[0]->Text(), "1A30"); // completed from the pool's list
    EXPECT_EQ(frm->parts.mux().IsOutputPidUsed(4, 2, 1, "1A30"), 1);

    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());
    EXPECT_EQ(frm->state.CaAssociationText[0], "\\0012.3.0A00.1A30.,\\");
    EXPECT_EQ(frm->state.CaAssociationText[1], "\\\\");
    EXPECT_EQ(frm->state.CaAssociationText[2], "\\0012.7.0C00.1C01.,\\");
    ScramblerConsole& console = frm->parts.scrConsole();
    EXPECT_EQ(console.EcmPidTable[1][6], "1B07;0;"); // freed again
    EXPECT_EQ(console.FirstFreeEcmPid(3), "1C02");
    EXPECT_EQ(console.FirstFreeEcmPid(1), "1A01");
    // Closing rebuilt the page's "Program AC" list: row 2 is the program.
    ASSERT_EQ(console.ListView11->Items.Count(), 2);
    plat::TListItem* row = console.ListView11->Items.Item(1);
    EXPECT_EQ(row->Caption(), "Second");
    EXPECT_EQ(row->SubItems.ToStringList(), (QStringList{"3", "1A30", "", "", "7", "1C01", "", ""}));
    console.ListView11->Items.Clear();

    // "Close": nothing is stored.
    openDialog();
    EXPECT_EQ(d->ac[2]->Text(), "7");
    retype(d->ac[2], "");
    d->ac[0]->setFocus();
    QTest::mouseClick(d->Button2, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(frm->window.isEnabled());
    EXPECT_EQ(frm->state.CaAssociationText[2], "\\0012.7.0C00.1C01.,\\");
    EXPECT_EQ(console.ListView11->Items.Count(), 0); // not rebuilt
}

TEST_F(ProgramAcDialogTest, ChangingTheEcmPidOfAnEntryTakesTheNewPidFromThePool) {
    openDialog();
    retype(d->ecm[1], "1B09");
    d->ac[1]->setFocus();
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(frm->state.CaAssociationText[1], "\\0012.3.0B00.1B09.,\\");
    ScramblerConsole& console = frm->parts.scrConsole();
    EXPECT_EQ(console.EcmPidTable[1][6], "1B07;0;");
    EXPECT_EQ(console.EcmPidTable[1][8], "1B09;1;");
}

TEST_F(ProgramAcDialogTest, AssociationEditsKeepBothChannelParts) {
    ScramblerConsole& console = frm->parts.scrConsole();
    QString& text = frm->state.CaAssociationText[3];
    text.clear();
    console.AddProgramCaEntry(4, 2, "0001.3.0D00.1D01.");
    EXPECT_EQ(text, "\\0001.3.0D00.1D01.,\\");
    console.AddProgramCaEntry(4, 1, "0002.4.0D00.1D02.");
    console.AddProgramCaEntry(4, 1, "0003.255.0D00.1D03.");
    console.SetProgramEcmPid(4, 2, "1", "1d5");
    EXPECT_EQ(text, "0002.4.0D00.1D02.,0003.255.0D00.1D03.,\\0001.3.0D00.01D5.,\\");
    // 255 removes the program's entry and every other one holding 255.
    console.SetProgramAcIndex(4, 1, "02", "255");
    EXPECT_EQ(text, "\\0001.3.0D00.01D5.,\\");
    console.SetProgramAcIndex(4, 2, "0001", "9");
    EXPECT_EQ(text, "\\0001.9.0D00.01D5.,\\");
    // Before any read the pools are empty: no PID to offer.
    console.EcmPidTable[3].fill(QString());
    EXPECT_EQ(console.FirstFreeEcmPid(4), "");
}
