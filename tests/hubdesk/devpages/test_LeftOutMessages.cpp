// A value refused after other frames of the same command went out: the
// message names the value (a long one cut to its start) and says what was
// left out, the frames before and after it go out, and the command ends as
// it does without the refusal. Against a fake low-rate encoder and a fake
// scrambling multiplexer.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/NetworkConfigFrames.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "tests/hubdesk/devpages/LowRateEncoderDevice.h"
#include "tests/hubdesk/devpages/ScramblerMuxFake.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QPushButton>

#include <functional>

namespace leftoutmessages {

using testsupport::FakeRule;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

class LeftOutMessagesTest : public lowratefixture::LowRateEncoderFixture {
protected:
    testsupport::FakeTcpDevice scr;

    void SetUp() override {
        LowRateEncoderFixture::SetUp();
        writeTree({"F", "\tLow Rate Encoder(4 in 1)", "\t\tEnc", "\tStand Alone Scrambler(Mux)", "\t\tScr"});
        // The encoder's channel, command and network sets, acknowledged.
        dev.addRule(FakeRule::prefix(hexBytes("01 01"), lowratefixture::header() + QByteArray(8, '\0')));
        scr.setGreeting(lowratefixture::header());
        // Version 2.30: the TS-over-IP settings go out first.
        testsupport::ServeScramblerSettings(scr, std::make_shared<std::atomic<int>>(0x021E), 0);
        scr.start();
    }
    ScramblerMuxPage& scrambler() { return frm->parts.devPages().scramblerMuxPage(); }
    LowRateEncoderPage& lowRate() { return frm->parts.devPages().lowRatePage(); }
};

TEST_F(LeftOutMessagesTest, ARefusedValueSaysWhatWasLeftOutAndTheRestGoesOut) {
    openPage();
    set("Scr", "IP Address", scr.address());
    const QString acData(512, 'A'); // 256 bytes: one more than a record holds
    const QString shownAcData = QString(32, 'A') + QStringLiteral("…");
    const MuxPrograms::NetworkBoxes& encoderNet = frm->parts.mux().EncoderNet;
    const MuxPrograms::NetworkBoxes& scramblerNet = frm->parts.mux().ScramblerNet;
    // The encoder's sets before its network settings: TS parameters, the
    // four channels, command 0B.
    const QList<QByteArray> encoderFirstSets{
        hexBytes("01 01 00 04 0B FF 00 07"), hexBytes("01 01 00 4B 0B FF 00 01 01"),
        hexBytes("01 01 00 4B 0B FF 00 01 02"), hexBytes("01 01 00 4B 0B FF 00 01 03"),
        hexBytes("01 01 00 4B 0B FF 00 01 04"), hexBytes("01 01 00 04 0B FF 00 0B")};
    // The scrambler's sets after its network settings and before the
    // multiplexing configuration: crypto period, TS parameters, CA1.
    const QList<QByteArray> scramblerSetsAfterNetwork{frames::ScramblerCryptoPeriodFrame("10"),
                                                      hexBytes("01 01 00 06 0A FF 00 02 00 06"),
                                                      hexBytes("01 01 00 06 0A FF 00 02 00 07 00")};
    struct Case {
        const char* what;
        const char* device;
        std::function<void()> spoil;
        std::function<void()> run;
        std::function<void()> mend;
        testsupport::FakeTcpDevice& fake;
        QList<QByteArray> heads; // the sets on the wire, in order
        QStringList english;
        QStringList chinese;
        std::vector<plat::MsgResult> answers; // to the boxes, in order
        QStringList alarm;                    // the new alarm row's text, English then Chinese
    } cases[] = {
        // The TS parameters went out before the channels; command 0B, the
        // network settings and the input interface after them.
        {"low-rate encoder channel", "Enc",
         [&] {
             type(lowRate().Channels[0].pmt, "0110"); // the device's 0010 is refused before any channel
             lowRate().Channels[1].no->SetText("10000"); // more digits than the edit takes from the keys
         },
         [&] { frm->frame.SendButton->trigger(); }, [&] { lowRate().Channels[1].no->SetText("0002"); }, dev,
         {hexBytes("01 01 00 04 0B FF 00 07"), hexBytes("01 01 00 04 0B FF 00 0B"), hexBytes("01 01 00 04 0B FF 00 09"),
          hexBytes("01 01 00 05 0B FF 00 0C")},
         {"Invalid value for program number: \"10000\". The channel settings were not sent.", "Finish"},
         {"program number 的值无效：\"10000\"，通道设置未发送。", "完成！"}, {}, {}},
        // A port too large for its two bytes: the network settings alone
        // are left out, the input interface and "Finish" follow.
        {"low-rate encoder network port", "Enc", [&] { type(encoderNet.port, "70000"); },
         [&] { frm->frame.SendButton->trigger(); }, [&] { type(encoderNet.port, "1234"); }, dev,
         encoderFirstSets + QList<QByteArray>{hexBytes("01 01 00 05 0B FF 00 0C")},
         {"Invalid value for UDP port: \"70000\". The network settings were not sent.", "Finish"},
         {"UDP port 的值无效：\"70000\"，网络设置未发送。", "完成！"}, {}, {}},
        // A port that is no number ends the send where it stands: "send
        // Error!", no input interface, no "Finish".
        {"low-rate encoder network port empty", "Enc", [&] { type(encoderNet.port, ""); },
         [&] { frm->frame.SendButton->trigger(); }, [&] { type(encoderNet.port, "1234"); }, dev, encoderFirstSets,
         {"send Error!"}, {"send Error!"}, {}, {}},
        {"low-rate encoder network port not a number", "Enc", [&] { type(encoderNet.port, "abc"); },
         [&] { frm->frame.SendButton->trigger(); }, [&] { type(encoderNet.port, "1234"); }, dev, encoderFirstSets,
         {"send Error!"}, {"send Error!"}, {}, {}},
        // The scrambler's network settings go first; the rest of the send
        // follows up to the question about a send without programs.
        {"scrambler network port", "Scr", [&] { type(scramblerNet.port, "70000"); },
         [&] { frm->frame.SendButton->trigger(); }, [&] { type(scramblerNet.port, "1234"); }, scr,
         scramblerSetsAfterNetwork,
         {"Invalid value for UDP port: \"70000\". The network settings were not sent.", "No program continue(Y/N)?"},
         {"UDP port 的值无效：\"70000\"，网络设置未发送。", "无节目，是否发送(Y/N)?"},
         {plat::MsgResult::OK, plat::MsgResult::No}, {}},
        // A port that is no number: the send error row, nothing on the wire.
        {"scrambler network port empty", "Scr", [&] { type(scramblerNet.port, ""); },
         [&] { frm->frame.SendButton->trigger(); }, [&] { type(scramblerNet.port, "1234"); }, scr, {}, {}, {}, {},
         {"send error!", "发送错误!"}},
        {"scrambler network port not a number", "Scr", [&] { type(scramblerNet.port, "abc"); },
         [&] { frm->frame.SendButton->trigger(); }, [&] { type(scramblerNet.port, "1234"); }, scr, {}, {}, {}, {},
         {"send error!", "发送错误!"}},
        // The TS-over-IP settings went out; nothing from the crypto period on.
        {"scrambler CA settings", "Scr", [&] { type(scrambler().CaTabs[0].ecmgPort, "65536"); },
         [&] { frm->frame.SendButton->trigger(); }, [&] { type(scrambler().CaTabs[0].ecmgPort, "5000"); }, scr,
         {frames::ScramblerNetConfigFrame(
             "10.1.2.3;255.255.255.0;10.1.2.1;00-1A-2B-3C-4D-5E;239.1.1.1;1234;01-00-5E-01-01-01;1")},
         {"Invalid value for ECMG port: \"65536\". Nothing from the crypto period on was sent."},
         {"ECMG port 的值无效：\"65536\"，密钥周期及其后的设置均未发送。"}, {}, {}},
        // Records 0 and 2 of the AC table go out around record 1, the grid's
        // No. 2, named by the AC index the grid shows beside it.
        {"scrambler AC table record", "Scr",
         [&] {
             frm->state.AcListText = "0,0A0B,,\\1," + acData + ",,\\2,0C0D,,\\";
             frm->parts.scrConsole().ShowAcTable();
         },
         [&] { click(frm->parts.mux().acset); }, [] {}, scr,
         {frames::ScramblerClearAcTableFrame(), frames::ScramblerAcRecordFrame("0,0A0B,,"),
          frames::ScramblerAcRecordFrame("2,0C0D,,")},
         {"Invalid value for AC data of AC index 1: \"" + shownAcData + "\". This record was not sent.", "Finish"},
         {"AC索引1的AC数据无效：\"" + shownAcData + "\"，该记录未发送。", "完成！"}, {}, {}},
    };
    for (int language : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language ? " (Chinese)" : ""));
            frm->text.LanguageFlag = language;
            clickNode(c.device);
            c.spoil();
            c.fake.clearReceived();
            const int alarmRows = frm->alarms.ListView1->Items.Count();
            {
                ScriptedDialogs dialogs;
                for (plat::MsgResult a : c.answers)
                    dialogs.answer(a);
                c.run();
                EXPECT_EQ(dialogs.texts(), language ? c.chinese : c.english);
            }
            const QList<QByteArray> got = sets(c.fake);
            ASSERT_EQ(got.size(), c.heads.size());
            for (qsizetype i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i].startsWith(c.heads[i])) << i << " " << got[i].left(12).toHex(' ').toStdString();
            if (c.alarm.isEmpty()) {
                EXPECT_EQ(frm->alarms.ListView1->Items.Count(), alarmRows);
            } else {
                ASSERT_EQ(frm->alarms.ListView1->Items.Count(), alarmRows + 1);
                EXPECT_EQ(alarmRow(alarmRows).value(2), c.alarm[language]);
            }
            EXPECT_TRUE(frm->frame.SendButton->isEnabled());
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
            c.mend();
        }
    }
}

} // namespace leftoutmessages
