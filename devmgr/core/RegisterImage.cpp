/*
 * Holds for each register the bytes last received, the bits the operator typed and the bits a
 * write sends, and from these decides whether a write may go out. AddRows sets up the buffers, and
 * the calls that change a register do nothing for an id it has not added. Store judges and copies
 * an item and notes how many bytes it carried; Covered then asks typed marks for the rest alone.
 * TItemList applies the same idea to lists that span several items, with one flag per item and
 * typed marks per row.
 */
#include "devmgr/core/RegisterImage.h"

#include "devmgr/core/Base_Form.h"

#include <algorithm>
#include <optional>

namespace {

// Big-endian unsigned value of `width` bytes from `at`; none past the data.
std::optional<quint64> field(const QByteArray& data, int at, int width) {
    if (at < 0 || width < 0 || at + width > data.size())
        return std::nullopt;
    quint64 v = 0;
    // The cast stops a byte such as 0x80 from being sign-extended where char is signed, which
    // would set the higher bits of the result.
    for (int i = at; i < at + width; ++i)
        v = (v << 8) | uint8_t(data[i]);
    return v;
}

} // namespace

// Clamped to the kept bytes, so a width of WholeRegister simply reaches the end. It replaces the
// byte's whole mask, including one set earlier by SentBits.
void TTypedFields::NotSent(int at, int width, bool notSent) {
    for (int i = std::max(at, 0); i < std::min(at + width, int(m_sent.size())); ++i)
        m_sent[size_t(i)] = notSent ? 0 : 0xFF;
}

void TTypedFields::SentBits(int at, uint8_t bits) {
    if (at >= 0 && at < int(m_sent.size()))
        m_sent[size_t(at)] = bits;
}

bool TTypedFields::Marked(int at, int width) const {
    if (at < 0 || width <= 0 || at + width > int(m_typed.size()))
        return false;
    // A byte no write sends has mask 0, which any marks would satisfy, so it is tested against
    // 0xFF and counts only when fully marked.
    for (int i = at; i < at + width; ++i)
        if (!MarkedBits(i, m_sent[size_t(i)] ? m_sent[size_t(i)] : 0xFF))
            return false;
    return true;
}

bool TTypedFields::MarkedBits(int at, uint8_t bits) const {
    return at >= 0 && at < int(m_typed.size()) && (m_typed[size_t(at)] & bits) == bits;
}

void TTypedFields::Forget() {
    m_carried = 0;
    std::fill(m_typed.begin(), m_typed.end(), uint8_t(0));
    m_parts.clear();
}

void TTypedFields::Mark(int at, int width) {
    for (int i = std::max(at, 0); i < std::min(at + width, int(m_typed.size())); ++i)
        m_typed[size_t(i)] = 0xFF;
}

void TTypedFields::MarkBits(int at, uint8_t bits) {
    if (at >= 0 && at < int(m_typed.size()))
        m_typed[size_t(at)] |= bits;
}

// Each part sets one bit under the key (at, width), so all parts must name the field alike. With
// two parts, part 0 gives 1 and part 1 makes it 3, which equals (1 << 2) - 1, and the field is
// marked.
void TTypedFields::MarkPart(int at, int width, int part, int parts) {
    unsigned& typed = m_parts[{at, width}];
    typed |= 1u << part;
    if (typed == (1u << parts) - 1)
        Mark(at, width);
}

bool TTypedFields::Covered() const {
    // Not typed into at all: nothing is the operator's.
    if (std::all_of(m_typed.begin(), m_typed.end(), [](uint8_t bits) { return bits == 0; }))
        return false;
    // Bytes the item carried are skipped. Past them, a byte with sent mask 0x03 and typed bits
    // 0x01 leaves 0x02 and fails, while a byte with mask 0 needs nothing.
    for (int i = std::max(m_carried, 0); i < int(m_typed.size()); ++i)
        if ((m_sent[size_t(i)] & ~m_typed[size_t(i)]) != 0)
            return false;
    return true;
}

uint8_t TTypedFields::TypedAt(int at) const {
    if (at < 0 || at >= int(m_typed.size()))
        return 0;
    uint8_t bits = m_typed[size_t(at)];
    // The end is summed in 64 bits so that a very large width cannot overflow int.
    for (const auto& [field, parts] : m_parts)
        if (parts != 0 && at >= field.first && qint64(at) < qint64(field.first) + field.second)
            bits = 0xFF;
    return bits;
}

uint8_t TTypedFields::SentAt(int at) const {
    return at >= 0 && at < int(m_sent.size()) ? m_sent[size_t(at)] : uint8_t(0xFF);
}

bool TTypedFields::PartTyped(int at, int width, int part) const {
    const auto it = m_parts.find({at, width});
    // Marked refuses a field that runs past the register, so the width is cut for it; the lookup
    // above keeps the uncut width, which is the key MarkPart used.
    return Marked(at, std::min(width, int(m_typed.size()) - at)) || (it != m_parts.end() && (it->second >> part) & 1u);
}

TWhole TWhole::KeptSize() {
    return TWhole([](const QByteArray& data, int keptSize) { return data.size() >= keptSize; });
}

TWhole TWhole::CountField(int at, int width, int entrySize, int headerSize) {
    return TWhole([=](const QByteArray& data, int keptSize) {
        if (data.size() >= keptSize)
            return true;
        const auto count = field(data, at, width);
        // The size test must come before the subtraction, as a negative difference would turn into
        // a huge unsigned number. With a 2-byte header and 4-byte entries, 10 bytes hold 2
        // entries; a count of 3 needs 14 and fails.
        return count && data.size() >= headerSize && quint64(data.size() - headerSize) >= *count * quint64(entrySize);
    });
}

TWhole TWhole::SectionLength(int at) {
    return TWhole([at](const QByteArray& data, int keptSize) {
        if (data.size() >= keptSize)
            return true;
        // Stuffing where a table_id would be: the place holds no section.
        if (at < data.size() && uint8_t(data[at]) == 0xFF)
            return true;
        const auto length = field(data, at + 1, 2);
        // The low 12 bits are the length, and 3 covers the table_id and the two length bytes:
        // 0xB014 gives 20, so 23 bytes are needed from `at`.
        return length && data.size() - at >= qsizetype((*length & 0x0FFF) + 3);
    });
}

TWhole TWhole::By(std::function<bool(const QByteArray& data, int keptSize)> whole) {
    return TWhole(std::move(whole));
}

void TRegisterImage::AddRows(std::vector<Row> rows) {
    for (Row& row : rows) {
        QByteArray item(4 + std::max(row.keptSize, 0), char(0));
        item[0] = char((row.id >> 8) & 0xFF);
        item[1] = char(row.id & 0xFF);
        m_items[row.id] = item;
        m_typed[row.id] = TTypedFields(row.keptSize);
        // Moved last, since the lines above still read the row.
        m_rows.push_back(std::move(row));
    }
}

// The pointer goes into m_rows, so it must not be held across AddRows, which may move the rows.
const TRegisterImage::Row* TRegisterImage::RowOf(int id) const {
    for (const Row& row : m_rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Leaves the received, whole and typed state alone, so defaults by themselves never make a
// register sendable.
void TRegisterImage::Seed(int id, const QByteArray& item) {
    const auto it = m_items.find(id);
    if (it == m_items.end())
        return;
    std::copy_n(item.constData(), std::min(item.size(), it->second.size()), it->second.begin());
}

bool TRegisterImage::Store(int id, const QByteArray& data, bool read) {
    const Row* row = RowOf(id);
    if (!row)
        return false;
    QByteArray& item = m_items[id];
    // Bytes an earlier item left past a short one are not this item's.
    m_whole[id] = row->whole.Judge(data, row->keptSize);
    // The fill has to precede the copy, or it would wipe the bytes just received.
    if (row->fill != KeepOld)
        std::fill(item.begin() + 4, item.end(), char(row->fill));
    // The length is the one received, not the one kept: 300 bytes store 0x01 0x2C even if the row
    // keeps 100.
    item[2] = char((data.size() >> 8) & 0xFF);
    item[3] = char(data.size() & 0xFF);
    const qsizetype n = std::min<qsizetype>(data.size(), row->keptSize);
    std::copy_n(data.constData(), n, item.begin() + 4);
    TTypedFields& typed = m_typed[id];
    typed.Carried(int(n));
    if (read)
        typed.Unmark();
    m_received[id] = true;
    return true;
}

// With nothing carried, Covered checks from byte 0. Typed marks and the received flag stay.
void TRegisterImage::NeverCame(int id) {
    if (!RowOf(id))
        return;
    m_whole[id] = false;
    m_typed[id].Carried(0);
}

bool TRegisterImage::Received(int id) const {
    const auto it = m_received.find(id);
    return it != m_received.end() && it->second;
}

bool TRegisterImage::Whole(int id) const {
    const auto it = m_whole.find(id);
    return it != m_whole.end() && it->second;
}

void TRegisterImage::MarkTyped(int id) {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        it->second.MarkAll();
}

void TRegisterImage::MarkTyped(int id, int at, int width) {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        it->second.Mark(at, width);
}

void TRegisterImage::MarkTypedBits(int id, int at, uint8_t bits) {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        it->second.MarkBits(at, bits);
}

void TRegisterImage::MarkTypedPart(int id, int at, int width, int part, int parts) {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        it->second.MarkPart(at, width, part, parts);
}

std::optional<TTypedFields> TRegisterImage::TypedMarks(int id) const {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        return it->second;
    return std::nullopt;
}

// The marks must come from the same register: the vector is replaced whole, and Covered indexes
// m_sent by its size.
void TRegisterImage::PutBackMarks(int id, const TTypedFields& before) {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        it->second.PutBackMarks(before);
}

void TRegisterImage::SentBits(int id, int at, uint8_t bits) {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        it->second.SentBits(at, bits);
}

bool TRegisterImage::TypedBits(int id, int at, uint8_t bits) const {
    const auto it = m_typed.find(id);
    return it != m_typed.end() && it->second.MarkedBits(at, bits);
}

void TRegisterImage::NotSent(int id, int at, int width, bool notSent) {
    if (const auto it = m_typed.find(id); it != m_typed.end())
        it->second.NotSent(at, width, notSent);
}

bool TRegisterImage::Typed(int id, int at, int width) const {
    const auto it = m_typed.find(id);
    return it != m_typed.end() && it->second.Marked(at, width);
}

// The data bytes and the sent masks stay; only the length, flags, marks and carried count are
// reset.
void TRegisterImage::Forget(int id) {
    const auto item = m_items.find(id);
    if (item == m_items.end())
        return;
    item->second[2] = 0;
    item->second[3] = 0;
    m_received[id] = false;
    m_whole[id] = false;
    m_typed[id].Forget();
}

bool TRegisterImage::Typed(int id) const {
    const auto it = m_typed.find(id);
    return it != m_typed.end() && it->second.Covered();
}

bool TRegisterImage::ItemWhole(int id, const QByteArray& data) const {
    const Row* row = RowOf(id);
    return !row || row->whole.Judge(data, row->keptSize);
}

QByteArray TRegisterImage::Item(int id) const {
    const auto it = m_items.find(id);
    return it == m_items.end() ? QByteArray() : it->second;
}

QByteArray TRegisterImage::Data(int id) const {
    return Item(id).mid(4);
}

int TRegisterImage::Length(int id) const {
    const QByteArray item = Item(id);
    return item.size() < 4 ? 0 : (uint8_t(item[2]) << 8) | uint8_t(item[3]);
}

// Bytes outside the data count as 0 in their place: 01 02 at the end, read with width 3, gives
// 0x010200.
quint64 TRegisterImage::Value(int id, int at, int width) const {
    const QByteArray data = Data(id);
    quint64 v = 0;
    for (int i = at; i < at + width; ++i)
        v = (v << 8) | (i >= 0 && i < data.size() ? uint8_t(data[i]) : 0u);
    return v;
}

std::vector<int> TRegisterImage::ReceivedIds() const {
    std::vector<int> ids;
    for (const Row& row : m_rows)
        if (Received(row.id))
            ids.push_back(row.id);
    return ids;
}

// Unlinks the list so the window keeps no dangling pointer; the window's m_itemLists must still
// exist at this point.
TItemList::~TItemList() {
    if (!m_window)
        return;
    auto& lists = m_window->m_itemLists;
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

void TItemList::Belongs(TBaseForm& window, QString name, int rowsPerItem) {
    if (rowsPerItem > 0)
        m_rowsPerItem = rowsPerItem;
    // Only the first window is registered with, so a repeated call cannot enter the list twice.
    if (!m_window) {
        m_window = &window;
        window.m_itemLists.push_back(this);
    }
    m_name = std::move(name);
}

// Must run before Counted and Took in a read, as it drops what they recorded.
void TItemList::Emptied() {
    m_count = -1;
    m_countedRows = -1;
    m_heldRows = -1;
    m_items.clear();
    m_typedRows.clear();
    m_reading = true;
}

void TItemList::Took(int index, bool whole) {
    if (index < 0)
        return;
    // A second item at one index is no more the device's than the first.
    const auto [it, first] = m_items.emplace(index, whole);
    // One cut item spoils its index until Emptied: whole then cut, or cut then whole, both end as
    // false.
    if (!first)
        it->second = it->second && whole;
}

bool TItemList::CameWhole(int index) const {
    const auto it = m_items.find(index);
    return it != m_items.end() && it->second;
}

bool TItemList::RowsTyped(int first, int rows) const {
    for (int row = first; row < first + rows; ++row)
        if (!m_typedRows.count(row))
            return false;
    return true;
}

bool TItemList::rowsTyped(int index) const {
    for (int row = index * m_rowsPerItem; row < (index + 1) * m_rowsPerItem; ++row) {
        // With 2 rows an item and 3 rows both counted and held, item 1 covers rows 2 and 3, and
        // row 3 is padding. If the window holds 4, row 3 must be typed.
        const bool padding = m_countedRows >= 0 && m_heldRows >= 0 && row >= m_countedRows && row >= m_heldRows;
        if (!padding && !m_typedRows.count(row))
            return false;
    }
    return true;
}

bool TItemList::Sendable(int index) const {
    // Without the check for a known count, the initial -1 would let every index pass as past the
    // end.
    return (m_count >= 0 && index >= m_count) || CameWhole(index) || rowsTyped(index);
}

// A count of 0 is whole at once; an unknown count is not.
bool TItemList::Whole() const {
    if (m_count < 0)
        return false;
    for (int i = 0; i < m_count; ++i)
        if (!CameWhole(i))
            return false;
    return true;
}

bool TItemList::Sendable() const {
    if (m_count < 0)
        return false;
    for (int i = 0; i < m_count; ++i)
        if (!Sendable(i))
            return false;
    return true;
}

bool TItemList::EndRead() {
    // The exchange clears the flag, so a second call without a new Emptied returns true.
    return !std::exchange(m_reading, false) || Whole();
}
