// Register writes of the two-output multiplexer and the wait for its
// completion reply.
#include "hubdesk/twomux/MuxFrames.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <functional>
#include <cstdint>
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"

#include <algorithm>

using namespace twomux;

namespace {

// Both are whole four-byte replies. MuxCommand compares the first reply to a write with kGreeting,
// and WaitCompletion looks for kCompletion later.
const QByteArray kGreeting("\x01\x06\x00\x00", 4);
const QByteArray kCompletion("\x01\x07\x00\x00", 4);

// Sends the highest byte first by shifting down from byte `bytes - 1`: v = 0x1234 with bytes = 2
// appends 12 34. `bytes` must stay within 4, the width of v.
void appendBigEndian(QByteArray& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

// Chooses the data layout by register. `code` matters just for FE and FF, which CommandRegister
// maps to the NIT registers 0x2E and 0x2F: their test has to stand before the NIT branch, or a
// time table request would send a NIT. Values that cannot be sent throw, and MuxCommand turns that
// into its error text.
QByteArray TwoOutputMux::CommandData(const QString& code, int reg, int number) {
    QByteArray d;
    if (reg >= 0x10 && reg <= 0x17) {
        // Registers 0x10 to 0x17 stand for channels 1 to 8. The data come to 40 bytes: one leading
        // byte, two selection words, 30 PID counts and one closing byte.
        const int c = reg - 0x10 + 1;
        // The programs of the outputs' slots: the maps and lists carry no more.
        const QString flags = FlagsWithinSlots(ReadMuxValue(QStringLiteral("o_mux_info")));
        const QString counts = ReadMuxValue(QStringLiteral("o_emm_pid_Count"));
        const int emm = Decimal(Field(counts, EntryEnd, c), QStringLiteral("o_emm_pid_Count"));
        uint32_t words[2] = {0, 0};
        QByteArray pidCounts(30, '\0');
        for (int p = 1; p <= 30; ++p) {
            // Program p is bit p - 1 of its output's word, so program 1 gives 0x00000001 and
            // program 30 gives 0x20000000. ResultText reads the words back in the same order.
            for (int o = 1; o <= 2; ++o)
                if (IsChosen(flags, c, o, p))
                    words[o - 1] |= 1u << (p - 1);
            // One count serves both outputs, so a program chosen in either of them needs it; the
            // others keep 0.
            if (IsChosen(flags, c, 1, p) || IsChosen(flags, c, 2, p))
                pidCounts[p - 1] = char(ProgramPidCount(c, p) & 0xFF);
        }
        // Register 0x10 carries channel 1's EMM count first and 0 last.
        d.append(char((c == 1 ? emm : c - 1) & 0xFF));
        appendBigEndian(d, words[0], 4);
        appendBigEndian(d, words[1], 4);
        d += pidCounts;
        // Channel 3 with 4 EMM PIDs starts with 2 and ends with 4; channel 1 with 4 starts with 4
        // and ends with 0.
        d.append(char(c == 1 ? 0 : emm & 0xFF));
    } else if (reg >= 0x18 && reg <= 0x27) {
        // Two runs of eight registers share the channel numbers: 0x23 gives (0x23 - 0x18) % 8 + 1
        // = 4 and, being 0x20 or above, takes the second field of that channel's map.
        const int c = (reg - 0x18) % 8 + 1;
        d = HexPairs(Field(BuildMuxPidMap(c), EntryEnd, reg < 0x20 ? 1 : 2));
    } else if (reg >= 0x28 && reg <= 0x2B) {
        // Checked here because two bytes would silently drop the higher bits: 65536 would go out
        // as 0.
        if (number < 0 || number > 0xFFFF)
            throw ValueError(QStringLiteral("%1 is outside 0 to 65535!").arg(number),
                             QStringLiteral("%1超出0到65535!").arg(number));
        appendBigEndian(d, uint32_t(number), 2);
    } else if (reg == 0x2C || reg == 0x2D) {
        // A negative number goes out as its two's complement; ResultText reads these registers
        // back as signed.
        appendBigEndian(d, uint32_t(number), 4);
    } else if (code == QLatin1String("FE") || code == QLatin1String("FF")) {
        QString section;
        frm.tdt.BuildTimeOffsetSection(section);
        d = SlotPackets(HexPairs(section), 0x0014);
    } else if (reg == 0x2E || reg == 0x2F) {
        QString nit;
        // Register 0x2F normally carries output 2's NIT, but output 1's when SharedNitFlag is 1.
        // The flag must therefore be set before the command is issued.
        BuildNitHex(reg == 0x2E || SharedNitFlag == 1 ? 1 : 2, nit);
        d = SlotPackets(HexPairs(nit), 0x0010);
    } else if (reg == 0x30 || reg == 0x31) {
        // The register chooses the output and `number` the list. `number` also indexes `records`
        // from 1, which is why MuxCommand refuses anything but 1 and 2 for these registers.
        std::array<QList<std::optional<QByteArray>>, 2> records;
        const QString lists = BuildOutputProgramNames(reg - 0x30 + 1, &records);
        const QStringList names = Elements(Field(lists, EntryEnd, number), ItemEnd).mid(0, 30);
        QList<int> placed;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            // Starts as pure filler, so a name of "FF" leaves an empty record that still holds its
            // place.
            QByteArray field(30, char(0xFF));
            if (const std::optional<QByteArray> record = records[std::size_t(number - 1)].value(i); record) {
                field = *record; // as the device sent it
            } else if (name != QLatin1String("FF")) {
                // Cut at a character boundary, never inside a two-byte one.
                frm.parts.devPages().mpeg2Page().PutProviderName(name);
                const auto& f = frm.parts.devPages().mpeg2Page().ProviderField;
                field = QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size()));
            }
            placed << int(field.size() - field.count(char(0xFF)));
            d += field;
        }
        // Fills the list up to 30 records of 30 bytes, the 900 bytes that ResultBytes expects when
        // the register is read.
        d += QByteArray(30 * (30 - names.size()), char(0xFF));
        if (number == 2) {
            // The lengths, never more than the bytes the fields carry.
            for (int list = 3; list <= 4; ++list) {
                // Lists 3 and 4 hold the lengths for the texts of lists 1 and 2, hence `list - 2`
                // below. Each makes a run of 30 bytes, padded with zeros.
                const QStringList lengths = Elements(Field(lists, EntryEnd, list), ItemEnd).mid(0, 30);
                const QStringList texts = Elements(Field(lists, EntryEnd, list - 2), ItemEnd);
                for (int i = 0; i < lengths.size(); ++i) {
                    int n = Decimal(lengths[i], QStringLiteral("o_program_provider_name"));
                    // A length beyond the 30-byte field is replaced by the number of bytes the
                    // encoded name really fills.
                    if (n > 30) {
                        frm.parts.devPages().mpeg2Page().PutProviderName(texts.value(i));
                        const auto& f = frm.parts.devPages().mpeg2Page().ProviderField;
                        n = int(std::count_if(f.begin(), f.end(), [](uint8_t b) { return b != 0xFF; }));
                    }
                    d.append(char(n & 0xFF));
                }
                d += QByteArray(30 - lengths.size(), '\0');
            }
        }
    } else if (reg == 0x37) {
        d.append(char(number & 0xFF));
    } else if (reg == 0x70 || reg == 0x71) {
        // Thirty ids of two bytes: "0102" becomes 01 02, while "FF" and the places behind the last
        // id become FF FF.
        const QStringList ids = Elements(Field(BuildOutputProgramIds(), EntryEnd, reg - 0x70 + 1), ItemEnd).mid(0, 30);
        for (const QString& id : ids) {
            if (id == QLatin1String("FF")) {
                d += QByteArray(2, char(0xFF));
            } else {
                d.append(char(SettingsStore::HexToInt(id.mid(0, 2)) & 0xFF));
                d.append(char(SettingsStore::HexToInt(id.mid(2, 2)) & 0xFF));
            }
        }
        d += QByteArray(2 * (30 - ids.size()), char(0xFF));
    }
    return d;
}

// Returns true once the exchange has run through, whatever the reply said. After false,
// LastMuxError holds a text if a value was refused and is empty for a bad code, a bad number or a
// link failure; LastMuxWritten tells whether the frame had already gone out.
bool TwoOutputMux::MuxCommand(const QString& code, int number) {
    LastMuxError.clear();
    LastMuxNoNumber = false;
    LastMuxWritten = false;
    const int reg = CommandRegister(code);
    if (reg < 0 || ((reg == 0x30 || reg == 0x31) && number != 1 && number != 2))
        return false;
    try {
        // Built before the link is touched, so a refused value sends nothing.
        const QByteArray data = CommandData(code, reg, number);
        if (reg == 0x2E || reg == 0x2F) {
            WriteSlotFrame(SetFrame(reg, data));
            return true;
        }
        frm.link.IdTCPClient.write(SetFrame(reg, data));
        // Set between write and read: if the read then throws, the caller can still see that the
        // frame was sent.
        LastMuxWritten = true;
        if (reg >= 0x18 && reg <= 0x27)
            frm.link.WaitMs(100);
        const QByteArray reply = frm.link.IdTCPClient.read(4);
        // The device may still complete the write: its wait follows.
        if (reg >= 0x10 && reg <= 0x17 && reply != kGreeting)
            ShowPlain(QStringLiteral("Message Error!"));
        return true;
    } catch (const ValueError& e) {
        LastMuxError = frm.text.Chinese() ? e.chinese : e.english;
        LastMuxNoNumber = dynamic_cast<const NotDecimalError*>(&e) != nullptr;
    } catch (const std::exception&) {
        // A lost link, a read time-out or a time table that cannot be made:
        // the caller's hold on the link ends the exchange.
    }
    return false;
}

// Folds a lost link and used-up rounds into the same 0.
int TwoOutputMux::WaitMuxAck() {
    return WaitCompletion(MuxAckTryLimit, 1, {}) == Completion::Arrived ? 1 : 0;
}

// Expects the first reply to have been read already, since replies are taken in blocks of four
// bytes. A block other than kCompletion is dropped and the wait goes on. It lasts up to about
// rounds * (1000 + pauseMs) milliseconds, plus the time eachRound takes.
TwoOutputMux::Completion TwoOutputMux::WaitCompletion(int rounds, int pauseMs, const std::function<void()>& eachRound) {
    const QString device = frm.link.DeviceSection();
    for (int attempt = 0; attempt < rounds; ++attempt) {
        // Up to a second for the reply, the window served meanwhile.
        frm.link.WaitLinkBytesMs(1000);
        // Tested before the link state, so a completion that came in just before the link closed
        // still counts.
        if (frm.link.IdTCPClient.buffered() >= 4 && frm.link.IdTCPClient.take(4) == kCompletion)
            return Completion::Arrived;
        // Another device may be chosen while the window is served; a reply would then no longer
        // belong to this write.
        if (frm.link.Closing || !frm.link.IdTCPClient.connected() || frm.link.DeviceSection() != device)
            return Completion::Lost;
        frm.link.WaitMs(pauseMs);
        if (eachRound)
            eachRound();
    }
    return Completion::RoundsOut;
}
