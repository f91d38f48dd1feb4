#include "devmgr/tseditors/CaAssociationBlocks.h"

#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"

#include <algorithm>

namespace tsedit {

namespace {

// The entry as the device's block holds it.
QByteArray caEntryBytes(const TCaAssociation& a, const TCaBlockLayout& layout) {
    QByteArray bytes(reinterpret_cast<const char*>(a.data()), CaAssociationSize);
    if (layout.NineBytesAndZero)
        bytes[CaAssociationSize - 1] = 0;
    return bytes;
}

// A place of the block no association takes: its ids and program number
// all 0xFF (the AC index may hold anything).
bool isCaFiller(const uint8_t* e, const TCaBlockLayout& layout) {
    const int number = layout.WideAcIndex ? 8 : 7;
    for (int i : {0, 1, 2, 3, 4, 5, number, number + 1})
        if (e[i] != 0xFF)
            return false;
    return true;
}

} // namespace

TWhole CaAssociationBlockWhole(const TCaBlockLayout& layout) {
    if (layout.FilledBlocks)
        return TWhole::KeptSize();
    return TWhole::By([](const QByteArray& data, int keptSize) {
        if (data.size() >= keptSize)
            return true;
        const bool last = data.size() >= 2 && uint8_t(data[1]) + 1 == uint8_t(data[0]);
        return last && (data.size() - 2) % CaAssociationSize == 0;
    });
}

QStringList CaAssociationCommands(const std::vector<TCaAssociation>& list, const TCaBlockLayout& layout) {
    const int n = int(list.size());
    int total = (n + CaAssociationsPerBlock - 1) / CaAssociationsPerBlock;
    if (total == 0 && layout.FilledBlocks)
        total = 1;
    QStringList commands;
    for (int b = 0; b < total; ++b) {
        QByteArray entries;
        const int first = b * CaAssociationsPerBlock;
        for (int k = first; k < std::min(n, first + CaAssociationsPerBlock); ++k)
            entries += caEntryBytes(list[size_t(k)], layout);
        if (layout.FilledBlocks)
            entries += QByteArray(CaAssociationsPerBlock * CaAssociationSize - entries.size(), char(0xFF));
        commands << "0101" + hd::ToHex(entries.size() + 6, 4) + "1033" + hd::ToHex(entries.size() + 2, 4) +
                        hd::ToHex(total, 2) + hd::ToHex(b, 2) + hd::BytesToHex(entries);
    }
    return commands;
}

void ReadCaAssociationBlock(const QByteArray& data, int length, const TCaBlockLayout& layout,
                            std::vector<TCaAssociation>& list) {
    // A block that names no place among its blocks (a register never
    // written reads as zeros) is no block.
    if (data.size() < 2 || uint8_t(data[0]) == 0 || uint8_t(data[1]) >= uint8_t(data[0]))
        return;
    if (uint8_t(data[1]) == 0)
        list.clear();
    // What the device gave, and never past the block or the bytes kept.
    const int count = std::min({CaAssociationsPerBlock, (length - 2) / CaAssociationSize,
                                int(data.size() - 2) / CaAssociationSize});
    for (int k = 0; k < count; ++k) {
        const auto* e = reinterpret_cast<const uint8_t*>(data.constData()) + 2 + k * CaAssociationSize;
        if (isCaFiller(e, layout))
            continue;
        TCaAssociation a{};
        std::copy(e, e + CaAssociationSize, a.begin());
        if (layout.NineBytesAndZero)
            a[CaAssociationSize - 1] = 0;
        if (std::find(list.begin(), list.end(), a) == list.end())
            list.push_back(a);
    }
}

void TCaAssociationList::Belongs(TBaseForm& window) {
    m_blocks.Belongs(window, QStringLiteral("0x1033 CA associations"));
    // A block is answered by the counted completion of its own frame.
    window.ReplyRules.answered.push_back([this](const QString& command) { Answered(command); });
}

void TCaAssociationList::Sending(const std::vector<TCaAssociation>& list, const QStringList& commands) {
    // Nothing sent leaves the device's list as it was.
    if (commands.isEmpty())
        return;
    m_sent = list;
    m_unanswered.Sending(commands);
    m_sentInBlocks = commands.size() > 1;
}

void TCaAssociationList::Answered(const QString& command) {
    if (m_unanswered.Answered(command)) {
        m_device = std::move(m_sent);
        m_sent.clear();
    }
}

void TCaAssociationList::ShowBlock(const TRegisterImage& image, std::vector<TCaAssociation>& list) {
    constexpr int id = 0x1033;
    const QByteArray data = image.Data(id);
    const bool whole = image.Whole(id);
    // Each block at its own index: one that never came leaves its place empty.
    if (data.size() >= 2 && uint8_t(data[1]) < uint8_t(data[0])) {
        m_blocks.Counted(uint8_t(data[0]));
        m_blocks.Took(uint8_t(data[1]), whole);
    } else if (data.size() >= 2 && uint8_t(data[0]) == 0 && uint8_t(data[1]) == 0 && whole) {
        // A register never written: no blocks.
        m_blocks.Counted(0);
    } else {
        m_short = true;
    }
    m_short = m_short || !whole;
    // A short block's entries are not the device's list.
    if (whole) {
        ReadCaAssociationBlock(data, image.Length(id), Layout, list);
        ReadCaAssociationBlock(data, image.Length(id), Layout, m_device);
    }
}

void TCaAssociationList::Emptied() {
    m_blocks.Emptied();
    // Where an empty list is sent as no block, a read that brings none
    // brought the empty list.
    if (!Layout.FilledBlocks)
        m_blocks.Counted(0);
    m_short = false;
    m_lost.clear();
    m_device.clear();
    m_sent.clear();
    m_unanswered.Clear();
}

void TCaAssociationList::Lost(int output) {
    m_lost.insert(output);
}

bool TCaAssociationList::ReadWhole() const {
    return m_blocks.Sendable() && !m_short && m_lost.empty();
}

bool TCaAssociationList::Sendable() const {
    return ReadWhole() && !m_unanswered.Pending();
}

bool TCaAssociationList::Incomplete(int output) const {
    return m_short || (m_blocks.Count() >= 0 && !m_blocks.Whole()) || m_lost.count(output);
}

std::set<uint16_t> TCaAssociationList::ProgramsNotHeld(const TTsEditorData& editor, int output) const {
    const auto of = [&](const std::vector<TCaAssociation>& list) {
        std::multiset<std::pair<uint16_t, TCaAssociation>> entries;
        for (const TCaAssociation& a : list)
            if (a[4] == output)
                entries.insert({editor.AssociationProgramNumber(a), a});
        return entries;
    };
    const auto typed = of(editor.CaAssociations);
    std::set<uint16_t> numbers;
    const auto differing = [&](const std::vector<TCaAssociation>& device) {
        const auto held = of(device);
        for (const auto& [number, a] : typed)
            if (typed.count({number, a}) != held.count({number, a}))
                numbers.insert(number);
        for (const auto& [number, a] : held)
            if (typed.count({number, a}) != held.count({number, a}))
                numbers.insert(number);
    };
    differing(m_device);
    if (m_unanswered.Pending()) {
        // The device may hold the unanswered write's list instead; of one
        // sent in several blocks, any blocks of either.
        differing(m_sent);
        if (m_sentInBlocks)
            for (const auto& list : {typed, of(m_device), of(m_sent)})
                for (const auto& entry : list)
                    numbers.insert(entry.first);
    }
    return numbers;
}

std::vector<TCaAssociation> TCaAssociationList::Going(const TTsEditorData& editor, const TProgramsLeftOut& leftOut,
                                                      const std::set<int>& outputsKept) const {
    std::vector<TCaAssociation> going;
    for (const TCaAssociation& a : editor.CaAssociations) {
        const auto it = leftOut.find(a[4]);
        if (!outputsKept.count(a[4]) && (it == leftOut.end() || !it->second.count(editor.AssociationProgramNumber(a))))
            going.push_back(a);
    }
    for (const TCaAssociation& a : m_device)
        if (outputsKept.count(a[4]))
            going.push_back(a);
    return going;
}

} // namespace tsedit
