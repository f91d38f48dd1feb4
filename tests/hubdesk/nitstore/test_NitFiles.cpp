// NIT files as the user saves and reads them through the "NIT Table" menu
// items: the packets of both layouts byte for byte and their NIT read back
// by a standard decoder, the import into each device kind's keys and page,
// the refusals that change nothing, and a round trip between two devices.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditDialogs.h"
#include "hubdesk/nitstore/NitStore.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "common/Crc32Mpeg2.h"
#include "platform/FileDialogs.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeDemodulator.h"
#include "tests/support/FakeTwoOutputMux.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTabBar>

#include <utility>

namespace {

using testsupport::FakeDemodulator;
using testsupport::FakeTcpDevice;
using testsupport::FakeTwoOutputMux;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

QByteArray nullPacket() {
    return hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF));
}

// A section with its CRC-32/MPEG-2 appended.
QByteArray withCrc(const QByteArray& s) {
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(s.size()));
    QByteArray out = s;
    for (int shift : {24, 16, 8, 0})
        out += char((crc >> shift) & 0xFF);
    return out;
}

// A NIT section with its CRC: network descriptors and streams as bytes.
QByteArray nitSection(int networkId, const QByteArray& network, const QByteArray& streams, int number = 0,
                      int last = 0) {
    QByteArray body;
    body += char(networkId >> 8);
    body += char(networkId & 0xFF);
    body += char(0xC1);
    body += char(number);
    body += char(last);
    body += char(0xF0 | (network.size() >> 8));
    body += char(network.size() & 0xFF);
    body += network;
    body += char(0xF0 | (streams.size() >> 8));
    body += char(streams.size() & 0xFF);
    body += streams;
    const int length = int(body.size()) + 4;
    QByteArray s;
    s += char(0x40);
    s += char(0xF0 | (length >> 8));
    s += char(length & 0xFF);
    s += body;
    return withCrc(s);
}

QByteArray stream(int tsId, int onId, const QByteArray& descriptors) {
    QByteArray s;
    s += char(tsId >> 8);
    s += char(tsId & 0xFF);
    s += char(onId >> 8);
    s += char(onId & 0xFF);
    s += char(0xF0 | (descriptors.size() >> 8));
    s += char(descriptors.size() & 0xFF);
    return s + descriptors;
}

QByteArray descriptor(int tag, const QByteArray& data) {
    return QByteArray(1, char(tag)) + char(data.size()) + data;
}

// Each section from the start of a packet of its own, continuity counting
// on, then null packets up to `packets`.
QByteArray packetsOf(const QList<QByteArray>& sections, int packets) {
    QByteArray out;
    int cc = 0;
    for (const QByteArray& s : sections) {
        for (int at = 0; at < s.size();) {
            QByteArray p = hexBytes(at == 0 ? "47 40 10" : "47 00 10") + char(0x10 | (cc++ & 0x0F));
            if (at == 0)
                p += char(0);
            const int take = std::min<int>(188 - int(p.size()), int(s.size()) - at);
            p += s.mid(at, take);
            at += take;
            out += p + QByteArray(188 - p.size(), char(0xFF));
        }
    }
    while (out.size() < packets * 188)
        out += nullPacket();
    return out;
}

std::vector<uint8_t> vec(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

class NitFileTest : public MainWindowFixture {
protected:
    FakeTcpDevice muxDev, d6Dev;
    FakeTwoOutputMux mux{muxDev};
    FakeDemodulator d6{d6Dev, demod::SixChannel};
    plat::ScriptedFileDialogService files;

    void SetUp() override {
        MainWindowFixture::SetUp();
        mux.SetRegister(0x80, hexBytes("01 82"));
        d6.SetVersionCode(26);
        muxDev.start();
        d6Dev.start();
        writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tMux", "\tQPSK Demodulator-6(6B)", "\t\tD6",
                   "\tsingle channel Mux", "\t\tS", "\tStand Alone Scrambler(Mux)", "\t\tSC",
                   "\tLow Rate Encoder(4 in 1)", "\t\tL"});
        set("system", "net_id", "16");
        set("system", "net_name", "DTV");
        set("system", "pgver", "3");
        setEntries(1, {{"1", "1", "306.0000", "6.8750", "64QAM"}}, {{"2", "16", "11.95000", "27.4050", "linearity-plumb"}});
        setEntries(2, {{"5", "1", "474.0000", "6.8750", "256QAM"}}, {});
        openShown();
        frm->link.IdTCPClient.setReadTimeout(300);
        set("Mux", "IP Address", muxDev.address());
        set("D6", "IP Address", d6Dev.address());
    }

    // The entries of an output: each {ts, net, rf, rate, mode}.
    void setEntries(int output, const QList<QStringList>& cable, const QList<QStringList>& satellite) const {
        for (const auto& [family, rows] : {std::pair{QStringLiteral("qam"), cable}, std::pair{QStringLiteral("qpsk"), satellite}}) {
            const QStringList keys = nitedit::EntryKeys(family, output);
            for (int k = 0; k < 5; ++k) {
                QString v;
                for (const QStringList& r : rows)
                    v += r[k] + ',';
                set("system", keys[k], v);
            }
        }
    }
    QStringList entryValues(int output) const {
        QStringList out;
        for (const QString& family : {QStringLiteral("qam"), QStringLiteral("qpsk")})
            for (const QString& k : nitedit::EntryKeys(family, output))
                out << value("system", k);
        return out;
    }

    void clickTab(plat::TPageControl* tabs, int index) const {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(tabs->ActivePageIndex(), index);
    }
    void enterMux(int output) {
        clickNode("Mux");
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet2"));
        clickTab(frm->parts.twoMux().PageControl2, 3);
        plat::TRadioButton* r = output == 1 ? frm->parts.twoMux().td1 : frm->parts.twoMux().Radiobutton9;
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
        ASSERT_TRUE(r->Checked());
    }
    void enterDemod() {
        clickNode("D6");
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
        clickTab(frm->parts.demod().PageControl4, 3);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QStringList rows(plat::TListView* v) { return listRows(v); }
};

TEST_F(NitFileTest, SavingTheTwoOutputMuxAndDemodulatorNitWritesLayoutOne) {
    // 18 satellite entries on output 2 make a 400-byte section: three packets.
    QList<QStringList> many;
    for (int i = 0; i < 18; ++i)
        many << QStringList{QString::number(100 + i), "1", "12.5", "27.5", "repetition_right"};
    setEntries(2, {}, many);
    const struct {
        const char* what;
        bool demod;
        int output;
        int sectionBytes;
        int streams;
    } cases[] = {
        {"CH1", false, 1, 57 + 3 + 19 * 2, 2},
        {"CH2", false, 2, 57 + 3 + 19 * 18, 18},
        {"demodulator", true, 1, 57 + 3 + 19 * 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.demod)
            enterDemod();
        else
            enterMux(c.output);
        const QString version = value("system", QStringLiteral("nit_var_%1").arg(c.output), "0");
        files.answer(path(c.what)); // no extension: ".bin" is added
        frm->frame.Nit2->trigger();
        ASSERT_FALSE(files.requests().empty());
        EXPECT_EQ(files.requests().back().kind, plat::FileDialogKind::Save);
        EXPECT_EQ(files.requests().back().filter, "*.bin|*.bin|");
        const QByteArray file = readBytes(path(c.what) + ".bin");
        ASSERT_EQ(file.size(), 3384);
        const int packets = c.sectionBytes <= 183 ? 1 : 1 + (c.sectionBytes - 183 + 183) / 184;
        EXPECT_EQ(file.left(5), hexBytes("47 40 10 10 00"));
        for (int k = 1; k < packets; ++k)
            EXPECT_EQ(file.mid(188 * k, 4), hexBytes("47 00 10") + char(0x10 + k)) << k;
        const int tail = (c.sectionBytes <= 183 ? 5 + c.sectionBytes : 4 + (c.sectionBytes - 183) % 184 + 188 * (packets - 1));
        EXPECT_EQ(file.mid(tail, 188 * packets - tail), QByteArray(188 * packets - tail, char(0xFF)));
        for (int k = packets; k < 18; ++k)
            EXPECT_EQ(file.mid(188 * k, 188), nullPacket()) << k;
        const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(vec(file), 0x10));
        ASSERT_TRUE(nit);
        EXPECT_EQ(nit->networkId, 16);
        EXPECT_EQ(nit->version, value("system", QStringLiteral("nit_var_%1").arg(c.output)).toInt());
        EXPECT_EQ(nit->version, version.toInt() + 1);
        ASSERT_EQ(int(nit->streams.size()), c.streams);
        EXPECT_EQ(nit->streams[0].descriptors.back().tag, c.output == 1 ? 0x44 : 0x43);
    }

    // A cancelled dialog writes nothing, not even the page's edits.
    enterMux(1);
    frm->parts.twoMux().net_name->SetText("Other");
    const QByteArray before = readBytes(settingsPath());
    files.cancel();
    frm->frame.Nit2->trigger();
    EXPECT_EQ(readBytes(settingsPath()), before);
    // Chosen: the edits go to [system] first; a three-letter extension is kept.
    files.answer(path("kept.nit"));
    frm->frame.Nit2->trigger();
    EXPECT_EQ(value("system", "net_name"), "Other");
    EXPECT_EQ(readBytes(path("kept.nit")).size(), 3384);
    EXPECT_FALSE(QFile::exists(path("kept.nit.bin")));
}

TEST_F(NitFileTest, SavingADeviceOutputNitWritesLayoutTwo) {
    for (const char* device : {"S", "SC", "L"}) {
        SCOPED_TRACE(device);
        clickNode(device); // a scrambling multiplexer's first click resets its keys
        set(device, "net_id", "00A1\\");
        set(device, "net_name", "64,3,41.42.43.,|\\");
        files.answer(path(device));
        frm->frame.Nit2->trigger();
        const QByteArray file = readBytes(path(device) + ".bin");
        ASSERT_EQ(file.size(), 4512);
        EXPECT_EQ(file.left(3), hexBytes("47 40 10"));
        EXPECT_EQ(file.mid(188 * 23), nullPacket());
        const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(vec(file), 0x10));
        ASSERT_TRUE(nit);
        EXPECT_EQ(nit->networkId, 0xA1);
        ASSERT_EQ(nit->descriptors.size(), 1u);
        EXPECT_EQ(nit->descriptors[0].data, vec(QByteArray("ABC")));
    }
    // Without a network the file is null packets.
    set("S", "net_id", "\\");
    clickNode("S");
    files.answer(path("empty.bin"));
    frm->frame.Nit2->trigger();
    EXPECT_EQ(readBytes(path("empty.bin")), nullPacket().repeated(24));
}

TEST_F(NitFileTest, AValueThatIsNoNumberEndsTheSaveWithoutAWord) {
    // A value read as a number that is none ends the save silently; one
    // past its field still says so.
    const struct {
        const char* what;
        const char* device; // "Mux": output 1 of the two-output multiplexer
        QString tsId;       // Mux: the cable stream's id
        QString lcn;        // S: the logical channels
        QString message;    // the box begins so; "" none
    } cases[] = {
        {"a stream id of letters", "Mux", "x", {}, ""},
        {"an empty stream id", "Mux", "", {}, ""},
        {"a stream id past 65535", "Mux", "70000", {}, "70000 of qam_ts_id_1 is outside 0 to 65535! Nothing was saved."},
        {"a logical channel's service id of letters", "S", {}, "x,1,5,|", ""},
        {"a logical channel's service id past 65535", "S", {}, "70000,1,5,|", "The NIT could not be built ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (QString(c.device) == "Mux") {
            setEntries(1, {{c.tsId, "1", "306.0000", "6.8750", "64QAM"}}, {});
            enterMux(1);
        } else {
            clickNode(c.device);
            set(c.device, "net_id", "00A1\\");
            set(c.device, "net_lcn_des", c.lcn + "\\");
        }
        const QString file = path(c.what) + QStringLiteral(".bin");
        files.answer(file);
        ScriptedDialogs boxes;
        frm->frame.Nit2->trigger();
        if (c.message.isEmpty()) {
            EXPECT_EQ(boxes.count(), 0u);
        } else {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_TRUE(boxes.texts()[0].startsWith(c.message)) << boxes.texts()[0].toStdString();
        }
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(NitFileTest, ReadingAFileStoresItsNitForTheDeviceKindAndTab) {
    // Two network names, a cable stream, a satellite stream with an
    // Eastern right-hand polarisation, a malformed cable item and a private
    // descriptor that the lists skip; the network id 0x0010.
    const QByteArray network = descriptor(0x40, "Net") + descriptor(0x40, "work");
    const QByteArray streams =
        stream(3, 0x0010, descriptor(0x44, hexBytes("03 06 00 00 FF F2 03 00 68 75 0F")) + descriptor(0x80, "x")) +
        stream(4, 0x0001, descriptor(0x43, hexBytes("01 19 50 00 13 05 E1 02 74 05 0F"))) +
        stream(5, 0x0001, descriptor(0x44, hexBytes("03 0A 00 00 FF F2 03 00 68 75 0F")));
    writeBytes(path("a.bin"), packetsOf({nitSection(0x0010, network, streams)}, 18));
    const QStringList cable{"3,", "16,", "306.0000,", "6.8750,", "64QAM,"};
    const QStringList satellite{"4,", "1,", "11.95000,", "27.4050,", "repetition_right,"};

    // The demodulator on another tab: nothing happens, no dialog opens.
    enterDemod();
    clickTab(frm->parts.demod().PageControl4, 2);
    const QByteArray before = readBytes(settingsPath());
    frm->frame.Nit1->trigger();
    EXPECT_TRUE(files.requests().empty());
    EXPECT_EQ(readBytes(settingsPath()), before);

    // On its tab: the keys and the two lists; the network edits keep what
    // the user typed.
    clickTab(frm->parts.demod().PageControl4, 3);
    const auto& nit6 = frm->parts.demod().page6().Nit;
    for (const auto& [edit, typed] : {std::pair{nit6.netId, "7"}, std::pair{nit6.netName, "old"}}) {
        edit->SetText(QString());
        QTest::keyClicks(edit, typed);
    }
    files.answer(path("a.bin"));
    frm->frame.Nit1->trigger();
    EXPECT_EQ(files.requests().back().kind, plat::FileDialogKind::Open);
    expectValues({{"system", "net_id", "16"}, {"system", "net_name", "Network"}});
    EXPECT_EQ(entryValues(1), cable + satellite);
    EXPECT_EQ(rows(nit6.qam), QStringList{"3 16 306.0000 6.8750 64QAM"});
    EXPECT_EQ(rows(nit6.qpsk), QStringList{"4 1 11.95000 27.4050 repetition_right"});
    EXPECT_EQ(nit6.netId->Text(), "7");
    EXPECT_EQ(nit6.netName->Text(), "old");

    // The two-output multiplexer with "CH2": only the _2 keys and the edits.
    const QStringList output1 = entryValues(1);
    enterMux(2);
    set("system", "pgver", "9");
    files.answer(path("a.bin"));
    frm->frame.Nit1->trigger();
    EXPECT_EQ(entryValues(2), cable + satellite);
    EXPECT_EQ(entryValues(1), output1);
    EXPECT_EQ(frm->parts.twoMux().net_id->Text(), "16");
    EXPECT_EQ(frm->parts.twoMux().pgver->Text(), "9");
    EXPECT_EQ(rows(frm->parts.twoMux().ListView4), QStringList{"4 1 11.95000 27.4050 repetition_right"});
}

TEST_F(NitFileTest, RefusedFilesChangeNothing) {
    const QByteArray good = packetsOf({nitSection(1, descriptor(0x40, "A"), {})}, 18);
    QByteArray badCrc = good;
    badCrc[5 + 10] = char(badCrc[5 + 10] ^ 0x01);
    const struct {
        const char* what;
        QByteArray bytes;
        const char* english;
    } cases[] = {
        {"oversize", good + QByteArray(4513 - good.size(), char(0xFF)), "File oversize!"},
        {"broken CRC", badCrc, "The file holds no valid NIT"},
        {"no NIT", nullPacket().repeated(18), "The file holds no valid NIT"},
        // A section of 7 bytes, CRC included: no last_section_number.
        {"a seven-byte NIT section", packetsOf({withCrc(hexBytes("40 F0 04"))}, 24), "The file holds no valid NIT"},
    };
    enterMux(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path(c.what), c.bytes);
        const QByteArray before = readBytes(settingsPath());
        const QStringList rowsBefore = rows(frm->parts.twoMux().ListView3);
        files.answer(path(c.what));
        ScriptedDialogs boxes;
        frm->frame.Nit1->trigger();
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(boxes.texts()[0].startsWith(c.english)) << boxes.texts()[0].toStdString();
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(rows(frm->parts.twoMux().ListView3), rowsBefore);
    }
    // Chinese: the oversize message in its own language.
    frm->text.LanguageFlag = 1;
    files.answer(path("oversize"));
    ScriptedDialogs boxes;
    frm->frame.Nit1->trigger();
    EXPECT_EQ(boxes.texts(), QStringList{"文件太大！"});
}

TEST_F(NitFileTest, LayoutTwoJoinsItsSectionsIntoTheDeviceKeys) {
    // Section 0 with the network name and one stream, section 1 with a
    // second stream.
    const QByteArray s0 = nitSection(0x00A1, descriptor(0x40, "ABC"),
                                     stream(1, 0x00A1, descriptor(0x44, hexBytes("03 06 00 00 FF F2 03 00 68 75 0F"))), 0, 1);
    const QByteArray s1 = nitSection(0x00A1, {},
                                     stream(2, 0x00A1, descriptor(0x44, hexBytes("04 74 00 00 FF F2 05 00 68 75 0F"))), 1, 1);
    writeBytes(path("two.bin"), packetsOf({s0, s1}, 24));
    clickNode("S");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet32"));
    // On the input tab the item does nothing; the "Output" tab reads.
    frm->frame.Nit1->trigger();
    EXPECT_TRUE(files.requests().empty());
    clickTab(frm->parts.singleMux().PageControl6, 1);
    files.answer(path("two.bin"));
    frm->frame.Nit1->trigger();
    expectValues({{"S", "net_id", "00A1\\\\\\\\"}});
    EXPECT_TRUE(value("S", "qam_ts_id").startsWith("1,2,")) << value("S", "qam_ts_id").toStdString();
    EXPECT_TRUE(value("S", "qam_rf").startsWith("306.0000,474.0000,"));
    QStringList shape;
    for (plat::TTreeNode* n : frm->parts.singleMux().TreeView6->Items)
        if (n->Text().startsWith("section:") || n->Text().startsWith("transport_stream_id:"))
            shape << n->Text();
    EXPECT_EQ(shape, (QStringList{"section:0", "transport_stream_id:1", "transport_stream_id:2"}));

    // A bad CRC in section 1 refuses the file although section 0 is good.
    QByteArray broken = s1;
    broken[10] = char(broken[10] ^ 0xFF);
    writeBytes(path("broken.bin"), packetsOf({s0, broken}, 24));
    const QByteArray before = readBytes(settingsPath());
    files.answer(path("broken.bin"));
    ScriptedDialogs boxes;
    frm->frame.Nit1->trigger();
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(NitFileTest, ReadStreamsStayPairedAcrossTheirKeysAndKeepTheirNetworkIds) {
    // A cable stream whose modulation the list does not name (0 and 6)
    // between two it names; the original network ids hold the digits A-F.
    const QByteArray streams =
        stream(3, 0x00A1, descriptor(0x44, hexBytes("03 06 00 00 FF F2 00 00 68 75 0F"))) +
        stream(4, 0x00A2, descriptor(0x44, hexBytes("04 74 00 00 FF F2 05 00 68 75 0F"))) +
        stream(5, 0x00A3, descriptor(0x44, hexBytes("05 06 00 00 FF F2 06 00 68 75 0F"))) +
        stream(6, 0x00A4, descriptor(0x44, hexBytes("05 14 00 00 FF F2 03 00 68 75 0F")));
    writeBytes(path("paired.bin"), packetsOf({nitSection(0x0010, descriptor(0x40, "Net"), streams)}, 18));
    const QStringList cable{"3,4,5,6,", "161,162,163,164,", "306.0000,474.0000,506.0000,514.0000,",
                            "6.8750,6.8750,6.8750,6.8750,", ",256QAM,,64QAM,"};
    const QStringList satellite{"", "", "", "", ""};
    enterDemod();
    files.answer(path("paired.bin"));
    frm->frame.Nit1->trigger();
    EXPECT_EQ(entryValues(1), cable + satellite);
    EXPECT_EQ(rows(frm->parts.demod().page6().Nit.qam),
              (QStringList{"3 161 306.0000 6.8750 ", "4 162 474.0000 6.8750 256QAM", "5 163 506.0000 6.8750 ",
                           "6 164 514.0000 6.8750 64QAM"}));

    // The two-output multiplexer's CH2 the same; saved again, the streams
    // go out with the network ids the file brought.
    enterMux(2);
    files.answer(path("paired.bin"));
    frm->frame.Nit1->trigger();
    EXPECT_EQ(entryValues(2), cable + satellite);
    expectValues({{"system", "qam_parameter_2", ",256QAM,,64QAM,"}});
    // The two streams without a modulation are given one before the NIT is built.
    set("system", "qam_parameter_2", "16QAM,256QAM,32QAM,64QAM,");
    files.answer(path("again.bin"));
    frm->frame.Nit2->trigger();
    const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(vec(readBytes(path("again.bin"))), 0x10));
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 16);
    ASSERT_EQ(nit->streams.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(nit->streams[i].tsId, int(3 + i));
        EXPECT_EQ(nit->streams[i].originalNetworkId, int(0xA1 + i));
    }
}

TEST_F(NitFileTest, ASingleChannelMuxKeepsTheLogicalChannelsOfTheFileInItsNetworkLoop) {
    // A network name and a logical channel descriptor in the network loop;
    // a stream with a cable descriptor and a logical channel descriptor.
    const QByteArray lcn = hexBytes("00 65 FC 01 00 66 7C 02");
    const QByteArray network = descriptor(0x40, "ABC") + descriptor(0x83, lcn);
    const QByteArray streams = stream(7, 0x00A1, descriptor(0x44, hexBytes("03 06 00 00 FF F2 03 00 68 75 0F")) +
                                                     descriptor(0x83, hexBytes("00 67 FC 03")));
    writeBytes(path("lcn.bin"), packetsOf({nitSection(0x00A1, network, streams)}, 24));
    clickNode("S");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet32"));
    clickTab(frm->parts.singleMux().PageControl6, 1);
    // What the device held before: logical channels and a NIT version.
    set("S", "net_lcn_des", "5,1,9,|\\\\\\\\");
    set("S", "nit_version", "9");
    files.answer(path("lcn.bin"));
    frm->frame.Nit1->trigger();
    expectValues({
        {"S", "net_id", "00A1\\\\\\\\"},
        {"S", "net_name", "64,3,41.42.43.,|131,8,00.65.FC.01.00.66.7C.02.,|\\\\\\\\"},
        {"S", "net_lcn_des", "\\\\\\\\"},
        {"S", "nit_version", "9"},
    });
    EXPECT_TRUE(value("S", "qam_ts_id").startsWith("7,,"));
    EXPECT_TRUE(value("S", "private_des").startsWith("131.4.00-67-FC-03-.|,,"))
        << value("S", "private_des").toStdString();
    EXPECT_TRUE(value("S", "private_des_ts_id").startsWith("7,,"));
    QStringList descriptors;
    for (plat::TTreeNode* n : frm->parts.singleMux().TreeView6->Items)
        if (n->Parent() && n->Parent()->Text() == "network_descriptor")
            descriptors << n->Text();
    EXPECT_EQ(descriptors, (QStringList{"network_name:ABC", "user_descriptor:0X83"}));

    // Saved again, the network loop carries the descriptor as it came, and
    // no second list of logical channels goes out.
    files.answer(path("lcn-again.bin"));
    frm->frame.Nit2->trigger();
    const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(vec(readBytes(path("lcn-again.bin"))), 0x10));
    ASSERT_TRUE(nit);
    ASSERT_EQ(nit->descriptors.size(), 2u);
    EXPECT_EQ(nit->descriptors[1].tag, 0x83);
    EXPECT_EQ(nit->descriptors[1].data, vec(lcn));
    int lcnDescriptors = 0;
    for (const auto& ts : nit->streams)
        for (const auto& d : ts.descriptors)
            lcnDescriptors += d.tag == 0x83 ? 1 : 0;
    EXPECT_EQ(lcnDescriptors, 1);
}

TEST_F(NitFileTest, SavedAndReadBackTheKeysStayTheSame) {
    enterMux(1);
    const QStringList saved = entryValues(1);
    files.answer(path("round.bin"));
    frm->frame.Nit2->trigger();
    // Output 2, emptied, reads it back.
    set("system", "net_id", "99");
    setEntries(2, {}, {});
    enterMux(2);
    files.answer(path("round.bin"));
    frm->frame.Nit1->trigger();
    EXPECT_EQ(entryValues(2), saved);
    expectValues({{"system", "net_id", "16"}, {"system", "net_name", "DTV"}});
}

} // namespace
