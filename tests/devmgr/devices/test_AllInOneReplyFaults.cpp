// The IP-to-QAM unit's and the scrambling multiplexer's exchanges against
// replies that go wrong, one row per fault: the unit's data port read and
// write, its program editor's read, search, read-back and upload, its CA
// tabs' read, refresh and save and its access criteria's read and save;
// the multiplexer's first-show read, its configuration read and write.
#include "AllInOneFaults.h"

#include "common/IPEdit.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"

#include <QTest>

using devmgrtest::FaultExchange;

namespace {

using devmgrtest::address;
using devmgrtest::AllInOneFaults;
using devmgrtest::caRegister;

class IpQamFaults : public AllInOneFaults<TForm_12_IP_QAM, 2> {
protected:
    void SetUp() override {
        AllInOneFaults::SetUp();
        // What a device without CA links, CA associations or remapped PIDs
        // answers: no link up, its one block with no entry, and each
        // output's PID table read back as the output's index alone.
        mux.SetRegister(0x1035, QByteArray(8, char(0)));
        mux.SetRegister(0x1033, QByteArray::fromHex("0100"));
        mux.Respond(0x1023, [](const QByteArray& frame) {
            return frame.at(1) == 0x01 ? QByteArray() : testsupport::FakeAllInOneMux::Item(0x1023, frame.mid(8, 1));
        });
    }
    void select(plat::TTreeNode* node) {
        TTSForm12* editor = w->TsClass->Editor();
        showPage(w->TabSheet3);
        fixtures::ClickNode(editor->TSTreeView, node);
        ASSERT_EQ(editor->TSTreeView->Selected(), node);
    }
};

} // namespace

TEST_F(IpQamFaults, RepliesThatGoWrongAreFailedExchanges) {
    mux.SetRegister(0x1002, QByteArray::fromHex("001122AABBCC"));
    // Each row has the device report another data port address.
    int last = 10;
    const auto newAddress = [&] {
        ++last;
        mux.SetRegister(0x1001, address(last) + QByteArray::fromHex("FFFF0000AC100001"));
    };
    const auto shown = [&] { return w->GigabitIP->GetIPString() == "172.16.0." + QString::number(last); };
    const auto editor = [&] { return w->TsClass->Editor(); };
    const QStringList done = {"Operate  Success!", "Save Success!", "Read Complete!"};
    const std::vector<FaultExchange> rows = {
        {"data port read", QByteArray::fromHex("0102000410010000"), newAddress,
         [&] { QTest::mouseClick(w->Button21, Qt::LeftButton); }, [&] { EXPECT_FALSE(shown()); },
         [&] { EXPECT_TRUE(shown()); }, done},
        // Read first: an address typed into a port register that never came
        // would not send it.
        {"data port write", QByteArray::fromHex("010100101001"), [&] { readFirst(w->Button21); },
         [&] {
             retype(w->GigabitIP);
             QTest::mouseClick(w->Button2, Qt::LeftButton);
         },
         {}, {}, done},
        {"input read", QByteArray::fromHex("010100051012000102"), {},
         [&] {
             select(editor()->ChannelNode(2));
             QTest::mouseClick(editor()->ReadButton, Qt::LeftButton);
         },
         {}, {}, done},
        {"input search", QByteArray::fromHex("010100051010000104"), {},
         [&] {
             select(editor()->ChannelNode(4));
             QTest::mouseClick(editor()->SearchButton, Qt::LeftButton);
         },
         {}, [&] { EXPECT_FALSE(w->ProgramSearchRunning); }, done},
        {"output read-back", QByteArray::fromHex("010300051023000100"),
         {},
         [&] {
             select(editor()->OutputRoot());
             QTest::mouseClick(editor()->ReadButton, Qt::LeftButton);
         },
         {}, {}, done},
        // Output 2 read back without sections first: a save sends the slots
        // of an output that came whole.
        {"output upload", QByteArray::fromHex("0101052A102105260100"),
         [&] {
             QString items;
             for (int b = 0; b < 2; ++b)
                 items += "1021052601" + hd::ToHex(b, 2) + psi::NullPacketHex().repeated(7);
             int polls = 0;
             w->WalkReply("0103" + hd::ToHex(items.size() / 2, 4) + items, w->OutstandingCount, polls);
         },
         [&] {
             select(editor()->ChannelNode(128 + 1));
             QTest::mouseClick(editor()->SaveButton, Qt::LeftButton);
         },
         {}, {}, done},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}

// The CA tabs and the access criteria of the IP-to-QAM unit.
TEST_F(IpQamFaults, CaAndAccessCriteriaRepliesThatGoWrongAreFailedExchanges) {
    int port = 5000;
    const auto portShown = [&] { return w->CaTabs.sets[0].ecmgPort->Text() == QString::number(port); };
    // Each row has the device report another access criterion.
    int ac = 0x10;
    const auto newAc = [&] {
        QByteArray entry(516, char(0));
        entry[0] = 1, entry[2] = 1, entry[4] = char(++ac);
        mux.SetRegister(0x1032, entry);
    };
    const auto acShown = [&] {
        return w->AcPage.ListView3->Items.Count() == 1 &&
               w->AcPage.ListView3->Items[0]->SubItems[0] == hd::ToHex(ac, 2);
    };
    const QStringList done = {"Operate  Success!", "Save Success!", "Read Complete!"};
    const std::vector<FaultExchange> rows = {
        {"CA read", QByteArray::fromHex("0102000410300000"), [&] { mux.SetRegister(0x1030, caRegister(++port)); },
         [&] {
             showPage(w->TabSheet2);
             QTest::mouseClick(w->CaTabs.sets[0].read, Qt::LeftButton);
         },
         [&] { EXPECT_FALSE(portShown()); }, [&] { EXPECT_TRUE(portShown()); }, done},
        {"CA refresh", QByteArray::fromHex("010200021035"), {},
         [&] {
             showPage(w->TabSheet2);
             QTest::mouseClick(w->CaTabs.sets[0].refresh, Qt::LeftButton);
         },
         {}, {}, done},
        {"CA save", QByteArray::fromHex("0101046410300460"),
         [&] {
             showPage(w->TabSheet2);
             readFirst(w->CaTabs.sets[0].read);
         },
         [&] {
             showPage(w->TabSheet2);
             retype(w->CaTabs.sets[0].ecmgIp);
             QTest::mouseClick(w->CaTabs.sets[0].save, Qt::LeftButton);
         },
         {}, {}, done},
        {"access criteria read", QByteArray::fromHex("0102000410320000"), newAc,
         [&] {
             showPage(w->TabSheet6);
             QTest::mouseClick(w->AcPage.Button36, Qt::LeftButton);
         },
         [&] { EXPECT_FALSE(acShown()); }, [&] { EXPECT_TRUE(acShown()); }, done},
        // The device's list read whole first: what the save sends back.
        {"access criteria save", QByteArray::fromHex("0101020810320204"),
         [&] {
             showPage(w->TabSheet6);
             QTest::mouseClick(w->AcPage.Button36, Qt::LeftButton);
             ASSERT_TRUE(drain());
         },
         [&] { QTest::mouseClick(w->AcPage.Button37, Qt::LeftButton); },
         {}, {}, done},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}

namespace {

class Scm8Faults : public AllInOneFaults<TFrom_Scm8, 3> {};

} // namespace

TEST_F(Scm8Faults, RepliesThatGoWrongAreFailedExchanges) {
    // Each row has the device report another ECMG port for CA set 1.
    int port = 5000;
    const auto newPort = [&] { mux.SetRegister(0x1030, caRegister(++port, QByteArray::fromHex("0014"))); };
    const auto portShown = [&] { return w->CaTabs.sets[0].ecmgPort->Text() == QString::number(port); };
    const QStringList done = {"Operate  Success!", "Save Success!", "Read Complete!"};
    const std::vector<FaultExchange> rows = {
        {"first-show read", QByteArray::fromHex("0102000410300000"), newPort,
         [&] { showAnew(); },
         [&] { EXPECT_FALSE(portShown()); }, [&] { EXPECT_TRUE(portShown()); }, done, true, false},
        {"configuration read", QByteArray::fromHex("0102000410300000"), newPort,
         [&] { form->ToolButton9->click(); }, [&] { EXPECT_FALSE(portShown()); }, [&] { EXPECT_TRUE(portShown()); },
         done, false, false},
        {"configuration write", QByteArray::fromHex("010104661030"), {}, [&] { form->ToolButton10->click(); }, {}, {},
         done},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}

namespace {

class Ipm128Faults : public AllInOneFaults<TForm_Ipm128, 4> {};

} // namespace

TEST_F(Ipm128Faults, RepliesThatGoWrongAreFailedExchanges) {
    // Each row has the device report another management address.
    int last = 20;
    const auto newAddress = [&] {
        ++last;
        mux.SetRegister(0xFFF2, QByteArray::fromHex("0A0000") + char(last) + QByteArray::fromHex("FFFFFF000A000001"));
    };
    const auto shown = [&] { return w->ServiceIP->GetIPString() == "10.0.0." + QString::number(last); };
    // Each row has the device report output 1 at another address.
    const auto newOutput = [&] {
        ++last;
        QByteArray half(898, char(0));
        half[0] = 2;
        half.replace(2, 14, QByteArray::fromHex("0001EF0101") + char(last) + QByteArray::fromHex("01005E0101") + char(last) +
                                QByteArray::fromHex("0BB8"));
        mux.SetRegister(0x1042, QByteArray::fromHex("0000"), half);
    };
    const auto outputShown = [&] {
        const auto& rows = w->IpTable.RzListView1->Items;
        return rows.Count() > 0 && rows[0]->SubItems[0] == "239.1.1." + QString::number(last);
    };
    open();
    // The first half of the save, whatever the rows hold.
    const QByteArray tableSave = QByteArray::fromHex("01010386104203820000");
    const QStringList done = {"Operate  Success!", "Save Success!", "Read Complete!"};
    const std::vector<FaultExchange> rows = {
        {"first-show read", QByteArray::fromHex("01020002FFF2"), newAddress,
         [&] { showAnew(); },
         [&] { EXPECT_FALSE(shown()); }, [&] { EXPECT_TRUE(shown()); }, done, true, false},
        {"configuration read", QByteArray::fromHex("01020002FFF2"), newAddress, [&] { form->ToolButton9->click(); },
         [&] { EXPECT_FALSE(shown()); }, [&] { EXPECT_TRUE(shown()); }, done, false, false},
        {"IP table read", QByteArray::fromHex("01020006104200020000"), newOutput,
         [&] {
             showPage(w->TabSheet5);
             QTest::mouseClick(w->IpTable.ReadButton, Qt::LeftButton);
         },
         [&] { EXPECT_FALSE(outputShown()); }, [&] { EXPECT_TRUE(outputShown()); }, done, false, false},
        {"IP table save", tableSave, {},
         [&] {
             showPage(w->TabSheet5);
             QTest::mouseClick(w->IpTable.SaveButton, Qt::LeftButton);
         },
         {}, {}, done},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}
