// "Refresh Output": what the device carries in its two outputs read back
// into the output keys, built whole before anything is written.
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <array>
#include <map>
#include <cstdint>
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/IniFile.h"

#include <stdexcept>

using namespace twomux;

namespace {

const QString kFree = QStringLiteral("FFFF");

// A count item of an input program; a missing one reads as 0.
int inputCount(const QString& item, const QString& key) {
    return item.isEmpty() ? 0 : Decimal(item, key);
}

// Both outputs' entries of one key, each padded to 29 items.
QString bothPadded(const std::array<QString, 2>& entries) {
    return PaddedEntry(entries[0]) + EntryEnd + PaddedEntry(entries[1]) + EntryEnd;
}

} // namespace

// Turns a refused query into an exception, so a read-back stops at once and leaves through the
// catch in Button7Click before its batch is committed.
QString TwoOutputMux::QueryOrThrow(const QString& code, int part) {
    QString text;
    if (!TryMuxQuery(code, part, text))
        throw std::runtime_error("register read refused");
    return text;
}

// Asks codes 10 to 17, one per input channel, and joins the replies to 480 flags. A block of
// another length would shift the flags of every later channel, and the lookup by c * 60 + o * 30 +
// p would then name other programs.
QString TwoOutputMux::ReadSelectionFlags() {
    QString flags;
    for (int c = 0; c < 8; ++c) {
        const QString block = QueryOrThrow(QString::number(0x10 + c, 16).toUpper(), 0);
        if (block.size() != 60)
            throw std::runtime_error("selection reply short");
        flags += block;
    }
    return flags;
}

// The flags come first because they settle which programs each output lists and in what order;
// names, numbers, copied input items and PID tables are then fitted to that order. Keys are
// written along the way, so the caller has to hold a batch around the call. Any refused or short
// reply throws. The flags are returned for marking the input tree.
QString TwoOutputMux::ReadBackOutputs() {
    std::array<QString, 2> pids; // the outputs' PID lists, later "o_pid"

    // The EMM PIDs of every input go into both outputs.
    const QString emm = ReadMuxValue(QStringLiteral("o_emm_pid"));
    for (int c = 1; c <= 8; ++c)
        for (const QString& pid : Elements(Field(emm, EntryEnd, c), ItemEnd))
            for (QString& list : pids)
                list += pid + ItemEnd;

    const QString flags = ReadSelectionFlags();
    WriteMuxValue(flags, QStringLiteral("o_mux_info"));
    auto chosen = [&flags](int c, int o, int p) { return flags.at(c * 60 + o * 30 + p) == u'1'; };

    // Each output lists its programs by input channel, then position.
    std::array<QString, 2> td, pg;
    // The number of programs found per output, used below to cut the program number reply to
    // length.
    std::array<int, 2> counts{0, 0};
    for (int o = 0; o < 2; ++o) {
        Bar2->SetPosition(0);
        for (int c = 0; c < 8; ++c) {
            for (int p = 0; p < 30; ++p)
                if (chosen(c, o, p)) {
                    // Channel and position are stored counted from 0, while Item counts from 1, so
                    // later lookups add 1 to both. The flag at 64 (c = 1, o = 0, p = 4) stores "1"
                    // and "4".
                    td[o] += QString::number(c) + ItemEnd;
                    pg[o] += QString::number(p) + ItemEnd;
                    ++counts[o];
                }
            StepBar(Bar2);
        }
    }
    WriteMuxValue(bothPadded(td), QStringLiteral("o_i_td"));
    WriteMuxValue(bothPadded(pg), QStringLiteral("o_i_pg"));

    std::array<QString, 2> names, providers;
    std::array<std::array<QByteArray, 2>, 2> records; // [output][kind]
    for (int o = 0; o < 2; ++o) {
        names[o] = QueryOrThrow(QStringLiteral("3%1").arg(o), 1);
        // The raw reply is copied before the next query is sent. 900 bytes are 30 records of 30
        // bytes, the size they are cut into below.
        records[o][0] = LastMuxReply.left(900);
        providers[o] = QueryOrThrow(QStringLiteral("3%1").arg(o), 2);
        records[o][1] = LastMuxReply.left(900);
    }
    WriteMuxValue(bothPadded(names), QStringLiteral("oprogram_name"));
    WriteMuxValue(bothPadded(providers), QStringLiteral("o_program_provider_name"));
    // Each program's records as they came, beside the text its items got
    // (as the file holds it: a character the file cannot keep is changed).
    std::map<std::array<int, 4>, DeviceNameRecord> sent;
    const QString storedNames = ReadMuxValue(QStringLiteral("oprogram_name"));
    const QString storedProviders = ReadMuxValue(QStringLiteral("o_program_provider_name"));
    for (int o = 0; o < 2; ++o) {
        const QStringList ts = Elements(td[o], ItemEnd), ps = Elements(pg[o], ItemEnd);
        const std::array<QStringList, 2> texts{Elements(Field(storedNames, EntryEnd, o + 1), ItemEnd),
                                               Elements(Field(storedProviders, EntryEnd, o + 1), ItemEnd)};
        // The limit of 30 matches the records kept: k = 1 takes bytes 30 to 59. In the map key the
        // output counts from 1 but channel and position from 0, the same numbers Button9Click
        // passes to ForgetNamesFromDevice.
        for (qsizetype k = 0; k < ts.size() && k < 30; ++k)
            for (int kind = 0; kind < 2; ++kind)
                sent[{o + 1, ts[k].toInt(), ps[k].toInt(), kind}] = {texts[kind].value(k),
                                                                    records[o][kind].mid(30 * k, 30)};
    }

    std::array<QString, 2> numbers;
    // Numbers past the count of chosen programs are dropped; the padding then fills those slots
    // with empty items.
    for (int o = 0; o < 2; ++o)
        numbers[o] = Joined(Elements(QueryOrThrow(QStringLiteral("7%1").arg(o), 0), ItemEnd).mid(0, counts[o]), ItemEnd);
    WriteMuxValue(bothPadded(numbers), QStringLiteral("oprogram_id"));

    // The programs' input records: (channel, position) of each output program.
    std::array<QList<std::pair<int, int>>, 2> sources;
    for (int o = 0; o < 2; ++o) {
        const QStringList ts = Elements(td[o], ItemEnd), ps = Elements(pg[o], ItemEnd);
        for (qsizetype k = 0; k < ts.size(); ++k)
            sources[o].append({ts[k].toInt(), ps[k].toInt()});
    }
    // These items are not queried but copied from the stored input keys by channel and position.
    // An input item that is missing still adds an empty one, so the following programs keep their
    // slots.
    for (auto [from, to] : {std::pair{"iprogram_name_ca_state", "oprogram_name_ca_state"},
                            std::pair{"i_audio_number", "o_audio_number"}, std::pair{"i_ca_number", "o_ca_number"}}) {
        const QString in = ReadMuxValue(QString::fromLatin1(from));
        std::array<QString, 2> out;
        for (int o = 0; o < 2; ++o)
            for (auto [c, p] : sources[o])
                out[o] += Item(in, c + 1, p + 1) + ItemEnd;
        WriteMuxValue(bothPadded(out), QString::fromLatin1(to));
    }
    {
        // CA system ids shifted by 16 per input channel, as the PIDs are.
        const QString in = ReadMuxValue(QStringLiteral("i_ca_system_id"));
        std::array<QString, 2> out;
        for (int o = 0; o < 2; ++o)
            for (auto [c, p] : sources[o]) {
                for (const QString& sub : Elements(Item(in, c + 1, p + 1), SubItemEnd)) {
                    const int64_t v = SettingsStore::HexToInt(sub);
                    if (v < 0)
                        throw std::runtime_error("CA system id not hexadecimal");
                    // With c = 2, the id 0100 becomes 0100 + 20 = 0120 in hexadecimal. The shifted
                    // id goes into both the program's item and the output's PID list.
                    const QString id = Hex4(unsigned(v + 16 * c));
                    out[o] += id + SubItemEnd;
                    pids[o] += id + ItemEnd;
                }
                // Written even when the program has no ids, else the next program's ids would run
                // into this item.
                out[o] += ItemEnd;
            }
        WriteMuxValue(bothPadded(out), QStringLiteral("o_ca_system_id"));
    }

    // The PID tables of the channels with programs in an output: per
    // program its PCR, video, audio and ECM pairs, then the PMT pairs.
    enum { Pcr, Video, Audio, Ecm, Pmt, Kinds };
    std::array<std::array<QString, 2>, Kinds> lists;
    const QString audioCounts = ReadMuxValue(QStringLiteral("i_audio_number"));
    const QString caCounts = ReadMuxValue(QStringLiteral("i_ca_number"));
    for (int c = 0; c < 8; ++c) {
        // A channel with no program in either output is not queried and adds nothing to the lists.
        if (!flags.mid(c * 60, 60).contains(u'1'))
            continue;
        const QString table = QueryOrThrow(QString::number(0x20 + c, 16).toUpper(), 0);
        // The last PMT pair is 256 + 29 = 285, whose second word is number 571. The table must
        // therefore hold 572 words of four characters.
        if (table.size() < 4 * (512 + 60))
            throw std::runtime_error("PID table short");
        auto word = [&table](int i) { return table.mid(4 * i, 4); };
        auto put = [&](int kind, int pair, QChar end) {
            for (int o = 0; o < 2; ++o) {
                // A pair holds output 1's PID in its first word and output 2's in its second: pair
                // 3 is words 6 and 7.
                const QString pid = word(2 * pair + o);
                if (pid != kFree) {
                    lists[kind][o] += pid + end;
                    pids[o] += pid + ItemEnd;
                }
            }
        };
        // The running pair number moves only over programs chosen for some output; the others take
        // no pairs. With two audio and one ECM PID, the first program has PCR at 0, video at 1,
        // audio at 2 and 3, ECM at 4, and the next program starts at 5.
        int pair = 0;
        for (int p = 0; p < 30; ++p) {
            const bool in[2] = {chosen(c, 0, p), chosen(c, 1, p)};
            if (!in[0] && !in[1])
                continue;
            const int a = inputCount(Item(audioCounts, c + 1, p + 1), QStringLiteral("i_audio_number"));
            const int b = inputCount(Item(caCounts, c + 1, p + 1), QStringLiteral("i_ca_number"));
            // The 2 stands for the PCR and video pairs. Programs must end by pair 256, where the
            // PMT pairs begin, and a negative count would move the running pair number backwards.
            if (a < 0 || b < 0 || pair + a + b + 2 > 256)
                throw std::runtime_error("PID pairs past the table");
            put(Pcr, pair, ItemEnd);
            put(Video, pair + 1, ItemEnd);
            for (auto [kind, first, n] : {std::tuple{int(Audio), pair + 2, a}, std::tuple{int(Ecm), pair + 2 + a, b}}) {
                for (int i = 0; i < n; ++i)
                    put(kind, first + i, SubItemEnd);
                // Only an output that carries the program gets the item end, and it gets it even
                // for a count of 0, so that the next program's PIDs start a new item.
                for (int o = 0; o < 2; ++o)
                    if (in[o])
                        lists[kind][o] += ItemEnd;
            }
            pair += a + b + 2;
        }
        for (int k = 0; k < 30; ++k)
            put(Pmt, 256 + k, ItemEnd);
    }
    const char* const keys[Kinds] = {"o_pcr_pid", "o_video_pid", "o_audio_pid", "o_ecm_pid", "o_pmt_pid"};
    for (int kind = 0; kind < Kinds; ++kind)
        WriteMuxValue(bothPadded(lists[kind]), QString::fromLatin1(keys[kind]));
    // Not padded, since this list is not one item per program: it holds the EMM PIDs, then the
    // shifted CA ids, then the PIDs of the tables. A PID used twice is listed twice, and
    // Button9Click relies on that when it takes out one copy per stream.
    WriteMuxValue(pids[0] + EntryEnd + pids[1] + EntryEnd, QStringLiteral("o_pid"));
    // Replaced only after all queries and writes above have gone through.
    NamesFromDevice = sent;
    return flags;
}

void TwoOutputMux::MarkSelectedInputs(const QString& flags) {
    plat::TTreeNode* root = TreeView2->Items.GetFirstNode();
    for (int c = 0; root && c < 8; ++c) {
        plat::TTreeNode* channel = root->Item(c);
        const QString chosen = ChosenInEitherOutput(flags, c + 1);
        for (int p = 0; channel && p < channel->Count(); ++p) {
            plat::TTreeNode* program = channel->Item(p);
            QString text = program->Text();
            // The old mark comes off first, so a repeated refresh does not add a second "*" and a
            // program no longer chosen loses its own.
            if (text.endsWith(u'*'))
                text.chop(1);
            // The flags hold 30 programs, so a tree node past the 30th is not looked up.
            if (p < 30 && chosen.at(p) == QLatin1Char('1'))
                text += u'*';
            program->SetText(text);
        }
    }
}

// Relies on the read-back storing longer entries uncut: with 31 programs in an output, items 30
// and 31 are still in "o_i_td" and each gets a line. Nothing is said when no output goes past 29.
void TwoOutputMux::TellOutputProgramsLeftOut() {
    const QString td = ReadMuxValue(QStringLiteral("o_i_td"));
    const QString ids = ReadMuxValue(QStringLiteral("oprogram_id"));
    const QString names = ReadMuxValue(QStringLiteral("oprogram_name"));
    QStringList english, chinese;
    for (int o = 1; o <= 2; ++o)
        for (int n = 30; n <= int(Elements(Field(td, EntryEnd, o), ItemEnd).size()); ++n) {
            if (Item(td, o, n).isEmpty())
                continue;
            const QString id = Item(ids, o, n), name = Item(names, o, n);
            english << QStringLiteral("CH%1: program %2, number %3, \"%4\"").arg(o).arg(n).arg(id, name);
            chinese << QStringLiteral("通道%1：节目%2，节目号%3，“%4”").arg(o).arg(n).arg(id, name);
        }
    if (english.isEmpty())
        return;
    frm.text.Say(QStringLiteral("An output of the device holds more than 29 programs; the page shows and sends the "
                                "first 29. Left out:\n") +
                     english.join(QLatin1Char('\n')),
                 QStringLiteral("设备的输出有超过29个节目；本页只显示并发送前29个。未包括：\n") +
                     chinese.join(QLatin1Char('\n')));
}

void TwoOutputMux::Button7Click() {
    RunPageExchange({Button7}, [this] {
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        if (ReadMuxValue(QStringLiteral("out")) == QLatin1String("1")) {
            frm.text.Say(QStringLiteral("Please refresh input program firstly!"), QStringLiteral("请先提取节目！"));
            return;
        }
        QString flags;
        // The batch covers the settings file but not this member, so a copy is kept to put back if
        // a step after ReadBackOutputs fails.
        const auto namesBefore = NamesFromDevice;
        try {
            // Old and new output keys never mix: all of them or none.
            plat::IniBatch batch(frm.store.OpenSettings().FileName());
            flags = ReadBackOutputs();
            AcquirePassPids();
            WriteMuxValue(QStringLiteral("0"), QStringLiteral("input"));
            batch.commit();
        } catch (const std::exception&) {
            // ValueError derives from std::runtime_error, so a count that is not decimal ends here
            // just as a refused query does.
            NamesFromDevice = namesBefore;
            Bar2->SetPosition(0);
            frm.text.Say(QStringLiteral("Refresh output failed!"), QStringLiteral("刷新输出失败！"));
            return;
        }
        // The trees are touched only after the commit, so a failed refresh leaves them showing
        // what they showed before.
        MarkSelectedInputs(flags);
        ShowPassPids();
        ShowOutputPrograms(0);
        Bar2->SetPosition(0);
        TellOutputProgramsLeftOut();
    }, [this] { Button7Click(); }, QStringLiteral("Button7Click"));
}
