/*
 * Picks the rule that answers a request, spoils its reply when a fault is switched on, and turns
 * the result into timed output. A decide call searches the rules for the longest matching pattern,
 * runs the rule's compute function if it has one, and passes the outcome through withFault, which
 * rewrites the reply by way of spoiled. scheduleReplies then gives each piece of the decided rule
 * a due time in a queue, and pollTimeout turns a due time into a wait. Rules, fault switch and
 * counters share one mutex; compute functions run while it is held, so they must not call back
 * into the same rule set.
 */
#include "tests/support/FakeRules.h"

#include "tests/support/ChecksummedReply.h"

#include <algorithm>

namespace testsupport {

FakeRule FakeRule::exact(const QByteArray& request, const QByteArray& reply) {
    return exact(request, std::vector<ReplyPiece>{{reply, 0}});
}

FakeRule FakeRule::exact(const QByteArray& request, std::vector<ReplyPiece> replies) {
    return FakeRule{request, Match::Exact, Action::Reply, std::move(replies), {}};
}

FakeRule FakeRule::prefix(const QByteArray& start, const QByteArray& reply) {
    return prefix(start, std::vector<ReplyPiece>{{reply, 0}});
}

FakeRule FakeRule::prefix(const QByteArray& start, std::vector<ReplyPiece> replies) {
    return FakeRule{start, Match::Prefix, Action::Reply, std::move(replies), {}};
}

FakeRule FakeRule::silent(const QByteArray& request, Match match) {
    return FakeRule{request, match, Action::Silent, {}, {}};
}

FakeRule FakeRule::drop(const QByteArray& request, Match match) {
    return FakeRule{request, match, Action::Drop, {}, {}};
}

// Match::Prefix serves the search only; in a stream, the bytes used up come from the computed
// reply, not from the match kind.
FakeRule FakeRule::computed(const QByteArray& start,
                           std::function<std::optional<ComputedReply>(const QByteArray& pending)> compute) {
    return FakeRule{start, Match::Prefix, Action::Reply, {}, std::move(compute)};
}

namespace {

// Reads two bytes, high byte first (00 05 gives 5), or gives -1 when they are not both there.
int wordAt(const QByteArray& b, qsizetype at) {
    return at + 1 < b.size() ? (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]) : -1;
}

// What a device sends for a get whose item it does not have: its data
// frames ("0103", length, items) left out and the completion 01 08 00 00
// behind them kept; a data frame that is the whole answer (no completion
// follows it) emptied of its items, keeping a leading module byte and
// CRC where the frame carries them; a head 01 06 00 00 before the data
// alone. Anything else (a set's completion) carries no item and stays.
QByteArray completionOnly(const QByteArray& whole) {
    static const QByteArray completion = QByteArray::fromHex("01080000");
    static const QByteArray head = QByteArray::fromHex("01060000");
    if (whole.startsWith(QByteArray::fromHex("0103"))) {
        if (whole.endsWith(completion))
            return completion;
        // A missing length field gives -1, which the max turns into a frame of the four head bytes
        // alone.
        const int length = wordAt(whole, 2);
        const QByteArray frame = whole.left(4 + std::max(0, length));
        // Length 5 is the least that holds one module byte and a four-byte CRC. A crcOf of zero
        // over the frame, its last four bytes included, is taken as the sign that it carries a
        // CRC; the size test keeps a truncated frame out.
        if (length >= 5 && frame.size() == 4 + length && crcOf(frame) == 0) {
            // The emptied frame still declares 5 bytes, the module byte and the new CRC, so it is
            // 9 bytes long in all.
            QByteArray empty = QByteArray::fromHex("01030005") + frame.mid(4, 1);
            const uint32_t crc = crcOf(empty);
            // The CRC goes out with its most significant byte first.
            for (int shift = 24; shift >= 0; shift -= 8)
                empty += char(crc >> shift);
            return empty;
        }
        return QByteArray::fromHex("01030000");
    }
    if (whole.startsWith(head) && whole.size() > head.size())
        return head;
    return whole;
}

} // namespace

QByteArray hexBytes(const char* hex) {
    QByteArray text(hex);
    text.replace(' ', QByteArray());
    return QByteArray::fromHex(text);
}

const std::vector<ReplyFault>& replyFaults() {
    static const std::vector<ReplyFault> all{ReplyFault::Cut, ReplyFault::CutRestLate, ReplyFault::Garbled,
                                             ReplyFault::ClosedMidReply, ReplyFault::NoReply};
    return all;
}

const std::vector<ReplyFault>& headFaults() {
    static const std::vector<ReplyFault> all{ReplyFault::Bare, ReplyFault::OtherHead};
    return all;
}

const std::vector<ReplyFault>& readFaults() {
    static const std::vector<ReplyFault> all = [] {
        std::vector<ReplyFault> out = replyFaults();
        out.insert(out.end(), headFaults().begin(), headFaults().end());
        return out;
    }();
    return all;
}

const std::vector<ReplyFault>& registerFaults() {
    static const std::vector<ReplyFault> all = [] {
        std::vector<ReplyFault> out = replyFaults();
        out.push_back(ReplyFault::CompletionOnly);
        return out;
    }();
    return all;
}

const std::vector<ReplyFault>& writeAnswerRows() {
    static const std::vector<ReplyFault> all = [] {
        std::vector<ReplyFault> out{ReplyFault::None};
        out.insert(out.end(), replyFaults().begin(), replyFaults().end());
        out.push_back(ReplyFault::Bare);
        return out;
    }();
    return all;
}

const char* replyFaultName(ReplyFault fault) {
    switch (fault) {
    case ReplyFault::None: return "Whole";
    case ReplyFault::Cut: return "Cut";
    case ReplyFault::CutRestLate: return "CutRestLate";
    case ReplyFault::Garbled: return "Garbled";
    case ReplyFault::ClosedMidReply: return "ClosedMidReply";
    case ReplyFault::NoReply: return "NoReply";
    case ReplyFault::Bare: return "Bare";
    case ReplyFault::OtherHead: return "OtherHead";
    case ReplyFault::CompletionOnly: return "CompletionOnly";
    }
    // Reached only by a value outside the enumerators. Without a default label, a compiler can
    // warn when a new fault has no name here.
    return "?";
}

// Works on a copy, so the stored rule stays whole for later requests. Pattern and match kind are
// kept; only the replies and the action change.
FakeRule spoiled(const FakeRule& rule, ReplyFault fault, int lateMs) {
    if (fault == ReplyFault::None || rule.action == FakeRule::Action::Silent)
        return rule;
    FakeRule out = rule;
    if (fault == ReplyFault::NoReply) {
        out.action = FakeRule::Action::Silent;
        out.replies.clear();
        return out;
    }
    if (fault == ReplyFault::Garbled) {
        // XOR with a nonzero value changes every byte (01 becomes 5B), while the pieces, their
        // lengths and their delays stay as they were.
        for (ReplyPiece& piece : out.replies)
            for (char& b : piece.bytes)
                b = static_cast<char>(b ^ 0x5A);
        return out;
    }
    // The pieces are joined so that the remaining faults act on the reply as a whole, wherever it
    // was split. What is sent then starts after the first piece's delay; the later delays are
    // dropped.
    QByteArray whole;
    for (const ReplyPiece& piece : rule.replies)
        whole += piece.bytes;
    // With no bytes there is nothing to cut, and the rule keeps its action. Past this point there
    // is at least one piece, which front() below needs.
    if (whole.isEmpty())
        return out;
    const int firstDelay = rule.replies.front().delayMs;
    if (fault == ReplyFault::Bare || fault == ReplyFault::OtherHead) {
        QByteArray head = whole.left(4);
        if (head.size() > 1)
            head[1] = char(head[1] ^ 0x01);
        out.replies = {{fault == ReplyFault::Bare ? head : head + whole.mid(4), firstDelay}};
        return out;
    }
    if (fault == ReplyFault::CompletionOnly) {
        out.replies = {{completionOnly(whole), firstDelay}};
        return out;
    }
    // Half of it: inside the data of any reply whose data is longer than its head.
    const qsizetype cut = std::max<qsizetype>(1, whole.size() / 2);
    // A 9-byte reply is sent as 4 bytes, with the other 5 following only for CutRestLate. A single
    // byte cannot be cut: the max keeps it, and the test below then adds no empty rest.
    out.replies = {{whole.left(cut), firstDelay}};
    if (fault == ReplyFault::CutRestLate && cut < whole.size())
        out.replies.push_back({whole.mid(cut), lateMs});
    // Sets the action anew: a rule that closed after its reply now leaves the link open, except
    // for ClosedMidReply, which closes behind the first half.
    out.action = fault == ReplyFault::ClosedMidReply ? FakeRule::Action::Drop : FakeRule::Action::Reply;
    return out;
}

void FakeRuleSet::setFault(FaultSwitch fault) {
    std::lock_guard lk(m_);
    fault_ = std::move(fault);
    // The counters restart with each switch, so skip and times count from this call on.
    spoiled_ = 0;
    changed_ = 0;
    skipped_ = 0;
    lastSpoiled_.clear();
}

int FakeRuleSet::spoiledCount() const {
    std::lock_guard lk(m_);
    return spoiled_;
}

int FakeRuleSet::changedCount() const {
    std::lock_guard lk(m_);
    return changed_;
}

QByteArray FakeRuleSet::lastSpoiled() const {
    std::lock_guard lk(m_);
    return lastSpoiled_;
}

// Expects m_ to be held by the caller, as both decide functions do; locking here would lock it
// twice. The counters are mutable because deciding is const.
FakeRuleSet::Decision FakeRuleSet::withFault(Decision d, const QByteArray& request) const {
    if (d.kind != Decision::Kind::Matched || fault_.fault == ReplyFault::None)
        return d;
    if (!request.startsWith(fault_.onlyFor) || (fault_.times >= 0 && spoiled_ >= fault_.times))
        return d;
    // A request that gets no answer anyway counts neither towards skip nor towards times.
    if (d.rule.action == FakeRule::Action::Silent)
        return d;
    // With skip 1 and times 1, the first matching request is answered whole, the second is
    // spoiled, and the third is whole again because spoiled_ has reached times.
    if (skipped_ < fault_.skip) {
        ++skipped_;
        return d;
    }
    ++spoiled_;
    lastSpoiled_ = request;
    FakeRule out = spoiled(d.rule, fault_.fault, fault_.lateMs);
    const auto bytes = [](const FakeRule& r) {
        QByteArray all;
        for (const ReplyPiece& piece : r.replies)
            all += piece.bytes;
        return all;
    };
    // Compares the action and the joined bytes only, so a different delay or split into pieces
    // does not count as a change.
    if (out.action != d.rule.action || bytes(out) != bytes(d.rule))
        ++changed_;
    d.rule = std::move(out);
    return d;
}

void FakeRuleSet::add(FakeRule rule) {
    std::lock_guard lk(m_);
    rules_.push_back(std::move(rule));
}

void FakeRuleSet::clear() {
    std::lock_guard lk(m_);
    rules_.clear();
}

void FakeRuleSet::setUnmatched(FakeRule::Action action, std::vector<ReplyPiece> replies) {
    std::lock_guard lk(m_);
    unmatched_ = FakeRule{QByteArray(), FakeRule::Match::Prefix, action, std::move(replies), {}};
}

FakeRuleSet::Decision FakeRuleSet::decideStream(const QByteArray& pending, bool final) const {
    std::lock_guard lk(m_);
    const FakeRule* best = nullptr;
    bool longerPossible = false;
    for (const FakeRule& r : rules_) {
        if (pending.startsWith(r.pattern)) {
            // The strict comparison lets the rule added first win among patterns of equal length.
            if (!best || r.pattern.size() > best->pattern.size())
                best = &r;
        } else if (r.pattern.startsWith(pending)) {
            // Here the input is a proper beginning of the pattern. With patterns 01 02 and 01 02
            // 00 08 and input 01 02 00, the first rule is best and the second may still come:
            // NeedMore with canSettle, or the first rule once `final` is set.
            longerPossible = true;
        }
    }
    if (longerPossible && (!final || !best))
        return {Decision::Kind::NeedMore, {}, 0, best != nullptr};
    if (!best)
        return {Decision::Kind::Unmatched, unmatched_, pending.size()};
    if (best->compute) {
        std::optional<ComputedReply> reply = best->compute(pending);
        // The rule is already chosen and only lacks input, so there is no shorter one to settle
        // for and `final` makes no difference.
        if (!reply)
            return {Decision::Kind::NeedMore, {}, 0, false};
        // At least one byte is used up, so a reply that leaves consumed at 0 still moves the input
        // on, and never more than has arrived.
        const qsizetype used = std::clamp<qsizetype>(reply->consumed, 1, pending.size());
        FakeRule answer = FakeRule::exact(pending.left(used), std::move(reply->replies));
        // Drop makes scheduleReplies queue the close behind the replies.
        if (reply->close)
            answer.action = FakeRule::Action::Drop;
        return withFault({Decision::Kind::Matched, std::move(answer), used}, pending.left(used));
    }
    const qsizetype used = best->match == FakeRule::Match::Exact ? best->pattern.size() : pending.size();
    return withFault({Decision::Kind::Matched, *best, used}, pending.left(used));
}

// Never asks for more: a datagram arrives whole, so a computed rule that returns nothing leaves it
// unmatched, and a computed reply's consumed count is not used.
FakeRuleSet::Decision FakeRuleSet::decideDatagram(const QByteArray& datagram) const {
    std::lock_guard lk(m_);
    const FakeRule* best = nullptr;
    for (const FakeRule& r : rules_) {
        const bool hit = r.match == FakeRule::Match::Exact ? datagram == r.pattern : datagram.startsWith(r.pattern);
        if (hit && (!best || r.pattern.size() > best->pattern.size()))
            best = &r;
    }
    if (!best)
        return {Decision::Kind::Unmatched, unmatched_, datagram.size()};
    if (best->compute) {
        std::optional<ComputedReply> reply = best->compute(datagram);
        if (!reply)
            return {Decision::Kind::Unmatched, unmatched_, datagram.size()};
        return withFault({Decision::Kind::Matched, FakeRule::exact(datagram, std::move(reply->replies)), datagram.size()},
                         datagram);
    }
    return withFault({Decision::Kind::Matched, *best, datagram.size()}, datagram);
}

void scheduleReplies(std::deque<Outgoing>& queue, const FakeRule& rule) {
    if (rule.action == FakeRule::Action::Silent)
        return;
    // Starts at the last queued due time if that is later than now, so answers never overtake each
    // other: with the queue ending in 300 ms, a piece delayed by 50 ms is due in 350 ms.
    FakeClock::time_point at = FakeClock::now();
    if (!queue.empty())
        at = std::max(at, queue.back().due);
    for (const ReplyPiece& piece : rule.replies) {
        // Holding carries over to all later pieces, and through the queue's last due time to later
        // answers too. Adding a delay to held(), the largest time point, would overflow.
        if (piece.delayMs < 0 || at == Outgoing::held())
            at = Outgoing::held();
        else
            at += std::chrono::milliseconds(piece.delayMs);
        queue.push_back({at, piece.bytes, false});
    }
    // The close shares the last piece's due time and stands behind it, so a held reply holds the
    // close as well.
    if (rule.action == FakeRule::Action::Drop)
        queue.push_back({at, QByteArray(), true});
}

int pollTimeout(int current, FakeClock::time_point due) {
    if (due == Outgoing::held())
        return current;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and make the poll loop spin until
    // the time came. A time already past gives 0 through the max below.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - FakeClock::now()).count();
    const int ms = static_cast<int>(std::max<long long>(0, left));
    return current < 0 ? ms : std::min(current, ms);
}

} // namespace testsupport
