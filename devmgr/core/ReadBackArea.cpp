/*
 * Assembles the numbered blocks of one key at a time in a single buffer and reports the key as
 * whole or failed. Take places each block and then either settles the key, fails it or waits for
 * more; TakeNext feeds Take with a running index after Begin. Closing a read through EndRead fails
 * what is still open or was expected and never came. The verdict per key outlives the buffer and
 * is what CameWhole answers from.
 */
#include "devmgr/core/ReadBackArea.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/RegisterImage.h"

#include <algorithm>

QByteArray CarriedBytes(const TRegisterImage& image, int id) {
    return image.Data(id).left(image.Length(id));
}

TReadBackArea::TReadBackArea(TBaseForm& window, TReadBackLayout layout, TWhole whole, TFailed failed)
    : Layout(std::move(layout)), m_window(window), m_whole(std::move(whole)), m_failed(std::move(failed)),
      m_bytes(qsizetype(Layout.blockBytes) * Layout.maxBlocks, Layout.fill) {
    m_window.m_readBackAreas.push_back(this);
}

// Reaches into the window's list, so the area must be destroyed while the window still exists.
TReadBackArea::~TReadBackArea() {
    auto& areas = m_window.m_readBackAreas;
    areas.erase(std::remove(areas.begin(), areas.end(), this), areas.end());
}

int TReadBackArea::expectedBytes(int index, int blocks) const {
    // Each block's own count was judged where it came in.
    if (Layout.anySize)
        return 0;
    // A negative lastBlockBytes asks for at least 1 byte, so an empty last block still counts as
    // short.
    if (index + 1 == blocks && Layout.lastBlockBytes != 0)
        return Layout.lastBlockBytes < 0 ? 1 : Layout.lastBlockBytes;
    return Layout.blockBytes;
}

void TReadBackArea::startAfresh(int key) {
    m_bytes.fill(Layout.fill);
    m_open = true;
    m_key = key;
    m_blocks = 0;
    m_arrived.assign(size_t(std::max(Layout.maxBlocks, 0)), false);
    m_sizes.assign(size_t(std::max(Layout.maxBlocks, 0)), 0);
    m_taken = 0;
    m_lastBytes = 0;
    m_growable = false;
}

void TReadBackArea::Expect(int key) {
    if (std::find(m_expected.begin(), m_expected.end(), key) == m_expected.end())
        m_expected.push_back(key);
}

void TReadBackArea::Take(int key, int index, int blocks, QByteArrayView bytes) {
    m_expected.erase(std::remove(m_expected.begin(), m_expected.end(), key), m_expected.end());
    // One buffer serves all keys, so a block of another key ends the open one as failed.
    if (m_open && m_key != key)
        fail(m_key);
    if (blocks <= 0 || blocks > Layout.maxBlocks || index < 0 || index >= blocks) {
        // The key's blocks cannot all have a place: it cannot come whole.
        fail(key);
        return;
    }
    // With blocks 0 and 1 of 2 settled, block 2 of 6 reopens the key and keeps both; the key is
    // whole again only once 2 to 5 have come too.
    const bool grows = !m_open && m_growable && m_key == key && index >= m_blocks;
    if (grows)
        m_open = true;
    else if (!m_open || index == 0)
        startAfresh(key);
    m_growable = false;
    m_blocks = blocks;
    ++m_taken;
    // A short block leaves its place as it was filled: nothing of it is used;
    // so does one too long for its place.
    if (bytes.size() >= expectedBytes(index, blocks) && !(Layout.anySize && bytes.size() > Layout.blockBytes)) {
        const qsizetype n = std::min<qsizetype>(bytes.size(), Layout.blockBytes);
        m_bytes.replace(qsizetype(index) * Layout.blockBytes, n, bytes.first(n).toByteArray());
        m_arrived[size_t(index)] = true;
        m_sizes[size_t(index)] = int(n);
        if (index + 1 == blocks)
            m_lastBytes = int(n);
    } else {
        m_arrived[size_t(index)] = false;
        m_sizes[size_t(index)] = 0;
    }
    // The last block decides: a gap left when it arrives fails the key, so it has to come after
    // the others.
    const bool all = std::all_of(m_arrived.begin(), m_arrived.begin() + blocks, [](bool b) { return b; });
    if (all)
        settleWhole();
    else if (index + 1 == blocks)
        fail(key);
}

void TReadBackArea::Begin(int key) {
    Clear();
    // What failed before belongs to a read that is over.
    m_failedSinceEnd = false;
    startAfresh(key);
}

void TReadBackArea::TakeNext(int blocks, QByteArrayView bytes) {
    // A block past the read's (or with no read begun) has no place.
    if (!m_open)
        return;
    // m_taken counts the blocks taken since the start, short ones included, and so is the next
    // index.
    Take(m_key, m_taken, blocks, bytes);
}

void TReadBackArea::settleWhole() {
    m_open = false;
    m_growable = Layout.grows;
    // Noted before the handler runs, so CameWhole already holds inside it.
    m_keys[m_key] = true;
    if (!m_whole)
        return;
    if (Layout.anySize) {
        QByteArray joined;
        for (int b = 0; b < m_blocks; ++b)
            joined += QByteArrayView(m_bytes).sliced(qsizetype(b) * Layout.blockBytes, m_sizes[size_t(b)]);
        m_whole(m_key, joined);
        return;
    }
    // Three blocks with blockBytes 100 and a last one of 40 give 2 * 100 + 40 = 240 bytes. The
    // view points into m_bytes, so a handler that keeps the data must copy it.
    const qsizetype size = qsizetype(m_blocks - 1) * Layout.blockBytes + m_lastBytes;
    m_whole(m_key, QByteArrayView(m_bytes.constData(), size));
}

qsizetype TReadBackArea::HeldBytes() const {
    if (!m_open)
        return 0;
    qsizetype n = 0;
    for (size_t b = 0; b < m_sizes.size(); ++b)
        n += m_arrived[b] ? m_sizes[b] : 0;
    return n;
}

void TReadBackArea::fail(int key) {
    m_open = false;
    m_growable = false;
    m_bytes.fill(Layout.fill);
    m_failedSinceEnd = true;
    m_keys[key] = false;
    if (m_failed)
        m_failed(key);
}

void TReadBackArea::Clear() {
    if (m_open)
        fail(m_key);
    m_growable = false;
    m_bytes.fill(Layout.fill);
}

// Unlike Clear, this leaves m_keys alone: the verdicts of earlier reads stand.
void TReadBackArea::CallOff() {
    m_expected.clear();
    m_open = false;
    m_growable = false;
    m_bytes.fill(Layout.fill);
}

bool TReadBackArea::EndRead() {
    Clear();
    // A key asked whose blocks never came at all.
    for (const int key : std::exchange(m_expected, {}))
        fail(key);
    return !std::exchange(m_failedSinceEnd, false);
}

bool TReadBackArea::CameWhole(int key) const {
    // Looked up with find, as operator[] would add an entry for an unknown key.
    const auto it = m_keys.find(key);
    return it != m_keys.end() && it->second;
}

void TReadBackArea::Forget(int key) {
    m_keys.erase(key);
}
