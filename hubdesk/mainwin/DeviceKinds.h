#pragma once
// Kind names of the equipment tree that are not a kind of their own (the
// 7-in-1 demodulator, code 0) and the kinds the kind dialog offers; the
// kinds themselves are DeviceKind (hubdesk/DeviceKind.h).
#include <QString>
#include <array>

namespace kinds {

inline const QString SevenChannelDemod = QStringLiteral("QPSK Demodulator(7 in 1)");

// The kinds a frequency point can get, English and Chinese, in the order
// the kind dialog lists them.
struct KindName {
    const char* english;
    const char* chinese;
};
inline const std::array<KindName, 19>& AddableKinds() {
    static const std::array<KindName, 19> k{{
        {"mpeg-2 Encoder(4 in 1)", "编码器(四合一)"},
        {"mpeg-2 Encoder", "单路编码器"},
        {"Two Separate Outputs Mux", "复用器"},
        {"single channel Mux", "单路复用器"},
        {"QAM Modulator", "QAM调制器"},
        {"QPSK Modulator(250-750M)", "QPSK调制器(250-750M)"},
        {"QPSK Modulator(450-1000M)", "QPSK调制器(450-1000M)"},
        {"QPSK Modulator(950-2150M)", "QPSK调制器(950-2150M)"},
        {"QPSK Modulator(67-73M)", "QPSK调制器(67-73M)"},
        {"QPSK Modulator(950-1700M)", "QPSK调制器(950-1700M)"},
        {"QPSK Demodulator-4", "QPSK解调器-4"},
        {"QPSK Demodulator-6(6B)", "QPSK解调器-6(6B)"},
        {"Stand Alone Scrambler", "标准独立加扰机"},
        {"Stand Alone Scrambler(Mux)", "标准独立加扰机(复用)"},
        {"H.264 HD Encoder", "H.264 HD 编码器"},
        {"Low Rate Encoder(4 in 1)", "超级编码器(四合一)"},
        {"DVB-T Modulator", "DVB-T 欧标调制器"},
        {"QAM Modulator(4in1)", "QAM 调制器(四合一)"},
        {"Other equipment", "其它设备"},
    }};
    return k;
}

} // namespace kinds
