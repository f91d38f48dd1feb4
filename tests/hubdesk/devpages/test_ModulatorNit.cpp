// The NITs of the DVB-T modulator and the QAM modulator 4 in 1 against fake
// modulators: the output NIT read back from the device's packet area into
// the keys and the trees, sent again by "Send Setting" as packet frames that
// a standard decoder reads, the NIT output state, the input NIT read, and
// the faults that must leave the stored NIT as it was.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/devpages/ModulatorFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QTabBar>

namespace {

using fakemod::FakeModulator;
using fakemod::hexBytes;
using testsupport::ScriptedDialogs;

const QByteArray kCable1 = hexBytes("03 12 00 00 FF F2 05 00 68 75 03");
const QByteArray kCable2 = hexBytes("03 46 00 00 FF F2 05 00 68 75 03");

// A NIT of two sections: network 0x00A1 named "Net", stream 1 (cable, one
// service) in the first, stream 2 (cable) in the second.
QList<QByteArray> twoSectionNit() {
    using fakemod::descriptor;
    using fakemod::nitSection;
    return {nitSection(0x00A1, 0, 1, descriptor(0x40, "Net"),
                       {{1, descriptor(0x44, kCable1) + descriptor(0x41, hexBytes("00 07 01"))}}),
            nitSection(0x00A1, 1, 1, QByteArray(), {{2, descriptor(0x44, kCable2)}})};
}

// A NIT of one section: network `network`, one cable stream `tsId`.
QByteArray oneSectionNit(int network, int tsId) {
    return fakemod::nitSection(network, 0, 0, fakemod::descriptor(0x40, "N"), {{tsId, fakemod::descriptor(0x44, kCable1)}});
}

// The sections of a four-section value ("\"-ended).
QStringList sectionsOf(const QString& value) {
    return value.split(QLatin1Char('\\')).mid(0, 4);
}

QStringList treeTexts(const plat::TTreeView* tree) {
    QStringList out;
    for (plat::TTreeNode* n : tree->Items)
        out << n->Text();
    return out;
}

std::vector<uint8_t> vec(const QByteArray& b) {
    return {b.begin(), b.end()};
}

class ModulatorNitTest : public ModulatorPagesTest {
protected:
    NitEditors& nit() { return frm->parts.nit(); }
    // The output keys of the selected device, every one, for "unchanged".
    QStringList storedNit(const char* device) const {
        QStringList out;
        for (const char* key : {"net_id", "net_name", "qam_ts_id", "qam_rf", "service_list", "service_list_ts_id",
                                "in_net_id", "in_net_name", "in_qam_ts_id", "in_qam_rf"})
            out << value(device, key, "missing");
        return out;
    }
    // The set frames the fake received with this command byte.
    static QList<QByteArray> setsOf(FakeModulator& mod, uint8_t command) {
        QList<QByteArray> out;
        for (const QByteArray& f : mod.frames())
            if (uint8_t(f[1]) == 0x01 && uint8_t(f[6]) == command)
                out << f;
        return out;
    }
};

TEST_F(ModulatorNitTest, DvbtOutputNitReadBackThenSentAgain) {
    dvbt.setNitArea(1, fakemod::nitPackets(twoSectionNit()));
    openAt("T1");
    clickTab(dvbtPage().PageControl21, 2);
    dvbt.clearFrames();
    ScriptedDialogs dialogs;
    nit().Treadnit->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    QStringList gets;
    for (const QByteArray& f : dvbt.frames())
        gets << QString::fromLatin1(f.toHex(' '));
    EXPECT_EQ(gets, (QStringList{testsupport::withCrc("01 02 00 07 0D 01 13").toHex(' '),
                                 testsupport::withCrc("01 02 00 07 0D 01 14").toHex(' '),
                                 testsupport::withCrc("01 02 00 07 0D 01 15").toHex(' '),
                                 testsupport::withCrc("01 02 00 07 0D 01 16").toHex(' ')}));
    // Both sections' streams in section 1 of the output keys and in tv2.
    EXPECT_TRUE(value("T1", "net_id").startsWith("00A1\\")) << value("T1", "net_id").toStdString();
    EXPECT_TRUE(value("T1", "qam_ts_id").startsWith("1,2,")) << value("T1", "qam_ts_id").toStdString();
    EXPECT_TRUE(value("T1", "qam_rf").startsWith("312.0000,346.0000,"));
    const QStringList tree = treeTexts(nit().tv2);
    for (const char* text : {"network_id:00A1", "transport_stream_id:1", "transport_stream_id:2"})
        EXPECT_TRUE(tree.contains(text)) << text << " in " << tree.join(" / ").toStdString();

    // "Send Setting": parameters, state, eight chunks, closing.
    dvbt.setNitArea(1, QByteArray());
    dvbt.clearFrames();
    dialogs.clear();
    frm->frame.SendButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    QList<int> sizes;
    QList<int> commands;
    for (const QByteArray& f : dvbt.frames()) {
        sizes << int(f.size());
        commands << uint8_t(f[6]);
        EXPECT_EQ(testsupport::crcOf(f), 0u);
    }
    EXPECT_EQ(sizes, (QList<int>{60, 11, 1037, 1037, 1037, 1037, 1037, 1037, 1037, 929, 62}));
    EXPECT_EQ(commands, (QList<int>{0x00, 0x07, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B}));
    const QList<QByteArray> closing = setsOf(dvbt, 0x1B);
    ASSERT_EQ(closing.size(), 1);
    EXPECT_EQ(closing[0].mid(0, 9).toHex(' '), "01 01 00 3a 0d 01 1b 00 35");
    EXPECT_EQ(closing[0].mid(9, 6).toHex(' '), "07 ff ff ff ff ff");
    EXPECT_EQ(closing[0].mid(15, 2).toHex(' '), "10 00"); // one packet
    EXPECT_EQ(closing[0].mid(16, 42), QByteArray(42, '\0'));
    EXPECT_EQ(setsOf(dvbt, 0x13)[0].mid(0, 9).toHex(' '), "01 01 04 09 0d 01 13 04 04");
    EXPECT_EQ(setsOf(dvbt, 0x1A)[0].mid(0, 9).toHex(' '), "01 01 03 9d 0d 01 1a 03 98");

    // What the device stored: one NIT packet, then null packets numbered
    // by slot, and a NIT a standard decoder accepts with its CRC.
    const QByteArray area = dvbt.nitArea(1);
    ASSERT_EQ(area.size(), 8084);
    for (int slot : {1, 16, 42})
        EXPECT_EQ(area.mid(slot * 188, 4).toHex(' '), "47 1f ff " + QByteArray::number(0x10 + slot, 16)) << slot;
    const auto decoded = fixtures::DecodeNit(fixtures::SectionsFromPackets(vec(area), 0x0010));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->networkId, 0x00A1);
    ASSERT_EQ(decoded->streams.size(), 2u);
    EXPECT_EQ(decoded->streams[0].tsId + decoded->streams[1].tsId, 3);
}

TEST_F(ModulatorNitTest, DvbtNitReadFaultsLeaveKeysAndTree) {
    dvbt.setNitArea(1, fakemod::nitPackets(twoSectionNit()));
    openAt("T1");
    nit().Treadnit->trigger();
    const QStringList keys = storedNit("T1");
    const QStringList tree = treeTexts(nit().tv2);
    ASSERT_TRUE(tree.contains("transport_stream_id:2"));

    struct Case {
        const char* what;
        std::function<void()> spoil;
        QStringList messages;
    } cases[] = {
        {"silent after two chunks", [&] { dvbt.silentFromChunk(2); }, {}},
        {"silent from the first chunk", [&] { dvbt.silentFromChunk(0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        ScriptedDialogs dialogs;
        nit().Treadnit->trigger();
        if (!c.messages.isEmpty())
            EXPECT_EQ(dialogs.texts(), c.messages);
        dvbt.silentFromChunk(-1);
        EXPECT_EQ(storedNit("T1"), keys);
        EXPECT_EQ(treeTexts(nit().tv2), tree);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
    // Chunks whose CRC does not check are used after their message: a
    // device that counts its CRC another way is still read.
    dvbt.setNitArea(1, fakemod::nitPackets({oneSectionNit(0x00B1, 1)}));
    dvbt.corruptChunks(true);
    {
        ScriptedDialogs dialogs;
        nit().Treadnit->trigger();
        ASSERT_FALSE(dialogs.texts().isEmpty());
        EXPECT_EQ(dialogs.texts().count("CRC error"), dialogs.texts().size());
    }
    dvbt.corruptChunks(false);
    EXPECT_NE(storedNit("T1"), keys);
    EXPECT_TRUE(value("T1", "net_id").contains("00B1")) << value("T1", "net_id").toStdString();
    // An area without a NIT section 0 reads whole: a device without a NIT.
    dvbt.setNitArea(1, fakemod::nitPackets({twoSectionNit()[1]}));
    nit().Treadnit->trigger();
    EXPECT_EQ(value("T1", "qam_ts_id").left(3), ",,,");
    EXPECT_FALSE(treeTexts(nit().tv2).contains("transport_stream_id:1"));
}

TEST_F(ModulatorNitTest, DvbtLinkLostAtAChunkEndsTheDownload) {
    openAt("T1");
    dvbt.dropAtSet(0x15);
    dvbt.clearFrames();
    ScriptedDialogs dialogs;
    frm->frame.SendButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"send Error!"});
    const QList<QByteArray> frames = dvbt.frames();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(uint8_t(frames.last()[6]), 0x15);
    EXPECT_TRUE(setsOf(dvbt, 0x16).isEmpty());
    EXPECT_TRUE(setsOf(dvbt, 0x1B).isEmpty());
    expectButtonsOn();
}

TEST_F(ModulatorNitTest, AFrameWithoutItsCompletionLeavesTheDownloadGoingAndIsNamedAtTheEnd) {
    dvbt.setNitArea(1, fakemod::nitPackets(twoSectionNit()));
    qam4.setNitArea(2, fakemod::nitPackets(twoSectionNit()));
    openAt("T1");
    frm->link.TcpAckTries = 3;
    // Every NIT frame in order: head bytes and size.
    QStringList dvbtFrames;
    for (int cc = 0x13; cc <= 0x19; ++cc)
        dvbtFrames << QString("01 01 04 09 0d 01 %1 04 04 /1037").arg(cc, 2, 16, QChar('0'));
    dvbtFrames << "01 01 03 9d 0d 01 1a 03 98 /929" << "01 01 00 3a 0d 01 1b 00 35 /62";
    QStringList qam4Frames;
    for (int ch = 1; ch <= 4; ++ch)
        qam4Frames << QString("01 01 03 b5 0e 0%1 09 03 b0 /953").arg(ch) << QString("01 01 03 b5 0e 0%1 0a 03 b0 /953").arg(ch)
                   << QString("01 01 00 15 0e 0%1 0b 00 10 /25").arg(ch);
    struct Case {
        const char* device;
        int language;
        int command; // the set left without its completion
        QStringList frames;
        const char* finish;
    } cases[] = {
        // The end's own text alone; the log names the steps.
        {"T1", 0, 0x15, dvbtFrames, "Finish"},
        {"T1", 1, 0x1B, dvbtFrames, "完成！"},
        {"Q4", 0, 0x0A, qam4Frames, "Finish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + QString::number(c.command, 16).toStdString());
        const bool isDvbt = QByteArray(c.device) == "T1";
        FakeModulator& mod = isDvbt ? dvbt : qam4;
        const uint8_t address = isDvbt ? 1 : 2;
        frm->text.LanguageFlag = 0;
        ScriptedDialogs dialogs;
        clickNode(c.device);
        // The device's NIT read into the keys; the QAM modulator's "Send
        // Setting" on the NIT tab's "Output" sends only the NITs.
        if (isDvbt) {
            clickTab(dvbtPage().PageControl21, 2);
            nit().Treadnit->trigger();
        } else {
            clickTab(qam4Page().PageControl17, 1);
            clickTab(nit().PageControl20, 1);
            frm->frame.ReadButton->trigger();
        }
        ASSERT_EQ(dialogs.texts(), QStringList());
        frm->text.LanguageFlag = c.language;
        mod.noCompletionAt(c.command);
        mod.setNitArea(address, QByteArray());
        mod.clearFrames();
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.finish)});
        QStringList frames;
        for (const QByteArray& f : mod.frames())
            if (uint8_t(f[1]) == 0x01 && uint8_t(f[6]) >= 0x09)
                frames << QString::fromLatin1(f.left(9).toHex(' ')) + " /" + QString::number(f.size());
        EXPECT_EQ(frames, c.frames);
        // The frames after the unacknowledged one carried the rest of the
        // NIT: the device holds it whole.
        const auto decoded = fixtures::DecodeNit(fixtures::SectionsFromPackets(vec(mod.nitArea(address)), 0x0010));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->networkId, 0x00A1);
        EXPECT_EQ(decoded->streams.size(), 2u);
        expectButtonsOn();
        mod.noCompletionAt(-1);
    }
}

// "Send Setting" of the DVB-T modulator: a NIT refused for its size is left
// out after its message and "Finish" follows; a NIT key that is no number
// ends the send on its exception path. The parameters went out first.
TEST_F(ModulatorNitTest, DvbtNitLeftOutForItsSizeStillEndsWithFinish) {
    openAt("T1");
    // Thirty streams of the private descriptor list, 250 bytes each: a NIT
    // of more packets than the modulator's 43, refused for its section.
    QString ids, nets, privates;
    for (int i = 1; i <= 30; ++i) {
        ids += QString::number(i) + ",";
        nets += "0001,";
        privates += "254.250." + QString("00-").repeated(250) + "|,";
    }
    QString loop;
    for (int i = 0; i < 5; ++i)
        loop += "254,200," + QString("00.").repeated(200) + ",|";
    const auto manyStreams = [&] {
        set("T1", "private_des_ts_id", ids + "\\\\\\\\");
        set("T1", "private_des_net_id", nets + "\\\\\\\\");
        set("T1", "private_des", privates + "\\\\\\\\");
    };
    struct Case {
        const char* what;
        std::function<void()> keys;
        int language;
        QStringList texts;
    } cases[] = {
        {"thirty streams", manyStreams, 0,
         {"The NIT section is 7756 bytes; a section holds at most 1024. Remove transport streams or descriptors. "
          "NIT was not sent.",
          "Finish"}},
        {"thirty streams (Chinese)", manyStreams, 1, {"NIT段长7756字节，一个段最多1024字节。请删除部分传输流或描述符。NIT未发送。", "完成！"}},
        {"a network loop too long", [&] { set("T1", "net_name", loop + "\\\\\\\\"); }, 0,
         {"The NIT section is 1026 bytes; a section holds at most 1024. Remove transport streams or descriptors. "
          "NIT was not sent.",
          "Finish"}},
        {"a service id that is no number", [&] { set("T1", "net_lcn_des", "x,1,5,|\\\\\\\\"); }, 0,
         {"send Error!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("T1", "net_id", "00A1\\\\\\\\");
        for (const char* key : {"net_name", "net_lcn_des", "private_des_ts_id", "private_des_net_id", "private_des"})
            set("T1", key, "\\\\\\\\");
        c.keys();
        frm->text.LanguageFlag = c.language;
        dvbt.clearFrames();
        ScriptedDialogs dialogs;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), c.texts);
        // The parameters and the output state's read; no NIT frame.
        QList<int> commands;
        for (const QByteArray& f : dvbt.frames())
            commands << uint8_t(f[6]);
        EXPECT_EQ(commands, (QList<int>{0x00, 0x07}));
        expectButtonsOn();
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

TEST_F(ModulatorNitTest, EnabledSendsTheOutputStateAndTheStateChoosesTheKeys) {
    openAt("T1");
    QAction* enabled = nit().Tenabled;
    ASSERT_TRUE(enabled->isCheckable());
    // "Read Setting" of the click ticked it from the device's state 00.
    EXPECT_TRUE(enabled->isChecked());
    struct Step {
        bool tick;
        const char* frame;
    } steps[] = {{false, "01 01 00 0a 0d 01 07 00 01 ff"}, {true, "01 01 00 0a 0d 01 07 00 01 00"}};
    for (const Step& s : steps) {
        dvbt.clearFrames();
        enabled->trigger();
        EXPECT_EQ(enabled->isChecked(), s.tick);
        const QList<QByteArray> sets = setsOf(dvbt, 0x07);
        ASSERT_EQ(sets.size(), 1);
        EXPECT_EQ(sets[0].left(10).toHex(' '), s.frame);
        EXPECT_EQ(dvbt.nitState(), s.tick ? 0x00 : 0xFF);
    }
    // A switch the device did not take keeps the tick as clicked, without a
    // message or an alarm row: the set left without its completion, the link
    // lost at it, or no answer at all (its head not come within the link's
    // read time-out).
    ScriptedDialogs dialogs;
    frm->link.TcpAckTries = 3;
    enum class Fault { NoCompletion, LinkLost, Silent };
    for (const Fault fault : {Fault::NoCompletion, Fault::LinkLost, Fault::Silent}) {
        SCOPED_TRACE(int(fault));
        if (fault == Fault::NoCompletion)
            dvbt.noCompletionAt(0x07);
        if (fault == Fault::LinkLost)
            dvbt.dropAtSet(0x07);
        if (fault == Fault::Silent)
            dvbt.holdReplies(true);
        dvbt.clearFrames();
        const int alarms = frm->alarms.ListView1->Items.Count();
        const bool tick = !enabled->isChecked();
        enabled->trigger();
        EXPECT_EQ(enabled->isChecked(), tick);
        EXPECT_EQ(dialogs.texts(), QStringList());
        const QList<QByteArray> sets = setsOf(dvbt, 0x07);
        ASSERT_EQ(sets.size(), 1);
        EXPECT_EQ(sets[0].mid(9, 1).toHex(), tick ? "00" : "ff");
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), alarms);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        dvbt.noCompletionAt(-1);
        dvbt.dropAtSet(-1);
        dvbt.holdReplies(false); // what it held never comes
    }

    // State 0x01: the download is built from the input keys (empty here:
    // one null packet), not from the output NIT stored.
    dvbt.dropAtSet(-1);
    dvbt.setNitArea(1, fakemod::nitPackets(twoSectionNit()));
    nit().Treadnit->trigger();
    dvbt.setNitState(0x01);
    dialogs.clear();
    frm->frame.SendButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    EXPECT_EQ(dvbt.nitArea(1).left(4).toHex(' '), "47 1f ff 10");
    EXPECT_EQ(setsOf(dvbt, 0x1B).value(0).mid(15, 1).toHex(), "10");
}

TEST_F(ModulatorNitTest, DvbtInputNitNeedsTheLockAndReadsEverySection) {
    const QList<QByteArray> sections = twoSectionNit();
    dvbt.give(1, 0x05, 0x0010, 0x40, 0, 0, 0, sections[0]);
    dvbt.give(1, 0x05, 0x0010, 0x40, 0, 0, 1, sections[1]);
    openAt("T1");
    const QStringList before = storedNit("T1");
    dvbt.setLocked(false);
    ScriptedDialogs dialogs;
    frm->text.LanguageFlag = 1; // the message is English whatever the language
    nit().Treadinnit->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"Not locked"});
    EXPECT_FALSE(dvbtPage().TT21->IsGreen());
    EXPECT_EQ(storedNit("T1"), before);

    dvbt.setLocked(true);
    dvbt.clearFrames();
    dialogs.clear();
    // The input keys are emptied before the read: a list the NIT does not
    // fill holds its empty slots after it.
    set("T1", "in_qpsk_ts_id", "9,\\");
    nit().Treadinnit->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_TRUE(value("T1", "in_net_id").startsWith("00A1\\"));
    EXPECT_TRUE(value("T1", "in_qam_ts_id").startsWith("1,2,")) << value("T1", "in_qam_ts_id").toStdString();
    EXPECT_EQ(value("T1", "in_qpsk_ts_id"), QString(40, ',') + "\\\\\\\\");
    EXPECT_TRUE(treeTexts(nit().tv1).contains("transport_stream_id:2"));
    int nitRequests = 0;
    for (const QByteArray& f : dvbt.frames())
        nitRequests += f.size() == 22 && uint8_t(f[9]) == 0x05;
    EXPECT_EQ(nitRequests, 2);

    // A read the device refuses leaves the input keys empty: what the device
    // reports is not kept from an earlier read.
    dvbt.refuseRequests(true);
    dialogs.clear();
    nit().Treadinnit->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"Error"});
    EXPECT_EQ(value("T1", "in_net_id"), "\\\\\\\\");
    EXPECT_EQ(value("T1", "in_qam_ts_id"), QString(40, ',') + "\\\\\\\\");
    dvbt.refuseRequests(false);
}

TEST_F(ModulatorNitTest, AnInputNitSectionTooShortForItsNumbersIsNotWhole) {
    // 40 F0 04 and its CRC: a NIT by its first byte, seven bytes in all.
    QByteArray tiny = hexBytes("40 F0 04");
    const uint32_t crc = testsupport::crcOf(tiny);
    for (int shift = 24; shift >= 0; shift -= 8)
        tiny += char((crc >> shift) & 0xFF);
    ASSERT_EQ(tiny.size(), 7);
    dvbt.give(1, 0x05, 0x0010, 0x40, 0, 0, 0, tiny);
    qam4.give(1, 0x05, 0x0010, 0x40, 0, 0, 0, tiny);
    openAt("T1");
    ScriptedDialogs dialogs;
    dvbt.clearFrames();
    nit().Treadinnit->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"The NIT read from the device is not a whole table that fits its section. "
                                           "Nothing was stored."});
    // One request: no further section is asked for.
    int nitRequests = 0;
    for (const QByteArray& f : dvbt.frames())
        nitRequests += f.size() == 22 && uint8_t(f[9]) == 0x05;
    EXPECT_EQ(nitRequests, 1);
    EXPECT_EQ(value("T1", "in_net_id"), "\\\\\\\\");

    // The same reply on channel 1 of the QAM modulator 4 in 1.
    clickNode("Q4");
    clickTab(qam4Page().PageControl17, 1);
    clickTab(nit().PageControl20, 0);
    for (int ch : {2, 3, 4})
        qam4.setChannelLocked(ch, false);
    dialogs.clear();
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"The NIT read from the device is not a whole table that fits its section. "
                                           "Nothing was stored."});
    EXPECT_EQ(sectionsOf(value("Q4", "in_net_id")), (QStringList{"", "", "", ""}));
    expectButtonsOn();
}

TEST_F(ModulatorNitTest, Qam4OutputNitOfAChannelReadAndSentWithItsAddress) {
    qam4.setNitArea(2, fakemod::nitPackets(twoSectionNit()));
    openAt("Q4", "1");
    Qam4ModulatorPage& page = qam4Page();
    ASSERT_EQ(frm->link.ConnectTcpDevice("Q4"), 0);
    qam4.clearFrames();
    ASSERT_TRUE(page.ReadQam4OutputNit(2));
    QStringList gets;
    for (const QByteArray& f : qam4.frames())
        gets << QString::fromLatin1(f.toHex(' '));
    EXPECT_EQ(gets, (QStringList{testsupport::withCrc("01 02 00 07 0E 02 09").toHex(' '),
                                 testsupport::withCrc("01 02 00 07 0E 02 0A").toHex(' ')}));
    // Section 2 of the keys, the other channels' sections left empty.
    EXPECT_TRUE(value("Q4", "net_id").startsWith("\\00A1\\")) << value("Q4", "net_id").toStdString();
    const plat::TTreeNode* channel2 = nit().TreeView12->Items.GetFirstNode()->getNextSibling();
    ASSERT_TRUE(channel2);
    EXPECT_TRUE(channel2->HasChildren());
    EXPECT_FALSE(nit().TreeView12->Items.GetFirstNode()->HasChildren());

    // A failed read of channel 2 keeps what it stored.
    const QStringList keys = storedNit("Q4");
    qam4.silentFromChunk(1);
    ScriptedDialogs dialogs;
    EXPECT_THROW(page.ReadQam4OutputNit(2), plat::SocketError);
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(storedNit("Q4"), keys);
    qam4.silentFromChunk(-1);

    // "Send Setting" on the NIT tab's "Output": every channel in two halves
    // and a closing frame, each with its own address.
    clickTab(page.PageControl17, 1);
    clickTab(nit().PageControl20, 1);
    qam4.setNitArea(2, QByteArray());
    qam4.clearFrames();
    dialogs.clear();
    frm->state.NextTsIdQam4 = {3, 4, 5, 6};
    frm->frame.SendButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"完成！"});
    EXPECT_EQ(frm->state.NextTsIdQam4, (std::array<int, 4>{0, 0, 0, 0}));
    QStringList heads;
    for (const QByteArray& f : qam4.frames()) {
        heads << QString::fromLatin1(f.left(9).toHex(' ')) + " /" + QString::number(f.size());
        EXPECT_EQ(testsupport::crcOf(f), 0u);
    }
    QStringList expected;
    for (int ch = 1; ch <= 4; ++ch)
        expected << QString("01 01 03 b5 0e 0%1 09 03 b0 /953").arg(ch) << QString("01 01 03 b5 0e 0%1 0a 03 b0 /953").arg(ch)
                 << QString("01 01 00 15 0e 0%1 0b 00 10 /25").arg(ch);
    EXPECT_EQ(heads, expected);
    const QList<QByteArray> closing = setsOf(qam4, 0x0B);
    ASSERT_EQ(closing.size(), 4);
    EXPECT_EQ(closing[1].mid(9, 3).toHex(' '), "03 ff 10");
    const QByteArray area = qam4.nitArea(2);
    EXPECT_EQ(area.mid(9 * 188, 4).toHex(' '), "47 1f ff 19");
    const auto decoded = fixtures::DecodeNit(fixtures::SectionsFromPackets(vec(area), 0x0010));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->networkId, 0x00A1);
    EXPECT_EQ(decoded->streams.size(), 2u);
    expectButtonsOn();
}

// A channel's NIT that cannot be built: one refused for its size or for a
// value past its field is left out alone after its message, and the other
// channels and "Finish" follow; a key that is no number ends the send on its
// exception path, before any later channel's NIT.
TEST_F(ModulatorNitTest, Qam4ChannelNitThatCannotBeBuiltIsLeftOutOrEndsTheSend) {
    openAt("Q4");
    // Five private descriptors of 200 bytes: a section longer than 1024 bytes.
    QString loop;
    for (int i = 0; i < 5; ++i)
        loop += "254,200," + QString("00.").repeated(200) + ",|";
    struct Case {
        const char* what;
        const char* key;
        QString value; // sections 1 to 4
        int language;
        QList<int> channelsSent;
        QStringList texts;
    } cases[] = {
        {"channel 2 too long", "net_name", "\\" + loop + "\\", 0, {1, 3, 4},
         {"The NIT section is 1026 bytes; a section holds at most 1024. Remove transport streams or descriptors. CH2 NIT was not sent.", "Finish"}},
        {"channel 2 too long (Chinese)", "net_name", "\\" + loop + "\\", 1, {1, 3, 4},
         {"NIT段长1026字节，一个段最多1024字节。请删除部分传输流或描述符。CH2 NIT未发送。", "完成！"}},
        {"channel 1 service id above 65535", "net_lcn_des", "70000,1,5,|\\\\", 0, {2, 3, 4},
         {"The NIT could not be built (net_lcn_des: \"70000\"). It was not sent.", "Finish"}},
        {"channel 1 service id no number", "net_lcn_des", "x,1,5,|\\\\", 0, {}, {"send Error!"}},
        {"channel 1 service id no number (Chinese)", "net_lcn_des", "x,1,5,|\\\\", 1, {}, {"send Error!"}},
    };
    clickTab(qam4Page().PageControl17, 1);
    clickTab(nit().PageControl20, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("Q4", "net_id", "0001\\0002\\\\\\");
        set("Q4", "net_name", "\\\\\\\\");
        set("Q4", "net_lcn_des", "\\\\\\\\");
        set("Q4", c.key, c.value);
        frm->text.LanguageFlag = c.language;
        qam4.clearFrames();
        ScriptedDialogs dialogs;
        frm->frame.SendButton->trigger();
        EXPECT_EQ(dialogs.texts(), c.texts);
        QStringList heads;
        for (const QByteArray& f : qam4.frames())
            heads << QString::fromLatin1(f.left(7).toHex(' '));
        QStringList expected;
        for (int ch : c.channelsSent)
            expected << QString("01 01 03 b5 0e 0%1 09").arg(ch) << QString("01 01 03 b5 0e 0%1 0a").arg(ch)
                     << QString("01 01 00 15 0e 0%1 0b").arg(ch);
        EXPECT_EQ(heads, expected);
        expectButtonsOn();
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
}

TEST_F(ModulatorNitTest, Qam4InputNitOnlyForALockedChannel) {
    const QList<QByteArray> sections = twoSectionNit();
    qam4.give(3, 0x05, 0x0010, 0x40, 0, 0, 0, sections[0]);
    qam4.give(3, 0x05, 0x0010, 0x40, 0, 0, 1, sections[1]);
    qam4.setChannelLocked(3, false);
    openAt("Q4");
    Qam4ModulatorPage& page = qam4Page();
    ASSERT_EQ(frm->link.ConnectTcpDevice("Q4"), 0);
    const QStringList before = storedNit("Q4");
    EXPECT_FALSE(page.ReadQam4InputNit(3));
    EXPECT_EQ(storedNit("Q4"), before);
    qam4.setChannelLocked(3, true);
    page.ReadQam4Channels();
    EXPECT_TRUE(page.ReadQam4InputNit(3));
    EXPECT_TRUE(value("Q4", "in_net_id").startsWith("\\\\00A1\\")) << value("Q4", "in_net_id").toStdString();
    const plat::TTreeNode* channel3 = nit().TreeView11->Items.GetFirstNode()->getNextSibling()->getNextSibling();
    EXPECT_TRUE(channel3->HasChildren());
}

// ---- "Read Setting" of the NIT tabs

TEST_F(ModulatorNitTest, Qam4ReadSettingOnTheOutputTabReplacesOnlyTheChannelsReadWhole) {
    qam4.setNitArea(1, fakemod::nitPackets({oneSectionNit(0x00A1, 1)}));
    qam4.setNitArea(3, fakemod::nitPackets({oneSectionNit(0x00C3, 3)}));
    openAt("Q4");
    clickTab(qam4Page().PageControl17, 1);
    clickTab(nit().PageControl20, 1);
    frm->state.NextTsIdQam4 = {1, 2, 3, 4};
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(sectionsOf(value("Q4", "net_id")), (QStringList{"00A1", "", "00C3", ""}));
    EXPECT_EQ(sectionsOf(value("Q4", "qam_ts_id")).value(2).left(2), "3,");
    EXPECT_EQ(frm->state.NextTsIdQam4, (std::array<int, 4>{0, 0, 0, 0}));
    const plat::TTreeNode* ch1 = nit().TreeView12->Items.GetFirstNode();
    EXPECT_TRUE(ch1->HasChildren());
    EXPECT_FALSE(ch1->getNextSibling()->HasChildren());
    EXPECT_TRUE(ch1->getNextSibling()->getNextSibling()->HasChildren());
    expectButtonsOn();

    // Channel 3 fails this time: its NIT stays, channel 1 takes the new one.
    qam4.setNitArea(1, fakemod::nitPackets({oneSectionNit(0x00B1, 1)}));
    qam4.setNitArea(3, fakemod::nitPackets({oneSectionNit(0x00D3, 3)}));
    qam4.silentChunksOf(3);
    dialogs.clear();
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(sectionsOf(value("Q4", "net_id")), (QStringList{"00B1", "", "00C3", ""}));
    EXPECT_EQ(sectionsOf(value("Q4", "qam_ts_id")).value(2).left(2), "3,");
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 1); // the silent channel's read error
    expectButtonsOn();
}

TEST_F(ModulatorNitTest, Qam4ReadSettingOnTheOutputTabEmptiesEverySectionFirst) {
    // No channel holds a NIT: every output key is the empty value of four
    // sections, the QAM list 40 empty slots a section (164 characters).
    set("Q4", "net_id", "0001\\0002\\");
    set("Q4", "qam_ts_id", "1,\\2,\\");
    set("Q4", "cofdm_rf", "500,\\");
    openAt("Q4");
    clickTab(qam4Page().PageControl17, 1);
    clickTab(nit().PageControl20, 1);
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(value("Q4", "net_id"), "\\\\\\\\");
    EXPECT_EQ(value("Q4", "qam_ts_id").size(), 164);
    EXPECT_EQ(value("Q4", "qam_ts_id"), (QString(40, ',') + "\\").repeated(4));
    EXPECT_EQ(value("Q4", "cofdm_rf"), (QString(40, ',') + "\\").repeated(4));
    for (const plat::TTreeNode* ch = nit().TreeView12->Items.GetFirstNode(); ch; ch = ch->getNextSibling())
        EXPECT_FALSE(ch->HasChildren()) << ch->Text().toStdString();
    expectButtonsOn();
}

TEST_F(ModulatorNitTest, Qam4ReadSettingOnTheInputTabReadsTheLockedChannels) {
    const QList<QByteArray> sections = twoSectionNit();
    qam4.give(2, 0x05, 0x0010, 0x40, 0, 0, 0, sections[0]);
    qam4.give(2, 0x05, 0x0010, 0x40, 0, 0, 1, sections[1]);
    for (int ch : {1, 3, 4})
        qam4.setChannelLocked(ch, false);
    set("Q4", "in_net_id", "0009\\0009\\0009\\0009\\");
    openAt("Q4");
    clickTab(qam4Page().PageControl17, 1);
    clickTab(nit().PageControl20, 0);
    qam4.clearFrames();
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    // Only channel 2 has an input; the others have no input NIT either.
    EXPECT_EQ(sectionsOf(value("Q4", "in_net_id")), (QStringList{"", "00A1", "", ""}));
    EXPECT_EQ(sectionsOf(value("Q4", "in_qam_ts_id")).value(1).left(4), "1,2,");
    EXPECT_EQ(sectionsOf(value("Q4", "in_qam_ts_id")).value(3), QString(40, ','));
    EXPECT_TRUE(nit().TreeView11->Items.GetFirstNode()->getNextSibling()->HasChildren());
    for (const QByteArray& f : qam4.frames())
        if (f.size() == 22)
            EXPECT_EQ(uint8_t(f[5]), 2) << f.toHex(' ').toStdString();
    expectButtonsOn();
}

TEST_F(ModulatorNitTest, DvbtReadSettingFollowsTheNitOutputState) {
    const QList<QByteArray> sections = twoSectionNit();
    dvbt.setNitArea(1, fakemod::nitPackets({oneSectionNit(0x00B7, 7)}));
    dvbt.give(1, 0x05, 0x0010, 0x40, 0, 0, 0, sections[0]);
    dvbt.give(1, 0x05, 0x0010, 0x40, 0, 0, 1, sections[1]);
    // State 00: "enabled" ticked, the output NIT read, the input keys left.
    set("T1", "in_net_id", "0009\\");
    openAt("T1");
    EXPECT_TRUE(nit().Tenabled->isChecked());
    EXPECT_EQ(sectionsOf(value("T1", "net_id")).value(0), "00B7");
    EXPECT_EQ(value("T1", "in_net_id"), "0009\\");
    EXPECT_TRUE(treeTexts(nit().tv2).contains("transport_stream_id:7"));
    // State FF: not ticked; the output keys of the one section emptied and
    // the output tree with them, then the input NIT read.
    dvbt.setNitState(0xFF);
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_FALSE(nit().Tenabled->isChecked());
    EXPECT_EQ(sectionsOf(value("T1", "in_net_id")).value(0), "00A1");
    EXPECT_EQ(value("T1", "net_id"), "\\\\\\\\");
    EXPECT_EQ(value("T1", "qam_ts_id"), QString(40, ',') + "\\\\\\\\");
    EXPECT_FALSE(treeTexts(nit().tv2).contains("transport_stream_id:7"));
    EXPECT_TRUE(treeTexts(nit().tv1).contains("transport_stream_id:2"));
    expectButtonsOn();
}

} // namespace
