#pragma once
#include <QByteArray>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

using FakeClock = std::chrono::steady_clock;

// A piece delay that holds the piece (and what follows it) until the test
// lets it go (FakeTcpDevice::releaseHeld): a late rest on the test's steps
// rather than on the wall clock.
constexpr int kHeldUntilReleased = -1;

// One piece of an answer, sent delayMs after the previous piece (or after
// the request for the first one).
struct ReplyPiece {
    QByteArray bytes;
    int delayMs = 0;
};

// A reply worked out from the request: how many bytes of the input it takes
// and what goes back.
struct ComputedReply {
    qsizetype consumed = 0;
    std::vector<ReplyPiece> replies;
    bool close = false; // the connection closed once the replies are out
};

// How a fake device answers a request. Requests are told apart by their
// bytes only, never by length fields inside them, except by a computed rule,
// which reads the request itself.
struct FakeRule {
    enum class Match { Exact, Prefix };
    enum class Action { Reply, Silent, Drop }; // Drop: close after the replies

    QByteArray pattern;
    Match match = Match::Exact;
    Action action = Action::Reply;
    std::vector<ReplyPiece> replies;
    // For a computed rule: given the input from the pattern on, the reply,
    // or nothing while more bytes are needed. It runs on the device's
    // thread, may keep state (a device that stores what it is sent), and is
    // called again with more input after returning nothing, so it should
    // change its state only when it answers.
    std::function<std::optional<ComputedReply>(const QByteArray& pending)> compute = {};

    static FakeRule exact(const QByteArray& request, const QByteArray& reply);
    static FakeRule exact(const QByteArray& request, std::vector<ReplyPiece> replies);
    static FakeRule prefix(const QByteArray& start, const QByteArray& reply);
    static FakeRule prefix(const QByteArray& start, std::vector<ReplyPiece> replies);
    static FakeRule silent(const QByteArray& request, Match match = Match::Exact);
    static FakeRule drop(const QByteArray& request, Match match = Match::Exact);
    static FakeRule computed(const QByteArray& start,
                             std::function<std::optional<ComputedReply>(const QByteArray& pending)> compute);
};

// Bytes from hex text such as "01 06 00 00" (blanks allowed).
QByteArray hexBytes(const char* hex);

// How a reply goes wrong, for the fault rows of the exchange tables: cut
// inside its data and nothing after; cut, the rest lateMs later; garbled
// (every byte changed, length kept); the link closed mid-reply; no reply;
// bare (another head alone, the device's refusal: the reply's first four
// bytes with the second one changed, 01 06 00 00 becoming 01 07 00 00);
// another head (that head with the rest of the reply behind it); the
// completion alone where data was due (a get's data frames left out and
// the completion behind them kept; where the data frame itself completes,
// that frame without items; where a head goes before the data, the head
// alone). A reply that carries no data (a set's completion) is left whole.
enum class ReplyFault { None, Cut, CutRestLate, Garbled, ClosedMidReply, NoReply, Bare, OtherHead, CompletionOnly };

// The faults of a table's rows, None excluded, and a name for each row.
const std::vector<ReplyFault>& replyFaults();
const char* replyFaultName(ReplyFault fault);
// The two faults of a reply's head (Bare, OtherHead), for the tables of
// replies that carry one.
const std::vector<ReplyFault>& headFaults();
// Both: every way a read's reply goes wrong, for the tables of reads.
const std::vector<ReplyFault>& readFaults();
// The reply faults and the completion alone: every way a register
// exchange's answer goes wrong, for the tables of the device windows that
// read items by register.
const std::vector<ReplyFault>& registerFaults();
// No fault first, then the reply faults and the device's refusal: the rows
// of a write whose answer decides what the device holds afterwards.
const std::vector<ReplyFault>& writeAnswerRows();

// The fault switch: spoils the replies to requests that begin with onlyFor
// (every request when empty), the first `times` of them (-1: all) after
// the first `skip` such requests were answered whole. A late rest of
// kHeldUntilReleased waits for the device's releaseHeld().
struct FaultSwitch {
    ReplyFault fault = ReplyFault::None;
    QByteArray onlyFor;
    int lateMs = 1500;
    int times = -1;
    int skip = 0;
};

// A reply as the fault leaves it (a rule that answers nothing is kept).
FakeRule spoiled(const FakeRule& rule, ReplyFault fault, int lateMs);

// Thread-safe rule list with the answer for input that no rule matches
// (by default: none).
class FakeRuleSet {
public:
    void add(FakeRule rule);
    void clear();
    void setUnmatched(FakeRule::Action action, std::vector<ReplyPiece> replies = {});
    // Puts the fault switch (ReplyFault::None turns it off).
    void setFault(FaultSwitch fault);
    void setFault(ReplyFault fault, const QByteArray& onlyFor = {}) { setFault(FaultSwitch{fault, onlyFor}); }
    // How many replies the switch has spoiled so far, and how many of them
    // it changed (the completion alone leaves a set's answer as it was).
    int spoiledCount() const;
    int changedCount() const;
    // The request whose reply the switch spoiled last (empty: none yet).
    QByteArray lastSpoiled() const;

    struct Decision {
        enum class Kind { Matched, NeedMore, Unmatched } kind;
        FakeRule rule;           // what to do (for Unmatched: the unmatched answer)
        qsizetype consumed = 0;  // bytes of the input used up
        bool canSettle = false;  // NeedMore although a shorter rule matches
    };
    // For a byte stream: the longest pattern at the start of `pending` wins.
    // An exact rule uses its pattern's bytes, a prefix rule all of pending.
    // While a longer pattern could still match: NeedMore; when a shorter
    // one matches already, `final` settles for it.
    Decision decideStream(const QByteArray& pending, bool final) const;
    // For a datagram: exact means the whole datagram.
    Decision decideDatagram(const QByteArray& datagram) const;

private:
    Decision withFault(Decision d, const QByteArray& request) const;

    mutable std::mutex m_;
    std::vector<FakeRule> rules_;
    FaultSwitch fault_;
    mutable int spoiled_ = 0;
    mutable int changed_ = 0;
    mutable int skipped_ = 0;
    mutable QByteArray lastSpoiled_;
    FakeRule unmatched_{QByteArray(), FakeRule::Match::Prefix, FakeRule::Action::Silent, {}, {}};
};

// Bytes due at a time (never, while held); `close` ends the connection once
// they are out.
struct Outgoing {
    static constexpr FakeClock::time_point held() { return FakeClock::time_point::max(); }
    FakeClock::time_point due;
    QByteArray bytes;
    bool close = false;
};

// Queues the rule's replies after what is queued already, keeping order.
void scheduleReplies(std::deque<Outgoing>& queue, const FakeRule& rule);

// Milliseconds until `due` for poll(), bounded by `current` (-1: none yet).
int pollTimeout(int current, FakeClock::time_point due);

} // namespace testsupport
