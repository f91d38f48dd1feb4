// The modulators' NIT reads and "Send Setting" belong to the device they
// started for: a key that moves the equipment tree's selection during one of
// their waits leaves every other device's section as it was, the read
// device's section gets what it sent, and the NIT on the wire is the sent
// modulator's own.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/hubdesk/devpages/FakeModulator.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QTabBar>

namespace modulatorexchange {

const QByteArray kCable = fakemod::hexBytes("04 74 00 00 FF F2 05 00 68 75 03");

// The device's NIT: network 0x00A1 named "Own", one cable stream 5.
QByteArray ownNit() {
    return fakemod::nitSection(0x00A1, 0, 0, fakemod::descriptor(0x40, "Own"), {{5, fakemod::descriptor(0x44, kCable)}});
}

using selectionmoves::Move;

struct Exchange {
    const char* name;
    const char* device;
    std::function<void(class ModulatorExchangeTest&)> run;
};

class ModulatorExchangeTest : public MainWindowFixture {
public:
    fakemod::FakeModulator dvbt{0x0D};
    fakemod::FakeModulator qam4{0x0E};

    void SetUp() override {
        MainWindowFixture::SetUp();
        // No kind node begins with a device's letter.
        writeTree({"F", "\tQAM Modulator(4in1)", "\t\tM4", "\t\tM5", "\tDVB-T Modulator", "\t\tT1", "\t\tT2"});
        for (fakemod::FakeModulator* m : {&dvbt, &qam4}) {
            m->setNitArea(1, fakemod::nitPackets({ownNit()}));
            m->give(1, 0x05, 0x0010, 0x40, 0, 0, 0, ownNit());
            m->dev.start();
        }
        dvbt.setLocked(true);
        qam4.setChannelLocked(1, true);
    }
    PageServices& window() const { return *frm; }
    NitEditors& nit() const { return frm->parts.nit(); }
    DvbtModulatorPage& dvbtPage() const { return frm->parts.devPages().dvbtPage(); }
    Qam4ModulatorPage& qam4Page() const { return frm->parts.devPages().qam4Page(); }

    // The other devices hold a NIT of their own: network 0777 "ABC".
    void storeOthers() const {
        for (const char* device : {"M4", "M5", "T1", "T2"})
            storeNitOf(device);
    }
    void storeNitOf(const char* device) const {
        {
            for (const char* key : {"net_id", "in_net_id"})
                set(device, key, "0777\\\\\\\\");
            for (const char* key : {"net_name", "in_net_name"})
                set(device, key, "64,3,41.42.43.,|\\\\\\\\");
            for (const char* key : {"qam_ts_id", "in_qam_ts_id"})
                set(device, key, "9," + QString(39, ',') + "\\\\\\\\");
            for (const char* key : {"qam_rf", "in_qam_rf"})
                set(device, key, "600," + QString(39, ',') + "\\\\\\\\");
        }
    }
    void openAndClick(const char* device) {
        storeOthers();
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set("T1", "IP Address", dvbt.dev.address());
        set("M4", "IP Address", qam4.dev.address());
        frm->tree.TreeView1->expandAll();
        clickNode(device);
    }
    static void clickTab(plat::TPageControl* pages, int index) {
        QTabBar* bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QByteArray sectionBytes(const char* device) const { return selectionmoves::SectionBytes(settingsPath(), device); }
    // The key pressed on the equipment tree at the exchange's first wait.
    void runWithKey(Move move, const char* target, const std::function<void()>& exchange) {
        const selectionmoves::MoveRun run =
            selectionmoves::RunWithMove(frm->link, frm->tree.TreeView1, move, target, 1, exchange);
        EXPECT_TRUE(run.moved && run.duringHold) << run.waits << " waits";
    }
};

// Where each key goes from the device: the same kind, then another kind.
struct KeyRow {
    Move key;
    const char* target;
};
std::vector<KeyRow> keysFrom(const QString& device) {
    if (device == "M4")
        return {{Move::Down, "M5"}, {Move::End, "T2"}};
    return {{Move::Down, "T2"}, {Move::Letter, "M4"}};
}

TEST_F(ModulatorExchangeTest, NitReadsStoreIntoTheDeviceTheyStartedFor) {
    const std::vector<Exchange> reads{
        {"DVB-T output NIT read", "T1", [](ModulatorExchangeTest& t) { t.nit().Treadnit->trigger(); }},
        {"DVB-T input NIT read", "T1", [](ModulatorExchangeTest& t) { t.nit().Treadinnit->trigger(); }},
        {"DVB-T Read Setting on the NIT tab's output", "T1",
         [](ModulatorExchangeTest& t) {
             t.clickTab(t.nit().DvbtNitPages, 1);
             t.window().frame.ReadButton->trigger();
         }},
        {"DVB-T Read Setting on the NIT tab's input", "T1",
         [](ModulatorExchangeTest& t) {
             t.clickTab(t.nit().DvbtNitPages, 0);
             t.window().frame.ReadButton->trigger();
         }},
        {"QAM 4 in 1 Read Setting on the NIT tab's output", "M4",
         [](ModulatorExchangeTest& t) {
             t.clickTab(t.nit().PageControl20, 1);
             t.window().frame.ReadButton->trigger();
         }},
        {"QAM 4 in 1 Read Setting on the NIT tab's input", "M4",
         [](ModulatorExchangeTest& t) {
             t.clickTab(t.nit().PageControl20, 0);
             t.window().frame.ReadButton->trigger();
         }},
    };
    for (const Exchange& x : reads)
        for (const KeyRow& k : keysFrom(x.device)) {
            SCOPED_TRACE(std::string(x.name) + ", " + selectionmoves::Name(k.key) + " at the first wait");
            frm.reset();
            openAndClick(x.device);
            if (QString(x.device) == "T1")
                clickTab(dvbtPage().PageControl21, 2);
            else
                clickTab(qam4Page().PageControl17, 1);
            // What the click's read stored goes: the read must bring it back.
            storeNitOf(x.device);
            const QByteArray other = sectionBytes(k.target);
            testsupport::ScriptedDialogs dialogs;
            dialogs.allowUnusedAnswers();
            runWithKey(k.key, k.target, [&] { x.run(*this); });
            EXPECT_EQ(sectionBytes(k.target), other);
            // The read device's own network, in its output or input keys.
            const QString stored = value(x.device, "net_id") + value(x.device, "in_net_id");
            EXPECT_TRUE(stored.contains("00A1")) << stored.toStdString();
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        }
}

TEST_F(ModulatorExchangeTest, SendSettingSendsTheSentModulatorsOwnNit) {
    for (const char* device : {"T1", "M4"})
        for (const KeyRow& k : keysFrom(device)) {
            SCOPED_TRACE(std::string(device) + ", " + selectionmoves::Name(k.key) + " at the send's first wait");
            frm.reset();
            openAndClick(device);
            fakemod::FakeModulator& fake = QString(device) == "T1" ? dvbt : qam4;
            if (fake.dev.address() == qam4.dev.address()) {
                // The NIT tab's output sends every channel's NIT.
                clickTab(qam4Page().PageControl17, 1);
                clickTab(nit().PageControl20, 1);
            }
            // The device's own NIT: network 0666 named "Mine".
            set(device, "net_id", "0666\\\\\\\\");
            set(device, "net_name", "64,4,4D.69.6E.65.,|\\\\\\\\");
            for (const char* key : {"qam_ts_id", "qam_rf"})
                set(device, key, QString(40, ',') + "\\\\\\\\");
            fake.clearFrames();
            testsupport::ScriptedDialogs dialogs;
            dialogs.allowUnusedAnswers();
            const QByteArray other = sectionBytes(k.target);
            runWithKey(k.key, k.target, [&] { frm->frame.SendButton->trigger(); });
            QByteArray wire;
            for (const QByteArray& f : fake.frames())
                wire += f;
            EXPECT_TRUE(wire.contains("Mine")) << dialogs.texts().join("/").toStdString();
            EXPECT_FALSE(wire.contains("ABC"));
            EXPECT_EQ(sectionBytes(k.target), other);
        }
}

} // namespace modulatorexchange
