// "Send Setting" of the single-channel multiplexer: the settings image made
// from the device's keys, as the fake multiplexer receives it in its upload
// datagrams, and the sends that are refused before anything goes out.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "common/Crc32Mpeg2.h"
#include "common/MuxControlTables.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTimer>
#include <QToolBar>

#include <map>
#include <set>

// A named namespace: the folder's sources share batches, and their helpers
// live in anonymous namespaces.
namespace sendimagetest {

using singlemuxtest::entries;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// A section with its CRC-32/MPEG-2 appended.
QByteArray withCrc(const QByteArray& s) {
    // The CRC goes last with its most significant byte first, the byte order of MPEG sections,
    // which also lets crcChecks() run over the finished section.
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), std::size_t(s.size()));
    QByteArray out = s;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((crc >> shift) & 0xFF);
    return out;
}

// Running this CRC over a section together with its own trailing CRC gives 0 when the two agree,
// because CRC-32/MPEG-2 applies no final inversion. There is no need to cut the last four bytes
// off and compare.
bool crcChecks(const QByteArray& section) {
    return hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(section.constData()), std::size_t(section.size())) == 0;
}

// One packet of a section that fits it: header, pointer field, section, 0xFF.
QByteArray onePacket(const char* header, const QByteArray& section) {
    // The char(0) is the pointer field: the section starts right behind it. Header and pointer
    // take 5 bytes, leaving 183 for the section. leftJustified() pads but does not cut, so a
    // longer section would give more than one packet's bytes.
    return (hexBytes(header) + char(0) + section).leftJustified(188, char(0xFF));
}

// The private sections on PID 0x1FFF in image order (the null packet, which
// starts none, is passed over).
std::vector<QByteArray> privateSections(const QByteArray& image) {
    // The packets are walked in order, with one section at a time under construction. A section's
    // packets have to follow each other: one of another PID drops the unfinished section.
    std::vector<QByteArray> out;
    QByteArray building;
    bool collecting = false;
    for (qsizetype at = 0; at + 188 <= image.size(); at += 188) {
        const QByteArray p = image.mid(at, 188);
        // The 13-bit PID is the low five bits of the second byte followed by the third byte.
        if (((uint8_t(p[1]) & 0x1F) << 8 | uint8_t(p[2])) != 0x1FFF) {
            collecting = false;
            continue;
        }
        // 0x40 is the payload unit start flag. A starting packet loses its 4-byte header and the
        // pointer field, which is taken to be 0; a continuing one loses the header only.
        if (uint8_t(p[1]) & 0x40) {
            building = p.mid(5);
            collecting = true;
        } else if (collecting) {
            building += p.mid(4);
        } else {
            // A packet with neither a start flag nor a section under way has nothing to add. This
            // is where the null packet falls through.
            continue;
        }
        // The 12-bit section length counts the bytes after itself, so the 3 bytes up to and
        // including it are added. A first packet brings 183 bytes, enough to read it.
        const int length = ((uint8_t(building[1]) & 0x0F) << 8 | uint8_t(building[2])) + 3;
        if (building.size() >= length) {
            // Cutting at the length removes the 0xFF filling of the last packet. At most one
            // section is taken from each starting packet.
            out.push_back(building.left(length));
            collecting = false;
        }
    }
    return out;
}

std::vector<uint8_t> bytesOf(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The 32-bit words of a word table, big-endian.
QByteArray wordBytes(std::initializer_list<uint32_t> words) {
    QByteArray b;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            b += char((w >> shift) & 0xFF);
    return b;
}

// A private stream entry of PmtStreamList whose descriptors make its
// program's PMT `size` bytes (12 of header, 5 of the stream and 4 of CRC
// besides), ";"-ended.
QString streamOfPmtBytes(int size) {
    QString stream = "6,300,";
    // The 21 bytes taken off are the 12, 5 and 4 of the fixed parts. A PMT of 1024 bytes thus
    // leaves 1003 for descriptors, made as 257, 257, 257 and 232.
    for (int total = size - 21; total >= 2;) {
        int take = std::min(total, 257);
        // A descriptor takes at most 257 bytes, 2 of tag and length and 255 of payload, and at
        // least 2. A rest of 1 could not be filled, so this one gives up two bytes: 258 becomes
        // 255 and 3 instead of 257 and 1.
        if (total - take == 1)
            take -= 2;
        // The length field counts the payload alone, hence take - 2, and the same number of "65-"
        // items follows, so the text agrees with its own length.
        stream += QStringLiteral("5.%1.").arg(take - 2) + QString("65-").repeated(take - 2) + ".,";
        total -= take;
    }
    return stream + ";";
}

// Two bits of kind, four of input channel counted from 0, and 13 each for the old and new PID fill
// the word. Kind 0 moves stream, PCR and EMM PIDs, 1 passes a PID through, 2 is a PMT and 3 an
// ECM. Passing 0x0123 to 0x0456 on channel 3 is kind 1, channel 2: 48 24 64 56. Nothing is masked,
// so a value too wide would spill into the next field.
uint32_t mapWord(uint32_t kind, uint32_t channel, uint32_t oldPid, uint32_t newPid) {
    return kind << 30 | channel << 26 | oldPid << 13 | newPid;
}

// The per-program keys of the selected programs, by key: the item of each
// program on its input channel (0-based), in program order.
struct ProgramKeys {
    // The outer map is by key name and the vector index is the input channel. Position n in the
    // list of any key belongs to the same program, so the lists of a channel have to stay equally
    // long.
    std::map<QString, std::vector<QStringList>> keys; // key -> channel -> items

    // Each call appends one item to every key of the list, not only to those given. A key without
    // a value gets an empty item, which keeps the programs after it in their positions.
    void add(int channel, const std::map<QString, QString>& values) {
        static const char* const all[] = {"N_Service_Id", "O_Service_Id", "SrcCmpParamter", "N_video_pid",
                                          "O_video_pid", "V_sch", "N_audio_pid", "O_audio_pid", "A_sch",
                                          "N_Pri_PID", "O_Pri_PID", "P_sch", "N_ECM_PID", "O_ECM_PID",
                                          "N_pcr_pid", "O_pcr_pid", "PCR_sch", "N_pmt_pid", "O_pmt_pid"};
        for (const char* key : all) {
            auto& channels = keys[key];
            // Eight channels exist for each key even if only one has programs, so write() finds an
            // entry for each of them.
            channels.resize(8);
            const auto it = values.find(key);
            channels[std::size_t(channel)] << (it == values.end() ? QString() : it->second);
        }
    }
    // Each channel's items are joined with a comma after every one, the last included: programs
    // 101 and 102 give "101,102,". A channel without programs gives an empty text, not a lone
    // comma.
    void write(const std::function<void(const QString&, const QString&)>& set) const {
        for (const auto& [key, channels] : keys) {
            QStringList perChannel;
            for (const QStringList& items : channels)
                perChannel << (items.isEmpty() ? QString() : items.join(',') + ',');
            set(key, entries(perChannel, 8));
        }
    }
};

// A test writes the device's keys and PmtStreamList, calls send(), and then judges the dialogs and
// the datagrams the fake device received. The static helpers take the uploaded image apart again.
// Settings and received datagrams last through a test, so loops clear or overwrite them before
// each send.
class SendImageTest : public SingleMuxFixture {
protected:
    void SetUp() override {
        SingleMuxFixture::SetUp();
        set("S", "max_ts", "38");
        // The user clicks the device: its page comes up and it gets a hello.
        frm->tree.TreeView1Click();
        mux().DescriptorListsDevice = "S";
    }
    SingleMux& mux() { return frm->parts.singleMux(); }

    void writeKeys(const ProgramKeys& k) {
        k.write([this](const QString& key, const QString& v) { set("S", key, v); });
    }
    // One program of input channel 2 (c = 1), position 0: output service
    // id 3, input 1, source compare parameter 0, no streams; its PMT holds
    // a video stream on 0x0100 with an ECM CA descriptor.
    void oneProgram(std::map<QString, QString> values = {}) {
        const std::map<QString, QString> base{{"N_Service_Id", "3"}, {"O_Service_Id", "1"}, {"SrcCmpParamter", "0"},
                                              {"N_video_pid", "1FFF"}, {"N_pmt_pid", "0020"}, {"N_pcr_pid", "1FFF"}};
        // emplace() leaves a key alone that is already there, so the caller's values win and the
        // base only fills the gaps.
        for (const auto& [k, v] : base)
            values.emplace(k, v);
        ProgramKeys keys;
        // Index 1 is the second input channel, which is why messages about this program say
        // channel 2 and CH2.
        keys.add(1, values);
        writeKeys(keys);
        set("S", "o_i_td", "1,");
        set("S", "o_i_pg", "0,");
        // In this text ";" ends a stream, "|" a program and "\" an input channel, so the leading
        // "\" is the empty first channel. PIDs are decimal here: 256 is the 0x0100 of the keys.
        mux().PmtStreamList = "\\2,256,;|\\";
    }
    // n programs of input 1, each with a video, two audio, PCR, PMT and ECM
    // PID of its own when full (six map words), else a video stream, which
    // carries the PCR, and a PMT (two words).
    void programsOfInput1(int n, bool full) {
        ProgramKeys keys;
        QString td, pg, streams;
        for (int i = 0; i < n; ++i) {
            // The number of the program is added to a base PID. The bases lie at least 0x100
            // apart, so the PIDs of the 83 programs used at most do not run into each other.
            const auto hex = [&](int base) { return QStringLiteral("%1").arg(base + i, 4, 16, QChar('0')).toUpper(); };
            std::map<QString, QString> v{{"N_Service_Id", QString::number(i + 1)}, {"O_Service_Id", QString::number(i + 1)},
                                         {"SrcCmpParamter", "0"}, {"N_pmt_pid", hex(0x1000)}, {"N_pcr_pid", hex(0x0800)}};
            // In the full form the PCR is read from an input PID of its own but goes to the
            // video's output PID, so it needs a word of its own. The short form names no input PCR
            // PID and leaves that word out.
            if (full) {
                v.insert({{"O_video_pid", hex(0x0100)}, {"N_video_pid", hex(0x0800)}, {"V_sch", "0"},
                          {"O_audio_pid", hex(0x0200) + "." + hex(0x0300) + "."},
                          {"N_audio_pid", hex(0x0900) + "." + hex(0x0A00) + "."}, {"A_sch", "0.0."},
                          {"O_pcr_pid", hex(0x0400)}, {"PCR_sch", "0"}, {"O_pmt_pid", hex(0x0500)},
                          {"O_ECM_PID", hex(0x0600) + "."}, {"N_ECM_PID", hex(0x0B00) + "."}});
            } else {
                v.insert({{"O_video_pid", hex(0x0100)}, {"N_video_pid", hex(0x0800)}, {"V_sch", "0"},
                          {"O_pmt_pid", hex(0x0500)}});
            }
            keys.add(0, v);
            // The two lists run in parallel and in output order: the input channel of each
            // program, and its position within that channel.
            td += "0,";
            pg += QString::number(i) + ",";
            // The same stream text serves every program. The PIDs that tell the programs apart
            // come from the keys.
            streams += full ? "2,256,;3,512,;3,768,;|" : "2,256,;|";
        }
        writeKeys(keys);
        set("S", "o_i_td", td);
        set("S", "o_i_pg", pg);
        mux().PmtStreamList = streams + "\\";
    }

    // "Send Setting" on the tool bar.
    void send() {
        // trigger() has no effect on a disabled action, and the checks that follow would then
        // judge a send that never ran. When it returns, the send is over, so dialogs and datagrams
        // can be read at once.
        ASSERT_TRUE(frm->frame.SendButton->isEnabled());
        frm->frame.SendButton->trigger();
    }
    int datagrams() { return int(device.peer().received().size()); }
    // After a send: the tool button and the page's commands usable again,
    // the link free, the socket closed.
    void expectIdle() const {
        // Run after successful and refused sends alike: every way out of a send has to restore the
        // same state, or the next command would find the page locked or the link busy.
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        for (QAction* a : {frm->parts.singleMux().Read1, frm->parts.singleMux().Search1})
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        EXPECT_FALSE(frm->parts.singleMux().PageCommandRunning);
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->udp.UdpSocket, nullptr);
        // Null means that the stack of override cursors is empty, so each wait cursor set during
        // the send was taken back.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    // The image's sections: control table, EMM records, service map.
    struct Private {
        QByteArray control, emm, serviceMap;
    };
    // Works only on an image with a service map. The empty output image has just the control and
    // EMM sections and would fail the count.
    static Private privateTables(const QByteArray& image) {
        const std::vector<QByteArray> s = privateSections(image);
        EXPECT_EQ(s.size(), 3u);
        // EXPECT_EQ does not leave the function, so this keeps the indexing below within bounds.
        // The caller then goes on with empty sections.
        if (s.size() != 3)
            return {};
        return {s[0], s[1], s[2]};
    }
    // Eight bytes of section header in front and four of CRC behind make the 12 taken off the
    // size. What is left of the control table is its map words.
    static QByteArray wordsOf(const QByteArray& section) { return section.mid(8, section.size() - 12); }
    // The bytes pass through uint8_t because char may be signed: a byte such as 0xC3 would
    // otherwise be sign-extended and set the bits above it.
    static uint32_t wordAt(const QByteArray& words, qsizetype at) {
        return (uint32_t(uint8_t(words[at])) << 24) | (uint32_t(uint8_t(words[at + 1])) << 16) |
               (uint32_t(uint8_t(words[at + 2])) << 8) | uint8_t(words[at + 3]);
    }
    // The programs an image carries, in its PAT, PMTs, SDT and service map.
    static void expectProgramsOf(const QByteArray& image, const std::vector<int>& kept) {
        // The same list, in the same order, has to come out of four places. Comparing vectors and
        // not sets also catches a changed order or a doubled program.
        const fixtures::DecodedPrograms wire = fixtures::DecodePrograms(bytesOf(image));
        EXPECT_EQ(wire.pat, kept);
        EXPECT_EQ(wire.withPmt, kept);
        EXPECT_EQ(wire.sdt, kept);
        const Private t = privateTables(image);
        std::vector<int> mapped;
        // A service map record takes 11 bytes, with the output service id in its fourth and fifth.
        // The loop starts after the 8-byte header and stops before the CRC.
        for (qsizetype at = 8; at + 11 <= t.serviceMap.size() - 4; at += 11)
            mapped.push_back((uint8_t(t.serviceMap[at + 3]) << 8) | uint8_t(t.serviceMap[at + 4]));
        EXPECT_EQ(mapped, kept);
    }
};

TEST_F(SendImageTest, WithoutProgramsTheEmptyOutputImageGoesInOneDatagram) {
    set("S", "max_ts", "5");
    // Four packets are expected: the control table, the EMM table, a PAT and the null packet. A
    // section length of 9 means 5 bytes of header remainder and 4 of CRC, so the tables are empty.
    // The 00 05 in the first is max_ts.
    const QByteArray expected =
        onePacket("47 5F FF 10", withCrc(hexBytes("00 B0 09 00 05 C3 00 01"))) +
        onePacket("47 5F FF 10", withCrc(hexBytes("01 B0 09 FF FF C1 00 01"))) +
        onePacket("47 40 00 10", withCrc(hexBytes("00 B0 09 00 01 C1 00 00"))) +
        hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF));
    for (const auto& [language, finish] : {std::pair{0, "Finish"}, std::pair{1, "完成！"}}) {
        SCOPED_TRACE(language);
        frm->text.LanguageFlag = language;
        // The chunks and the image are read from what the device has received, so the first
        // language's upload has to go before the second.
        device.peer().clearReceived();
        ScriptedDialogs dialogs;
        // As the user does it: the device's node, then the tool button.
        clickNode("S");
        QWidget* button = frm->window.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->widgetForAction(frm->frame.SendButton);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(finish)});
        const QList<QByteArray> chunks = device.writtenChunks();
        ASSERT_EQ(chunks.size(), 1);
        // Both lengths follow from the 752 bytes of the four packets. 0x02F2 is 754: the image and
        // the two chunk bytes after the field. 0x02F6 is 758: everything after that field. The
        // last two bytes are the chunk's index and the index of the last chunk, both 0 here.
        EXPECT_EQ(chunks[0].left(13), hexBytes("20 12 30 01 01 02 F6 00 90 02 F2 00 00"));
        EXPECT_EQ(device.writtenImage(), expected);
        EXPECT_EQ(frm->udp.UdpSocket, nullptr);
        expectIdle();
    }
}

TEST_F(SendImageTest, KeysMakeTheirBytes) {
    // Each row changes a few keys of the one program or the device and names the bytes they should
    // produce. The checks go by exact bytes, so a row shows both the value and its place in the
    // table.
    const struct Case {
        const char* what;
        std::map<QString, QString> program; // per-program keys of the one program
        std::map<QString, QString> device;  // other keys of the device ("-": removed)
        QString descriptors;                // [Mux_Descriptor] Descriptor
        std::function<void(const QByteArray& image, const Private& t)> check;
    } cases[] = {
        {"service map record", {}, {}, "",
         [](const QByteArray&, const Private& t) {
             // After the tag and length, 01 is the input channel counted from 0, 00 03 the output
             // service id, 00 01 the input service id, and the last four bytes the source compare
             // parameter.
             EXPECT_EQ(t.serviceMap.mid(8, 11), hexBytes("09 09 01 00 03 00 01 00 00 00 00"));
             // The length 0x14 is 20: 5 bytes of header remainder, one record of 11 and 4 of CRC.
             EXPECT_EQ(t.serviceMap.left(8), hexBytes("01 B0 14 FF FF C3 01 01"));
         }},
        {"video remap", {{"O_video_pid", "0100"}, {"N_video_pid", "0200"}, {"V_sch", "1"}}, {}, "",
         [](const QByteArray& image, const Private& t) {
             // 0x04200200 is kind 0, channel 1, old PID 0x0100, new PID 0x0200. The PMT check
             // below expects the new PID too, as a receiver would otherwise look for the stream
             // where it no longer is.
             EXPECT_EQ(wordsOf(t.control), hexBytes("04 20 02 00"));
             const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(image), 0x0020), 3);
             ASSERT_TRUE(pmt);
             ASSERT_EQ(pmt->streams.size(), 1u);
             EXPECT_EQ(pmt->streams[0].pid, 0x0200);
         }},
        {"pass-through of channel 3", {}, {{"pass_pid", entries({"", "", "01230456,"}, 8)}}, "",
         [](const QByteArray&, const Private& t) { EXPECT_EQ(wordsOf(t.control), hexBytes("48 24 64 56")); }},
        {"CA system in channels 1 and 3",
         {},
         {{"n_ca_sys_id", entries({"2816,", "", "2816,"}, 8)},
          {"O_EMM_PID", entries({"0100,", "", "0101,"}, 8)},
          {"N_EMM_PID", entries({"0200,", "", "0201,"}, 8)}},
         "",
         [](const QByteArray&, const Private& t) {
             // System 2816 is 0x0B00. Channel 3 has the same system, but only channel 1's entry
             // counts: there is one EMM record with PID 0x0200 and one map word, and 0x0101
             // appears in neither.
             EXPECT_EQ(t.emm.mid(8, t.emm.size() - 12), hexBytes("09 06 01 00 0B 00 02 00"));
             EXPECT_EQ(wordsOf(t.control), wordBytes({mapWord(0, 0, 0x100, 0x200)}));
         }},
        {"no video", {{"O_video_pid", "0100"}, {"N_video_pid", "1FFF"}, {"V_sch", "1"}}, {}, "",
         [](const QByteArray& image, const Private& t) {
             // An output PID of 1FFF means that the stream is not sent. It leaves no map word
             // behind and is gone from the PMT as well.
             EXPECT_EQ(wordsOf(t.control), QByteArray());
             const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(image), 0x0020), 3);
             ASSERT_TRUE(pmt);
             EXPECT_TRUE(pmt->streams.empty());
         }},
        {"ECM PID changed", {{"O_ECM_PID", "0150."}, {"N_ECM_PID", "0160."}}, {}, "\\9,4,11.0.1.80.,;|\\",
         [](const QByteArray& image, const Private& t) {
             // Kind 3 carries the ECM PID to its new place, and the program's CA descriptor has to
             // follow.
             EXPECT_EQ(wordsOf(t.control), wordBytes({mapWord(3, 1, 0x150, 0x160)}));
             const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(image), 0x0020), 3);
             ASSERT_TRUE(pmt);
             ASSERT_EQ(pmt->descriptors.size(), 1u);
             // The text had 1 and 80, PID 0x0150 with its three reserved bits clear. Writing the
             // new PID 0x0160 sets those bits, so the high byte becomes 0xE1.
             EXPECT_EQ(pmt->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xE1, 0x60}));
         }},
        {"ECM PID kept", {{"O_ECM_PID", "0150."}, {"N_ECM_PID", "0150."}}, {}, "\\9,4,11.0.1.80.,;|\\",
         [](const QByteArray& image, const Private& t) {
             // A word is made even though both PIDs are equal.
             EXPECT_EQ(wordsOf(t.control), wordBytes({mapWord(3, 1, 0x150, 0x150)}));
             // The descriptor is not rewritten: its reserved bits stay as read.
             const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(image), 0x0020), 3);
             ASSERT_TRUE(pmt);
             ASSERT_EQ(pmt->descriptors.size(), 1u);
             EXPECT_EQ(pmt->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0x01, 0x50}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This writes every per-program key, those without a value as empty, and so wipes what the
        // row before had set.
        oneProgram(c.program);
        set("Mux_Descriptor", "Descriptor", c.descriptors);
        // The other device keys last from row to row, so a key the row does not name is emptied.
        for (const char* key : {"pass_pid", "n_ca_sys_id", "O_EMM_PID", "N_EMM_PID"})
            set("S", key, c.device.count(key) ? c.device.at(key) : QString());
        device.peer().clearReceived();
        ScriptedDialogs dialogs;
        send();
        ASSERT_EQ(dialogs.texts(), QStringList{"Finish"});
        const QByteArray image = device.writtenImage();
        const Private t = privateTables(image);
        // The CRCs are checked for every row, so the checks of the rows need to look only at the
        // contents.
        for (const QByteArray& s : {t.control, t.emm, t.serviceMap})
            EXPECT_TRUE(crcChecks(s));
        c.check(image, t);
    }
}

TEST_F(SendImageTest, TheSwitchesMarkOnlyTheControlTable) {
    oneProgram();
    set("S", "max_ts", "38");
    // nitsw sets the top bit of the extension and sdtsw the next one; the 14 bits below hold
    // max_ts, 38 or 0x26. An absent nitsw counts as off but an absent sdtsw as on, and a 2 works
    // like a 1.
    const struct {
        const char* nitsw; // nullptr: absent
        const char* sdtsw;
        const char* extension;
    } cases[] = {{"0", "0", "00 26"}, {"0", nullptr, "40 26"}, {nullptr, "0", "00 26"}, {"1", "0", "80 26"},
                 {"1", nullptr, "C0 26"}, {"2", "1", "C0 26"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nitsw ? c.nitsw : "-") + "/" + (c.sdtsw ? c.sdtsw : "-"));
        // Absent and empty are different states of a key, so a null entry deletes the key and does
        // not write an empty text.
        TMyIniFile ini(settingsPath());
        for (const auto& [key, v] : {std::pair{"nitsw", c.nitsw}, std::pair{"sdtsw", c.sdtsw}}) {
            if (v)
                ini.WriteString("S", key, v);
            else
                ini.DeleteKey("S", key);
        }
        device.peer().clearReceived();
        ScriptedDialogs dialogs;
        send();
        const QByteArray image = device.writtenImage();
        // Four bytes of packet header, one pointer byte, the table id and two length bytes come
        // before the extension of the first section.
        EXPECT_EQ(image.mid(8, 2), hexBytes(c.extension));
        // SDT and NIT (here its null packet) are always there.
        EXPECT_TRUE(fixtures::DecodeSdt(fixtures::SectionsFromPackets(bytesOf(image), 0x0011)));
        EXPECT_EQ(image.right(188), hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF)));
    }
}

TEST_F(SendImageTest, AFullImageOfThreeProgramsFromTwoInputs) {
    // The inputs reuse each other's PIDs and service ids: 0x0100 and service 1 occur in both. Only
    // the channel in the map words and service records tells them apart, so a mix-up would show.
    ProgramKeys keys;
    // Input 1: programs 101 and 102; input 2: program 103.
    keys.add(0, {{"N_Service_Id", "101"}, {"O_Service_Id", "1"}, {"SrcCmpParamter", "7"},
                 {"O_video_pid", "0100"}, {"N_video_pid", "1001"}, {"V_sch", "0"},
                 {"O_audio_pid", "0101.0102."}, {"N_audio_pid", "1002.1003."}, {"A_sch", "0.0."},
                 {"O_ECM_PID", "0150."}, {"N_ECM_PID", "1150."},
                 {"O_pcr_pid", "0100"}, {"N_pcr_pid", "1001"}, {"PCR_sch", "0"},
                 {"O_pmt_pid", "0020"}, {"N_pmt_pid", "1000"}});
    // 4294967295 is the largest value of 32 bits and has to come out as FF FF FF FF, which a
    // signed conversion could spoil.
    keys.add(0, {{"N_Service_Id", "102"}, {"O_Service_Id", "2"}, {"SrcCmpParamter", "4294967295"},
                 {"O_video_pid", "0200"}, {"N_video_pid", "1011"}, {"V_sch", "0"},
                 {"O_pcr_pid", "0200"}, {"N_pcr_pid", "1011"}, {"PCR_sch", "0"},
                 {"O_pmt_pid", "0030"}, {"N_pmt_pid", "1010"}});
    // The input PCR PID is 1FFF here, so no PCR word is expected, although the output PMT still
    // names a PCR PID.
    keys.add(1, {{"N_Service_Id", "103"}, {"O_Service_Id", "1"}, {"SrcCmpParamter", "0"},
                 {"O_video_pid", "0100"}, {"N_video_pid", "1021"}, {"V_sch", "1"},
                 {"O_audio_pid", "0101."}, {"N_audio_pid", "1022."}, {"A_sch", "1."},
                 {"O_pcr_pid", "1FFF"}, {"N_pcr_pid", "1021"},
                 {"O_pmt_pid", "0020"}, {"N_pmt_pid", "1020"}});
    writeKeys(keys);
    // Selection order: input 2's program first.
    set("S", "o_i_td", "1,0,0,");
    set("S", "o_i_pg", "0,0,1,");
    set("S", "OUT_SDT_INFO", "5,0002,");
    set("S", "n_ca_sys_id", entries({"2816,"}, 8));
    set("S", "O_EMM_PID", entries({"0300,"}, 8));
    set("S", "N_EMM_PID", entries({"1300,"}, 8));
    set("S", "pass_pid", entries({"", "00120012,"}, 8));
    set("S", "net_id", "00A1\\");
    set("S", "net_name", "64,3,41.42.43.,|\\");
    set("Mux_Descriptor", "Descriptor", "9,4,11.0.225.80.,;||\\|\\");
    // Names: "Alpha", "Beta", "Gamma".
    set("Mux_Descriptor", "pdes",
        "1,-1,0,4,0,72.8.1-0-5-65-108-112-104-97-.,|1,-1,0,4,0,72.7.1-0-4-66-101-116-97-.,|\\"
        "1,-1,0,4,0,72.8.1-0-5-71-97-109-109-97-.,|\\");
    // Channel 1 has two programs and channel 2 one, in the order of the keys. The CA descriptor on
    // the audio stream names PID 0x0150, as program 101's own descriptor does.
    mux().PmtStreamList = "2,256,;3,257,9.4.11-0-225-80-.,;3,258,;|2,512,;|\\2,256,;3,257,;|\\";

    ScriptedDialogs dialogs;
    send();
    ASSERT_EQ(dialogs.texts(), QStringList{"Finish"});
    const QByteArray image = device.writtenImage();
    ASSERT_EQ(image.size() % 188, 0);
    const QList<QByteArray> chunks = device.writtenChunks();
    // This is the image size divided by 1024, rounded up, since the last chunk may be shorter.
    ASSERT_EQ(chunks.size(), (image.size() + 1023) / 1024);
    for (int k = 0; k < chunks.size(); ++k) {
        EXPECT_EQ(uint8_t(chunks[k][11]), k);
        EXPECT_EQ(uint8_t(chunks[k][12]), chunks.size() - 1);
    }

    // The private tables check and read back into what was sent.
    const Private t = privateTables(image);
    for (const QByteArray& s : {t.control, t.emm, t.serviceMap})
        EXPECT_TRUE(crcChecks(s));
    // The length 0x39 is 57: 5 bytes of header remainder, 12 words of 4 bytes and 4 of CRC. 40 26
    // is the sdtsw bit with max_ts 38.
    EXPECT_EQ(t.control.left(8), hexBytes("00 B0 39 40 26 C3 00 00"));
    int words = 0;
    // The words follow the selection order, so program 103 of input 2 leads. Within a program the
    // streams come first, then the ECM, then the PMT. The EMM word and the pass-through word,
    // which belong to no program, close the table. There is no PCR word where the PCR stays with
    // the video.
    const QString expectedWords = singlemuxtest::word(0, 1, 0x100, 0x1021) + singlemuxtest::word(0, 1, 0x101, 0x1022) +
                                  singlemuxtest::word(2, 1, 0x020, 0x1020) + singlemuxtest::word(0, 0, 0x100, 0x1001) +
                                  singlemuxtest::word(0, 0, 0x101, 0x1002) + singlemuxtest::word(0, 0, 0x102, 0x1003) +
                                  singlemuxtest::word(3, 0, 0x150, 0x1150) + singlemuxtest::word(2, 0, 0x020, 0x1000) +
                                  singlemuxtest::word(0, 0, 0x200, 0x1011) + singlemuxtest::word(2, 0, 0x030, 0x1010) +
                                  singlemuxtest::word(0, 0, 0x300, 0x1300) + singlemuxtest::word(1, 1, 0x012, 0x012);
    EXPECT_EQ(singlemux::ReadWordTableText(t.control, int(t.control.size()), words), expectedWords);
    EXPECT_EQ(words, 12);
    EXPECT_EQ(t.emm, withCrc(hexBytes("01 B0 11 FF FF C3 00 01 09 06 03 00 0B 00 13 00")));
    // The records stand in selection order too: 0x67, 0x65 and 0x66 are 103, 101 and 102. The
    // length 0x2A is 42, that is 5 + 3 * 11 + 4.
    EXPECT_EQ(t.serviceMap, withCrc(hexBytes("01 B0 2A FF FF C3 01 01"
                                             "09 09 01 00 67 00 01 00 00 00 00"
                                             "09 09 00 00 65 00 01 00 00 00 07"
                                             "09 09 00 00 66 00 02 FF FF FF FF")));

    // The PSI a receiver decodes.
    const std::vector<uint8_t> ts = bytesOf(image);
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(ts, 0x0000));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->tsId, 5);
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{103, 0x1020}, {101, 0x1000}, {102, 0x1010}}));
    const auto cat = fixtures::DecodeCat(fixtures::SectionsFromPackets(ts, 0x0001));
    ASSERT_TRUE(cat);
    ASSERT_EQ(cat->descriptors.size(), 1u);
    // The CAT names the EMM PID as sent, not as received: 0x1300 with the three reserved bits set
    // is F3 00.
    EXPECT_EQ(cat->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xF3, 0x00}));
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(ts, 0x0011));
    ASSERT_TRUE(sdt);
    EXPECT_EQ(sdt->originalNetworkId, 2);
    std::vector<std::pair<int, std::string>> services;
    for (const auto& s : sdt->services) {
        ASSERT_EQ(s.descriptors.size(), 1u);
        const auto& d = s.descriptors[0].data;
        // Three bytes come before the name in this payload: the service type, the length of an
        // empty provider name and the length of the name.
        services.emplace_back(s.serviceId, std::string(d.begin() + 3, d.end()));
    }
    EXPECT_EQ(services, (std::vector<std::pair<int, std::string>>{{103, "Gamma"}, {101, "Alpha"}, {102, "Beta"}}));
    const auto p101 = fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, 0x1000), 101);
    ASSERT_TRUE(p101);
    EXPECT_EQ(p101->pcrPid, 0x1001);
    ASSERT_EQ(p101->descriptors.size(), 1u);
    // The input text said PID 0x0150. The receiver has to find the new PID 0x1150, which with the
    // reserved bits set is F1 50.
    EXPECT_EQ(p101->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xF1, 0x50}));
    std::vector<int> pids;
    for (const auto& s : p101->streams)
        pids.push_back(s.pid);
    EXPECT_EQ(pids, (std::vector<int>{0x1001, 0x1002, 0x1003}));
    const auto p102 = fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, 0x1010), 102);
    ASSERT_TRUE(p102);
    ASSERT_EQ(p102->streams.size(), 1u);
    EXPECT_EQ(p102->streams[0].pid, 0x1011);
    const auto p103 = fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, 0x1020), 103);
    ASSERT_TRUE(p103);
    ASSERT_EQ(p103->streams.size(), 2u);
    EXPECT_EQ(p103->streams[1].pid, 0x1022);
    const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(ts, 0x0010));
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 0xA1);
    ASSERT_EQ(nit->descriptors.size(), 1u);
    // The net_name payload is hexadecimal, unlike the descriptors of the programs, so 41, 42 and
    // 43 are "ABC".
    EXPECT_EQ(nit->descriptors[0].data, (std::vector<uint8_t>{'A', 'B', 'C'}));
    // Tables in their order: control, EMM, PAT, CAT, SDT, PMTs 103 101 102,
    // service map, NIT.
    QList<int> order;
    // Only packets with the start flag are counted, so a table appears once for each section
    // however many packets it fills.
    for (qsizetype at = 0; at < image.size(); at += 188)
        if (uint8_t(image[at + 1]) & 0x40)
            order << ((uint8_t(image[at + 1]) & 0x1F) << 8 | uint8_t(image[at + 2]));
    EXPECT_EQ(order, (QList<int>{0x1FFF, 0x1FFF, 0x0000, 0x0001, 0x0011, 0x1020, 0x1000, 0x1010, 0x1FFF, 0x0010}));
}

TEST_F(SendImageTest, TwoSendsUploadTheSameImageAndLeaveTheListsAsComposed) {
    // The first audio stream is dropped: the second must stay, send after send.
    oneProgram({{"O_video_pid", "0100"}, {"N_video_pid", "0100"}, {"V_sch", "1"},
                {"O_audio_pid", "0101.0102."}, {"N_audio_pid", "1FFF.1002."}, {"A_sch", "1.1."},
                {"O_ECM_PID", "0150."}, {"N_ECM_PID", "0160."}});
    // Three streams go in: the video, the audio to be dropped and the audio to be kept, whose CA
    // descriptor tells it from the one dropped.
    const QString composed = "\\2,256,;3,257,;3,258,9.4.11-0-225-80-.,;|\\";
    mux().PmtStreamList = composed;
    set("Mux_Descriptor", "Descriptor", "\\9,4,11.0.225.80.,;|\\");
    QList<QByteArray> images;
    for (int run = 0; run < 2; ++run) {
        device.peer().clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        images << device.writtenImage();
    }
    // A send that cut the dropped stream out of the stored list would shift the keys against the
    // streams, and the second image would lose or mislabel the remaining audio.
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(mux().PmtStreamList, composed);
    EXPECT_EQ(value("Mux_Descriptor", "Descriptor"), "\\9,4,11.0.225.80.,;|\\");
    const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(images[1]), 0x0020), 3);
    ASSERT_TRUE(pmt);
    // The video and the second audio remain. A count of one would mean that the PID 1FFF of the
    // first audio had been applied to its neighbour.
    ASSERT_EQ(pmt->streams.size(), 2u);
    EXPECT_EQ(pmt->streams[1].pid, 0x1002);
    ASSERT_EQ(pmt->descriptors.size(), 1u);
    EXPECT_EQ(pmt->descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xE1, 0x60}));
}

TEST_F(SendImageTest, AStreamCaDescriptorCarriesTheNewEcmPidAndKeepsItsPrivateBytes) {
    // Six bytes: the CA_system_id, the CA_PID 0x0100 and two private bytes.
    oneProgram({{"O_ECM_PID", "0100."}, {"N_ECM_PID", "0110."}});
    // The payload bytes 225 and 0 are the CA_PID 0x0100 with its reserved bits set. It equals the
    // program's O_ECM_PID, and the new PID is expected in its place.
    mux().PmtStreamList = "\\6,300,9.6.11-0-225-0-1-2-.,;|\\";
    const QString composed = mux().PmtStreamList;
    ScriptedDialogs dialogs;
    send();
    ASSERT_EQ(dialogs.texts(), QStringList{"Finish"});
    const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(device.writtenImage()), 0x0020), 3);
    ASSERT_TRUE(pmt);
    ASSERT_EQ(pmt->streams.size(), 1u);
    ASSERT_EQ(pmt->streams[0].descriptors.size(), 1u);
    EXPECT_EQ(pmt->streams[0].descriptors[0].tag, 9);
    // Only the third and fourth bytes differ from the text: E1 00 has become E1 10. The length
    // stays 6, as the private bytes 1 and 2 are still there.
    EXPECT_EQ(pmt->streams[0].descriptors[0].data, (std::vector<uint8_t>{0x0B, 0x00, 0xE1, 0x10, 0x01, 0x02}));
    // The ECM word remaps the same PID.
    const Private tables = privateTables(device.writtenImage());
    EXPECT_TRUE(wordsOf(tables.control).contains(wordBytes({mapWord(3, 1, 0x100, 0x110)})));
    EXPECT_EQ(mux().PmtStreamList, composed);
}

TEST_F(SendImageTest, KeysThatCannotBeSentEndTheSendAfterTheHello) {
    // A number too large for its field refuses the image with its reason; a
    // key that is no number ends the send on the error path.
    const struct Case {
        // The two sorts of row differ in their text. A range error has its own sentence in each
        // language and names the key and the value, while the error path shows "send Error!" in
        // both.
        const char* what;
        std::function<void()> arrange;
        QStringList english;
        QStringList chinese;
        // False in every row: a key that cannot be sent stops the send before the first chunk, so
        // the device does not get half an image.
        bool uploads;
    } cases[] = {
        {"max_ts over the switch bits", [&] { oneProgram(); set("S", "max_ts", "16384"); },
         {"Invalid value for max_ts: \"16384\" (a decimal number below 16384 is needed). Nothing was sent."},
         {"max_ts 的值无效：\"16384\"（须为小于 16384 的十进制数），未发送。"}, false},
        {"service id over 16 bits", [&] { oneProgram({{"N_Service_Id", "65536"}}); },
         {"Output program 1 (input channel 2, program 1): N_Service_Id \"65536\" is not a decimal number up to "
          "65535. Nothing was sent."},
         {"输出节目 1（输入通道 2，节目 1）：N_Service_Id 的值\"65536\"不是不大于 65535 的十进制数，未发送。"}, false},
        {"PID over 13 bits", [&] { oneProgram({{"O_video_pid", "2000"}, {"N_video_pid", "0200"}, {"V_sch", "1"}}); },
         {"Output program 1 (input channel 2, program 1): O_video_pid \"2000\" is not a PID of four hexadecimal "
          "digits. Nothing was sent."},
         {"输出节目 1（输入通道 2，节目 1）：O_video_pid 的值\"2000\"不是四位十六进制的 PID，未发送。"}, false},
        {"max_ts not a number", [&] { oneProgram(); set("S", "max_ts", "x"); }, {"send Error!"}, {"send Error!"},
         false},
        {"max_ts empty without programs", [&] { set("S", "o_i_td", ""); set("S", "max_ts", ""); }, {"send Error!"},
         {"send Error!"}, false},
        {"service id not decimal", [&] { oneProgram({{"N_Service_Id", "1a"}}); }, {"send Error!"}, {"send Error!"},
         false},
        {"channel not decimal", [&] { oneProgram(); set("S", "o_i_td", "a,"); }, {"send Error!"}, {"send Error!"},
         false},
        {"PID not four hex digits", [&] { oneProgram({{"O_video_pid", "100"}, {"N_video_pid", "0200"}, {"V_sch", "1"}}); },
         {"send Error!"}, {"send Error!"}, false},
        {"CA descriptor without its CA_PID bytes",
         [&] {
             oneProgram({{"O_ECM_PID", "0100."}, {"N_ECM_PID", "0110."}});
             // The third payload item is no number, so no PID can be read from the descriptor to
             // compare with O_ECM_PID.
             mux().PmtStreamList = "\\6,300,9.3.11-0-x-.,;|\\";
         },
         {"send Error!"}, {"send Error!"}, false},
    };
    for (const Case& c : cases) {
        for (int language : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (language ? " zh" : " en"));
            set("S", "max_ts", "38");
            // Run anew for each language, after max_ts is back at 38. The rows before may have
            // spoiled max_ts or the selection, and those that need a program call oneProgram() to
            // rewrite it.
            c.arrange();
            const QString streams = mux().PmtStreamList;
            frm->text.LanguageFlag = language;
            const qsizetype before = device.writtenChunks().size();
            // The datagrams are not cleared between rows. This count is also the index of the
            // first datagram the coming send adds.
            const qsizetype hellos = device.peer().received().size();
            ScriptedDialogs dialogs;
            send();
            EXPECT_EQ(dialogs.texts(), language ? c.chinese : c.english);
            // The hello went out first in every case.
            ASSERT_GT(device.peer().received().size(), hellos);
            // The hello has the framing of the upload datagrams without image bytes: 00 06 counts
            // the six bytes behind it and 00 02 the last two.
            EXPECT_EQ(device.peer().received()[hellos].data, hexBytes("20 12 00 01 02 00 06 00 90 00 02 00 00"));
            EXPECT_EQ(device.writtenChunks().size() > before, c.uploads);
            // A refused send leaves the composed stream list as it was, so the user can correct
            // the key and send again.
            EXPECT_EQ(mux().PmtStreamList, streams);
            expectIdle();
        }
    }
}

TEST_F(SendImageTest, APmtOfASectionsSizeGoesOutAndOneByteMoreIsLeftOut) {
    // Has to run after oneProgram(), which assigns PmtStreamList itself and would overwrite the
    // long stream.
    const auto pmtOf = [&](int size) { mux().PmtStreamList = "\\" + streamOfPmtBytes(size) + "|\\"; };
    for (int size : {920, 1024}) {
        SCOPED_TRACE(size);
        oneProgram();
        pmtOf(size);
        device.peer().clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        const QByteArray image = device.writtenImage();
        const std::vector<QByteArray> pmtPackets = [&] {
            std::vector<QByteArray> out;
            for (qsizetype at = 0; at + 188 <= image.size(); at += 188)
                if (((uint8_t(image[at + 1]) & 0x1F) << 8 | uint8_t(image[at + 2])) == 0x0020)
                    out.push_back(image.mid(at, 188));
            return out;
        }();
        // The first packet holds 183 bytes of the section and each later one 184, so five packets
        // end at 919. At 920 bytes the sixth is needed for a single byte, and 1024 still fits in
        // six.
        ASSERT_EQ(int(pmtPackets.size()), size <= 183 + 4 * 184 ? 5 : 6);
        // The length stands at bytes 6 and 7 of the packet, after the header, the pointer field
        // and the table id. It leaves out the first three bytes of the section, which are added
        // back.
        EXPECT_EQ(3 + ((uint8_t(pmtPackets[0][6]) & 0x0F) << 8 | uint8_t(pmtPackets[0][7])), size);
        const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(bytesOf(image), 0x0020), 3);
        ASSERT_TRUE(pmt);
        ASSERT_EQ(pmt->streams.size(), 1u);
        // Both sizes split into four descriptors: 899 bytes as three of 257 and one of 128, and
        // 1003 as three of 257 and one of 232.
        EXPECT_EQ(pmt->streams[0].descriptors.size(), 4u);
        expectIdle();
    }
    // A section of 1025 bytes is left out alone: the rest of the image goes.
    oneProgram();
    pmtOf(1025);
    device.peer().clearReceived();
    ScriptedDialogs dialogs;
    send();
    // The box about the program left out comes first and "Finish" after it: the upload still
    // counts as done.
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_TRUE(dialogs.texts()[0].startsWith("The PMT section is 1025 bytes; a section holds at most 1024."))
        << dialogs.texts()[0].toStdString();
    EXPECT_TRUE(dialogs.texts()[0].endsWith("\nThese programs were left out of the upload (PAT, SDT, PMT and PID map): "
                                            "3 (CH2)"))
        << dialogs.texts()[0].toStdString();
    EXPECT_EQ(dialogs.texts()[1], "Finish");
    const QByteArray image = device.writtenImage();
    int pmtPackets = 0, patPackets = 0;
    for (qsizetype at = 0; at + 188 <= image.size(); at += 188) {
        const int pid = (uint8_t(image[at + 1]) & 0x1F) << 8 | uint8_t(image[at + 2]);
        // A comparison adds 1 when true and 0 when false.
        pmtPackets += pid == 0x0020;
        patPackets += pid == 0x0000;
    }
    EXPECT_EQ(pmtPackets, 0);
    // The only program is left out, yet the PAT is still sent, now without programs, and so are
    // the three private tables.
    EXPECT_EQ(patPackets, 1);
    EXPECT_EQ(privateSections(image).size(), 3u);
    expectIdle();
}

// The image goes by its plan: a program whose PMT cannot be built (past the
// 1024 bytes of a section) is in none of its PAT, SDT, service map and map
// words; the others keep their order; one box names it before "Finish".
TEST_F(SendImageTest, AProgramWhosePmtIsRefusedIsLeftOutOfTheWholeImage) {
    struct Row {
        const char* name;
        int program; // 1-based; 0: none
        int size;
    };
    const std::vector<Row> rows = {{"control", 0, 0},
                                   {"a PMT of 1024 bytes", 2, 1024},
                                   {"1025 bytes on the first program", 1, 1025},
                                   {"1025 bytes on the middle program", 2, 1025},
                                   {"1025 bytes on the last program", 3, 1025}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        programsOfInput1(3, true);
        QString streams;
        // Only the program the row names gets the padded stream. The control row has program 0,
        // which matches none.
        for (int p = 1; p <= 3; ++p)
            streams += (p == row.program ? streamOfPmtBytes(row.size) : QStringLiteral("2,256,;3,512,;3,768,;")) + "|";
        mux().PmtStreamList = streams + "\\";
        // 1024 bytes is the last size accepted, so that row expects the full image and a single
        // box.
        const bool refused = row.size > 1024;
        std::vector<int> kept;
        for (int p = 1; p <= 3; ++p)
            if (!refused || p != row.program)
                kept.push_back(p);
        device.peer().clearReceived();
        ScriptedDialogs dialogs;
        send();
        if (refused) {
            ASSERT_EQ(dialogs.count(), 2u);
            // The number in the box is the program's output service id, which equals its position
            // here, and CH1 is the input channel counted from 1.
            EXPECT_EQ(dialogs.texts()[0],
                      QStringLiteral("The PMT section is 1025 bytes; a section holds at most 1024. Remove streams or "
                                     "descriptors of the program.\nThese programs were left out of the upload (PAT, "
                                     "SDT, PMT and PID map): %1 (CH1)")
                          .arg(row.program));
            EXPECT_EQ(dialogs.texts()[1], "Finish");
        } else {
            EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
        }
        const QByteArray image = device.writtenImage();
        // The service map and the map words hold only the programs sent.
        expectProgramsOf(image, kept);
        const Private t = privateTables(image);
        const QByteArray words = wordsOf(t.control);
        std::set<int> pmtWords;
        for (qsizetype at = 0; at + 4 <= words.size(); at += 4) {
            const uint32_t w = wordAt(words, at);
            const int newPid = int(w & 0x1FFF);
            // These are the output PID bases of programsOfInput1(). Adding the position of the
            // refused program gives the PIDs it would have used, and no word of any kind may lead
            // to one of them.
            if (refused)
                for (int base : {0x0800, 0x0900, 0x0A00, 0x0B00, 0x1000})
                    EXPECT_NE(newPid, base + row.program - 1) << std::hex << w;
            // Kind 2 is a PMT word. Its new PID counts up from 0x1000, so taking the base off and
            // adding 1 gives the program number.
            if ((w >> 30) == 2)
                pmtWords.insert(newPid - 0x1000 + 1);
        }
        // The set is sorted and kept is ascending, so the two compare directly. This is the
        // positive half: each program kept still has its PMT word.
        EXPECT_EQ(std::vector<int>(pmtWords.begin(), pmtWords.end()), kept);
        expectIdle();
    }
}

// One plan for the whole image: a program for whose map words the control
// table (226 words), or for whose record the service map (82 records), has
// no room goes, last first, with those whose PMT cannot be built; it is in
// none of the PAT, SDT, PMTs, service map and control table, and one box
// names it before "Finish". Words of no program past the control table, or
// EMM records past their table, refuse the image whole.
TEST_F(SendImageTest, EveryPieceOfTheImageGoesWithItsPartners) {
    const auto range = [](int from, int to) {
        std::vector<int> v;
        for (int n = from; n <= to; ++n)
            v.push_back(n);
        return v;
    };
    const auto named = [](const std::vector<int>& programs) {
        QStringList names;
        for (int n : programs)
            names << QStringLiteral("%1 (CH1)").arg(n);
        return names.join(", ");
    };
    const QString leftOutEn = "These programs were left out of the upload (PAT, SDT, PMT and PID map): ";
    const QString leftOutZh = "以下节目未上传（PAT、SDT、PMT和PID映射均不含）：";
    const QString wordsEn = "The settings image does not fit the device: the control table holds %1 map words, at most 226.";
    const QString wordsZh = "配置数据超出设备的限制：控制表有 %1 个映射字，最多 226 个映射字。";
    const QString recordsEn = "The settings image does not fit the device: the service map table holds %1 programs, at most 82.";
    const QString recordsZh = "配置数据超出设备的限制：节目映射表有 %1 个节目，最多 82 个节目。";
    const QString pmtEn = "The PMT section is 1025 bytes; a section holds at most 1024. Remove streams or descriptors of "
                          "the program.";
    // The counts follow from six words a program, or two in the short form. 37 programs make 222
    // words and fit, while 38 would make 228. With 40 programs the last three therefore go. With
    // program 2 already out for its PMT, 39 programs make 234 words, and 40 and 39 go as well. 83
    // short programs make just 166 words but one record too many.
    const struct Row {
        const char* what;
        int programs;
        bool full;
        int longPmt;              // program whose PMT is 1025 bytes (0: none)
        std::vector<int> leftOut; // program numbers
        QStringList reasons;      // English, then Chinese; %1 the count found
        std::vector<int> found;
    } rows[] = {
        {"37 programs of six words", 37, true, 0, {}, {}, {}},
        {"82 programs", 82, false, 0, {}, {}, {}},
        {"control table of 240 words", 40, true, 0, range(38, 40), {wordsEn, wordsZh}, {240}},
        {"83 service map records", 83, false, 0, {83}, {recordsEn, recordsZh}, {83}},
        {"a PMT too long, then the control table", 40, true, 2, {2, 39, 40}, {wordsEn, wordsZh}, {234}},
        {"both tables", 83, true, 0, range(38, 83), {wordsEn + '\n' + QString(recordsEn).replace("%1", "%2"), wordsZh + '\n' + QString(recordsZh).replace("%1", "%2")},
         {498, 83}},
    };
    for (const Row& row : rows) {
        for (int language : {0, 1}) {
            SCOPED_TRACE(std::string(row.what) + (language ? " zh" : " en"));
            frm->text.LanguageFlag = language;
            programsOfInput1(row.programs, row.full);
            if (row.longPmt) {
                QStringList streams = mux().PmtStreamList.split('|');
                // Splitting at "|" puts program n at index n - 1. The closing "\" is the last
                // piece, so joining the pieces restores the text.
                streams[row.longPmt - 1] = streamOfPmtBytes(1025);
                mux().PmtStreamList = streams.join('|');
            }
            device.peer().clearReceived();
            ScriptedDialogs dialogs;
            send();
            QStringList expected;
            if (!row.leftOut.empty()) {
                QString reasons = row.reasons.value(language);
                // arg() fills the lowest numbered marker left. With two reasons the first count
                // goes to %1 and the second to %2, so the order in found has to match.
                for (int found : row.found)
                    reasons = reasons.arg(found);
                // The reasons stand above the list of programs left out. For a long PMT in Chinese
                // the line about the PMT is not part of the expected text, and only the end of the
                // box is compared.
                expected << (row.longPmt && !language ? pmtEn + '\n' : QString()) + reasons + '\n' +
                                (language ? leftOutZh : leftOutEn) + named(row.leftOut);
            }
            expected << (language ? "完成！" : "Finish");
            if (row.longPmt && language) {
                // The PMT's own line comes first, in the language shown.
                ASSERT_EQ(dialogs.count(), 2u);
                EXPECT_TRUE(dialogs.texts()[0].endsWith(expected[0])) << dialogs.texts()[0].toStdString();
                EXPECT_EQ(dialogs.texts()[1], expected[1]);
            } else {
                EXPECT_EQ(dialogs.texts(), expected);
            }
            const QByteArray image = device.writtenImage();
            std::vector<int> kept;
            // Whatever is not named as left out has to be in the image, so a program that vanished
            // without being named fails the comparison too.
            for (int n = 1; n <= row.programs; ++n)
                if (std::find(row.leftOut.begin(), row.leftOut.end(), n) == row.leftOut.end())
                    kept.push_back(n);
            const std::vector<uint8_t> ts = bytesOf(image);
            // Every service record's program is in the PAT, in its order.
            expectProgramsOf(image, kept);
            const Private t = privateTables(image);
            // The control table moves every PID the PAT and the PMTs name, and
            // none of a program left out.
            std::set<int> pmtPids, streamPids, wordPmts, wordStreams, ecms;
            const QByteArray words = wordsOf(t.control);
            EXPECT_LE(words.size() / 4, 226);
            for (qsizetype at = 0; at + 4 <= words.size(); at += 4) {
                // The words are sorted by kind: 2 into the PMT PIDs, 0 into the streams, which
                // include the PCR, and the rest into the ECM PIDs, which are not compared below.
                const uint32_t w = wordAt(words, at);
                ((w >> 30) == 2 ? wordPmts : (w >> 30) == 0 ? wordStreams : ecms).insert(int(w & 0x1FFF));
            }
            const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(ts, 0x0000));
            ASSERT_TRUE(pat);
            for (const auto& [number, pid] : pat->programs) {
                pmtPids.insert(pid);
                const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, pid), number);
                ASSERT_TRUE(pmt) << number;
                // The PCR PID is collected with the streams because its words are of the same
                // kind. Here it equals the video's output PID, so the set does not grow.
                streamPids.insert(pmt->pcrPid);
                for (const auto& stream : pmt->streams)
                    streamPids.insert(stream.pid);
            }
            EXPECT_EQ(wordPmts, pmtPids);
            // Equality works both ways: a PID named in a PMT without a word would never arrive,
            // and a word without such a PID would belong to a program left out.
            EXPECT_EQ(wordStreams, streamPids);
            expectIdle();
        }
    }

    // Words or EMM records of no program past their table: no choice of
    // programs helps, and nothing is sent.
    const auto many = [](int n, const std::function<QString(int)>& item) {
        // Builds a key's list of n items with a comma after each, the form that a single input
        // channel has in the settings.
        QString v;
        for (int i = 0; i < n; ++i)
            v += item(i) + ',';
        return v;
    };
    const auto hex4 = [](int v) { return QStringLiteral("%1").arg(v, 4, 16, QChar('0')).toUpper(); };
    // Each row is one past its limit: 227 words against 226, or 114 records against 113. The one
    // program of oneProgram() adds no map word, so the count in the message is that of the key
    // alone.
    const struct Refusal {
        const char* what;
        std::map<QString, QString> keys;
        QString english, chinese;
    } refusals[] = {
        {"227 pass-through words",
         {{"pass_pid", entries({many(227, [&](int i) { return hex4(0x0100 + i) + hex4(0x0100 + i); })}, 8)}},
         "The settings image does not fit the device: the control table holds 227 map words, at most 226. "
         "Nothing was sent.",
         "配置数据超出设备的限制：控制表有 227 个映射字，最多 226 个映射字。未发送。"},
        {"114 EMM records",
         {{"n_ca_sys_id", entries({many(114, [](int i) { return QString::number(0x0B00 + i); })}, 8)},
          {"O_EMM_PID", entries({many(114, [&](int i) { return hex4(0x0300 + i); })}, 8)},
          {"N_EMM_PID", entries({many(114, [&](int i) { return hex4(0x0300 + i); })}, 8)}},
         "The settings image does not fit the device: the EMM table holds 114 records, at most 113. Nothing was sent.",
         "配置数据超出设备的限制：EMM 表有 114 条记录，最多 113 条记录。未发送。"},
    };
    for (const Refusal& r : refusals) {
        for (int language : {0, 1}) {
            SCOPED_TRACE(std::string(r.what) + (language ? " zh" : " en"));
            frm->text.LanguageFlag = language;
            oneProgram();
            for (const auto& [key, v] : r.keys)
                set("S", key, v);
            const QString streams = mux().PmtStreamList;
            const qsizetype before = device.writtenChunks().size();
            ScriptedDialogs dialogs;
            send();
            EXPECT_EQ(dialogs.texts(), QStringList{language ? r.chinese : r.english});
            // The refusal is complete: not one chunk goes out. A table that is too long because of
            // programs is shortened and sent instead.
            EXPECT_EQ(device.writtenChunks().size(), before);
            EXPECT_EQ(mux().PmtStreamList, streams);
            expectIdle();
        }
        // oneProgram() does not touch these keys, so they are emptied here, or the next row would
        // carry the surplus of this one.
        for (const auto& [key, v] : r.keys)
            set("S", key, "");
    }
}

TEST_F(SendImageTest, ADeviceWithoutAddressIsRefusedLikeOneThatDoesNotAnswer) {
    oneProgram();
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        set("S", "IP Address", "");
        // Alarm rows pile up over the two languages, so the new row is found by the count taken
        // before the send.
        const int rows = frm->alarms.ListView1->Items.Count();
        const int before = datagrams();
        ScriptedDialogs dialogs;
        send();
        EXPECT_TRUE(dialogs.texts().isEmpty());
        // Without an address not even the hello goes out. The failure is reported as an alarm row
        // and not in a box.
        EXPECT_EQ(datagrams(), before);
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), rows + 1);
        // The second column is empty because the address is. The text in the third follows the
        // language in use at the time of the send.
        EXPECT_EQ(alarmRow(rows).mid(0, 3),
                  (QStringList{"S", "", language ? "设备连接失败!" : "Equipment Connecting failed!"}));
        EXPECT_EQ(value("S", "Flag"), "1");
        expectIdle();
    }
}

TEST_F(SendImageTest, ADeviceThatAnswersNoChunkGetsTheWholeImage) {
    programsOfInput1(12, false);
    {
        ScriptedDialogs dialogs;
        send();
        ASSERT_EQ(dialogs.texts(), QStringList{"Finish"});
    }
    // The first upload, with answers, gives the reference for the comparison. At least three
    // chunks are needed so that a send which gave up after the first missing reply would be
    // noticed.
    const QByteArray image = device.writtenImage();
    const qsizetype chunks = device.writtenChunks().size();
    ASSERT_GE(chunks, 3);
    device.setAnswersWrites(false);
    for (int language : {0, 1}) {
        frm->text.LanguageFlag = language;
        // Earlier datagrams stay in the record, so the chunks of this send are those after the
        // count taken here.
        const qsizetype before = device.writtenChunks().size();
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{language ? "完成！" : "Finish"});
        const QList<QByteArray> sent = device.writtenChunks().mid(before);
        ASSERT_EQ(sent.size(), chunks);
        QByteArray joined;
        for (qsizetype k = 0; k < sent.size(); ++k) {
            // Chunk k of K, full chunks 1037 bytes.
            EXPECT_EQ(uint8_t(sent[k][11]), k);
            EXPECT_EQ(uint8_t(sent[k][12]), chunks - 1);
            if (k + 1 < sent.size()) {
                // 13 bytes of header and 1024 of image. Only the last chunk may be shorter, so it
                // is not checked.
                EXPECT_EQ(sent[k].size(), 1037);
            }
            joined += sent[k].mid(13);
        }
        // The joined chunks have to equal the answered upload byte for byte, so a chunk repeated,
        // skipped or out of order would show.
        EXPECT_EQ(joined, image);
        expectIdle();
    }
}

TEST_F(SendImageTest, TheWindowServesInputDuringTheUpload) {
    programsOfInput1(12, false);
    // The device takes its time with each reply; the window waits for it
    // without blocking (the wait outlasts the delay).
    device.setWriteReplies(-1, 300);
    frm->link.OnWaitMs = nullptr;
    frm->link.WaitPercent = 150;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    // The timer can fire only while events are processed in this thread, so every tick during
    // send() shows that the wait keeps the window's event loop running.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    ScriptedDialogs dialogs;
    timer.start();
    send();
    // Stopped right after the send, so that later ticks do not count in its favour.
    timer.stop();
    EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
    // With fewer chunks the tick count below would prove little, as it is measured per chunk.
    EXPECT_GE(device.writtenChunks().size(), 3);
    // A blocking wait would let the timer fire about once a held reply.
    EXPECT_GE(ticks, 3 * static_cast<int>(device.writtenChunks().size()));
}

} // namespace sendimagetest
