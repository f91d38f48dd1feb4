// The PID map of each input channel and the output program lists, in the
// order the device takes them: by input channel, then input program.
#include "hubdesk/twomux/MuxValues.h"
#include <array>
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/Codepage.h"

#include <vector>

using namespace twomux;

namespace {

// Stands for "no PID in this output" wherever the map needs four digits.
const QString kNone = QStringLiteral("FFFF");

// One filled slot of an output: its source input channel index t and
// program index g, and its items of the keys asked for.
struct Slot {
    // Outputs count from 1, while t and g count from 0. Array indexes therefore use output - 1 but
    // t and g unchanged.
    int output = 1;
    int t = 0;
    int g = 0;
    // In the order of the keys given to readSlots, so callers address an item by the position of
    // its key.
    QStringList items;
};

// Only builds the error; the caller throws it. The channel is the 1-based number shown to the
// user.
ValueError refused(int channel, const QString& what, const QString& chineseWhat) {
    return ValueError(QStringLiteral("The PID map of CH%1 cannot be made: %2").arg(channel).arg(what),
                      QStringLiteral("通道%1的PID映射无法生成：%2").arg(channel).arg(chineseWhat));
}

// The slots of both outputs up to the first empty "o_i_td" item; a source
// the map has no place for is refused.
std::vector<Slot> readSlots(TwoOutputMux& m, const QStringList& keys) {
    // Both lists are read once and walked in step: item s of "o_i_td" and item s of "o_i_pg"
    // describe the same slot.
    const QString td = m.ReadMuxValue(QStringLiteral("o_i_td"));
    const QString pg = m.ReadMuxValue(QStringLiteral("o_i_pg"));
    QStringList values;
    for (const QString& k : keys)
        values << m.ReadMuxValue(k);
    std::vector<Slot> out;
    for (int o = 1; o <= 2; ++o) {
        for (int s = 1; s <= 29; ++s) {
            // An empty item ends this output only, and the other output is still read. A slot
            // behind a gap is not seen, so the lists must be kept without gaps.
            const QString tText = Item(td, o, s);
            if (tText.isEmpty())
                break;
            Slot slot{o, Decimal(tText, QStringLiteral("o_i_td")), Decimal(Item(pg, o, s), QStringLiteral("o_i_pg")), {}};
            // The ranges checked here are what lets callers use t and g directly as indexes into
            // arrays of 8 channels and 30 programs.
            if (slot.t < 0 || slot.t > 7)
                throw ValueError(QStringLiteral("Item %1 of output %2 of o_i_td is %3, not an input 0 to 7!")
                                     .arg(s).arg(o).arg(tText),
                                 QStringLiteral("o_i_td 输出%2第%1项为%3，不是输入0到7!").arg(s).arg(o).arg(tText));
            if (slot.g < 0 || slot.g > 29)
                throw ValueError(QStringLiteral("Item %1 of output %2 of o_i_pg is %3, not a program 0 to 29!")
                                     .arg(s).arg(o).arg(slot.g),
                                 QStringLiteral("o_i_pg 输出%2第%1项为%3，不是节目0到29!").arg(s).arg(o).arg(slot.g));
            for (const QString& v : values)
                slot.items << Item(v, o, s);
            out.push_back(slot);
        }
    }
    return out;
}

// Runs of 8-digit PID pair records; a half that is not four digits would
// shift every later record, so it is refused with its key.
class PairRun {
public:
    explicit PairRun(int channel) : m_channel(channel) {}
    // Both halves are checked before the text grows, so it stays a multiple of eight digits and
    // record r can be found at 8 * r. Only the length is checked, not whether the digits are hex.
    void add(const QString& a, const QString& keyA, const QString& b, const QString& keyB) {
        check(a, keyA);
        check(b, keyB);
        text += a + b;
    }
    QString text;

private:
    void check(const QString& half, const QString& key) const {
        if (half.size() != 4)
            throw refused(m_channel, QStringLiteral("a PID of %1 is \"%2\", not four digits.").arg(key, half),
                          QStringLiteral("%1 中的PID“%2”不是四位数字。").arg(key, half));
    }
    int m_channel;
};

} // namespace

// Builds two runs in step, so record r of the input run and record r of the output run belong to
// the same PID; every add to one needs an add to the other. Program PIDs come first, then EMM,
// then pass-through, the order AcquirePassPids relies on when it skips leading records. The result
// is the input table, an end mark, the output table with the PMT part directly behind it, and
// another end mark.
QString TwoOutputMux::BuildMuxPidMap(int channel) {
    enum { Pcr, Video, Audio, Ecm, Pmt, Kinds };
    const QStringList outKeys{"o_pcr_pid", "o_video_pid", "o_audio_pid", "o_ecm_pid", "o_pmt_pid"};
    // [kind][output][program] of this channel; FFFF: not in that output.
    std::array<std::array<std::array<QString, 30>, 2>, Kinds> x;
    // Everything starts as "FFFF", so a program missing from one output still yields a full record
    // for the other.
    for (auto& kind : x)
        for (auto& output : kind)
            output.fill(kNone);
    // Slots fed by other channels are passed over, and an empty item leaves the "FFFF" in place.
    // If two slots of one output name the same program, the later one wins.
    for (const Slot& s : readSlots(*this, outKeys))
        if (s.t == channel - 1)
            for (int k = 0; k < Kinds; ++k)
                if (!s.items[k].isEmpty())
                    x[k][s.output - 1][s.g] = s.items[k];

    const QString p = Hex4(unsigned(channel - 1));
    PairRun in(channel), out(channel);
    bool anyPcr = false;
    // A PCR PID in either output is the condition for all program records. Without one, video,
    // audio and ECM are left out as well, while the pass-through part is still added.
    for (int g = 0; g < 30; ++g)
        anyPcr = anyPcr || x[Pcr][0][g] != kNone || x[Pcr][1][g] != kNone;
    if (anyPcr) {
        const QString pcrIn = ReadMuxValue(QStringLiteral("i_pcr_pid"));
        const QString videoIn = ReadMuxValue(QStringLiteral("i_video_pid"));
        const QString audioIn = ReadMuxValue(QStringLiteral("i_audio_pid"));
        const QString ecmIn = ReadMuxValue(QStringLiteral("i_ecm_pid"));
        const QString audioN = ReadMuxValue(QStringLiteral("i_audio_number"));
        const QString caN = ReadMuxValue(QStringLiteral("i_ca_number"));
        for (int g = 0; g < 30; ++g) {
            const int prog = g + 1;
            // A kind gets a record when at least one output carries it; the other output's half
            // then stays "FFFF".
            auto taken = [&](int kind) { return x[kind][0][g] != kNone || x[kind][1][g] != kNone; };
            for (auto [kind, value, key] : {std::tuple{Pcr, &pcrIn, "i_pcr_pid"}, std::tuple{Video, &videoIn, "i_video_pid"}})
                if (taken(kind)) {
                    in.add(p, QString(), Item(*value, channel, prog), QString::fromLatin1(key));
                    out.add(x[kind][0][g], outKeys[kind], x[kind][1][g], outKeys[kind]);
                }
            for (auto [kind, value, count, key, countKey] :
                 {std::tuple{Audio, &audioIn, &audioN, "i_audio_pid", "i_audio_number"},
                  std::tuple{Ecm, &ecmIn, &caN, "i_ecm_pid", "i_ca_number"}}) {
                if (!taken(kind))
                    continue;
                // The input's count decides how many records follow, and zero gives none. With n =
                // 2, inputs "0101" and "0102", output 1 holding "0201" and "0202" and output 2
                // nothing, the output records are "0201FFFF" and "0202FFFF".
                const int n = Decimal(Item(*count, channel, prog), QString::fromLatin1(countKey));
                const QString item = Item(*value, channel, prog);
                auto sub = [](const QString& text, int k) { return Field(text, SubItemEnd, k); };
                for (int k = 1; k <= n; ++k) {
                    in.add(p, QString(), sub(item, k), QString::fromLatin1(key));
                    // The absent mark is a single value, not a list of n sub-items. It is tested
                    // as a whole and repeated for each k, otherwise the second record would find
                    // no PID to take.
                    out.add(x[kind][0][g] == kNone ? kNone : sub(x[kind][0][g], k), outKeys[kind],
                            x[kind][1][g] == kNone ? kNone : sub(x[kind][1][g], k), outKeys[kind]);
                }
            }
        }
    }

    // PMT PIDs have a run of their own because no input record stands opposite them. In the main
    // output run they would shift every later pair.
    PairRun pmt(channel);
    for (int g = 0; g < 30; ++g)
        if (x[Pmt][0][g] != kNone || x[Pmt][1][g] != kNone)
            pmt.add(x[Pmt][0][g], outKeys[Pmt], x[Pmt][1][g], outKeys[Pmt]);
    QString pmtPart = PairPidColumns(pmt.text);
    // 240 digits are 30 programs of eight digits. An empty part stays empty here, which the EMM
    // step below uses as its sign that there are no PMT records.
    if (!pmtPart.isEmpty())
        pmtPart = pmtPart.leftJustified(240, QLatin1Char('F'));

    // The EMM PIDs go with the scrambled programs the map carries: those of
    // the slots (a program stored past an output's 29 is not sent).
    if (!pmtPart.isEmpty() && HasSelectedScrambledProgram(channel, true)) {
        // A result of 2 blanks the output 1 half and a result of 1 blanks the output 2 half; with
        // other values both EMM PIDs are kept.
        const int use = GetChannelOutputUse(channel, true);
        const QString i = GetInputEmmRecords(channel);
        const QString e = GetOutputEmmRecords(channel);
        // Input and output EMM PIDs pair by position: only as many as both hold.
        const qsizetype n = std::min(i.size(), e.size()) / 8;
        for (qsizetype r = 0; r < n; ++r) {
            const QString iPid = i.mid(8 * r + 4, 4), o1 = e.mid(8 * r, 4), o2 = e.mid(8 * r + 4, 4);
            in.add(i.mid(8 * r, 4), QString(), iPid, QStringLiteral("i_emm_pid"));
            out.add(use == 2 ? kNone : o1, QStringLiteral("o_emm_pid"), use == 1 ? kNone : o2,
                    QStringLiteral("o_emm_pid"));
        }
    }

    // Pass-through items come last, so they are the first to be cut when the table is full. The
    // item "01000200FFFF" puts "0100" behind the channel digits in the input run and "0200FFFF" in
    // the output run.
    const QString pass = Field(ReadMuxValue(QStringLiteral("pass_pid")), EntryEnd, channel);
    for (qsizetype r = 0; r + 12 <= pass.size(); r += 12) {
        in.add(p, QString(), pass.mid(r, 4), QStringLiteral("pass_pid"));
        out.add(pass.mid(r + 4, 4), QStringLiteral("pass_pid"), pass.mid(r + 8, 4), QStringLiteral("pass_pid"));
    }

    const QString e = QString(EntryEnd);
    // The first 256 records go out; the input PIDs of the others are kept
    // for the sender's one message.
    if (in.text.size() > 2048) {
        // 2048 digits are 256 records of eight. With 258 records the two at digits 2048 and 2056
        // are listed by their input PID, and both runs are cut at the same place to stay paired.
        QStringList lost;
        for (qsizetype r = 2048; r + 8 <= in.text.size(); r += 8)
            lost << in.text.mid(r + 4, 4);
        PidRecordsLeftOut[channel] = lost;
        in.text.truncate(2048);
        out.text.truncate(2048);
    }
    // An empty map still fills the whole size: 256 input records that carry the channel digits
    // with "FFFF", then 2288 F digits, which are 2048 for the output table and 240 for the PMT
    // part.
    if (in.text.isEmpty())
        return (p + kNone).repeated(256) + e + QString(2288, QLatin1Char('F')) + e;
    return in.text.leftJustified(2048, QLatin1Char('F')) + e + out.text.leftJustified(2048, QLatin1Char('F')) +
           pmtPart + e;
}

// Drops both held records of a program, name and provider. From then on BuildOutputProgramNames
// treats the texts as changed and no longer sends the device's own bytes back.
void TwoOutputMux::ForgetNamesFromDevice(int output, int channel, int program) {
    for (int kind = 0; kind < 2; ++kind)
        NamesFromDevice.erase({output, channel, program, kind});
}

// The 2 stands for the PCR and video records, which BuildMuxPidMap writes once per program. Two
// audio PIDs and one CA entry therefore make 5.
int TwoOutputMux::ProgramPidCount(int channel, int program) {
    return Decimal(Item(ReadMuxValue(QStringLiteral("i_audio_number")), channel, program),
                   QStringLiteral("i_audio_number")) +
           Decimal(Item(ReadMuxValue(QStringLiteral("i_ca_number")), channel, program), QStringLiteral("i_ca_number")) +
           2;
}

// Takes a channel index from 0, while the helpers it calls count from 1. A program chosen in both
// outputs counts once. One program with a ProgramPidCount of 5 adds 6, and a pass_pid entry of 24
// digits adds 2 more, 8 in all.
int TwoOutputMux::CountOutputPids(int index) {
    const QString flags = ReadMuxValue(QStringLiteral("o_mux_info"));
    int n = 0;
    for (int p = 1; p <= 30; ++p)
        if (IsChosen(flags, index + 1, 1, p) || IsChosen(flags, index + 1, 2, p))
            n += ProgramPidCount(index + 1, p) + 1;
    return n + int(Field(ReadMuxValue(QStringLiteral("pass_pid")), EntryEnd, index + 1).size() / 12);
}

namespace {

// Entries [channel][program] of one output; empty: no slot filled it.
using InputOrder = std::array<std::array<QString, 30>, 8>;

// Empty cells are skipped without a separator, so the list holds only filled slots. A slot that
// must keep its place needs some text in its cell.
QString inInputOrder(const InputOrder& table) {
    QString out;
    for (const auto& channel : table)
        for (const QString& v : channel)
            if (!v.isEmpty())
                out += v + ItemEnd;
    return out;
}

} // namespace

QString TwoOutputMux::BuildOutputProgramIds() {
    std::array<InputOrder, 2> ids;
    // Storing by input channel and program does the sorting: slots listed as input 3, then input 0
    // come out as 0, then 3. A missing id becomes "FF" so that inInputOrder does not drop the
    // slot.
    for (const Slot& s : readSlots(*this, {QStringLiteral("oprogram_id")}))
        ids[s.output - 1][s.t][s.g] = s.items[0].isEmpty() ? QStringLiteral("FF") : s.items[0];
    return inInputOrder(ids[0]) + EntryEnd + inInputOrder(ids[1]) + EntryEnd;
}

QString TwoOutputMux::BuildOutputProgramNames(int output,
                                              std::array<QList<std::optional<QByteArray>>, 2>* records) {
    std::array<InputOrder, 4> t; // names, providers, name lengths, provider lengths
    std::array<std::array<std::array<std::optional<QByteArray>, 30>, 8>, 2> asSent;
    for (const Slot& s :
         readSlots(*this, {QStringLiteral("oprogram_id"), QStringLiteral("oprogram_name"),
                           QStringLiteral("o_program_provider_name")})) {
        // Slots of the other output and slots without a program id take no part in any of the four
        // lists, which keeps the lists equally long.
        if (s.output != output || s.items[0].isEmpty())
            continue;
        for (int k = 0; k < 2; ++k) {
            // A record whose item nobody changed goes back as the device
            // sent it (an empty one empty: "FF", no bytes).
            const auto held = NamesFromDevice.find({s.output, s.t, s.g, k});
            // Untouched means that the text still equals the one held from the device and that the
            // held record has its full 30 bytes. If either fails, the text is what counts.
            const bool untouched = held != NamesFromDevice.end() && held->second.text == s.items[1 + k] &&
                                   held->second.record.size() == 30;
            // A changed text that is empty is sent as one space, because an empty cell would be
            // dropped and the names after it would move to wrong programs.
            const QString text = !s.items[1 + k].isEmpty() ? s.items[1 + k]
                                 : untouched               ? QStringLiteral("FF")
                                                           : QStringLiteral(" ");
            t[k][s.t][s.g] = text;
            asSent[k][s.t][s.g] = untouched ? std::optional(held->second.record) : std::nullopt;
            // The length is in bytes, not characters. A held record counts its bytes other than
            // 0xFF, so 18 filler bytes of 30 give 12; a changed text counts its CP936 bytes, where
            // two Chinese characters make 4.
            t[2 + k][s.t][s.g] = untouched ? QString::number(30 - held->second.record.count(char(0xFF)))
                                           : QString::number(plat::toCp936(text).size());
        }
    }
    if (records)
        for (int k = 0; k < 2; ++k) {
            (*records)[k].clear();
            // Same order and same test for empty cells as inInputOrder, so record r belongs to
            // item r of the returned list. A nullopt marks an item that is not the device's own
            // record.
            for (int c = 0; c < 8; ++c)
                for (int g = 0; g < 30; ++g)
                    if (!t[k][c][g].isEmpty())
                        (*records)[k].append(asSent[k][c][g]);
        }
    // The four lists follow each other in the order of t: names, providers, name lengths, provider
    // lengths.
    QString out;
    for (const InputOrder& list : t)
        out += inInputOrder(list) + EntryEnd;
    return out;
}
