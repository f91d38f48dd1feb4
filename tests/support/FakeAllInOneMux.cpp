#include "tests/support/FakeAllInOneMux.h"

#include <map>
#include <mutex>
#include <utility>

namespace testsupport {

namespace {

const QByteArray kCompletion = QByteArray::fromHex("01080000");
// Sent as they stand: a length that counts the id alone before two argument
// bytes, and a length of 5 before four bytes (the QAM parameters' read and
// the CA associations' read-back).
const QByteArray kQuirkShortLength = QByteArray::fromHex("0102000210440000");
const QByteArray kQuirkLongLength = QByteArray::fromHex("0102000510500000");
const QByteArray kQuirkAssociationsRead = QByteArray::fromHex("0103000510330000");
// An IP output's PSI read: a length of 5 before a two-byte output index.
const QByteArray kQuirkOutputPsiRead = QByteArray::fromHex("0102000510430002");
// The output channel's slot table: 49 table bytes behind lengths that say 43.
const QByteArray kQuirkSlotTable = QByteArray::fromHex("0101002F1120002B");
constexpr int kSlotTableFrame = 8 + 49;

int word(const QByteArray& b, int at) {
    return at + 1 < b.size() ? (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]) : -1;
}

QByteArray nullBlock() {
    QByteArray packet(188, char(0xFF));
    packet[0] = 0x47, packet[1] = 0x1F, packet[2] = char(0xFF), packet[3] = 0x10;
    return packet.repeated(7);
}

// An output's packet block: a write fills one block of the output's
// memory, not one item a get gives back.
bool isOutputBlock(int id) {
    return id == 0x1034 || id == 0x1021 || id == 0x1110;
}

// The leading bytes that name the output an item of the register belongs
// to, as a get asks it (0: the register has one item).
int outputKeyBytes(int id) {
    return id == 0x1043 || id == 0x12A0 ? 2 : id == 0x1047 || id == 0x1013 ? 1 : 0;
}
// A list the device keeps in blocks, each item led by the block count and
// the block's index (the routing, the program map): a get names both, and
// the device answers the block of that index.
bool isBlockList(int id) {
    return id == 0x1045 || id == 0x1046;
}
// What a device whose outputs carry no sections answers for their packet
// blocks and tables, when nobody gave them: the scrambling multiplexer's one block of
// an output (0x1034: count, index, output), the IP-to-QAM unit's seven
// (0x1021: output, index), the IP-output multiplexer's block asked by
// index (0x1110: the packets, then the index).
QByteArray emptyOutputItems(int id, const QByteArray& argument) {
    QByteArray items;
    if (id == 0x1034 && argument.size() == 3)
        items = FakeAllInOneMux::Item(id, QByteArray::fromHex("0100") + argument.right(1) + nullBlock());
    else if (id == 0x1021 && argument.size() == 1)
        for (int b = 0; b < 7; ++b)
            items += FakeAllInOneMux::Item(id, argument + char(b) + nullBlock());
    else if (id == 0x1110 && argument.size() == 1)
        items = FakeAllInOneMux::Item(id, nullBlock() + argument);
    // Nor a program table (0x1013: output, count 0), an IP output NIT
    // (0x1047: output, no packet, six null packets) or a PID remap entry
    // (0x12A0: output channel, input, free places).
    else if (id == 0x1013 && argument.size() == 1)
        items = FakeAllInOneMux::Item(id, argument + QByteArray(502, char(0)));
    else if (id == 0x1047 && argument.size() == 1)
        items = FakeAllInOneMux::Item(id, argument + char(0) + nullBlock().left(6 * 188));
    else if (id == 0x12A0 && argument.size() == 2)
        items = FakeAllInOneMux::Item(id, argument + QByteArray(1024, char(0xFF)));
    // Nor placements: the routing's one block holds the PAT entry for all
    // outputs and fillers equal to it, the program map one empty block.
    else if (id == 0x1045 && argument == QByteArray::fromHex("0100"))
        items = FakeAllInOneMux::Item(id, argument + (QByteArray(2, char(0)) + QByteArray(16, char(0xFF))).repeated(70));
    else if (id == 0x1046 && argument == QByteArray::fromHex("0100"))
        items = FakeAllInOneMux::Item(id, QByteArray::fromHex("01000000"));
    return items;
}

} // namespace

struct FakeAllInOneMux::State {
    mutable std::mutex m;
    std::map<std::pair<int, QByteArray>, QByteArray> registers;
    std::map<int, QByteArray> scripted;
    std::map<int, std::function<QByteArray(const QByteArray&)>> responders;
    int withheldId = -1;
    bool withholding = false;
    bool keyedDefaults = false;
    QStringList commands;
    QStringList flagged;
};

FakeAllInOneMux::FakeAllInOneMux(FakeTcpDevice& dev) : dev_(dev), s_(std::make_shared<State>()) {
    std::shared_ptr<State> s = s_;
    dev.addRule(FakeRule::computed(QByteArray::fromHex("01"), [s, device = &dev](const QByteArray& pending)
                                                                  -> std::optional<ComputedReply> {
        if (pending.size() < 4)
            return std::nullopt;
        qsizetype size = 4 + word(pending, 2);
        bool wellFormed = true;
        if (pending.startsWith(kQuirkLongLength) || pending.startsWith(kQuirkAssociationsRead)) {
            size = kQuirkLongLength.size();
        } else if (pending.startsWith(kQuirkOutputPsiRead)) {
            if (pending.size() < kQuirkOutputPsiRead.size() + 2)
                return std::nullopt;
            size = kQuirkOutputPsiRead.size() + 2;
        } else if (pending.startsWith(kQuirkShortLength)) {
            size = kQuirkShortLength.size();
        } else if (pending.startsWith(kQuirkSlotTable)) {
            if (pending.size() < kSlotTableFrame)
                return std::nullopt;
            size = kSlotTableFrame;
        } else {
            if (pending.size() < size)
                return std::nullopt;
            const int op = uint8_t(pending[1]);
            const int length = word(pending, 2);
            const int inner = length >= 4 ? word(pending, 6) : -1;
            // A set carries its data length; a get its id alone or an
            // argument with its length.
            if (op == 0x01)
                wellFormed = length >= 4 && inner + 4 == length;
            else if (op == 0x02 || op == 0x03)
                wellFormed = length == 2 || (length >= 4 && inner + 4 == length);
            else
                wellFormed = false;
        }
        const QByteArray frame = pending.left(size);
        const int op = uint8_t(frame[1]);
        const int id = word(frame, 4);
        std::lock_guard<std::mutex> lock(s->m);
        s->commands << QString::fromLatin1(frame.toHex().toUpper());
        if (!wellFormed)
            s->flagged << s->commands.last();
        QByteArray reply;
        if (op == 0x02 || op == 0x03) {
            const QByteArray argument = frame.size() > 8 ? frame.mid(8) : QByteArray();
            auto it = s->registers.find({id, argument});
            if (it == s->registers.end() && isBlockList(id) && argument.size() == 2)
                for (auto b = s->registers.lower_bound({id, QByteArray()}); b != s->registers.end() && b->first.first == id;
                     ++b)
                    if (b->first.second.size() == 2 && b->first.second[1] == argument[1]) {
                        it = b;
                        break;
                    }
            if (it == s->registers.end())
                it = s->registers.find({id, QByteArray()});
            if (it != s->registers.end())
                reply += DataReply(Item(id, it->second));
            else if (const auto data = device->registerDefault(id);
                     data && argument.isEmpty() && !s->responders.count(id))
                reply += DataReply(Item(id, *data));
            else if (!s->responders.count(id) && !s->scripted.count(id)) {
                if (const QByteArray items = emptyOutputItems(id, argument); !items.isEmpty())
                    reply += DataReply(items);
                else if (const auto kept = device->registerDefault(id); kept && s->keyedDefaults)
                    reply += DataReply(Item(id, argument + kept->mid(argument.size())));
            }
        } else if (op == 0x01 && frame.size() >= 8 && !isOutputBlock(id)) {
            // An output's own item is kept under the output it names.
            const int keyBytes = outputKeyBytes(id);
            if (isBlockList(id) && frame.size() >= 10) {
                // Block 0 starts the list again: no block of the list before stays.
                if (frame[9] == 0)
                    for (auto b = s->registers.begin(); b != s->registers.end();)
                        b = b->first.first == id ? s->registers.erase(b) : std::next(b);
                s->registers[{id, frame.mid(8, 2)}] = frame.mid(8);
            } else {
                s->registers[{id, frame.mid(8, keyBytes)}] = frame.mid(8);
            }
        }
        if (const auto it = s->responders.find(id); it != s->responders.end())
            if (const QByteArray items = it->second(frame); !items.isEmpty())
                reply += DataReply(items);
        if (const auto it = s->scripted.find(id); it != s->scripted.end()) {
            reply += DataReply(it->second);
            s->scripted.erase(it);
        }
        if (s->withheldId == id && !s->withholding) {
            s->withheldId = -1;
            s->withholding = true;
        } else {
            reply += kCompletion;
        }
        ComputedReply out{size, {}};
        if (!reply.isEmpty())
            out.replies.push_back({reply, 0});
        return out;
    }));
}

void FakeAllInOneMux::SetRegister(int id, const QByteArray& data) {
    SetRegister(id, QByteArray(), data);
}

void FakeAllInOneMux::SetRegister(int id, const QByteArray& argument, const QByteArray& data) {
    std::lock_guard<std::mutex> lock(s_->m);
    // A block list given whole is all the device holds of it.
    if (isBlockList(id) && argument.isEmpty())
        for (auto b = s_->registers.begin(); b != s_->registers.end();)
            b = b->first.first == id ? s_->registers.erase(b) : std::next(b);
    s_->registers[{id, argument}] = data;
}

QByteArray FakeAllInOneMux::Register(int id) const {
    return Register(id, QByteArray());
}

QByteArray FakeAllInOneMux::Register(int id, const QByteArray& argument) const {
    std::lock_guard<std::mutex> lock(s_->m);
    const auto it = s_->registers.find({id, argument});
    return it == s_->registers.end() ? QByteArray() : it->second;
}

void FakeAllInOneMux::ScriptItems(int id, const QByteArray& items) {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->scripted[id] = items;
}

void FakeAllInOneMux::Respond(int id, std::function<QByteArray(const QByteArray& frame)> items) {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->responders[id] = std::move(items);
}

void FakeAllInOneMux::AnswerKeyedGetsWithDefaults() {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->keyedDefaults = true;
}

void FakeAllInOneMux::WithholdCompletion(int id) {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->withheldId = id;
    s_->withholding = false;
}

void FakeAllInOneMux::ReleaseCompletion() {
    {
        std::lock_guard<std::mutex> lock(s_->m);
        s_->withholding = false;
    }
    dev_.push(kCompletion);
}

QStringList FakeAllInOneMux::Commands() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->commands;
}

QStringList FakeAllInOneMux::Flagged() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->flagged;
}

void FakeAllInOneMux::ClearLog() {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->commands.clear();
    s_->flagged.clear();
}

QByteArray FakeAllInOneMux::Item(int id, const QByteArray& data) {
    QByteArray out;
    out += char(id >> 8), out += char(id), out += char(data.size() >> 8), out += char(data.size());
    return out + data;
}

QByteArray FakeAllInOneMux::DataReply(const QByteArray& items) {
    QByteArray out = QByteArray::fromHex("0103");
    out += char(items.size() >> 8), out += char(items.size());
    return out + items;
}

} // namespace testsupport
