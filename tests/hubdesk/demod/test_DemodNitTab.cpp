// The demodulator pages' "NIT" tab: the lists from the [system] keys the
// two-output multiplexer shares, Delete and Clear as tables of the ten
// keys, and "Send" with the NIT on the wire read back by a standard
// decoder, the empty NIT, and a device that does not answer.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include "hubdesk/demod/Demod7Page.h"
#include "platform/Timer.h"
#include "tests/support/DvbPsiDecoder.h"

#include <QTabBar>

#include <map>

namespace {

// Stores a small network in [system], opens the six-channel page on a fake device and enters the
// NIT tab by a real click, so each test starts with the lists loaded and no row selected. The
// stream keys are parallel lists, each element closed by a comma: element n of the five qam keys
// makes one cable row, and the qpsk keys do the same for satellite.
class DemodNitTabTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    // Built on dev, so it has to be declared after it.
    FakeDemodulator fake{dev, demod::SixChannel};

    void SetUp() override {
        DemodFixture::SetUp();
        fake.SetVersionCode(26);
        // The keys are written before the tab is entered, since entering it is what fills the
        // lists.
        for (const auto& [k, v] :
             {std::pair{"net_id", "7"}, std::pair{"net_name", "DTV"}, std::pair{"nit_var_1", "3"},
              std::pair{"qam_ts_id_1", "1,5,"}, std::pair{"qam_net_id_1", "1,1,"}, std::pair{"qam_rf_1", "474,482,"},
              std::pair{"qam_symbol_rate_1", "6.875,6.875,"}, std::pair{"qam_parameter_1", "64QAM,256QAM,"},
              std::pair{"qpsk_ts_id_1", "2,"}, std::pair{"qpsk_net_id_1", "3,"}, std::pair{"qpsk_rf_1", "12.5,"},
              std::pair{"qpsk_symbol_rate_1", "27.5,"}, std::pair{"qpsk_parameter_1", "linearity-plumb,"}})
            set("system", k, v);
        openOnDevice(dev, "QPSK Demodulator-6(6B)");
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
        QTabBar* bar = page6().PageControl4->tabBar();
        // Index 3 is the NIT tab. The mouse click takes the path a user takes, including what the
        // page does when its tab changes.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    }
    const demod::NitTab& nit() const { return page6().Nit; }
    static QStringList rows(plat::TListView* v) { return listRows(v); }
    // The click goes to the middle of the row as it is drawn, so the list has to be visible. The
    // 1000 ms pass before the press and keep two clicks in a row from counting as a double click.
    static void clickRow(plat::TListView* v, int row) {
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualItemRect(v->Items.Item(row)).center(), 1000);
    }
    QString sys(const char* k) const { return value("system", k); }
};

TEST_F(DemodNitTabTest, EnteringTheTabListsTheSharedEntries) {
    EXPECT_TRUE(frm->frame.Nit1->isVisible());
    EXPECT_EQ(nit().netId->Text(), "7");
    EXPECT_EQ(nit().netName->Text(), "DTV");
    // The second row takes the second element of each key: 5, 1, 482, 6.875 and 256QAM.
    EXPECT_EQ(rows(nit().qam), (QStringList{"1 1 474 6.875 64QAM", "5 1 482 6.875 256QAM"}));
    EXPECT_EQ(rows(nit().qpsk), (QStringList{"2 3 12.5 27.5 linearity-plumb"}));
    // One row selected across both lists.
    clickRow(nit().qam, 1);
    clickRow(nit().qpsk, 0);
    // Choosing a satellite row drops the cable row's selection, so Edit and Delete never have two
    // rows to choose between.
    EXPECT_EQ(nit().qam->Selected(), nullptr);
    // The seven-in-one page's NIT tab shows the same keys.
    frm->parts.demod().LoadNitTab(frm->parts.demod().page7().Nit);
    EXPECT_EQ(rows(frm->parts.demod().page7().Nit.qam).size(), 2);
}

TEST_F(DemodNitTabTest, DeleteAndClearAsTablesOfTheKeys) {
    ScriptedDialogs dialogs;
    // With no row selected, Delete answers with its message and changes nothing.
    click(nit().remove);
    EXPECT_EQ(dialogs.texts(), QStringList{"Please choose node needing to be deleted!"});
    clickRow(nit().qam, 0);
    click(nit().remove);
    // Deleting row 0 takes the first element out of the cable keys together, 1,5, becoming 5, and
    // 474,482, becoming 482,. Removing it from some keys only would pair the remaining stream with
    // another one's frequency. The satellite keys and the network id stay.
    expectValues({{"system", "qam_ts_id_1", "5,"},
                  {"system", "qam_rf_1", "482,"},
                  {"system", "qam_parameter_1", "256QAM,"},
                  {"system", "qpsk_ts_id_1", "2,"},
                  {"system", "net_id", "7"}});
    EXPECT_EQ(rows(nit().qam).size(), 1);
    click(nit().clear);
    // Clear empties the ten stream keys and leaves the network's name.
    for (const char* k : {"qam_ts_id_1", "qam_net_id_1", "qam_rf_1", "qam_symbol_rate_1", "qam_parameter_1",
                          "qpsk_ts_id_1", "qpsk_net_id_1", "qpsk_rf_1", "qpsk_symbol_rate_1", "qpsk_parameter_1"})
        EXPECT_EQ(sys(k), "") << k;
    EXPECT_EQ(sys("net_name"), "DTV");
    EXPECT_TRUE(rows(nit().qam).isEmpty());
    EXPECT_TRUE(rows(nit().qpsk).isEmpty());
}

// The tab's selection and blank messages exist in English only: a plain box
// in the program's caption whatever the language, on both pages.
TEST_F(DemodNitTabTest, ItsEnglishOnlyMessagesArePlainBoxesInChinese) {
    // SetUp has already opened a window in the earlier language, so it is dropped and opened again
    // after the key changes.
    frm.reset();
    set("system", "language", "1");
    openShown();
    clickNode("D");
    for (const demod::NitTab* tab : {&page6().Nit, &frm->parts.demod().page7().Nit}) {
        frm->parts.demod().LoadNitTab(*tab);
        ScriptedDialogs dialogs;
        frm->parts.demod().NitEdit(*tab, tab == &page6().Nit ? 1 : 2);
        frm->parts.demod().NitDelete(*tab);
        tab->netId->SetText(QString());
        frm->parts.demod().NitDelete(*tab);
        // The first Delete has an id but no row and asks for a row; the second has neither and
        // reports the blank id, so the blank check comes first. The apostrophe in that text is the
        // full-width one, and a plain one would not match.
        EXPECT_EQ(dialogs.texts(), (QStringList{"Please choose PID needing to be modify PID!",
                                                "Please choose node needing to be deleted!",
                                                "ID and descriptor can＇t be Blank!"}));
        for (const auto& box : dialogs.shown()) {
            EXPECT_EQ(box.caption, QCoreApplication::applicationName()) << box.text.toStdString();
            EXPECT_EQ(box.icon, plat::MsgIcon::None) << box.text.toStdString();
        }
        // Blanking the edit box does not reach the stored id.
        EXPECT_EQ(sys("net_id"), "7");
    }
}

TEST_F(DemodNitTabTest, SendWritesTheNitTheDecoderReadsBack) {
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(nit().send);
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish!"});
    ASSERT_EQ(fake.Frames().size(), 1);
    const QByteArray f = fake.Frames()[0];
    ASSERT_EQ(f.size(), 1133);
    EXPECT_EQ(f.left(9), hexBytes("01 01 04 6D 06 FF 04 69 50"));
    // The sixth packet's last four bytes are not sent: pad them for the decoder.
    const QByteArray packets = f.mid(9) + QByteArray(4, char(0xFF));
    const auto decoded = fixtures::DecodeNit(
        fixtures::SectionsFromPackets(std::vector<uint8_t>(packets.begin(), packets.end()), 0x10));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->networkId, 7);
    // The stored version is 3; Send raises it, puts 4 on the wire and stores the same 4. Receivers
    // take a changed version as the sign of a new table.
    EXPECT_EQ(decoded->version, 4);
    // Two cable streams and one satellite stream share the one table.
    ASSERT_EQ(decoded->streams.size(), 3u);
    EXPECT_EQ(sys("nit_var_1"), "4");
    EXPECT_TRUE(frm->alarms.Timer1->Enabled());

    // Cleared: the head and null packets.
    click(nit().clear);
    fake.ClearLog();
    dialogs.clear();
    click(nit().send);
    // With no streams left, the network id and name alone make no table: the frame carries null
    // packets.
    EXPECT_EQ(fake.Frames(), QList<QByteArray>{demod::EmptyNitFrame()});
}

TEST_F(DemodNitTabTest, ANitThatCannotBeBuiltIsLeftOutWithItsMessageOrQuietly) {
    // A stream takes 19 bytes, 6 for its loop entry and 13 for its delivery descriptor. With the
    // 60 bytes around them, 50 streams come to 1010 and fit, 51 come to 1029 and do not, and the
    // 52 of the first case give the 1048 in the message.
    const QString overlong =
        "NIT overlong! The section would take 1048 bytes, more than 1024: delete cable or satellite entries or "
        "shorten the network name. Nothing was sent.";
    const struct {
        const char* what;
        std::map<QString, QString> keys;
        QStringList boxes;
    } cases[] = {
        // 51 cable and one satellite stream: 57 + 3 + 19 x 52 bytes. It was
        // the only frame: the refusal alone.
        {"a section past 1024 bytes",
         {{"qam_ts_id_1", QString("1,").repeated(51)}, {"qam_net_id_1", QString("1,").repeated(51)},
          {"qam_rf_1", QString("474,").repeated(51)}, {"qam_symbol_rate_1", QString("6.875,").repeated(51)},
          {"qam_parameter_1", QString("64QAM,").repeated(51)}},
         {overlong}},
        {"an original network id outside 16 bits",
         {{"qam_net_id_1", "1,70000,"}},
         {"70000 of qam_net_id_1 is outside 0 to 65535! Nothing was sent."}},
        // A stored number that is none ends the send without a word.
        {"an original network id that is no number", {{"qam_net_id_1", "1,1F,"}}, {}},
        {"a transport stream id that is no number", {{"qpsk_ts_id_1", "x,"}}, {}},
        {"a network id that is no number", {{"net_id", "7a"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<QString, QString> before;
        for (const auto& [k, v] : c.keys) {
            // The cases share one window and one settings file, so each case's old values are kept
            // and put back at its end.
            before[k] = value("system", k);
            set("system", k, v);
        }
        // Reloading brings the case's values into the tab, which still shows those from before.
        frm->parts.demod().LoadNitTab(nit());
        fake.ClearLog();
        // The timer is stopped first, so finding it enabled later proves that Send started it
        // again on the refusal path too.
        frm->alarms.Timer1->SetEnabled(false);
        ScriptedDialogs dialogs;
        click(nit().send);
        EXPECT_EQ(dialogs.texts(), c.boxes);
        EXPECT_TRUE(fake.Frames().isEmpty());
        // A refused NIT does not use up a version number: it stays at 3 for the next Send.
        EXPECT_EQ(sys("nit_var_1"), "3");
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        // The link must be released as well, or later exchanges would find the device busy.
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        for (const auto& [k, v] : before)
            set("system", k, v);
    }
}

TEST_F(DemodNitTabTest, ASilentDeviceIsNoFinishAndThePollRunsAgain) {
    fake.SetScript([](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
        // The NIT is recognised by its length, 1133 bytes.
        if (f.size() == 1133)
            return testsupport::ComputedReply{0, {}, true};
        return std::nullopt;
    });
    // Stopped beforehand, so the check below shows that the failed exchange itself restarts the
    // poll.
    frm->alarms.Timer1->SetEnabled(false);
    ScriptedDialogs dialogs;
    click(nit().send);
    EXPECT_TRUE(dialogs.texts().isEmpty()); // no "Finish!" and no word of its own
    EXPECT_TRUE(frm->alarms.Timer1->Enabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

} // namespace
