/*
 * Answers over UDP by turning its settings into rules for a FakeUdpPeer. The setters that change
 * replies store their value under m_ and then have rebuildRules() write the whole rule set anew.
 * The search completion runs apart from the rules: poll() counts calls once a search request is in
 * the peer's record and sends the datagram itself. The chunks and the image are read back from
 * that same record.
 */
#include "tests/support/FakeSingleMux.h"

#include <optional>

namespace testsupport {
namespace {

const QByteArray kHello = hexBytes("20 12 00 01 02 00 06 00 90 00 02 00 00");
const QByteArray kWriteStart = hexBytes("20 12 30 01 01");

bool isSearch(const QByteArray& d) {
    return d.size() == 12 && d.startsWith(QByteArray("\x20\x12", 2)) && d[4] == 0x03;
}

} // namespace

FakeSingleMux::FakeSingleMux(QString address, quint16 port) : peer_(std::move(address), port) {
    rebuildRules();
}

void FakeSingleMux::start() {
    peer_.start();
}

// Both length fields are big-endian and count what follows them: n + 2 covers the segment and last
// bytes, n + 6 also the four bytes before those. For 1024 payload bytes they are 04 06 and 04 02.
// `last` is the index of the last segment, not the number of segments.
QByteArray FakeSingleMux::segmentReply(uint8_t channel, int segment, int last, const QByteArray& payload) {
    const int n = int(payload.size());
    QByteArray d;
    for (int b : {0x20, 0x12, int(channel), 0x01, 0x02, (n + 6) >> 8, (n + 6) & 0xFF, 0x00, 0x90, (n + 2) >> 8,
                  (n + 2) & 0xFF, segment, last})
        d += char(b);
    return d + payload;
}

void FakeSingleMux::setCapture(uint8_t channel, const QByteArray& bytes, int segmentSize) {
    {
        // The lock must end before rebuildRules(), which takes the same non-recursive mutex; the
        // other setters keep to this too.
        std::lock_guard lk(m_);
        captures_[channel] = {bytes, segmentSize};
    }
    rebuildRules();
}

void FakeSingleMux::setAnswersWrites(bool answers) {
    {
        std::lock_guard lk(m_);
        answersWrites_ = answers;
    }
    rebuildRules();
}

void FakeSingleMux::setWriteReplies(int chunks, int delayMs) {
    {
        std::lock_guard lk(m_);
        answeredChunks_ = chunks;
        writeReplyDelayMs_ = delayMs;
    }
    rebuildRules();
}

void FakeSingleMux::addRule(FakeRule rule) {
    {
        std::lock_guard lk(m_);
        extra_.push_back(std::move(rule));
    }
    rebuildRules();
}

void FakeSingleMux::rebuildRules() {
    std::lock_guard lk(m_);
    FakeRuleSet& rules = peer_.rules();
    rules.clear();
    // The hello reads segment 0 of input 0: with a capture there, the
    // capture answers it.
    if (!captures_.count(0))
        rules.add(FakeRule::exact(kHello, segmentReply(0, 0, 0, QByteArray(2, '\0'))));
    for (const auto& [channel, capture] : captures_) {
        const auto& [bytes, size] = capture;
        // Rounds up: 2500 bytes at 1024 make 3 segments, the last with 452 bytes. An empty capture
        // still gets one empty segment. The size divides here, so it must be above zero.
        const int segments = std::max<int>(1, int((bytes.size() + size - 1) / size));
        for (int s = 0; s < segments; ++s) {
            QByteArray request = hexBytes("20 12 00 01 02 00 06 00 90 00 02");
            request[2] = char(channel);
            request += char(s);
            rules.add(FakeRule::prefix(request, segmentReply(channel, s, segments - 1, bytes.mid(qsizetype(s) * size, size))));
        }
    }
    // The computed rule is needed only for a limit or a delay; otherwise the plain prefix rule
    // below answers each chunk.
    if (answersWrites_ && (answeredChunks_ >= 0 || writeReplyDelayMs_ > 0)) {
        const int chunks = answeredChunks_;
        const int delay = writeReplyDelayMs_;
        rules.add(FakeRule::computed(kWriteStart, [chunks, delay](const QByteArray& d) -> std::optional<ComputedReply> {
            // Byte 11 is compared with the limit: with chunks at 2, the values 0 and 1 are
            // answered and 2 is not. The size check keeps that read inside the datagram.
            if (d.size() < 13 || (chunks >= 0 && uint8_t(d[11]) >= chunks))
                return ComputedReply{};
            return ComputedReply{d.size(), {{kWriteStart, delay}}};
        }));
    } else if (answersWrites_)
        rules.add(FakeRule::prefix(kWriteStart, kWriteStart));
    else
        rules.add(FakeRule::silent(kWriteStart, FakeRule::Match::Prefix));
    // clear() dropped the test's own rules as well, so they are put back on each rebuild.
    for (const FakeRule& r : extra_)
        rules.add(r);
}

void FakeSingleMux::completeSearchAfterPolls(int k) {
    std::lock_guard lk(m_);
    completeAfter_ = k;
    polls_ = 0;
}

void FakeSingleMux::poll() {
    {
        std::lock_guard lk(m_);
        if (completeAfter_ == 0)
            return;
    }
    // The program polls right after it sent its search: count from when the
    // request is here.
    std::optional<FakeUdpPeer::Datagram> search;
    // At most 200 waits of 10 ms, about two seconds. The inner loop does not stop at a match, so
    // the last search in the record is the one answered.
    for (int tries = 0; !search && tries < 200; ++tries) {
        const QList<FakeUdpPeer::Datagram> got = peer_.received();
        for (const FakeUdpPeer::Datagram& d : got)
            if (isSearch(d.data))
                search = d;
        if (!search)
            peer_.waitForDatagrams(int(got.size()) + 1, 10);
    }
    if (!search)
        return;
    {
        std::lock_guard lk(m_);
        // Equality makes the completion go out once: with 2, the first poll only counts, the
        // second sends, the third does nothing. Polls that found no search are not counted, and
        // only completeSearchAfterPolls() starts the count again.
        if (++polls_ != completeAfter_)
            return;
    }
    // The request's head, then "搜索完成" in GBK from byte 11.
    peer_.sendTo(search->address, search->port, search->data.left(11) + hexBytes("CB D1 CB F7 CD EA B3 C9"));
}

void FakeSingleMux::settle() {
    poll();
    peer_.waitIdle(5000);
}

QList<QByteArray> FakeSingleMux::writtenChunks() const {
    QList<QByteArray> chunks;
    for (const FakeUdpPeer::Datagram& d : peer_.received())
        if (d.data.startsWith(kWriteStart))
            chunks << d.data;
    return chunks;
}

QByteArray FakeSingleMux::writtenImage() const {
    QByteArray image;
    // Drops the 13 bytes ahead of each payload. Chunks are joined as recorded, so one sent twice
    // appears twice.
    for (const QByteArray& c : writtenChunks())
        image += c.mid(13);
    return image;
}

} // namespace testsupport
