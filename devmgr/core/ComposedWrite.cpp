/*
 * Builds the bytes a write sends by mixing device and window bits, and looks up the collected
 * items by id with linear searches.
 */
#include "devmgr/core/ComposedWrite.h"

#include <algorithm>

QByteArray LaidOn(const QByteArray& device, const TTypedFields& typed, const QByteArray& fromControls) {
    QByteArray out = fromControls;
    const int n = int(std::min(out.size(), device.size()));
    for (int i = 0; i < n; ++i) {
        // With typed 0F, sent FF, controls A5 and device 3C, fromWindow is 0F and the byte becomes
        // 05 | 30 = 35.
        const uint8_t fromWindow = uint8_t(typed.TypedAt(i) | uint8_t(~typed.SentAt(i)));
        out[i] = char((uint8_t(out[i]) & fromWindow) | (uint8_t(device[i]) & uint8_t(~fromWindow)));
    }
    return out;
}

bool TComposedWrite::Goes(int id) const {
    return std::any_of(m_items.begin(), m_items.end(), [id](const auto& item) { return item.first == id; });
}

// Empty data also comes back for an item added with no bytes, so ask Goes() to tell the two apart.
// Of two entries with one id, the first counts.
QByteArray TComposedWrite::Data(int id) const {
    for (const auto& [item, data] : m_items)
        if (item == id)
            return data;
    return {};
}

std::vector<int> TComposedWrite::Ids() const {
    std::vector<int> ids;
    for (const auto& item : m_items)
        ids.push_back(item.first);
    return ids;
}
