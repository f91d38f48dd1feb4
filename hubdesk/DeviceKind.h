#pragma once
// The kinds of device the network management program knows, as one type.
// Each value is the code the program has always used for the kind ("1" the
// four-channel MPEG-2 encoder .. "16" other equipment); the codes are turned
// into kinds and back only here, where the tree's kind names are read.
#include <QString>

#include <initializer_list>

enum class DeviceKind {
    // A frequency point, the 7-in-1 demodulator or a kind the tree does not name.
    None = 0,
    Mpeg2Encoder4 = 1, // four channels
    Mpeg2Encoder = 2,  // one channel
    TwoOutputMux = 3,
    SingleMux = 4,
    QamModulator = 5,
    QpskDemodulator4 = 7,
    QpskDemodulator6 = 8,
    Scrambler = 9, // the stand-alone scrambler's console
    ScramblerMux = 10,
    H264Encoder = 11,
    LowRateEncoderMux = 12,
    DvbtModulator = 13,
    Qam4Modulator = 15,
    OtherEquipment = 16, // the embedded device-management window
    // The QPSK modulators by frequency range.
    QpskModulator250 = 61,  // 250-750M
    QpskModulator450 = 62,  // 450-1000M
    QpskModulator950 = 63,  // 950-2150M
    QpskModulator67 = 64,   // 67-73M
    QpskModulator1700 = 65, // 950-1700M
    // The 7-in-1 QPSK demodulator has a page but no code of its own: a click
    // on it sets None (see TypeCode).
    QpskDemodulator7 = 1007,
};

namespace devkind {

// The kind's code as text ("0" for None).
QString Code(DeviceKind kind);
// The kind of a code; None for a text that is no kind's code.
DeviceKind FromCode(const QString& code);
// The kind of a device node: its parent's kind name, or for the kinds chosen
// on the kind node itself (stand-alone scrambler, other equipment), its own
// text. None when neither names a kind.
DeviceKind OfNode(const QString& parentText, const QString& ownText);
// The kind a kind node's text names (the parent of a device node); None
// for another text.
DeviceKind OfKindName(const QString& kindText);

// The kind a click sets as the selected device's: the kind itself, None for
// the 7-in-1 demodulator.
DeviceKind TypeCode(DeviceKind kind);

bool IsQpskModulator(DeviceKind kind);
// 1 .. 5: the QPSK modulator's frequency range, 0 for another kind.
int QpskBand(DeviceKind kind);

inline bool IsOneOf(DeviceKind kind, std::initializer_list<DeviceKind> kinds) {
    for (DeviceKind k : kinds)
        if (k == kind)
            return true;
    return false;
}

} // namespace devkind
