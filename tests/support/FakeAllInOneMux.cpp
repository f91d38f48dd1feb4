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

} // namespace

struct FakeAllInOneMux::State {
    mutable std::mutex m;
    std::map<std::pair<int, QByteArray>, QByteArray> registers;
    std::map<int, QByteArray> scripted;
    std::map<int, std::function<QByteArray(const QByteArray&)>> responders;
    int withheldId = -1;
    bool withholding = false;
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
            if (it == s->registers.end())
                it = s->registers.find({id, QByteArray()});
            if (it != s->registers.end())
                reply += DataReply(Item(id, it->second));
            else if (const auto data = device->registerDefault(id);
                     data && argument.isEmpty() && !s->responders.count(id))
                reply += DataReply(Item(id, *data));
        } else if (op == 0x01 && frame.size() >= 8) {
            s->registers[{id, QByteArray()}] = frame.mid(8);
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
