#pragma once
// The last item a device window received for every register it knows: the
// item's 4-byte header (parameter id, data length as received) and a fixed
// number of data bytes per register, from which the window's display
// routines read their values. One row per register says how many bytes are
// kept, what an item shorter than that leaves in the bytes it does not carry
// (the old bytes, or a fill byte), and which routines show it.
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
    const Row* RowOf(int id) const;

    // The bytes a register holds before any item came (its defaults): the
    // whole item, header included, cut at the kept size.
    void Seed(int id, const QByteArray& item);
    // The row's fill, then the item cut at the kept size. False (nothing
    // kept) for an id without a row.
    bool Store(int id, const QByteArray& data);
    bool Received(int id) const;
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
};
