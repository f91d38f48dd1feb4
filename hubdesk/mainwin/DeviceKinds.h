#pragma once
// Kind names of the equipment tree (English and Chinese, older names too)
// by which the main window recognises a device from its kind node.
#include <QString>
#include <QStringList>

namespace kinds {

inline const QStringList& FourChannelEncoder() {
    static const QStringList n{"mpeg-2 Encoder(4 in 1)", "编码器(四合一)", "Encoder(4 IN 1)", "编码器"};
    return n;
}
inline const QStringList& SingleEncoder() {
    static const QStringList n{"mpeg-2 Encoder", "单路编码器", "Encoder", "单通道编码器"};
    return n;
}
inline const QStringList& TwoOutputMux() {
    static const QStringList n{"Two Separate Outputs Mux", "Multiplexer", "复用器"};
    return n;
}
inline const QStringList& SingleMux() {
    static const QStringList n{"single channel Mux", "单路复用器", "Multiplexer(1 Out)", "复用器(单输出)"};
    return n;
}
inline const QStringList& ScramblerMux() {
    static const QStringList n{"Stand Alone Scrambler(Mux)", "标准独立加扰机(复用)", "Stand Alone Scrambler(2 in 1)",
                               "复用加扰机(2 in 1)"};
    return n;
}
inline const QString SevenChannelDemod = QStringLiteral("QPSK Demodulator(7 in 1)");

// Exact, case-sensitive comparison, as the tree's names are compared.
inline bool Is(const QStringList& names, const QString& text) {
    return names.contains(text, Qt::CaseSensitive);
}

} // namespace kinds
