#pragma once
// The channel editor's CA associations as the device keeps them, register
// 0x1033: blocks of up to 140 ten-byte entries behind the number of blocks
// and the block's index. The scrambling multiplexer and the IP-to-QAM unit
// write and read the same blocks with their own differences.
#include "devmgr/tseditors/ProgramTransfer.h"

#include <QByteArray>
#include <QStringList>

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

// The write commands, one per block ("0101" + frame length + "1033" + item
// length + count + index + entries).
QStringList CaAssociationCommands(const std::vector<TCaAssociation>& list, const TCaBlockLayout& layout);

// One block read back (data: count, index, entries; `length` the data
// length the device gave): block 0 first empties the list; each entry that
// is not a 0xFF filler is added unless an equal one is there already. A
// block whose index is not below its count (all zeros included) is passed
// over.
void ReadCaAssociationBlock(const QByteArray& data, int length, const TCaBlockLayout& layout,
                            std::vector<TCaAssociation>& list);

} // namespace tsedit
