/*
 * Gives a FakeTcpDevice a register protocol through two computed rules: requests starting 01 02
 * read a register, those starting 01 01 write one. Both rules and the public methods share one
 * State, guarded by its mutex m. The rules hold it by shared_ptr, so it stays alive for them even
 * when this object goes first. Each complete request is logged, counted per direction and
 * register, and then answered normally or with the fault planted for that turn.
 */
#include "tests/support/FakeTwoOutputMux.h"

#include <map>
#include <mutex>
#include <utility>

namespace testsupport {

struct FakeTwoOutputMux::State {
    mutable std::mutex m;
    std::map<int, QList<QByteArray>> data;
    // The length a get claims in place of the real data size, for registers that have an entry.
    std::map<int, int> announced;
    std::map<std::pair<bool, int>, int> asked; // (set, register) -> requests so far
    // One planted fault per direction and register, as the turn it strikes and its kind.
    std::map<std::pair<bool, int>, std::pair<int, Fault>> faults;
    bool noCompletion = false;
    bool serveBack = false;
    QList<int> gets;
    QList<QByteArray> sets;

    // The fault of this request, when it has one (counts it).
    std::optional<Fault> next(bool set, int reg) {
        // Counted before the comparison, so turns run from 1. A fault for turn 2 strikes the
        // second request only, as the count then moves past it.
        const int n = ++asked[{set, reg}];
        const auto it = faults.find({set, reg});
        if (it != faults.end() && it->second.first == n)
            return it->second.second;
        return std::nullopt;
    }
};

namespace {

const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kWrongHeader = hexBytes("01 06 00 01");
const QByteArray kCompletion = hexBytes("01 07 00 00");

// Big-endian: 03 84 gives 900. The casts keep bytes above 0x7F from turning negative.
int word(const QByteArray& b, int i) {
    return (uint8_t(b.at(i)) << 8) | uint8_t(b.at(i + 1));
}

// Each kind still consumes the whole request, so the next one is read from its own first byte.
// `rest` is what follows the header in a get's reply; a set passes it empty.
ComputedReply faulty(qsizetype consumed, FakeTwoOutputMux::Fault fault, QByteArray rest) {
    switch (fault) {
    case FakeTwoOutputMux::Fault::WrongHeader: return {consumed, {{kWrongHeader + rest, 0}}};
    case FakeTwoOutputMux::Fault::Silent: return {consumed, {}};
    case FakeTwoOutputMux::Fault::Drop: return {consumed, {}, true};
    case FakeTwoOutputMux::Fault::NoCompletion: return {consumed, {{kHeader, 0}}};
    case FakeTwoOutputMux::Fault::Refused: return {consumed, {{kWrongHeader + rest, 0}, {kCompletion, 0}}};
    }
    return {consumed, {}};
}

} // namespace

FakeTwoOutputMux::FakeTwoOutputMux(FakeTcpDevice& dev) : s_(std::make_shared<State>()) {
    dev.setGreeting(kHeader);
    // A write's header and its completion leave together, as the device's do.
    dev.setNoDelay(true);
    const std::shared_ptr<State> s = s_;
    dev.addRule(FakeRule::computed(hexBytes("01 02"), [s](const QByteArray& pending) -> std::optional<ComputedReply> {
        // An empty optional asks for more bytes; a get is 8 bytes long, with the register in byte
        // 5.
        if (pending.size() < 8)
            return std::nullopt;
        const int reg = uint8_t(pending.at(5));
        std::lock_guard lk(s->m);
        s->gets << reg;
        // A register nobody set answers with length 0 and no data.
        const QList<QByteArray> series = s->data.count(reg) ? s->data[reg] : QList<QByteArray>{QByteArray()};
        // Read before next() raises the count. A series of 3 is served as 0, 1, 2, 0 and so on,
        // and a get that meets a fault uses up its turn too.
        const int n = s->asked[{false, reg}]; // this get's turn, from 0
        const QByteArray data = series.at(n % series.size());
        const int length = s->announced.count(reg) ? s->announced[reg] : int(data.size());
        QByteArray head(8, '\0');
        // The length goes big-endian into the last two of the 8 head bytes: 900 becomes 03 84.
        head[6] = char((length >> 8) & 0xFF);
        head[7] = char(length & 0xFF);
        if (const auto fault = s->next(false, reg))
            return faulty(8, *fault, head + data);
        return ComputedReply{8, {{kHeader + head + data, 0}}};
    }));
    dev.addRule(FakeRule::computed(hexBytes("01 01"), [s](const QByteArray& pending) -> std::optional<ComputedReply> {
        if (pending.size() < 8)
            return std::nullopt;
        const int reg = uint8_t(pending.at(5));
        // The NIT slot frames come without the last four bytes.
        const int bytes = reg == 0x2E || reg == 0x2F ? 1132 : word(pending, 6) + 8;
        // Waits for the whole frame, 8 head bytes and the data: a length word of 900 means 908
        // bytes.
        if (pending.size() < bytes)
            return std::nullopt;
        std::lock_guard lk(s->m);
        s->sets << pending.left(bytes);
        // Stored before the fault check, so a set that is answered with a fault still changes what
        // later gets return.
        if (s->serveBack && ((reg >= 0x10 && reg <= 0x27) || reg == 0x30 || reg == 0x31 || reg == 0x70 || reg == 0x71)) {
            const QByteArray data = pending.mid(8, bytes - 8);
            if (reg == 0x30 || reg == 0x31) {
                // The names (900 bytes) first, the providers (with their lengths) second.
                QList<QByteArray>& series = s->data[reg];
                // Fills both places with 900 bytes of FF, so that either half can be written first
                // and a get of the other still has data.
                while (series.size() < 2)
                    series << QByteArray(900, char(0xFF));
                // Exactly 900 bytes go to the first place, any other size to the second, cut to
                // 900. Gets then alternate between the two.
                series[data.size() == 900 ? 0 : 1] = data.left(900);
            } else {
                s->data[reg] = {data};
            }
            // An announced length from SetRegister() would no longer fit the new data.
            s->announced.erase(reg);
        }
        if (const auto fault = s->next(true, reg))
            return faulty(bytes, *fault, QByteArray());
        if (s->noCompletion)
            return ComputedReply{bytes, {{kHeader, 0}}};
        return ComputedReply{bytes, {{kHeader, 0}, {kCompletion, 0}}};
    }));
}

// A negative `announced` makes gets report the real size; any other value is claimed as it is,
// even if the data is shorter or longer.
void FakeTwoOutputMux::SetRegister(int reg, const QByteArray& data, int announced) {
    std::lock_guard lk(s_->m);
    s_->data[reg] = {data};
    if (announced >= 0)
        s_->announced[reg] = announced;
    else
        s_->announced.erase(reg);
}

void FakeTwoOutputMux::SetRegisterSeries(int reg, const QList<QByteArray>& replies) {
    std::lock_guard lk(s_->m);
    // The list must not be empty, since a get takes its turn modulo the size.
    s_->data[reg] = replies;
    s_->announced.erase(reg);
}

void FakeTwoOutputMux::FailGet(int reg, int nth, Fault fault) {
    std::lock_guard lk(s_->m);
    // `nth` counts from 1 since construction or the last ClearLog(), including requests already
    // made. A second call for the same register replaces the first.
    s_->faults[{false, reg}] = {nth, fault};
}

void FakeTwoOutputMux::FailSet(int reg, int nth, Fault fault) {
    std::lock_guard lk(s_->m);
    s_->faults[{true, reg}] = {nth, fault};
}

void FakeTwoOutputMux::SetNoCompletion(bool on) {
    std::lock_guard lk(s_->m);
    s_->noCompletion = on;
}

void FakeTwoOutputMux::SetServeBack(bool on) {
    std::lock_guard lk(s_->m);
    s_->serveBack = on;
}

void FakeTwoOutputMux::ClearLog() {
    std::lock_guard lk(s_->m);
    s_->gets.clear();
    s_->sets.clear();
    // Clearing the counts also restarts each series at its first reply and lets faults that have
    // struck strike again; the faults themselves stay.
    s_->asked.clear();
}

QList<int> FakeTwoOutputMux::Gets() const {
    std::lock_guard lk(s_->m);
    return s_->gets;
}

QList<QByteArray> FakeTwoOutputMux::Sets() const {
    std::lock_guard lk(s_->m);
    return s_->sets;
}

} // namespace testsupport
