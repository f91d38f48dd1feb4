#pragma once
// The last item a device window received for every register it knows: the
// item's 4-byte header (parameter id, data length as received) and a fixed
// number of data bytes per register, from which the window's display
// routines read their values. One row per register says how many bytes are
// kept, what an item shorter than that leaves in the bytes it does not carry
// (the old bytes, or a fill byte), and which routines show it. A register
// the device has not sent whole since the window opened, and that the
// operator has not typed into, is not written back (its bytes would be the
// window's, not the device's).
#include <QByteArray>

#include <functional>
#include <map>
#include <vector>

class TRegisterImage {
public:
    // Bytes an item does not carry keep what they held (zeros at first).
    static constexpr int KeepOld = -1;

    struct Row {
        int id = 0;
        int keptSize = 0;
        int fill = KeepOld;
        // Shows the item in the window's content (built at the first show).
        std::function<void()> display = {};
        // What runs for every item, before the first show too (the tile,
        // the log, the channel's lists and counters).
        std::function<void()> always = {};
    };

    void AddRows(std::vector<Row> rows);
    // Registers the device always sends at their kept size: a shorter item
    // of these did not come whole. Items of the other rows vary in length
    // and count as whole at any length.
    void SetFixedSize(const std::vector<int>& ids);
    // A register whose items are whole from this many bytes on.
    void SetWholeSize(int id, int size) { m_wholeSize[id] = size; }
    const Row* RowOf(int id) const;

    // The bytes a register holds before any item came (its defaults): the
    // whole item, header included, cut at the kept size.
    void Seed(int id, const QByteArray& item);
    // The row's fill, then the item cut at the kept size. False (nothing
    // kept) for an id without a row.
    bool Store(int id, const QByteArray& data);
    bool Received(int id) const;
    // Every kept byte came from the device: an item of the kept size, or a
    // shorter one over bytes a whole item left (KeepOld).
    bool Whole(int id) const;
    // The operator changed one of the register's values.
    void MarkTyped(int id);
    bool Typed(int id) const;
    // What a write may send: come whole, or typed.
    bool Sendable(int id) const { return Whole(id) || Typed(id); }
    // Whether an item of this data would fill the row (ids without a row: yes).
    bool FillsRow(int id, qsizetype dataSize) const;
    // Header and kept bytes; the data bytes alone; the data length the
    // device gave.
    QByteArray Item(int id) const;
    QByteArray Data(int id) const;
    int Length(int id) const;
    // Big-endian unsigned value of `width` data bytes from `at` (0 past the
    // kept bytes).
    quint64 Value(int id, int at, int width) const;

    // The ids received so far, in row order.
    // Test seam: only the tests use it.
    std::vector<int> ReceivedIds() const;

private:
    std::vector<Row> m_rows;
    std::map<int, QByteArray> m_items;
    std::map<int, bool> m_received;
    std::map<int, bool> m_whole;
    std::map<int, int> m_wholeSize;
    std::map<int, bool> m_typed;
};

// A list the device sends as several items of one register (a table in
// halves, one entry an item): it may be written back once every item since
// the list was last emptied came whole up to the one the device marks as its
// last, or after the operator changed it.
class TItemList {
public:
    void Emptied() { m_received = m_short = m_typed = m_ended = false; }
    void Took(bool whole, bool last) {
        m_received = true;
        m_short = m_short || !whole;
        m_ended = m_ended || last;
    }
    void MarkTyped() { m_typed = true; }
    bool Sendable() const { return m_typed || (m_received && m_ended && !m_short); }

private:
    bool m_received = false;
    bool m_short = false;
    bool m_typed = false;
    // The item the device marks as the list's last has come.
    bool m_ended = false;
};
