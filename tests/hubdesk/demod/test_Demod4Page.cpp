// The four-channel demodulator's page against a fake demodulator: the
// selection reads CH1 (lamp, fields, 22K row by version), "Set" with its
// 17- or 18-byte frame, "Program Info" with its lists and keys, and the
// refresh switched by its caption in both languages.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include "platform/Timer.h"

#include <QLabel>

namespace {

class Demod4PageTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    FakeDemodulator fake{dev, demod::FourChannel};

    void open(int statusVersion, const FakeDemodulator::Tuner& t = {}, const char* language = "0") {
        fake.SetStatusVersion(statusVersion);
        for (int n = 1; n <= 4; ++n)
            fake.SetTuner(n, t);
        openOnDevice(dev, "QPSK Demodulator-4", language);
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet17"));
    }
    static QByteArray entry(const char* name, int video, QList<int> audio) {
        QByteArray e(25, '\0');
        e.replace(0, int(strlen(name)), name);
        e[15] = char(video >> 8);
        e[16] = char(video & 0xFF);
        for (int k = 0; k < audio.size(); ++k) {
            e[17 + 2 * k] = char(audio[k] >> 8);
            e[18 + 2 * k] = char(audio[k] & 0xFF);
        }
        return e;
    }
    QStringList rows(plat::TListView* v) const {
        QStringList out;
        for (int i = 0; i < v->Items.Count(); ++i)
            out << v->Items.Item(i)->Caption() + " " + v->Items.Item(i)->SubItems.Strings(0);
        return out;
    }
};

TEST_F(Demod4PageTest, SelectingReadsChannelOneAndTheVersionDecides22k) {
    FakeDemodulator::Tuner t;
    t.frequency = 12500, t.lock = 245, t.power = 0, t.quality = 120, t.tone = 1;
    open(2, t);
    EXPECT_EQ(fake.Frames().value(0), hexBytes("01 02 00 05 05 FF 00 01 01"));
    EXPECT_EQ(frm->tree.HardwareVersionText, "12");
    Demod4Page& p = page4();
    EXPECT_TRUE(p.Shape1->IsGreen());
    EXPECT_EQ(p.Frequency->Text(), "12500");
    EXPECT_EQ(p.Power->Text(), "85");
    EXPECT_EQ(p.quality->Text(), "95");
    EXPECT_TRUE(p.sw22->isVisibleTo(p.Shape1->parentWidget()));
    EXPECT_EQ(p.sw22->ItemIndex(), 1);
    EXPECT_EQ(key("iprogram_name"), "\\\\\\\\");

    // Version 1: no 22K row, a red lamp at 244, and a 17-byte frame.
    t.lock = 244;
    fake.SetStatusVersion(1);
    fake.SetTuner(2, t);
    fake.ClearLog();
    click(p.CH2);
    EXPECT_TRUE(p.CH2->Checked());
    EXPECT_EQ(fake.Frames().value(0), hexBytes("01 02 00 05 05 FF 00 01 02"));
    EXPECT_EQ(frm->tree.HardwareVersionText, "11");
    EXPECT_FALSE(p.Shape1->IsGreen());
    EXPECT_FALSE(p.sw22->isVisibleTo(p.Shape1->parentWidget()));
    EXPECT_FALSE(p.Label422->isVisibleTo(p.Shape1->parentWidget()));
    type(p.Frequency, "3000");
    type(p.rate, "45000");
    type(p.Local, "15000");
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(p.BitBtn4);
    EXPECT_EQ(dialogs.texts(), QStringList{"Sending setting succeed!"});
    EXPECT_EQ(fake.Frames().value(0), hexBytes("01 01 00 0D 05 FF 00 09 02 0B B8 AF C8 3A 98 01 01"));

    // Version 2 again: 18 bytes with the 22K index.
    fake.SetStatusVersion(2);
    click(p.CH1);
    type(p.Local, "999");
    dialogs.clear();
    fake.ClearLog();
    click(p.BitBtn4);
    EXPECT_EQ(dialogs.texts(), QStringList{"Local Frequency Overflow!"});
    EXPECT_TRUE(fake.Frames().isEmpty()) << fake.Frames().value(0).toHex(' ').toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Demod4PageTest, ProgramInfoFillsListsAndKeys) {
    open(2);
    fake.SetDemod4Programs(1, entry("News", 0x0100, {0x0101, 0x0102}) + entry("Radio", 0, {0x0201}));
    fake.ClearLog();
    click(page4().BitBtn29);
    EXPECT_EQ(fake.Frames().value(1), hexBytes("01 02 00 05 05 FF 00 01 05"));
    EXPECT_EQ(key("iprogram_name"), "News,Radio,\\\\\\\\");
    EXPECT_EQ(key("i_video_pid"), "0100,0000,\\\\\\\\");
    EXPECT_EQ(key("i_audio_pid"), "0101.0102.,0201.,\\\\\\\\");
    EXPECT_EQ(rows(page4().ListView8), (QStringList{"1 News", "2 Radio"}));
    EXPECT_EQ(rows(page4().ListView9), (QStringList{"Video_PID 0x0100", "Audio_PID 0x0101", "Audio_PID 0x0102"}));
    // The second program has no video PID: its audio row alone.
    plat::TListView* list = page4().ListView8;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->Items.Item(1)).center());
    EXPECT_EQ(rows(page4().ListView9), (QStringList{"Audio_PID 0x0201"}));

    // An unlocked channel: red lamp, message, keys unchanged.
    FakeDemodulator::Tuner t;
    t.lock = 0;
    fake.SetTuner(1, t);
    ScriptedDialogs dialogs;
    click(page4().BitBtn29);
    EXPECT_EQ(dialogs.texts(), QStringList{"Current channels non-locked!"});
    EXPECT_FALSE(page4().Shape1->IsGreen());
    EXPECT_EQ(key("iprogram_name"), "News,Radio,\\\\\\\\");
}

TEST_F(Demod4PageTest, RefreshRunsByItsCaptionInBothLanguages) {
    for (const char* language : {"0", "1"}) {
        if (frm) {
            frm.reset();
            set("system", "language", language);
            openShown();
            clickNode("D");
        } else {
            open(2, {}, language);
        }
        const bool cn = QString::fromLatin1(language) == "1";
        Demod4Page& p = page4();
        // The form's caption in both languages: with Chinese the first click
        // only gives the Chinese caption, the refresh still off.
        EXPECT_EQ(p.auto_->text(), "Refurbish ON");
        if (cn) {
            click(p.auto_);
            EXPECT_EQ(p.auto_->text(), QString::fromUtf8("实时监测 ON"));
            EXPECT_FALSE(p.Timer5->Enabled());
        }
        click(p.auto_);
        EXPECT_EQ(p.auto_->text(), cn ? QString::fromUtf8("实时监测 OFF") : QString("Refurbish OFF"));
        EXPECT_TRUE(p.Timer5->Enabled());
        ScriptedDialogs dialogs;
        fake.ClearLog();
        click(p.BitBtn29);
        click(p.BitBtn4);
        EXPECT_EQ(dialogs.texts(), (QStringList{"Please turn off Refurbish", "Please turn off Refurbish"}));
        EXPECT_TRUE(fake.Frames().isEmpty());
        // A tick reads the checked channel's status.
        p.Timer5->OnTimer();
        EXPECT_EQ(fake.Frames().value(0), hexBytes("01 02 00 05 05 FF 00 01 01"));
        click(p.auto_);
        EXPECT_FALSE(p.Timer5->Enabled());
        EXPECT_EQ(p.auto_->text(), cn ? QString::fromUtf8("实时监测 ON") : QString("Refurbish ON"));
        // Another kind of device selected stops the refresh: the caption is
        // the form's again, in either language.
        click(p.auto_);
        ASSERT_TRUE(p.Timer5->Enabled());
        clickNode("Q");
        p.Timer5->OnTimer();
        EXPECT_FALSE(p.Timer5->Enabled());
        EXPECT_EQ(p.auto_->text(), "Refurbish ON");
    }
}

// From one four-channel demodulator to another the refresh goes on, its
// next ticks asking the one clicked; a device of another kind stops it.
TEST_F(Demod4PageTest, TheRefreshGoesOnForAnotherFourChannelDemodulatorClicked) {
    FakeTcpDevice dev2;
    FakeDemodulator fake2{dev2, demod::FourChannel};
    fake.SetStatusVersion(2);
    fake2.SetStatusVersion(2);
    dev.start();
    dev2.start();
    writeTree({"F", "\tQPSK Demodulator-4", "\t\tD", "\t\tD2", "\tQAM Modulator", "\t\tQ"});
    set("system", "language", "0");
    openShown();
    frm->link.IdTCPClient.setReadTimeout(300);
    set("D", "IP Address", dev.address());
    set("D2", "IP Address", dev2.address());
    clickNode("D");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet17"));
    Demod4Page& p = page4();
    click(p.auto_);
    ASSERT_EQ(p.auto_->text(), "Refurbish OFF");

    clickNode("D2");
    ASSERT_EQ(frm->tree.ShownDeviceName, "D2");
    EXPECT_TRUE(p.Timer5->Enabled());
    EXPECT_EQ(p.auto_->text(), "Refurbish OFF");
    fake.ClearLog();
    fake2.ClearLog();
    for (int tick = 0; tick < 2; ++tick)
        p.Timer5->OnTimer();
    const QByteArray status = hexBytes("01 02 00 05 05 FF 00 01 01");
    EXPECT_EQ(fake2.Frames(), (QList<QByteArray>{status, status}));
    EXPECT_TRUE(fake.Frames().isEmpty());
    EXPECT_TRUE(p.Timer5->Enabled());
    EXPECT_EQ(p.auto_->text(), "Refurbish OFF");

    clickNode("Q");
    EXPECT_FALSE(p.Timer5->Enabled());
    EXPECT_EQ(p.auto_->text(), "Refurbish ON");
}

// Every exchange of the page against each way a reply goes wrong: the
// failure path of its routine, nothing stored from the broken reply, no
// success text, nothing sent to the demodulator beside it, nor when a key
// toward it comes while the exchange waits.
TEST_F(Demod4PageTest, RepliesThatGoWrongAreFailedExchanges) {
    FakeTcpDevice bystander;
    FakeDemodulator other{bystander, demod::FourChannel};
    FakeDemodulator::Tuner t;
    t.frequency = 12500, t.power = 30, t.quality = 40;
    fake.SetStatusVersion(2);
    fake.SetTuner(1, t);
    fake.SetDemod4Programs(1, entry("News", 0x0100, {0x0101}) + entry("Radio", 0, {0x0201}));
    openOnDevices({"F", "\tQPSK Demodulator-4", "\t\tD", "\t\tD2", "\tQAM Modulator", "\t\tQ"},
                  {{"D", &dev}, {"D2", &bystander}});
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet17"));
    // Short reads: a reply that does not come ends its read sooner.
    const int readMs = 150;
    frm->link.IdTCPClient.setReadTimeout(readMs);
    Demod4Page& p = page4();
    click(p.BitBtn29);
    ASSERT_EQ(key("iprogram_name"), "News,Radio,\\\\\\\\");
    const QString names = key("iprogram_name"), videos = key("i_video_pid"), audios = key("i_audio_pid");
    // What a whole reply would bring: other fields and programs.
    FakeDemodulator::Tuner changed;
    changed.frequency = 11000, changed.power = 200, changed.quality = 10;
    QByteArray five;
    for (const char* name : {"A", "B", "C", "D", "E"})
        five += entry(name, 0x0300, {0x0301});
    fake.SetDemod4Programs(1, five);

    // The polls of Set and Program Info run on short waits: a wait of theirs
    // shortens the reads that follow it.
    frm->link.WaitPercent = 0;
    int attempts = 0;
    frm->link.OnWaitMs = [&](int ms) {
        if (ms == 1000)
            ++attempts;
        if (ms >= 1000)
            frm->link.IdTCPClient.setReadTimeout(20);
    };
    const QByteArray status1 = hexBytes("01 02 00 05 05 FF 00 01 01");
    const QByteArray programs1 = hexBytes("01 02 00 05 05 FF 00 01 05");
    const QByteArray tuner1 = hexBytes("01 01 00 0D 05 FF 00 09 01");
    const QString error = "   Error!";
    const struct {
        const char* exchange;
        QByteArray request;
        std::function<void()> run;
        std::map<ReplyFault, QStringList> boxes; // none for a fault not named
        int lateMs = 1500;
        // A read's reply may also come with another head, or that head alone.
        std::vector<ReplyFault> faults = testsupport::replyFaults();
    } exchanges[] = {
        {"channel read", hexBytes("01 02 00 05 05 FF 00 01 02"), [&] { click(p.CH2); }, {}},
        {"Get", status1, [&] { click(p.BitBtn5); }, {}},
        {"first show", status1, [&] {
             clickNode("Q");
             clickNode("D");
         },
         {}},
        {"refresh tick", status1, [&] {
             click(p.auto_);
             p.Timer5->OnTimer();
             click(p.auto_);
         },
         {}},
        // The reply comes in two parts: the second, late but whole, is the answer.
        {"Set", tuner1, [&] { click(p.BitBtn4); },
         {{ReplyFault::Cut, {error}},
          {ReplyFault::CutRestLate, {"Sending setting succeed!"}},
          {ReplyFault::Garbled, {"Sending setting failed!"}}},
         15},
        {"Program Info", programs1, [&] { click(p.BitBtn29); },
         {{ReplyFault::Cut, {error}}, {ReplyFault::CutRestLate, {error}}},
         100,
         testsupport::readFaults()},
    };
    int rowIndex = 0;
    for (const auto& x : exchanges) {
        const auto runRow = [&](ReplyFault fault) {
            SCOPED_TRACE(std::string(x.exchange) + " " + testsupport::replyFaultName(fault));
            clickNode("D");
            fake.SetTuner(1, t);
            if (p.CH1->Checked())
                click(p.BitBtn5);
            else
                click(p.CH1);
            ASSERT_EQ(p.Frequency->Text(), "12500");
            fake.SetTuner(1, changed);
            fake.SetTuner(2, changed);
            set("D", "iprogram_name", names);
            set("D", "i_video_pid", videos);
            set("D", "i_audio_pid", audios);
            const QString frequency = p.Frequency->Text(), power = p.Power->Text();
            const bool green = p.Shape1->IsGreen();
            fake.ClearLog();
            bystander.clearReceived();
            attempts = 0;
            const SpoiledStep step = runSpoiled(dev, fault, x.request, x.lateMs, x.run);
            frm->link.IdTCPClient.setReadTimeout(readMs);
            const QStringList boxes = x.boxes.count(fault) ? x.boxes.at(fault) : QStringList{};
            EXPECT_EQ(step.boxes, boxes);
            EXPECT_TRUE(step.spoiled);
            EXPECT_LE(step.longestHoldMs, pagefaults::kLongestHoldMs);
            if (boxes == QStringList{error} && x.request == programs1) {
                EXPECT_EQ(attempts, 60);
            }
            if (boxes != QStringList{"Sending setting succeed!"}) {
                EXPECT_NE(p.Frequency->Text(), "11000");
                if (QString(x.exchange) != "first show") {
                    EXPECT_EQ(p.Frequency->Text(), frequency);
                    EXPECT_EQ(p.Power->Text(), power);
                    EXPECT_EQ(p.Shape1->IsGreen(), green);
                }
            }
            if (QString(x.exchange) != "first show") {
                EXPECT_EQ(key("iprogram_name"), names);
                EXPECT_EQ(key("i_video_pid"), videos);
                EXPECT_EQ(key("i_audio_pid"), audios);
            }
            EXPECT_TRUE(bystander.received().isEmpty());
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        };
        for (const ReplyFault fault : x.faults)
            runRow(fault);
        // The key column: a key toward D2 while the exchange waits.
        const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
        SCOPED_TRACE(std::string(x.exchange) + ", a key toward D2");
        keyToward(dev, rowIndex++, selected, [&] { runRow(ReplyFault::Cut); });
    }
    frm->link.OnWaitMs = nullptr;

    // Replies the device makes up, each followed by silence until the
    // attempts run out: every one a failed attempt, nothing stored.
    QByteArray madeUp = entry("Movies", 0x0400, {0x0401});
    madeUp[6] = 0; // a rest whose bytes 6-7 would read as a head of L = 1
    madeUp[7] = 1;
    const struct {
        const char* reply;
        std::vector<testsupport::ReplyPiece> pieces;
    } madeUpReplies[] = {
        {"no entry byte (L = 0)", {{hexBytes("01 06 00 00") + QByteArray(9, '\0'), 0}}},
        // The rest of a cut reply comes after several attempts found nothing.
        {"rest after several attempts",
         {{hexBytes("01 06 00 00 00 00 00 00 00 00 00 33 00") + entry("Sports", 0x0300, {0x0301}), 0},
          {madeUp, 400}}},
    };
    for (const auto& m : madeUpReplies) {
        SCOPED_TRACE(m.reply);
        fake.SetScript([&m](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
            if (f != hexBytes("01 02 00 05 05 FF 00 01 05"))
                return std::nullopt;
            return testsupport::ComputedReply{0, m.pieces, false};
        });
        fake.SetTuner(1, t);
        attempts = 0;
        frm->link.OnWaitMs = [&](int ms) {
            if (ms == 1000)
                ++attempts;
            if (ms >= 1000)
                frm->link.IdTCPClient.setReadTimeout(20);
        };
        ScriptedDialogs dialogs;
        click(p.BitBtn29);
        frm->link.OnWaitMs = nullptr;
        frm->link.IdTCPClient.setReadTimeout(readMs);
        EXPECT_EQ(dialogs.texts(), QStringList{error});
        EXPECT_EQ(attempts, 60);
        EXPECT_EQ(key("iprogram_name"), names);
        EXPECT_EQ(key("i_video_pid"), videos);
        EXPECT_EQ(rows(p.ListView8), (QStringList{"1 News", "2 Radio"}));
    }

    // The device whole again: its five programs are read.
    fake.SetScript(nullptr);
    ScriptedDialogs dialogs;
    click(p.BitBtn29);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_EQ(key("iprogram_name"), "A,B,C,D,E,\\\\\\\\");
}

} // namespace
