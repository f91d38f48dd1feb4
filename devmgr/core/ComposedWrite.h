#pragma once
// What a write sends of an item: the bytes the device sent, with the fields
// the operator typed laid on them from the window's controls. A control
// that cannot show the device's value (no list item for it, off its grid,
// past what its text holds) changes nothing that goes out until the
// operator sets it.
#include "devmgr/core/RegisterImage.h"

#include <QByteArray>

#include <utility>
#include <vector>

// The data bytes of one item a write sends, as long as `fromControls` (the
// item as the window's controls give it): per bit, the controls' where
// `typed` marks it typed (or says no write sends it as the device sent it),
// else the device's; past what `device` holds, the controls'.
QByteArray LaidOn(const QByteArray& device, const TTypedFields& typed, const QByteArray& fromControls);

// The items of one write that go, each with its data bytes, in the order
// they were asked for.
class TComposedWrite {
public:
    void Add(int id, QByteArray data) { m_items.emplace_back(id, std::move(data)); }
    bool Goes(int id) const;
    // The data bytes of an item that goes (empty for one that does not).
    QByteArray Data(int id) const;
    std::vector<int> Ids() const;
    bool Empty() const { return m_items.empty(); }
    const std::vector<std::pair<int, QByteArray>>& Items() const { return m_items; }

private:
    std::vector<std::pair<int, QByteArray>> m_items;
};
