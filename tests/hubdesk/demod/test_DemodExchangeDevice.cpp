// The demodulators' exchanges belong to the device they started for: a key
// that moves the equipment tree's selection before or during the
// four-channel "Program Info" or the six-channel "Send" leaves the other
// device's section as it was, and what the shown device stores and gets is
// what it would without the key.
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/hubdesk/demod/DemodFixture.h"

namespace demodexchange {

using selectionmoves::Move;

class DemodExchangeTest : public DemodFixture {
protected:
    FakeTcpDevice dev;

    // The key pressed toward `target` at the exchange's wait `at` (from
    // 1); 0 presses it before the exchange.
    void runWithKey(Move key, const char* target, int at, const std::function<void()>& exchange) {
        if (at == 0) {
            frm->tree.TreeView1->setFocus();
            selectionmoves::Apply(frm->tree.TreeView1, key, target);
            ASSERT_EQ(frm->tree.SelectedNodeText(), target);
            exchange();
            return;
        }
        const selectionmoves::MoveRun run =
            selectionmoves::RunWithMove(frm->link, frm->tree.TreeView1, key, target, at, exchange);
        EXPECT_TRUE(run.moved && run.duringHold) << run.waits << " waits";
    }
    QByteArray sectionBytes(const char* device) const { return selectionmoves::SectionBytes(settingsPath(), device); }
    // D (at the fake) and D2 of the kind, a modulator at the end, every
    // kind open.
    void openWithTwo(const char* kind) {
        writeTree({"F", QStringLiteral("\t") + kind, "\t\tD", "\t\tD2", "\tQAM Modulator", "\t\tQ"});
        dev.start();
        set("system", "language", "0");
        openShown();
        frm->link.IdTCPClient.setReadTimeout(300);
        set("D", "IP Address", dev.address());
        frm->tree.TreeView1->expandAll();
    }
    static QByteArray demod4Entry(const char* name, int video) {
        QByteArray e(25, '\0');
        e.replace(0, int(strlen(name)), name);
        e[15] = char(video >> 8);
        e[16] = char(video & 0xFF);
        return e;
    }
};

TEST_F(DemodExchangeTest, FourChannelProgramInfoStoresIntoTheShownDevice) {
    FakeDemodulator fake{dev, demod::FourChannel};
    fake.SetStatusVersion(2);
    FakeDemodulator::Tuner locked;
    locked.lock = 245;
    fake.SetTuner(1, locked);
    fake.SetDemod4Programs(1, demod4Entry("News", 0x0100) + demod4Entry("Radio", 0));
    openWithTwo("QPSK Demodulator-4");
    struct Row {
        Move key;
        int at;
        const char* other;
    };
    for (const Row& r : {Row{Move::Down, 0, "D2"}, Row{Move::Down, 1, "D2"}, Row{Move::End, 2, "Q"}}) {
        SCOPED_TRACE(std::string(selectionmoves::Name(r.key)) + " at wait " + std::to_string(r.at));
        clickNode("D");
        ASSERT_EQ(frm->tree.SelectedNodeText(), "D");
        for (const char* device : {"D", "D2", "Q"})
            for (const char* key : {"iprogram_name", "i_video_pid", "i_audio_pid"})
                set(device, key, "MINE,\\\\\\\\");
        const QByteArray other = sectionBytes(r.other);
        fake.ClearLog();
        ScriptedDialogs dialogs;
        runWithKey(r.key, r.other, r.at, [&] { click(page4().BitBtn29); });
        EXPECT_EQ(dialogs.texts(), QStringList());
        EXPECT_EQ(fake.Frames().value(1), hexBytes("01 02 00 05 05 FF 00 01 05"));
        EXPECT_EQ(value("D", "iprogram_name"), "News,Radio,\\\\\\\\");
        EXPECT_EQ(value("D", "i_video_pid"), "0100,0000,\\\\\\\\");
        EXPECT_EQ(sectionBytes(r.other), other);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

TEST_F(DemodExchangeTest, SixChannelSendSendsTheShownDevicesRecords) {
    FakeDemodulator fake{dev, demod::SixChannel};
    fake.SetVersionCode(26);
    openWithTwo("QPSK Demodulator-6(6B)");
    // D's output: one program on channel 1 and one on channel 3; D2 holds
    // other programs and EMM PIDs in the same places.
    const QStringList alpha{"Alpha", "P1", "1", "0", "", "0001", "0001", "0100", "0100", "0101", "0101", "0101",
                            "0101", "0102.", "0102.", "", "", "", ""};
    const QStringList gamma{"Gamma", "P3", "1", "2", "0604.", "0003", "0003", "0300", "0300", "0301", "0301", "0301",
                            "0301", "0302.", "0302.", "", "", "0310.", "0310."};
    const QStringList other{"Other", "P9", "1", "0", "", "0009", "0009", "0900", "0900", "0901", "0901", "0901",
                            "0901", "0902.", "0902.", "", "", "", ""};
    const auto six = [](const QString& first, const QString& third) {
        return first + "\\\\" + third + "\\\\\\\\";
    };
    const auto storeKeys = [&] {
        const QStringList& keys = demod::ProgramRecordKeys();
        for (int k = 0; k < keys.size(); ++k) {
            set("D", keys[k], six(alpha[k] + ",", gamma[k] + ","));
            set("D2", keys[k], six(other[k] + ",", other[k] + ","));
        }
        QString flags(420, '0');
        flags[0] = '1';
        flags[140] = '1';
        for (const char* device : {"D", "D2"})
            set(device, "o_mux_info", flags);
        set("D", "O_EMM_PID", six("0100,", "0200,"));
        set("D2", "O_EMM_PID", six("0700,", "0800,"));
    };
    struct Row {
        Move key;
        int at; // 0: before the send; 1: its first channel; 3: a later one
        const char* otherDevice;
    };
    QList<QByteArray> unmoved;
    for (const Row& r : {Row{Move::Down, -1, "D2"}, Row{Move::Down, 0, "D2"}, Row{Move::Down, 1, "D2"},
                         Row{Move::End, 3, "Q"}, Row{Move::Down, 3, "D2"}}) {
        SCOPED_TRACE(std::string(selectionmoves::Name(r.key)) + " at wait " + std::to_string(r.at));
        clickNode("D");
        ASSERT_EQ(frm->tree.SelectedNodeText(), "D");
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
        page6().PageControl4->SetActivePage(page6().TabSheet20);
        storeKeys();
        const QByteArray before = sectionBytes(r.otherDevice);
        fake.ClearLog();
        ScriptedDialogs dialogs;
        if (r.at < 0) {
            click(page6().BitBtn38);
            unmoved = fake.Frames();
            ASSERT_EQ(unmoved.size(), 6 * 3 + 2 + 1);
            continue;
        }
        runWithKey(r.key, r.otherDevice, r.at, [&] { click(page6().BitBtn38); });
        EXPECT_EQ(dialogs.texts(), QStringList());
        // Every record and EMM list on the wire is D's, as without the key.
        EXPECT_EQ(fake.Frames(), unmoved);
        EXPECT_EQ(sectionBytes(r.otherDevice), before);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

} // namespace demodexchange
