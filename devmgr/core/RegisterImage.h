#pragma once
// The last item a device window received for every register it knows: the
// item's 4-byte header (parameter id, data length as received) and a fixed
// number of data bytes per register, from which the window's display
// routines read their values. One row per register says how many bytes are
// kept, how an item of it is judged whole, what an item shorter than that
// leaves in the bytes it does not carry (the old bytes, or a fill byte), and
// which routines show it. A register the device has not sent whole since
// the window opened, and that the operator has not typed into, is not
// written back (its bytes would be the window's, not the device's).
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class TBaseForm;

// How an item of a register is judged whole. Every row of a register image
// has one; none takes an item at any length.
class TWhole {
public:
    // The device always sends the row's kept size.
    static TWhole KeptSize();
    // A block of entries: `headerSize` bytes, then as many `entrySize`-byte
    // entries as its count field (`width` bytes, high byte first, at `at`)
    // says (a byte count: entrySize 1). An item of the row's kept size
    // carries all the window keeps of it, and is whole too.
    static TWhole CountField(int at, int width, int entrySize, int headerSize);
    // A section from `at` (its table_id byte): section_length + 3 bytes, or
    // the kept size; a table_id of 0xFF (stuffing) says there is none.
    static TWhole SectionLength(int at);
    // The window's own test of an item's data bytes (the kept size given).
    static TWhole By(std::function<bool(const QByteArray& data, int keptSize)> whole);

    bool Judge(const QByteArray& data, int keptSize) const { return m_judge(data, keptSize); }

private:
    explicit TWhole(std::function<bool(const QByteArray&, int)> judge) : m_judge(std::move(judge)) {}
    std::function<bool(const QByteArray&, int)> m_judge;
};

// Which data bytes of one item a write sends from what the window holds,
// which of them the operator typed, and how many bytes the device's last
// item carried: a short item may be written back only once it was typed
// into and every byte it did not carry that a write sends was typed (a
// field typed inside what came does not make up for one that never came).
// Marks are kept per bit, so a byte that holds several flags counts typed
// only once each flag a write sends was set. Every byte counts as sent
// until the window says it is not.
class TTypedFields {
public:
    explicit TTypedFields(int size = 0)
        : m_sent(size_t(std::max(size, 0)), uint8_t(0xFF)), m_typed(m_sent.size(), uint8_t(0)) {}
    // The last item carried the first `bytes` data bytes.
    void Carried(int bytes) { m_carried = bytes; }
    // No write sends the `width` bytes at `at` as the window holds them (the
    // device's alone, or bytes every write fills itself); or, `notSent`
    // false, the writes send them after all.
    void NotSent(int at, int width, bool notSent = true);
    // Of the byte at `at` a write sends only `bits` as the window holds
    // them (the flags it carries; the other bits are the write's own).
    void SentBits(int at, uint8_t bits);
    // The operator changed the field of `width` bytes at `at`; or all.
    void Mark(int at, int width);
    void MarkAll() { Mark(0, int(m_typed.size())); }
    // The operator changed the flags `bits` of the byte at `at`.
    void MarkBits(int at, uint8_t bits);
    // The operator changed part `part` of a value that `parts` controls set
    // together (a frequency's MHz and its kHz): the field counts typed
    // once every part was changed.
    void MarkPart(int at, int width, int part, int parts);
    // Every byte (every flag a write sends) of the field of `width` bytes
    // at `at` was typed.
    bool Marked(int at, int width) const;
    // The flags `bits` of the byte at `at` were typed.
    bool MarkedBits(int at, uint8_t bits) const;
    // Nothing came and nothing was typed (what showed them was rebuilt).
    void Forget();
    // The device's item came anew in a read: what the operator typed is gone
    // (the window shows the device's values again); what came stays.
    void Unmark() {
        std::fill(m_typed.begin(), m_typed.end(), uint8_t(0));
        m_parts.clear();
    }
    // The marks of `before` put back (what the device carried stays).
    void PutBackMarks(const TTypedFields& before) {
        m_typed = before.m_typed;
        m_parts = before.m_parts;
    }
    // Typed into, and every byte sent that the last item did not carry (all
    // before any came) was typed.
    bool Covered() const;
    // Of the byte at `at`, the bits the operator set (all of a value some of
    // whose parts were typed: its window gives the parts not typed as the
    // device sent them), and the bits a write sends as the window holds
    // them; what a write lays on the device's bytes (LaidOn).
    uint8_t TypedAt(int at) const;
    uint8_t SentAt(int at) const;
    // Part `part` of the value of `width` bytes at `at` was typed.
    bool PartTyped(int at, int width, int part) const;

private:
    int m_carried = 0;
    // Per byte, the bits a write sends and the bits typed.
    std::vector<uint8_t> m_sent;
    std::vector<uint8_t> m_typed;
    // The parts typed so far of a field several controls set, by its place.
    std::map<std::pair<int, int>, unsigned> m_parts;
};

class TRegisterImage {
public:
    // Bytes an item does not carry keep what they held (zeros at first).
    static constexpr int KeepOld = -1;
    // The width of a field that is the whole register (one value).
    static constexpr int WholeRegister = 1 << 20;

    struct Row {
        Row(int id, int keptSize, TWhole whole, std::function<void()> display = {},
            std::function<void()> always = {}, int fill = KeepOld)
            : id(id), keptSize(keptSize), whole(std::move(whole)), fill(fill), display(std::move(display)),
              always(std::move(always)) {}
        int id;
        int keptSize;
        // When an item of the register came whole.
        TWhole whole;
        int fill;
        // Shows the item in the window's content (built at the first show).
        std::function<void()> display;
        // What runs for every item, before the first show too (the tile,
        // the log, the channel's lists and counters).
        std::function<void()> always;
        // What runs when a get's answer came without the item: a read that
        // waits for it ends there, as for an item that came cut.
        std::function<void()> missed;
        Row&& WhenMissed(std::function<void()> handler) && {
            missed = std::move(handler);
            return std::move(*this);
        }
    };

    void AddRows(std::vector<Row> rows);
    const Row* RowOf(int id) const;
    // Test seam: only the tests use it.
    const std::vector<Row>& Rows() const { return m_rows; }

    // The bytes a register holds before any item came (its defaults): the
    // whole item, header included, cut at the kept size.
    void Seed(int id, const QByteArray& item);
    // The row's fill, then the item cut at the kept size. False (nothing
    // kept) for an id without a row. An item that answers a read (not a
    // poll's) takes the register's typed marks off: the window shows the
    // device's values again, and an untouched write sends them.
    bool Store(int id, const QByteArray& data, bool read = true);
    // An item asked for did not come at all: not whole, and nothing of it
    // carried (the bytes held stay as they were).
    void NeverCame(int id);
    bool Received(int id) const;
    // The last item came whole by the row's rule. A short one is not whole,
    // whatever an earlier whole item left in the bytes it does not carry.
    bool Whole(int id) const;
    // The operator changed the register's values: all of them, or the field
    // of `width` data bytes at `at`.
    void MarkTyped(int id);
    void MarkTyped(int id, int at, int width);
    // The flags `bits` of data byte `at`; or part `part` of the `parts`
    // that together set the field of `width` data bytes at `at`.
    void MarkTypedBits(int id, int at, uint8_t bits);
    void MarkTypedPart(int id, int at, int width, int part, int parts);
    // The register's marks as they stand, and putting them back: an edit
    // the window refused leaves them as they were before it.
    std::optional<TTypedFields> TypedMarks(int id) const;
    void PutBackMarks(int id, const TTypedFields& before);
    // No write sends these data bytes of the register as the image holds
    // them (the device's alone, or filled by every write itself): they need
    // no typing when an item did not carry them. `notSent` false: a write
    // sends them after all (a write whose length depends on the device).
    void NotSent(int id, int at, int width, bool notSent = true);
    // Of data byte `at` a write sends only the flags `bits`.
    void SentBits(int id, int at, uint8_t bits);
    // Typed into, and every byte a write sends that the device did not send
    // in its last item (all of them before any came) was typed.
    bool Typed(int id) const;
    // The field of `width` data bytes at `at` was typed.
    bool Typed(int id, int at, int width) const;
    bool TypedBits(int id, int at, uint8_t bits) const;
    // The window dropped what it showed of the register (it rebuilt the
    // records the items went into): as before any item came, nothing typed.
    void Forget(int id);
    // What a write may send: come whole, or typed where it did not come.
    bool Sendable(int id) const { return Whole(id) || Typed(id); }
    // Whether an item of this data is whole by its row's rule (ids without a
    // row: yes, nothing of them is kept).
    bool ItemWhole(int id, const QByteArray& data) const;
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
    std::map<int, TTypedFields> m_typed;
};

// A list the device sends as several items of one register (a table in
// halves, entries one or two an item). Each item is judged at its own
// index: the list is whole only once the device's count came and every item
// it counts came whole; an item that never came leaves a gap there. What the
// operator typed is kept per row (an entry, a slot): an item that did not
// come whole may go only once every row of it was typed. A row of the last
// item past both the rows the device counts and those the window holds is
// the write's padding (the empty second entry of an odd list), nobody's to
// type.
class TItemList {
public:
    explicit TItemList(int rowsPerItem = 1) : m_rowsPerItem(std::max(rowsPerItem, 1)) {}
    ~TItemList();
    TItemList(const TItemList&) = delete;
    TItemList& operator=(const TItemList&) = delete;

    // The window whose reads end the list's reads, the list's name in the
    // tests, and (when given) the rows an item carries.
    void Belongs(TBaseForm& window, QString name, int rowsPerItem = 0);
    // Test seam: only the tests use these two.
    const QString& Name() const { return m_name; }
    int RowsPerItem() const { return m_rowsPerItem; }

    // A read of the list begins: nothing came, nothing typed.
    void Emptied();
    // The device counts `items` items in the list; and, when given, the
    // rows they carry.
    void Counted(int items, int rows = -1) {
        m_count = std::max(items, 0);
        m_countedRows = rows;
    }
    // The window holds `rows` rows of the list now.
    void Holds(int rows) { m_heldRows = rows; }
    // Item `index` came, whole by its rule or not.
    void Took(int index, bool whole);
    // The operator set every field of row `row` (a row added, changed or
    // removed).
    void MarkTyped(int row) { m_typedRows.insert(row); }
    // The items the device counts; -1 before its count came.
    int Count() const { return m_count; }
    bool CameWhole(int index) const;
    // Item `index` may be written: it came whole, every row of it was
    // typed, or it lies past what the device counts.
    bool Sendable(int index) const;
    // The count came and every item it counts came whole.
    bool Whole() const;
    // The count came and every item it counts may be written.
    bool Sendable() const;
    bool Typed() const { return !m_typedRows.empty(); }
    // The operator set every row from `first` on, `rows` of them.
    bool RowsTyped(int first, int rows) const;
    // Read since the last end and not yet whole.
    bool Open() const { return m_reading && !Whole(); }
    // The window's read ended: false when the list was read in it and did
    // not come whole.
    bool EndRead();

private:
    bool rowsTyped(int index) const;

    int m_rowsPerItem;
    TBaseForm* m_window = nullptr;
    QString m_name;
    int m_count = -1;
    int m_countedRows = -1;
    int m_heldRows = -1;
    // Per index, whether the item came whole.
    std::map<int, bool> m_items;
    std::set<int> m_typedRows;
    bool m_reading = false;
};
