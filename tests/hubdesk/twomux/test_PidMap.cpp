// The PID map of an input channel and the output program lists, in the
// device's order: by input channel, then input program.
#include "hubdesk/twomux/MuxValues.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"

namespace {

// One filled slot of an output.
struct Slot {
    int output;
    int t; // input channel index 0..7
    int g; // input program index 0..29
    QString pcr, video, audio, ecm, pmt;
    QString id = "0001";
    QString name = "N";
    QString provider = "P";
};

class PidMapTest : public TwoMuxFixture {
protected:
    // The output keys of the slots (in slot order per output) and the
    // selection flags they stand for.
    void writeSlots(const QList<Slot>& filled) {
        const char* keys[] = {"o_i_td", "o_i_pg", "o_pcr_pid", "o_video_pid", "o_audio_pid",
                              "o_ecm_pid", "o_pmt_pid", "oprogram_id", "oprogram_name", "o_program_provider_name"};
        QString flags(480, '0');
        for (int k = 0; k < 10; ++k) {
            QString value;
            for (int o = 1; o <= 2; ++o) {
                QStringList items;
                for (const Slot& s : filled) {
                    if (s.output != o)
                        continue;
                    const QString all[] = {QString::number(s.t), QString::number(s.g), s.pcr, s.video, s.audio,
                                           s.ecm, s.pmt, s.id, s.name, s.provider};
                    items << all[k];
                    if (s.t < 8 && s.g < 30)
                        flags[s.t * 60 + (o - 1) * 30 + s.g] = '1';
                }
                while (items.size() < 29)
                    items << QString();
                value += twomux::Joined(items, ',') + "\\";
            }
            setKey(keys[k], value);
        }
        setKey("o_mux_info", flags);
    }
    // Entry c of an input key, the other seven empty.
    void setInput(const char* k, int c, const QString& entry) {
        setKey(k, twomux::WithEntry(QString(8, '\\'), c, entry));
    }
    // The input and output tables of the map, without their "\".
    QStringList map(int c) {
        const QString m = two().BuildMuxPidMap(c);
        return {twomux::Field(m, '\\', 1), twomux::Field(m, '\\', 2)};
    }
    static QString padded(const QString& records, int size = 2048) { return records.leftJustified(size, 'F'); }
};

TEST_F(PidMapTest, MapsOfTheExamples) {
    openOnDevice();
    // Channel 3 without programs or pass-through PIDs.
    EXPECT_EQ(map(3), (QStringList{QString("0002FFFF").repeated(256), QString(2288, 'F')}));

    // Program 1 of channel 1: input PCR and video 0100, audio 0101.
    setInput("i_pcr_pid", 1, "0100,");
    setInput("i_video_pid", 1, "0100,");
    setInput("i_audio_number", 1, "1,");
    setInput("i_audio_pid", 1, "0101.,");
    setInput("i_ca_number", 1, "0,");
    const Slot out1{1, 0, 0, "0200", "0200", "0201.", "", "0300"};
    writeSlots({out1});
    EXPECT_EQ(map(1), (QStringList{padded("000001000000010000000101"),
                                   padded("0200FFFF0200FFFF0201FFFF") + padded("0300FFFF", 240)}));

    // The same program in both outputs.
    writeSlots({out1, {2, 0, 0, "0400", "0400", "0401.", "", "0500"}});
    EXPECT_EQ(map(1)[1], padded("020004000200040002010401") + padded("03000500", 240));

    // Two audio PIDs in both outputs pair their k-th sub-items.
    setInput("i_audio_number", 1, "2,");
    setInput("i_audio_pid", 1, "0101.0102.,");
    writeSlots({{1, 0, 0, "0200", "0200", "0201.0202.", "", "0300"}, {2, 0, 0, "0400", "0400", "0401.0402.", "", "0500"}});
    EXPECT_EQ(map(1)[0], padded("00000100000001000000010100000102"));
    EXPECT_EQ(map(1)[1].left(32), "02000400020004000201040102020402");

    // Program 1 to output 1 with PMT 0300, program 2 to output 2 with 0500:
    // one PMT record.
    setInput("i_pcr_pid", 1, "0100,0110,");
    setInput("i_video_pid", 1, "0100,0110,");
    setInput("i_audio_number", 1, "0,0,");
    setInput("i_ca_number", 1, "0,0,");
    writeSlots({{1, 0, 0, "0200", "0200", "", "", "0300"}, {2, 0, 1, "0210", "0210", "", "", "0500"}});
    EXPECT_EQ(map(1)[1].mid(2048), padded("03000500", 240));

    // A pass-through record alone: no PMT part.
    writeSlots({});
    setInput("pass_pid", 1, "010001000200");
    EXPECT_EQ(map(1), (QStringList{padded("00000100"), padded("01000200")}));
}

TEST_F(PidMapTest, EmmRecordsFollowTheOutputsThatTakeScrambledPrograms) {
    openOnDevice();
    setInput("i_pcr_pid", 2, "0100,");
    setInput("i_video_pid", 2, "0100,");
    setInput("i_audio_number", 2, "0,");
    setInput("i_ca_number", 2, "0,");
    setInput("iprogram_name_ca_state", 2, "1,");
    setInput("i_emm_pid", 2, "0150,");
    setInput("o_emm_pid", 2, "0030,");
    writeSlots({{2, 1, 0, "0200", "0200", "", "", "0300"}});
    EXPECT_EQ(map(2), (QStringList{padded("0001010000010100" "00010150"),
                                   padded("FFFF0200FFFF0200" "FFFF0030") + padded("FFFF0300", 240)}));

    // Both outputs; an output entry with more PIDs than the input's pairs
    // only as many as both hold.
    setInput("o_emm_pid", 2, "0030,0031,");
    writeSlots({{1, 1, 0, "0200", "0200", "", "", "0300"}, {2, 1, 0, "0400", "0400", "", "", "0500"}});
    EXPECT_EQ(map(2)[0], padded("0001010000010100" "00010150"));
    EXPECT_EQ(map(2)[1].left(24), "02000400" "02000400" "00300030");
    EXPECT_EQ(map(2)[1].mid(24, 8), "FFFFFFFF");
}

TEST_F(PidMapTest, MapsThatWouldShiftOrLoseRecordsAreRefusedNamingTheKey) {
    openOnDevice();
    auto refused = [this](int c, const char* key) {
        try {
            two().BuildMuxPidMap(c);
            ADD_FAILURE() << "built, expected a refusal naming " << key;
        } catch (const twomux::ValueError& e) {
            EXPECT_TRUE(e.english.contains(key)) << e.english.toStdString();
        }
    };
    setInput("i_pcr_pid", 1, ",");
    setInput("i_video_pid", 1, "0100,");
    setInput("i_audio_number", 1, "0,");
    setInput("i_ca_number", 1, "0,");
    writeSlots({{1, 0, 0, "0200", "0200", "", "", "0300"}});
    refused(1, "i_pcr_pid");

    setInput("i_pcr_pid", 1, "0100,");
    setInput("i_audio_number", 1, ",");
    writeSlots({{1, 0, 0, "0200", "0200", "0201.", "", "0300"}});
    refused(1, "i_audio_number");

    setInput("i_audio_number", 1, "2,");
    setInput("i_audio_pid", 1, "0101.,"); // one PID for a count of two
    refused(1, "i_audio_pid");

    writeSlots({{1, 0, 30, "0200", "0200", "", "", "0300"}});
    refused(1, "o_i_pg");
    writeSlots({{1, 8, 0, "0200", "0200", "", "", "0300"}});
    refused(5, "o_i_td");

    // 260 pass-through records: the map holds the first 256, and the input
    // PIDs of the others are noted for the sender's message.
    writeSlots({});
    QString pass;
    for (int i = 0; i < 260; ++i)
        pass += QStringLiteral("%1%1FFFF").arg(0x100 + i, 4, 16, QChar('0')).toUpper();
    setInput("pass_pid", 1, pass);
    two().PidRecordsLeftOut.clear();
    const QStringList full = map(1);
    EXPECT_EQ(full[0].size(), 2048);
    EXPECT_EQ(full[0].right(8), "000001FF");
    EXPECT_EQ(full[1], [] {
        QString out;
        for (int i = 0; i < 256; ++i)
            out += QStringLiteral("%1FFFF").arg(0x100 + i, 4, 16, QChar('0')).toUpper();
        return out;
    }());
    EXPECT_EQ(two().PidRecordsLeftOut[1], (QStringList{"0200", "0201", "0202", "0203"}));
    setInput("pass_pid", 1, QString("010001000200").repeated(256));
    two().PidRecordsLeftOut.clear();
    EXPECT_EQ(map(1)[0], QString("00000100").repeated(256));
    EXPECT_TRUE(two().PidRecordsLeftOut.empty());
}

TEST_F(PidMapTest, CountsAndOutputLists) {
    openOnDevice();
    // Two chosen programs, 2 audio and 1 CA, 1 audio and none, two
    // pass-through records: (5 + 1) + (3 + 1) + 2.
    setInput("i_audio_number", 4, "2,1,7,");
    setInput("i_ca_number", 4, "1,0,7,");
    setInput("pass_pid", 4, QString("010001000200").repeated(2));
    writeSlots({{1, 3, 0, "", "", "", "", ""}, {2, 3, 1, "", "", "", "", ""}});
    EXPECT_EQ(two().CountOutputPids(3), 12);
    EXPECT_EQ(two().ProgramPidCount(4, 3), 16);

    // Slot 1 holds program 5 of channel 2, slot 2 program 3 of channel 1:
    // the lists go by input.
    Slot a{1, 1, 4, "", "", "", "", ""};
    a.id = "0005";
    a.name = "Five";
    Slot b{1, 0, 2, "", "", "", "", ""};
    b.id = "0003";
    b.name = "";
    b.provider = "节目";
    Slot c{2, 0, 0, "", "", "", "", ""};
    c.id = "";
    writeSlots({a, b, c});
    EXPECT_EQ(two().BuildOutputProgramIds(), "0003,0005,\\FF,\\");
    EXPECT_EQ(two().BuildOutputProgramNames(1), " ,Five,\\节目,P,\\1,4,\\4,1,\\");
    EXPECT_EQ(two().BuildOutputProgramNames(2), "\\\\\\\\"); // a slot without a number has no name
}

} // namespace
