#pragma once
// The channel editor's CA associations as the device keeps them, register
// 0x1033: blocks of up to 140 ten-byte entries behind the number of blocks
// and the block's index. The scrambling multiplexer and the IP-to-QAM unit
// write and read the same blocks with their own differences.
#include "devmgr/core/RegisterImage.h"
#include "devmgr/core/UnansweredFrames.h"
#include "devmgr/tseditors/ProgramTransfer.h"

#include <QByteArray>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace tsedit {

constexpr int CaAssociationsPerBlock = 140;

struct TCaBlockLayout {
    // The last block filled up to 140 entries with 0xFF entries, and an
    // empty list sent as one such block (the scrambling multiplexer); else
    // the last block carries its entries only and an empty list nothing.
    bool FilledBlocks = true;
    // An entry goes out as its first nine stored bytes and a 0 (the
    // IP-to-QAM unit, whose AC index is one byte).
    bool NineBytesAndZero = false;
    // The AC index takes bytes 6-7 and the program number 8-9; else the
    // index byte 6 and the number 7-8.
    bool WideAcIndex = true;
};

// When a 0x1033 item is whole: a full block of 140 entries; where the last
// block carries its entries only, also the last block of its count with
// whole entries (one of fewer entries is the device's own). Where every
// block is filled, a shorter one is cut, whatever entries it holds.
TWhole CaAssociationBlockWhole(const TCaBlockLayout& layout);

// The write commands, one per block ("0101" + frame length + "1033" + item
// length + count + index + entries).
QStringList CaAssociationCommands(const std::vector<TCaAssociation>& list, const TCaBlockLayout& layout);

// The programs an upload leaves out, by output index: their program numbers.
using TProgramsLeftOut = std::map<int, std::set<uint16_t>>;

// One block read back (data: count, index, entries; `length` the data
// length the device gave): block 0 first empties the list; each entry that
// is not a 0xFF filler is added unless an equal one is there already. A
// block whose index is not below its count (all zeros included) is passed
// over.
void ReadCaAssociationBlock(const QByteArray& data, int length, const TCaBlockLayout& layout,
                            std::vector<TCaAssociation>& list);

// The editor's associations as the device's blocks gave them: a block that
// came whole goes into the list, a short one into nothing. The list may be
// written back once every block its count names came whole since it was
// last emptied, each at its own index; an output whose associations the
// window dropped since (its tables read alone) has none of the device's
// until the list is read again. A change of the list says nothing of the
// blocks that never came: it does not let them out.
class TCaAssociationList {
public:
    explicit TCaAssociationList(TCaBlockLayout layout) : Layout(layout) {}
    const TCaBlockLayout Layout;

    // The 0x1033 item the window's image holds, judged and read.
    void ShowBlock(const TRegisterImage& image, std::vector<TCaAssociation>& list);
    // The window the list's reads end with, and whose counted completions
    // answer the list's writes.
    void Belongs(TBaseForm& window);
    // The list is read anew.
    void Emptied();
    // The window dropped output o's associations.
    void Lost(int output);
    // Every block of the last read came whole, and no output's
    // associations were dropped since.
    bool ReadWhole() const;
    // The blocks may be written: read whole, and no write of them is left
    // unanswered (the device may hold that write's list, or part of it).
    bool Sendable() const;
    // The list lacks what the device holds of output o: a block came short
    // since the list was last emptied, or the window dropped the output's
    // associations since.
    bool Incomplete(int output) const;
    // The programs of output o whose associations in the editor are not
    // those the device sent: their CA descriptors go only with the list.
    // While a write is unanswered, also those whose associations differ
    // from that write's; every program it or the device had associations
    // of when it was of several blocks (the device may hold some of them).
    std::set<uint16_t> ProgramsNotHeld(const TTsEditorData& editor, int output) const;
    // The list an upload sends: the editor's without those of the programs
    // it leaves out of their output (a program that does not go takes its
    // scrambling along); an output whose slots stay on the device keeps
    // the associations the device sent, which its slots name.
    std::vector<TCaAssociation> Going(const TTsEditorData& editor, const TProgramsLeftOut& leftOut,
                                      const std::set<int>& outputsKept) const;
    // The list goes to the device in these blocks: it holds it once the
    // device answered every block whole.
    void Sending(const std::vector<TCaAssociation>& list, const QStringList& commands);
    // A counted completion answered `command`, the channel's last.
    void Answered(const QString& command);

private:
    TItemList m_blocks;
    bool m_short = false;
    std::set<int> m_lost;
    // The entries of the blocks that came whole since the list was emptied,
    // or of the last write the device answered whole.
    std::vector<TCaAssociation> m_device;
    // The last write while the device has not answered all its blocks.
    std::vector<TCaAssociation> m_sent;
    TUnansweredFrames m_unanswered;
    bool m_sentInBlocks = false;
};

} // namespace tsedit
