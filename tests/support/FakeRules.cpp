#include "tests/support/FakeRules.h"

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

FakeRule FakeRule::computed(const QByteArray& start,
                           std::function<std::optional<ComputedReply>(const QByteArray& pending)> compute) {
    return FakeRule{start, Match::Prefix, Action::Reply, {}, std::move(compute)};
}

QByteArray hexBytes(const char* hex) {
    QByteArray text(hex);
    text.replace(' ', QByteArray());
    return QByteArray::fromHex(text);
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
            if (!best || r.pattern.size() > best->pattern.size())
                best = &r;
        } else if (r.pattern.startsWith(pending)) {
            longerPossible = true;
        }
    }
    if (longerPossible && (!final || !best))
        return {Decision::Kind::NeedMore, {}, 0, best != nullptr};
    if (!best)
        return {Decision::Kind::Unmatched, unmatched_, pending.size()};
    if (best->compute) {
        std::optional<ComputedReply> reply = best->compute(pending);
        if (!reply)
            return {Decision::Kind::NeedMore, {}, 0, false};
        const qsizetype used = std::clamp<qsizetype>(reply->consumed, 1, pending.size());
        FakeRule answer = FakeRule::exact(pending.left(used), std::move(reply->replies));
        if (reply->close)
            answer.action = FakeRule::Action::Drop;
        return {Decision::Kind::Matched, std::move(answer), used};
    }
    const qsizetype used = best->match == FakeRule::Match::Exact ? best->pattern.size() : pending.size();
    return {Decision::Kind::Matched, *best, used};
}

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
        return {Decision::Kind::Matched, FakeRule::exact(datagram, std::move(reply->replies)), datagram.size()};
    }
    return {Decision::Kind::Matched, *best, datagram.size()};
}

void scheduleReplies(std::deque<Outgoing>& queue, const FakeRule& rule) {
    if (rule.action == FakeRule::Action::Silent)
        return;
    FakeClock::time_point at = FakeClock::now();
    if (!queue.empty())
        at = std::max(at, queue.back().due);
    for (const ReplyPiece& piece : rule.replies) {
        at += std::chrono::milliseconds(piece.delayMs);
        queue.push_back({at, piece.bytes, false});
    }
    if (rule.action == FakeRule::Action::Drop)
        queue.push_back({at, QByteArray(), true});
}

int pollTimeout(int current, FakeClock::time_point due) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - FakeClock::now()).count();
    const int ms = static_cast<int>(std::max<long long>(0, left));
    return current < 0 ? ms : std::min(current, ms);
}

} // namespace testsupport
