// The low-rate encoder's channel tabs against a fake encoder: the channel
// block read into the four tabs by "Read Setting", typed values sent back by
// "Send Setting" byte for byte, the checks that send nothing, and the
// encoder's program nodes of the multiplexer tree.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "common/IPEdit.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/LowRateEncoderValues.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/Codepage.h"
#include "platform/MaskEdit.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/EncoderMuxFake.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WarningLog.h"

#include <QGroupBox>

#include <functional>
#include <mutex>

namespace lowrateencoderpage {

using testsupport::ComputedReply;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

const QByteArray kHeader = hexBytes("01 06 00 00");

QByteArray be16(int v) {
    return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF);
}

// One channel's values as the encoder holds them.
struct Channel {
    int standard = 5, coding = 0, rateCode = 16, resolution = 1, mode = 1, gop = 3, aspect = 3;
    int brightness = 128, contrast = 64, saturation = 32, hue = -1, audioFormat = 2, audioRate = 9;
    QByteArray name = "News", provider = "Hub";
    int number = 0x0101, pmt = 0x0100, video = 0x0101, pcr = 0x0101, audio = 0x0102, output = 1;
};
QByteArray blockOf(const Channel& c) {
    QByteArray b;
    b += char(c.standard);
    b += char(c.coding);
    for (int v : {c.rateCode, c.resolution, c.mode, c.gop, c.aspect})
        b += be16(v);
    for (int v : {c.brightness, c.contrast, c.saturation, c.hue & 0xFF, c.audioFormat, c.audioRate})
        b += char(v);
    b += c.name.leftJustified(20, '\0', true);
    b += c.provider.leftJustified(20, '\0', true);
    for (int v : {c.number, c.pmt, c.video, c.pcr, c.audio, c.output})
        b += be16(v);
    return b;
}

TEST(LowRateEncoderValues, BlockTextAndFrame) {
    Channel c;
    c.name = plat::toCp936(QStringLiteral("新闻"));
    const QByteArray block = blockOf(c);
    ASSERT_EQ(block.size(), 70);
    EXPECT_EQ(lowrate::ChannelText(block),
              QStringLiteral("5;0;2;1;1;3;3;128;64;32;-1;2;9;新闻;Hub;0101;0100;0101;0101;0102;1;"));
    // The text with the rate code makes the block again.
    const QString sent = QStringLiteral("5;0;16;1;1;3;3;128;64;32;-1;2;9;新闻;Hub;0101;0100;0101;0101;0102;1;");
    EXPECT_EQ(lowrate::ChannelSetFrame(3, sent), hexBytes("01 01 00 4B 0B FF 00 01 03") + block);
    EXPECT_EQ(lowrate::ChannelReadRequest(2), hexBytes("01 02 00 05 0B FF 00 01 02"));

    // A 21-byte name is cut to 20 bytes at a whole character.
    const QString longName = QStringLiteral("A") + QString(10, QChar(0x65B0)); // 1 + 10 x 2 bytes
    QString withLong = sent;
    withLong.replace(QStringLiteral("新闻"), longName);
    const QByteArray frame = lowrate::ChannelSetFrame(1, withLong);
    EXPECT_EQ(frame.mid(9 + 18, 20), plat::toCp936(longName.left(10)) + QByteArray(1, '\0'));

    for (const char* bad : {"5;0;16;1;1;3;3;128;64;32;-1;2;9;N;P;0101;0100;0101;0101;0102;",
                            "5;0;16;1;1;3;3;128;64;32;-200;2;9;N;P;0101;0100;0101;0101;0102;1;",
                            "5;0;16;1;1;3;3;256;64;32;-1;2;9;N;P;0101;0100;0101;0101;0102;1;",
                            "5;0;16;1;1;3;3;128;64;32;-1;2;9;N;P;1010G;0100;0101;0101;0102;1;"})
        EXPECT_THROW(lowrate::ChannelSetFrame(1, bad), frames::BadValue) << bad;

    struct Rate {
        const char* mbps;
        int position;
    } rates[] = {{"1", 0}, {"2", 8}, {"1.875", 7}, {"1,125", 1}, {"15", 112}, {"0.875", -1}, {"15.125", -1}, {"1.1", -1}};
    for (const Rate& r : rates)
        EXPECT_EQ(lowrate::RatePosition(r.mbps), r.position) << r.mbps;
    const QStringList items = lowrate::RateItems();
    ASSERT_EQ(items.size(), 113);
    EXPECT_EQ(items[0], "1Mbps");
    EXPECT_EQ(items[1], "1.125Mbps");
    EXPECT_EQ(items[112], "15Mbps");
}

class LowRateEncoderPageTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    std::mutex m;
    std::array<Channel, 4> channels{};
    bool refuseChannel2 = false;
    // TS id 00A1, network 0001, rate 108000, 48 kHz, version 2.3.
    QByteArray tsBlock = hexBytes("00 A1 00 01 01 A5 E0 09 02 03");
    QList<QByteArray> setFrames;
    // A set that starts with these bytes gets its header only, never the
    // 8 bytes after it.
    QByteArray unansweredSet;
    // A read request answered with a header other than the data header.
    QByteArray refusedRead;
    // The input interface the encoder reports.
    char inputInterface = 1;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tLow Rate Encoder(4 in 1)", "\t\tEnc"});
        for (int n = 0; n < 4; ++n) {
            channels[std::size_t(n)].name = "Prog" + QByteArray::number(n + 1);
            channels[std::size_t(n)].number = 0x0101 + n;
            channels[std::size_t(n)].pmt = 0x0100 + 0x10 * n;
        }
        channels[3].output = 0;
        channels[2].coding = 1;
        channels[2].aspect = 5;
        channels[1].standard = 0;
        dev.setGreeting(kHeader);
        for (int n = 1; n <= 4; ++n)
            dev.addRule(FakeRule::computed(lowrate::ChannelReadRequest(n), [this, n](const QByteArray&) {
                std::lock_guard lk(m);
                const QByteArray head = n == 2 && refuseChannel2 ? hexBytes("01 07 00 00") : kHeader;
                return std::optional<ComputedReply>(ComputedReply{
                    9, {{head + lowrate::ChannelReadRequest(n) + blockOf(channels[std::size_t(n - 1)]), 0}}});
            }));
        // The sets: the channels (79 bytes), the stream settings (16), the
        // network settings (38), the input interface (9) and the command
        // after the channels (8), each answered.
        encmuxfake::recordSets(dev, m, setFrames,
                               {{"01 01 00 4B 0B", 79},
                                {"01 01 00 04 0B FF 00 0B", 8},
                                {"01 01 00 04 0B FF 00 07", 16},
                                {"01 01 00 04 0B FF 00 09", 38},
                                {"01 01 00 05 0B FF 00 0C", 9}},
                               [this](const QByteArray& frame) {
                                   // Called with m held.
                                   if (!unansweredSet.isEmpty() && frame.startsWith(unansweredSet))
                                       return std::vector<testsupport::ReplyPiece>{{kHeader, 0}};
                                   return std::vector<testsupport::ReplyPiece>{{kHeader + QByteArray(8, '\0'), 0}};
                               });
        const auto get = [this](const QByteArray& request, const std::function<QByteArray()>& data) {
            dev.addRule(FakeRule::computed(request, [this, request, data](const QByteArray&) {
                std::lock_guard lk(m);
                const QByteArray reply = request == refusedRead ? hexBytes("01 07 00 00") : kHeader + request + data();
                return std::optional<ComputedReply>(ComputedReply{request.size(), {{reply, 0}}});
            }));
        };
        get(lowrate::TsConfigRequest(), [this] { return tsBlock; });
        get(lowrate::NetConfigRequest(), [] {
            return hexBytes("C0 A8 01 0A FF FF FF 00 C0 A8 01 01 00 1A 2B 3C 4D 5E EF 01 02 03 04 D2 00 11 22 33 44 55");
        });
        get(lowrate::InputInterfaceRequest(), [this] { return QByteArray(1, inputInterface); });
        dev.start();
    }
    void openAt(const char* language = "0") {
        set("system", "language", language);
        set("Enc", "IP Address", "");
        openShown();
        // A reply head is read on the link's time-out: long enough for a
        // busy machine's fake, short for a device that never answers.
        frm->link.IdTCPClient.setReadTimeout(500);
        set("Enc", "IP Address", dev.address());
        set("Enc", "o_pid", "\\\\\\\\\\");
        clickNode("Enc");
    }
    LowRateEncoderPage& page() { return frm->parts.devPages().lowRatePage(); }
    QList<QByteArray> sent() {
        std::lock_guard lk(m);
        return setFrames;
    }
    // "Send Setting": the texts it shows and the frames it sends (their
    // first bytes, in order).
    void expectSend(const QStringList& texts, const QList<QByteArray>& heads) {
        {
            std::lock_guard lk(m);
            setFrames.clear();
        }
        ScriptedDialogs dialogs;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), texts);
        const QList<QByteArray> frames = sent();
        ASSERT_EQ(frames.size(), heads.size());
        for (qsizetype i = 0; i < heads.size(); ++i)
            EXPECT_TRUE(frames[i].startsWith(heads[i])) << i;
        expectButtonsOn();
    }
    // Ended on its exception path: "send Error!" after the frames given, no
    // "Finish".
    void expectSendError(const QList<QByteArray>& heads) { expectSend({"send Error!"}, heads); }
    // A step whose values are refused: its message, the other steps, "Finish".
    void expectLeftOut(const char* message, const QList<QByteArray>& heads) {
        expectSend({message, "Finish"}, heads);
    }
    // The channel frames among the sets.
    QList<QByteArray> channelFrames() {
        QList<QByteArray> out;
        for (const QByteArray& f : sent())
            if (f.size() == 79)
                out << f;
        return out;
    }
};

TEST_F(LowRateEncoderPageTest, ReadSettingFillsTheFourChannelTabs) {
    openAt();
    LowRateEncoderPage& p = page();
    const LowRateChannel& ch1 = p.Channels[0];
    struct Shown {
        const char* control;
        QString text;
        QString expected;
    } shown[] = {
        {"g4e11", ch1.standard->Text(), "PAL_B"},
        {"g4e18", ch1.rate->Text(), "2Mbps"},
        {"g4e15", ch1.resolution->Text(), "720*576"},
        {"g4e19", ch1.aspect->Text(), "16:9"},
        {"g4e1A", ch1.picture[0]->Text(), "128"},
        {"g4e1D", ch1.picture[3]->Text(), "-1"},
        {"g4e1name", ch1.name->Text(), "Prog1"},
        {"g4e1provide", ch1.provide->Text(), "Hub"},
        {"g4e1no", ch1.no->Text(), "0101"},
        {"g4e1pmt", ch1.pmt->Text(), "0100"},
        {"g4e4pmt", p.Channels[3].pmt->Text(), "0130"},
        {"g4e39", p.Channels[2].aspect->Text(), "40:33"},
    };
    for (const Shown& s : shown)
        EXPECT_EQ(s.text, s.expected) << s.control;
    EXPECT_TRUE(ch1.mpeg2->Checked());
    EXPECT_TRUE(ch1.cbr->Checked());
    EXPECT_TRUE(ch1.gop[2]->Checked());
    EXPECT_TRUE(ch1.audioFormat[0]->Checked());
    EXPECT_TRUE(ch1.audioRate[9]->Checked());
    EXPECT_TRUE(ch1.outputOn->Checked());
    EXPECT_FALSE(ch1.autoStandard->Checked());
    EXPECT_TRUE(p.Channels[1].autoStandard->Checked());
    EXPECT_TRUE(p.Channels[2].mpeg4->Checked());
    EXPECT_EQ(p.Channels[2].aspect->Items.Count(), 5);
    EXPECT_EQ(p.Channels[0].aspect->Items.Count(), 4);
    EXPECT_TRUE(p.Channels[3].outputOff->Checked());
    EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 5), (QStringList{"0101", "0102", "0103", "0104", "0"}));
    EXPECT_TRUE(value("Enc", "o_pid").startsWith("0100,0101,0102,\\0110,"));
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    expectButtonsOn();

    // The encoder's programs with their output on, under "Encoder".
    p.RefreshLowRateMuxTree();
    QStringList nodes;
    for (plat::TTreeNode* n : frm->parts.mux().TreeView9->Items)
        if (n->Level() == 3)
            nodes << n->Parent()->Text() + " " + n->Text();
    EXPECT_EQ(nodes, (QStringList{"CH1 Program Name:Prog1", "CH2 Program Name:Prog2", "CH3 Program Name:Prog3"}));
}

TEST_F(LowRateEncoderPageTest, ARefusedChannelReadLeavesItsTabAndEndsTheRead) {
    openAt();
    page().Channels[1].name->SetText("Kept");
    page().Channels[2].name->SetText("Kept too");
    {
        std::lock_guard lk(m);
        refuseChannel2 = true;
    }
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(page().Channels[1].name->Text(), "Kept");
    EXPECT_EQ(page().Channels[2].name->Text(), "Kept too");
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0).value(2), "Read error!");
    expectButtonsOn();
}

// Each channel's numbered fields go back as the device sent them while
// their controls are left alone, also values no control shows (a standard,
// rate code, resolution, GOP, aspect, audio format or rate off the lists,
// an output value but 0 and 1, a PID past the typed range); typed fields
// are the other tests' rows.
TEST_F(LowRateEncoderPageTest, AnUntouchedSendWritesEachChannelAsTheDeviceSentIt) {
    {
        std::lock_guard lk(m);
        Channel& off = channels[0];
        off.standard = 40;
        off.coding = 3;
        off.rateCode = 200;
        off.resolution = 9;
        off.mode = 7;
        off.gop = 7;
        off.aspect = 9;
        off.audioFormat = 3;
        off.audioRate = 20;
        off.output = 5;
        channels[1].rateCode = 0xFFFF;
        channels[1].gop = 0;
        // PIDs past the range a typed PID must keep.
        channels[1].audio = 0x1FFF;
        channels[2].pmt = 0x0010;
    }
    openAt();
    const auto sendFrames = [&] {
        {
            std::lock_guard lk(m);
            setFrames.clear();
        }
        ScriptedDialogs dialogs;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        return channelFrames();
    };
    const QList<QByteArray> frames = sendFrames();
    ASSERT_EQ(frames.size(), 4);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(frames[n].toHex(' ').toStdString(),
                  (hexBytes("01 01 00 4B 0B FF 00 01") + char(n + 1) + blockOf(channels[std::size_t(n)])).toHex(' ').toStdString())
            << n;
}

// The stream settings and the input interface go back as the encoder sent
// them while their controls are left alone, also a rate the list (up to
// version 22) lacks, a sampling code no button shows and an interface byte
// but 0 and 1; a changed control alone sends its own.
TEST_F(LowRateEncoderPageTest, AnUntouchedSendWritesTheStreamSettingsAndInterfaceAsTheDeviceSentThem) {
    struct Case {
        const char* version;
        const char* rate;
        const char* sampling;
        char inputInterface;
        // The operator's change (none: untouched) and the bytes then sent.
        std::function<void(LowRateEncoderPage&)> change;
        const char* sentSettings;
        char sentInterface;
    } cases[] = {
        {"02 02", "01 A5 E0", "09", 1, nullptr, "00 B2 0C 0D 01 A5 E0 09", 1},
        {"02 02", "00 EA 60", "05", 7, nullptr, "00 B2 0C 0D 00 EA 60 05", 7},
        {"02 02", "FF FF FF", "FF", 0, nullptr, "00 B2 0C 0D FF FF FF FF", 0},
        {"03 00", "00 00 00", "05", 7, nullptr, "00 B2 0C 0D 00 00 00 05", 7},
        {"03 00", "FF FF FF", "08", (char)0xFF, nullptr, "00 B2 0C 0D FF FF FF 08", (char)0xFF},
        // The list's rate picked: its rate, the rest as read.
        {"02 02", "00 EA 60", "05", 7, [](LowRateEncoderPage& p) { pickItem(p.g4erate, 1); },
         "00 B2 0C 0D 01 A5 E0 05", 7},
        // A sampling button: its code.
        {"03 00", "FF FF FF", "05", 0, [](LowRateEncoderPage& p) { clickIndicator(p.g4eK); }, "00 B2 0C 0D FF FF FF 07", 0},
        // CVBS clicked: 0; SDI clicked: 1 and 48 kHz with it.
        {"03 00", "00 EA 60", "05", 7, [](LowRateEncoderPage& p) { clickIndicator(p.scvbs); }, "00 B2 0C 0D 00 EA 60 05", 0},
        {"03 00", "00 EA 60", "05", 0, [](LowRateEncoderPage& p) { clickIndicator(p.ssdi); }, "00 B2 0C 0D 00 EA 60 09", 1},
        // A typed id: its value.
        {"03 00", "00 EA 60", "05", 7, [](LowRateEncoderPage& p) {
             showTabsOf(p.g4enetid);
             p.g4enetid->selectAll();
             QTest::keyClicks(p.g4enetid, QStringLiteral("00a1"));
         },
         "00 B2 00 A1 00 EA 60 05", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.rate + " " + c.sampling + (c.change ? " changed" : ""));
        {
            std::lock_guard lk(m);
            tsBlock = hexBytes("00 B2 0C 0D") + hexBytes(c.rate) + hexBytes(c.sampling) + hexBytes(c.version);
            inputInterface = c.inputInterface;
        }
        openAt();
        if (c.change)
            c.change(page());
        {
            std::lock_guard lk(m);
            setFrames.clear();
        }
        ScriptedDialogs dialogs;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        const QList<QByteArray> frames = sent();
        ASSERT_FALSE(frames.isEmpty());
        EXPECT_EQ(frames.first().toHex(' ').toStdString(),
                  (hexBytes("01 01 00 04 0B FF 00 07") + hexBytes(c.sentSettings)).toHex(' ').toStdString());
        const bool withInterface = QByteArray(c.version) == "03 00";
        EXPECT_EQ(frames.last().startsWith(hexBytes("01 01 00 05 0B FF 00 0C")), withInterface);
        if (withInterface)
            EXPECT_EQ(frames.last().toHex(' ').toStdString(),
                      (hexBytes("01 01 00 05 0B FF 00 0C") + char(c.sentInterface)).toHex(' ').toStdString());
        frm.reset();
    }
}

TEST_F(LowRateEncoderPageTest, SendSettingSendsWhatWasTyped) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openAt(language);
        LowRateEncoderPage& p = page();
        p.Channels[0].name->clear();
        QTest::keyClicks(p.Channels[0].name, QStringLiteral("Sport"));
        // Typed over the whole text (an emptied picture edit shows "0").
        p.Channels[1].picture[3]->selectAll();
        QTest::keyClicks(p.Channels[1].picture[3], QStringLiteral("-5"));
        {
            std::lock_guard lk(m);
            setFrames.clear();
        }
        ScriptedDialogs dialogs;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), QStringList{language == std::string("1") ? "完成！" : "Finish"});
        const QList<QByteArray> frames = channelFrames();
        ASSERT_EQ(frames.size(), 4);
        // Stream settings first, then the channels and the command after
        // them, network settings last (version 23: no input interface).
        ASSERT_EQ(sent().size(), 7);
        EXPECT_EQ(sent()[5], hexBytes("01 01 00 04 0B FF 00 0B"));
        EXPECT_EQ(sent().first(), hexBytes("01 01 00 04 0B FF 00 07 00 A1 00 01 01 A5 E0 09"));
        EXPECT_EQ(sent().last().left(8), hexBytes("01 01 00 04 0B FF 00 09"));
        Channel c1 = channels[0];
        c1.name = "Sport";
        EXPECT_EQ(frames[0], hexBytes("01 01 00 4B 0B FF 00 01 01") + blockOf(c1));
        Channel c2 = channels[1];
        c2.hue = -5;
        EXPECT_EQ(frames[1], hexBytes("01 01 00 4B 0B FF 00 01 02") + blockOf(c2));
        EXPECT_EQ(frames[3], hexBytes("01 01 00 4B 0B FF 00 01 04") + blockOf(channels[3]));
        expectButtonsOn();
        frm.reset();
    }
}

TEST_F(LowRateEncoderPageTest, AStepWithoutItsReplyIsLoggedAndTheStepsAfterItGoOut) {
    const QList<QByteArray> heads{hexBytes("01 01 00 04 0B FF 00 07"),    hexBytes("01 01 00 4B 0B FF 00 01 01"),
                                  hexBytes("01 01 00 4B 0B FF 00 01 02"), hexBytes("01 01 00 4B 0B FF 00 01 03"),
                                  hexBytes("01 01 00 4B 0B FF 00 01 04"), hexBytes("01 01 00 04 0B FF 00 0B"),
                                  hexBytes("01 01 00 04 0B FF 00 09"),    hexBytes("01 01 00 05 0B FF 00 0C")};
    struct Case {
        const char* language;
        const char* version;
        int unanswered; // index in heads
        const char* finish;
        const char* logged;
    } cases[] = {
        {"0", "02 03", 2, "Finish", "CH2"},
        {"1", "02 03", 5, "完成！", "command 0B"},
        {"0", "03 00", 7, "Finish", "input interface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unanswered);
        {
            std::lock_guard lk(m);
            tsBlock = hexBytes("00 A1 00 01 01 A5 E0 09") + hexBytes(c.version);
            unansweredSet.clear();
        }
        openAt(c.language);
        {
            std::lock_guard lk(m);
            setFrames.clear();
            unansweredSet = heads[c.unanswered];
        }
        const int rows = frm->alarms.ListView1->Items.Count();
        ScriptedDialogs dialogs;
        const testsupport::WarningLog log;
        frm->frame.SendButton->trigger();
        // The end's own text alone; the log names the step.
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.finish)});
        const QStringList lines = log.containing("not acknowledged by");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(QString::fromLatin1(c.logged))) << lines[0].toStdString();
        // Every step in its order, those after the unanswered one too.
        const QList<QByteArray> frames = sent();
        const qsizetype steps = QByteArray(c.version) == "03 00" ? 8 : 7;
        ASSERT_EQ(frames.size(), steps);
        for (qsizetype i = 0; i < steps; ++i)
            EXPECT_TRUE(frames[i].startsWith(heads[i])) << i;
        // The link's row for the reply that did not come.
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), rows + 1);
        EXPECT_EQ(alarmRow(rows).value(2), c.language == std::string("1") ? "读取设备信息错误!" : "Read error!");
        expectButtonsOn();
        frm.reset();
    }
}

TEST_F(LowRateEncoderPageTest, ARefusedChannelSendsNoChannelFrameAndTheOtherStepsGoOut) {
    openAt();
    LowRateEncoderPage& p = page();
    // The stream settings, command 0B and the network settings go out.
    const QList<QByteArray> others{hexBytes("01 01 00 04 0B FF 00 07"), hexBytes("01 01 00 04 0B FF 00 0B"),
                                   hexBytes("01 01 00 04 0B FF 00 09")};
    const auto channel = [](int n) { return hexBytes("01 01 00 4B 0B FF 00 01") + char(n); };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* message; // nullptr: the exception path
        QList<QByteArray> heads; // the exception path: the frames before it
    } cases[] = {
        {"PID out of range in channel 4", [&] { p.Channels[3].audio->SetText("1FFF"); },
         [&] { p.Channels[3].audio->SetText("0102"); }, "PID scope(from 0x0020 to 0x1FFE)", others},
        {"program number above FFFF", [&] { p.Channels[1].no->SetText("10000"); },
         [&] { p.Channels[1].no->SetText("0102"); }, "Invalid value for program number: \"10000\". The channel settings were not sent.",
         others},
        // No number: the channels before it go out, then the send ends.
        {"no GOP in channel 3",
         [&] {
             for (plat::TRadioButton* b : p.Channels[2].gop) {
                 b->setAutoExclusive(false);
                 b->SetChecked(false);
                 b->setAutoExclusive(true);
             }
         },
         [&] { p.Channels[2].gop[0]->SetChecked(true); }, nullptr, {others[0], channel(1), channel(2)}},
        {"a hue of a lone minus in channel 2", [&] { p.Channels[1].picture[3]->SetText("-"); },
         [&] { p.Channels[1].picture[3]->SetText("0"); }, nullptr, {others[0], channel(1)}},
        {"program number not hex", [&] { p.Channels[0].no->SetText("01G1"); },
         [&] { p.Channels[0].no->SetText("0101"); }, nullptr, others.mid(0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        if (c.message)
            expectLeftOut(c.message, c.heads);
        else
            expectSendError(c.heads);
        c.mend();
    }
}

TEST_F(LowRateEncoderPageTest, TheVersionDecidesTheRateControlTabsAndInputInterface) {
    struct Case {
        const char* version;
        QString panel;
        bool rateList, multiplexerTab, inputInterface;
        int sets; // stream, four channels, 0x000B, network[, interface]
    } cases[] = {
        {"02 02", "  Hardware Version:V 2.2", true, true, false, 7},
        {"02 04", "  Hardware Version:V 2.4", false, false, false, 7},
        {"03 00", "  Hardware Version:V 3.0", false, true, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        {
            std::lock_guard lk(m);
            tsBlock = hexBytes("00 A1 00 01 01 A5 E0 07") + hexBytes(c.version);
            setFrames.clear();
        }
        openAt();
        LowRateEncoderPage& p = page();
        EXPECT_EQ(infoPanel().value(5), c.panel);
        EXPECT_EQ(!p.g4erate->isHidden(), c.rateList);
        EXPECT_EQ(!p.g4eraten->isHidden(), !c.rateList);
        EXPECT_EQ(c.rateList ? p.g4erate->Text() : p.g4eraten->Text(), "108000");
        EXPECT_EQ(p.PageControl10->TabVisible(p.TabSheet54), c.multiplexerTab);
        EXPECT_EQ(p.GroupBox166->isEnabled(), c.inputInterface);
        EXPECT_EQ(p.ssdi->Checked(), c.inputInterface);
        EXPECT_TRUE(p.g4eK->Checked());
        EXPECT_EQ(p.g4ertsid->Text(), "00A1");
        EXPECT_EQ(frm->parts.mux().EncoderNet.ip->GetIPString(), "192.168.1.10");
        EXPECT_EQ(frm->parts.mux().EncoderNet.port->Text(), "1234");
        EXPECT_EQ(frm->state.MacAddressText2, "00-11-22-33-44-55");
        ScriptedDialogs dialogs;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        const QList<QByteArray> frames = sent();
        ASSERT_EQ(frames.size(), c.sets);
        EXPECT_EQ(frames[0], hexBytes("01 01 00 04 0B FF 00 07 00 A1 00 01 01 A5 E0 07"));
        if (c.inputInterface)
            EXPECT_EQ(frames.last(), hexBytes("01 01 00 05 0B FF 00 0C 01"));
        frm.reset();
    }
}

// The hardware version read as a number picks the rate the stream settings
// send and decides the input interface; a version that is no number ends
// the send on its exception path before its first frame.
TEST_F(LowRateEncoderPageTest, TheSendReadsTheVersionAsANumber) {
    {
        // Version 2.2: the rate list, which a version below 23 sends.
        std::lock_guard lk(m);
        tsBlock = hexBytes("00 A1 00 01 01 A5 E0 09 02 02");
    }
    openAt();
    page().g4erate->SetItemIndex(0);      // "54000"
    page().g4eraten->SetText("108000"); // what a version above 22 sends
    QList<QByteArray> sets;
    for (int n = 1; n <= 4; ++n)
        sets << hexBytes("01 01 00 4B 0B FF 00 01") + char(n);
    sets << hexBytes("01 01 00 04 0B FF 00 0B") << hexBytes("01 01 00 04 0B FF 00 09");
    struct Case {
        const char* version;
        QStringList texts;
        const char* rate; // the stream settings' rate bytes; none: nothing sent
        bool inputInterface;
    } cases[] = {
        {"", {"send Error!"}, nullptr, false},
        {"3a", {"send Error!"}, nullptr, false},
        {"22", {"Finish"}, "00 D2 F0", false},
        {"29", {"Finish"}, "01 A5 E0", false},
        {"30", {"Finish"}, "01 A5 E0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        frm->tree.HardwareVersionText = QString::fromLatin1(c.version);
        QList<QByteArray> heads;
        if (c.rate)
            heads << hexBytes("01 01 00 04 0B FF 00 07 00 A1 00 01") + hexBytes(c.rate) << sets;
        if (c.inputInterface)
            heads << hexBytes("01 01 00 05 0B FF 00 0C");
        expectSend(c.texts, heads);
    }
}

// A read the encoder refuses leaves its text empty: the fields it fills are
// filled empty. The network settings' boxes so, and the read ends normally
// (the panel was refilled after the stream settings); the stream settings'
// two edits so, and the version, no number, ends the read before the
// panel, the input interface and the network settings.
TEST_F(LowRateEncoderPageTest, ARefusedReadFillsItsFieldsEmpty) {
    openAt();
    LowRateEncoderPage& p = page();
    const MuxPrograms::NetworkBoxes& net = frm->parts.mux().EncoderNet;
    const QString readMac = "00-1A-2B-3C-4D-5E";
    struct Case {
        QByteArray refused;
        const char* version; // the version bytes of the stream settings
        bool endsTheRead;
    } cases[] = {
        {lowrate::NetConfigRequest(), "02 02", false},
        {lowrate::TsConfigRequest(), "02 04", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused.toHex(' ').toStdString());
        {
            std::lock_guard lk(m);
            refusedRead = c.refused;
            tsBlock = hexBytes("00 A2 00 03 01 A5 E0 09") + hexBytes(c.version);
        }
        const QStringList panelBefore = infoPanel();
        const int alarmRows = frm->alarms.ListView1->Items.Count();
        dev.clearReceived();
        {
            ScriptedDialogs dialogs;
            frm->frame.ReadButton->trigger();
            EXPECT_EQ(dialogs.count(), 0u);
        }
        EXPECT_EQ(dev.received().contains(lowrate::NetConfigRequest()), !c.endsTheRead);
        if (c.endsTheRead) {
            EXPECT_EQ(p.g4ertsid->Text(), "");
            EXPECT_EQ(p.g4enetid->Text(), "");
            EXPECT_EQ(frm->tree.HardwareVersionText, "");
            EXPECT_EQ(infoPanel(), panelBefore);
            ASSERT_EQ(frm->alarms.ListView1->Items.Count(), alarmRows + 1);
            EXPECT_EQ(alarmRow(alarmRows).value(2), "Read error!");
        } else {
            EXPECT_EQ(p.g4ertsid->Text(), "00A2");
            EXPECT_EQ(p.g4enetid->Text(), "0003");
            EXPECT_EQ(infoPanel().value(5), "  Hardware Version:V 2.2");
            EXPECT_EQ(net.port->Text(), "");
            EXPECT_NE(net.streamMac->Text(), readMac);
            EXPECT_NE(net.targetMac->Text(), "00-11-22-33-44-55");
            EXPECT_EQ(frm->state.MacAddressText1, "");
            EXPECT_EQ(frm->state.MacAddressText2, "");
            // An address box keeps its address when given no text.
            EXPECT_EQ(net.ip->GetIPString(), "192.168.1.10");
            EXPECT_EQ(frm->alarms.ListView1->Items.Count(), alarmRows);
        }
        expectButtonsOn();
    }
}

TEST_F(LowRateEncoderPageTest, StreamSettingsThatDoNotFitAreLeftOutAndTheOtherStepsGoOut) {
    openAt();
    LowRateEncoderPage& p = page();
    struct Case {
        plat::TEdit* edit;
        const char* typed;
        const char* message;
    } cases[] = {
        {p.g4ertsid, "1FFFF", "Invalid value for TS ID: \"1FFFF\". The TS parameters were not sent."},
        // No number: the send ends before its first frame.
        {p.g4enetid, "00G1", nullptr},
        {p.g4eraten, "16777216", "Invalid value for rate: \"16777216\". The TS parameters were not sent."},
    };
    // The four channels, command 0B and the network settings go out.
    const QList<QByteArray> channelsAndAfter{hexBytes("01 01 00 4B 0B FF 00 01 01"), hexBytes("01 01 00 4B 0B FF 00 01 02"),
                                             hexBytes("01 01 00 4B 0B FF 00 01 03"), hexBytes("01 01 00 4B 0B FF 00 01 04"),
                                             hexBytes("01 01 00 04 0B FF 00 0B"),    hexBytes("01 01 00 04 0B FF 00 09")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString before = c.edit->Text();
        c.edit->clear();
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        if (c.message)
            expectLeftOut(c.message, channelsAndAfter);
        else
            expectSendError({});
        c.edit->SetText(before);
    }
}

} // namespace lowrateencoderpage
