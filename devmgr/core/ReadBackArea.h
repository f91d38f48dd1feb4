#pragma once
// An area a read fills from numbered blocks: the blocks of an output's
// packet memory, the parts of an input's table stream, the pieces of a
// channel's slots, or one item a key (an output's program table). A key (the output, input or channel) is put together
// from its own blocks only: the area starts afresh (filled) with the first
// block of a read or a block of another key, notes which of the key's blocks
// came whole, and hands the blocks on only once every block 0..B-1 of the
// key came whole. A key whose block never came or came short fails: nothing
// of it is handed on, and the read it belongs to is not complete (its end
// line is the failure text, TBaseForm::LogReadDone). Every area registers
// with its window, whose read ends and lost links end the area's read.
//
// Writes ask per key whether it may go out: only once it came whole in its
// last read.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class TBaseForm;
class TRegisterImage;

// The data bytes a register's last item carried: its kept bytes up to the
// length the item gave, never bytes an earlier item or the fill left.
QByteArray CarriedBytes(const TRegisterImage& image, int id);

struct TReadBackLayout {
    // The area as a box or a test names it.
    QString name;
    int blockBytes = 0;
    int maxBlocks = 0;
    char fill = char(0xFF);
    // What a key's last block holds when whole: blockBytes (0), this many
    // bytes, or any count from 1 to blockBytes (-1).
    int lastBlockBytes = 0;
    // A key that came whole grows when a block past its last comes in the
    // same read (a device that may stop after block 1 or go on to block 6).
    bool grows = false;
    // The blocks come after the window's counted read has ended (they are
    // read on behind it): the window ends the area's reads itself, and a
    // lost link ends them.
    bool readOnBehind = false;
    // Blocks carry any count up to blockBytes, as their own datagram says
    // (a capture sent in segments): a key's blocks are handed on one after
    // the other, each as long as it came.
    bool anySize = false;
};

class TReadBackArea {
public:
    // `whole` parses a key's blocks (the last as long as it came); `failed`
    // leaves the key as a failed read leaves it.
    using TWhole = std::function<void(int key, QByteArrayView blocks)>;
    using TFailed = std::function<void(int key)>;

    TReadBackArea(TBaseForm& window, TReadBackLayout layout, TWhole whole, TFailed failed);
    ~TReadBackArea();
    TReadBackArea(const TReadBackArea&) = delete;
    TReadBackArea& operator=(const TReadBackArea&) = delete;

    const TReadBackLayout Layout;

    // ---- the blocks of a read ----
    // Block `index` of the `blocks` the key has, as the item carried it. A
    // count past the area or an index past the count fails the key.
    void Take(int key, int index, int blocks, QByteArrayView bytes);
    // The read of `key` was asked: a key none of whose blocks comes before
    // the read ends fails.
    void Expect(int key);
    // For blocks that name neither key nor index: a read of `key` begins
    // (what was open fails, for an earlier read), and each block that comes
    // is the next.
    void Begin(int key);
    void TakeNext(int blocks, QByteArrayView bytes);
    // The area emptied: a key still open fails.
    void Clear();
    // The read was called off before its blocks were asked: nothing fails.
    void CallOff();
    // The read ended (its end line is chosen, or the link went down): a key
    // still open fails. False when a key failed since the last end.
    bool EndRead();
    // Some blocks of a key came, not yet all.
    bool Open() const { return m_open; }
    // A key was asked none of whose blocks came yet.
    bool Expecting() const { return !m_expected.empty(); }
    // The bytes the blocks of the open key hold so far (0 when none is open).
    qsizetype HeldBytes() const;
    // The area's bytes as the blocks left them.
    // Test seam: only the tests use it.
    QByteArrayView Held() const { return m_bytes; }

    // ---- what a write may send ----
    // The key's last read came whole.
    bool CameWhole(int key) const;
    // What held the key was made anew: nothing of it came, nothing changed.
    void Forget(int key);
    // A write may send the key: it came whole in its last read. Content
    // that merely differs from what the window showed tells nothing of
    // which fields the operator set, so what never came stays out.
    bool Sendable(int key) const { return CameWhole(key); }

private:
    void startAfresh(int key);
    void settleWhole();
    void fail(int key);
    int expectedBytes(int index, int blocks) const;

    TBaseForm& m_window;
    TWhole m_whole;
    TFailed m_failed;
    QByteArray m_bytes;
    // The assembly: its key, block count, blocks come whole, blocks taken.
    bool m_open = false;
    int m_key = -1;
    int m_blocks = 0;
    std::vector<bool> m_arrived;
    std::vector<int> m_sizes;
    int m_taken = 0;
    int m_lastBytes = 0;
    // A key that came whole and may still grow in this read.
    bool m_growable = false;
    bool m_failedSinceEnd = false;
    std::vector<int> m_expected;
    // The keys that came whole in their last read.
    std::map<int, bool> m_keys;
};
