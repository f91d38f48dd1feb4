#pragma once
// A single-channel multiplexer on a loopback address of its own: it answers
// the hello, reports a finished search once the program has polled for it
// a given number of times, serves captures in segments, and records the
// settings image chunks it is sent.
#include "tests/support/FakeUdpPeer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <mutex>

namespace testsupport {

class FakeSingleMux {
public:
    // Port 0 lets the system choose.
    explicit FakeSingleMux(QString address = LoopbackAddress::next(), quint16 port = 0);

    void start();
    QString address() const { return peer_.address(); }
    quint16 port() const { return peer_.port(); }
    FakeUdpPeer& peer() { return peer_; }

    // What a read of this channel byte (0x30 the output, 0.. the inputs)
    // returns, in segments of segmentSize bytes (at least one segment).
    void setCapture(uint8_t channel, const QByteArray& bytes, int segmentSize = 1024);
    // Whether image chunks get a reply (they do by default).
    void setAnswersWrites(bool answers);
    // Only the first `chunks` image chunks get a reply (-1: every one), each
    // delayMs after its chunk came.
    void setWriteReplies(int chunks, int delayMs = 0);
    // A rule of the test's own; an exact rule wins over the device's own
    // prefix rules.
    void addRule(FakeRule rule);

    // The search completion goes out on the k-th poll after a search
    // request arrived (0: never).
    void completeSearchAfterPolls(int k);
    void poll();
    // For the window's wait hook: a poll, then every request answered.
    void settle();

    // The image chunks received (whole datagrams), and their payloads joined.
    QList<QByteArray> writtenChunks() const;
    QByteArray writtenImage() const;

    // The reply to a read of segment s: header, last segment, payload.
    static QByteArray segmentReply(uint8_t channel, int segment, int last, const QByteArray& payload);

private:
    void rebuildRules();

    FakeUdpPeer peer_;
    mutable std::mutex m_;
    std::map<uint8_t, std::pair<QByteArray, int>> captures_;
    std::vector<FakeRule> extra_;
    bool answersWrites_ = true;
    int answeredChunks_ = -1;
    int writeReplyDelayMs_ = 0;
    int completeAfter_ = 0;
    int polls_ = 0;
};

} // namespace testsupport
