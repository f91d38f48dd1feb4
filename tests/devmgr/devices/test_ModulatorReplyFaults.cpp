// The four-channel QAM and DVB-T modulators' exchanges against replies that
// go wrong: the first-show read, the configuration read, the parameter Read
// and Save, the toolbar's save, the replacement NIT's read and send and the
// program reads of one and of all channels, one row per fault.
#include "FakeChecksummedModulator.h"
#include "ReplyFaultRows.h"

#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/ModulatorInputs.h"
#include "devmgr/devices/QAM_4.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/ChecksummedReply.h"

#include <QTest>
#include <QToolButton>

using devmgrtest::FakeChecksummedModulator;
using devmgrtest::FaultExchange;
using devmgrtest::FakeQamOne;

namespace {

QByteArray crcFrame(const QString& hex) {
    return testsupport::withCrc(hex.toLatin1().constData());
}

// The registers of these ids that the test gave no value hold zeros of the
// size the window keeps of each: the grouped gets bring every item they ask.
void holdZeros(FakeChecksummedModulator& fake, const TBaseForm& w, const std::vector<int>& ids) {
    for (const int id : ids) {
        const TRegisterImage::Row* row = w.RegisterImage.RowOf(id);
        ASSERT_NE(row, nullptr) << id;
        if (fake.reg(id).isEmpty())
            fake.set(id, QByteArray(row->keptSize, char(0)));
    }
}

class Qam4Faults : public devmgrtest::ReplyFaultTest {
protected:
    FakeChecksummedModulator fake{device, FakeChecksummedModulator::Qam4};
    TForm4QAM* w = nullptr;

    void SetUp() override {
        devmgrtest::ReplyFaultTest::SetUp();
        // Input 1 locked: its programs can be read.
        fake.set(0x0103, QByteArray(1, char(1)));
        // The parameters a save checks or codes: a symbol rate of 6.875,
        // a constellation and a frequency mode the window lists.
        fake.set(0x0001, QByteArray(1, char(0x08)));
        fake.set(0x0002, QByteArray::fromHex("0006036B"));
        fake.set(0x0005, QByteArray(1, char(0x01)));
        for (int n = 1; n <= 4; ++n) {
            fake.set((n << 8) | 0x08, QByteArray(1, char(0xFF)));
            fake.set((n << 8) | 0x09, FakeQamOne::nullPackets(5));
            fake.set((n << 8) | 0x0A, FakeQamOne::nullPackets(5));
            fake.set((n << 8) | 0x0B, QByteArray(12, char(0)));
        }
    }
    void open() {
        form.reset();
        w = load<TForm4QAM>(5, 5, 2);
        ASSERT_NE(w, nullptr);
        // The parameters and every channel's switch, attenuation, overflow,
        // lock and rates.
        std::vector<int> ids;
        for (int id = 0x0000; id <= 0x0008; ++id)
            ids.push_back(id);
        for (int n = 1; n <= 4; ++n)
            for (int low = 0x00; low <= 0x05; ++low)
                ids.push_back((n << 8) | low);
        holdZeros(fake, *w, ids);
        device.clearReceived();
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(settleWindow(w));
    }
};

} // namespace

TEST_F(Qam4Faults, RepliesThatGoWrongAreFailedExchanges) {
    QString start;
    // Each row has the device report another start frequency.
    int next = 500;
    const auto newStart = [&] {
        ++next;
        fake.set(0x0000, QByteArray::fromHex(hd::ToHex(quint64(next), 4).toLatin1() + "0000"));
        start = QString::number(next) + ".000";
    };
    const auto nitSwitch = [&] { return w->NitEditor->ChannelRoot(1)->StateIndex(); };
    const auto programs = [&] { return devmgrtest::ChildNamed(w->InputRoot(0), "PMT"); };
    // A table whose section never came is captured again once, as a failed
    // capture; the second capture brings the programs.
    const QStringList retried = {"Read failure, the ongoing 1 repeated."};
    const auto retryBrought = [&] { EXPECT_EQ(programs()->Count(), 2); };
    // Each channel row has the device report another attenuation for channel 1.
    int halfDb = 0;
    const auto newAttenuation = [&] {
        halfDb = (halfDb + 1) % 20;
        fake.set(0x0101, QByteArray(1, char(halfDb / 2)) + char(halfDb % 2 ? 50 : 0));
    };
    const auto attenuationShown = [&] { return w->ChannelColumns[0].Attenuation->ItemIndex() == halfDb; };
    const std::vector<FaultExchange> rows = {
        {"first-show read", crcFrame("010200170E000000010002000300040005000600070008"), newStart,
         [&] {
             form.reset();
             w = load<TForm4QAM>(5, 5);
             showByTreeClick();
         },
         [&] { EXPECT_NE(w->Edit1->Text(), start); }, [&] { EXPECT_EQ(w->Edit1->Text(), start); },
         {"Read Complete!"}, true},
        {"Read", crcFrame("010200170E000000010002000300040005000600070008"), newStart,
         [&] { QTest::mouseClick(w->Button4, Qt::LeftButton); }, [&] { EXPECT_NE(w->Edit1->Text(), start); },
         [&] { EXPECT_EQ(w->Edit1->Text(), start); }, {"Read Complete!"}},
        {"Read, channel 1", crcFrame("010200160E0100010101020103010401050108010B"), newAttenuation,
         [&] { QTest::mouseClick(w->Button4, Qt::LeftButton); }, [&] { EXPECT_FALSE(attenuationShown()); },
         [&] { EXPECT_TRUE(attenuationShown()); }, {"Read Complete!"}},
        {"configuration read, channel 1", crcFrame("010200130E0100010101020103010401050108"), newAttenuation,
         [&] { form->ToolButton9->click(); }, [&] { EXPECT_FALSE(attenuationShown()); },
         [&] { EXPECT_TRUE(attenuationShown()); }, {"Read Complete!"}},
        {"configuration read, NIT packet slot", crcFrame("010200070E0409"), {}, [&] { form->ToolButton9->click(); },
         {}, {}, {"Read Complete!"}},
        {"Save", QByteArray::fromHex("0101000D0E0000"), {}, [&] { QTest::mouseClick(w->Button3, Qt::LeftButton); },
         {}, {}, {"Save Success!"}},
        {"toolbar save", QByteArray::fromHex("0101000A0E0108"), {}, [&] { form->ToolButton10->click(); }, {}, {},
         {"Save Success!"}},
        {"NIT read", QByteArray::fromHex("0102000D0E0108"),
         [&] {
             fake.set(0x0208, QByteArray(1, char(0)));
             w->NitEditor->ChannelRoot(1)->SetStateIndex(plat::csUnchecked);
         },
         [&] { QTest::mouseClick(w->NitEditor->Button1, Qt::LeftButton); },
         [&] { EXPECT_EQ(nitSwitch(), plat::csUnchecked); },
         [&] {
             EXPECT_EQ(nitSwitch(), plat::csChecked);
         },
         {"Read Complete!"}},
        {"NIT send", QByteArray::fromHex("0101000A0E0108"), {},
         [&] { QTest::mouseClick(w->NitEditor->Button2, Qt::LeftButton); }, {}, {}, {"Save Success!"}},
        // Channel 1's PAT capture read (the SDT's and NIT's read the same
        // register); the read empties the channel's groups first.
        {"program read", QByteArray::fromHex("010200070E0106"), {},
         [&] {
             w->PageControl1->SetActivePage(w->TabSheet1);
             plat::processMessages();
             fixtures::ClickNode(w->IN_TS_TreeView, w->InputRoot(1));
             fixtures::ClickNode(w->IN_TS_TreeView, w->InputRoot(0));
             ASSERT_TRUE(w->Button8->isEnabled());
             QTest::mouseClick(w->Button8, Qt::LeftButton);
         },
         [&] { EXPECT_EQ(programs()->Count(), 0); }, [&] { EXPECT_EQ(programs()->Count(), 2); },
         {"PAT Read Complete!"}, false, true, 3, retried, retryBrought, 4},
        // "Read All Channels": channel 1 alone has a lock, the others are skipped.
        {"read all channels", QByteArray::fromHex("010200070E0106"), {},
         [&] {
             w->PageControl1->SetActivePage(w->TabSheet1);
             plat::processMessages();
             QTest::mouseClick(w->Button7, Qt::LeftButton);
         },
         [&] { EXPECT_EQ(programs()->Count(), 0); }, [&] { EXPECT_EQ(programs()->Count(), 2); },
         {"PAT Read Complete!"}, false, true, 3, retried, retryBrought, 4},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0 && !w->Inputs->ProgramReadRunning; });
}

namespace {

class DvbtFaults : public devmgrtest::ReplyFaultTest {
protected:
    FakeChecksummedModulator fake{device, FakeChecksummedModulator::Dvbt};
    TFromDVB_T* w = nullptr;

    void SetUp() override {
        devmgrtest::ReplyFaultTest::SetUp();
        // The parameters: a save writes back what the device sent.
        for (int id = 0x0000; id <= 0x0005; ++id)
            fake.set(id, QByteArray(1, char(1)));
        fake.set(0x0008, QByteArray(1, char(0x0F)));
        fake.set(0x0006, QByteArray::fromHex("000088B8"));
        fake.set(0x0007, QByteArray::fromHex("00073C8A"));
        fake.set(0x0107, QByteArray(1, char(0xFF)));
        const QByteArray nulls = FakeQamOne::nullPackets(43);
        for (int k = 0; k < 8; ++k)
            fake.set(0x0113 + k, nulls.mid(1024 * k, k == 7 ? 916 : 1024));
    }
    void open() {
        form.reset();
        w = load<TFromDVB_T>(5, 6, 2);
        ASSERT_NE(w, nullptr);
        // The version, overflow, lock and rates.
        holdZeros(fake, *w, {0x000C, 0x0101, 0x0102, 0x0103, 0x0104});
        device.clearReceived();
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(settleWindow(w));
    }
};

} // namespace

TEST_F(DvbtFaults, RepliesThatGoWrongAreFailedExchanges) {
    // Each row has the device report another IF frequency.
    int ifKhz = 30000;
    const auto newIf = [&] { fake.set(0x0006, QByteArray::fromHex(hd::ToHex(quint64(++ifKhz), 8).toLatin1())); };
    const auto ifShown = [&] { return w->Edit1->Text() == QString::number(ifKhz); };
    const auto nitSwitch = [&] { return w->NitEditor->ChannelRoot(0)->StateIndex(); };
    const std::vector<FaultExchange> rows = {
        {"first-show read", crcFrame("010200230D000000010002000300040005000600070008000C01010102010301040107"), newIf,
         [&] {
             form.reset();
             w = load<TFromDVB_T>(5, 6);
             showByTreeClick();
         },
         [&] { EXPECT_FALSE(ifShown()); }, [&] { EXPECT_TRUE(ifShown()); }, {"Read Complete!"}, true},
        {"Read", crcFrame("010200210D000000010002000300040005000600070008000C0101010201030104"), newIf,
         [&] { QTest::mouseClick(w->Button4, Qt::LeftButton); }, [&] { EXPECT_FALSE(ifShown()); },
         [&] { EXPECT_TRUE(ifShown()); }, {"Read Complete!"}},
        {"toolbar save", QByteArray::fromHex("010100380D"), {}, [&] { form->ToolButton10->click(); }, {}, {},
         {"Save Success!"}},
        {"NIT read", QByteArray::fromHex("010200070D0107"),
         [&] {
             fake.set(0x0107, QByteArray(1, char(0)));
             w->NitEditor->ChannelRoot(0)->SetStateIndex(plat::csUnchecked);
         },
         [&] { QTest::mouseClick(w->NitEditor->Button1, Qt::LeftButton); },
         [&] { EXPECT_EQ(nitSwitch(), plat::csUnchecked); }, [&] { EXPECT_EQ(nitSwitch(), plat::csChecked); },
         {"Read Complete!"}},
        {"NIT send", QByteArray::fromHex("0101000A0D0107"), {},
         [&] { QTest::mouseClick(w->NitEditor->Button2, Qt::LeftButton); }, {}, {}, {"Save Success!"}},
        // Channel 1's PAT capture read (the SDT's and NIT's read the same
        // register).
        {"program read", QByteArray::fromHex("010200070D0105"), {},
         [&] { QTest::mouseClick(w->Button8, Qt::LeftButton); }, {},
         [&] { EXPECT_EQ(devmgrtest::ChildNamed(w->InputRoot(0), "PMT")->Count(), 2); }, {"PAT Read Complete!"}, false,
         true, 3, {"PAT Read Failed!"}},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0 && !w->Inputs->ProgramReadRunning; });
}
