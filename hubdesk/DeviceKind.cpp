/*
 * Translates between device kinds, their codes as text and the names that tree nodes carry. One
 * constant table drives both the name lookups and the code lookup, so a kind without a row there,
 * such as QpskDemodulator7, is found by neither. The QPSK band functions bypass the table and work
 * on the enum's numbers.
 */
#include "hubdesk/DeviceKind.h"

namespace {

struct KindRow {
    DeviceKind kind;
    // The name is the node's own text, not its parent's.
    bool ownNode;
    std::initializer_list<const char*> names;
};

// Every name a kind has had in the tree, English and Chinese.
const std::initializer_list<KindRow>& kindRows() {
    // Built once, on the first call; later calls return the same list.
    static const std::initializer_list<KindRow> rows = {
        {DeviceKind::Mpeg2Encoder4, false, {"mpeg-2 Encoder(4 in 1)", "编码器(四合一)", "Encoder(4 IN 1)", "编码器"}},
        {DeviceKind::Mpeg2Encoder, false, {"mpeg-2 Encoder", "单路编码器", "Encoder", "单通道编码器"}},
        {DeviceKind::TwoOutputMux, false, {"Two Separate Outputs Mux", "Multiplexer", "复用器"}},
        {DeviceKind::SingleMux, false, {"single channel Mux", "单路复用器", "Multiplexer(1 Out)", "复用器(单输出)"}},
        {DeviceKind::QamModulator, false, {"QAM Modulator", "QAM调制器"}},
        {DeviceKind::QpskModulator250, false, {"QPSK Modulator(250-750M)", "QPSK调制器(250-750M)"}},
        {DeviceKind::QpskModulator450, false, {"QPSK Modulator(450-1000M)", "QPSK调制器(450-1000M)"}},
        {DeviceKind::QpskModulator950, false, {"QPSK Modulator(950-2150M)", "QPSK调制器(950-2150M)"}},
        {DeviceKind::QpskModulator67, false, {"QPSK Modulator(67-73M)", "QPSK调制器(67-73M)"}},
        {DeviceKind::QpskModulator1700, false, {"QPSK Modulator(950-1700M)", "QPSK调制器(950-1700M)"}},
        {DeviceKind::QpskDemodulator4, false,
         {"QPSK Demodulator-4", "QPSK解调器-4", "QPSK Demodulator(4 in 1)", "QPSK码流解调器(4 in 1)"}},
        {DeviceKind::QpskDemodulator6, false,
         {"QPSK Demodulator-6(6B)", "QPSK解调器-6(6B)", "QPSK Demodulator(6 in 1)", "QPSK码流解调器(6 in 1)"}},
        {DeviceKind::Scrambler, true, {"标准独立加扰机", "Stand Alone Scrambler", "独立加扰机"}},
        {DeviceKind::ScramblerMux, false,
         {"Stand Alone Scrambler(Mux)", "标准独立加扰机(复用)", "Stand Alone Scrambler(2 in 1)", "复用加扰机(2 in 1)"}},
        {DeviceKind::H264Encoder, false, {"H.264 HD Encoder", "H.264 HD 编码器", "H.264 Encoder", "H.264 编码器"}},
        {DeviceKind::LowRateEncoderMux, false,
         {"Low Rate Encoder(4 in 1)", "超级编码器(四合一)", "MPEG4 Encoder", "MPEG4 编码器"}},
        {DeviceKind::DvbtModulator, false, {"DVB-T Modulator", "DVB-T 欧标调制器", "DVB-T modulator", "DVB-T调制器"}},
        {DeviceKind::Qam4Modulator, false,
         {"QAM Modulator(4in1)", "QAM 调制器(四合一)", "4 channel QAM modulator", "4通道QAM调制器"}},
        {DeviceKind::OtherEquipment, true, {"Other equipment", "其它设备"}},
    };
    return rows;
}

// The match is exact, case included, so the DVB-T row needs both "Modulator" and "modulator".
bool names(const KindRow& row, const QString& text) {
    for (const char* n : row.names)
        if (text == QString::fromUtf8(n))
            return true;
    return false;
}

} // namespace

namespace devkind {

QString Code(DeviceKind kind) {
    return QString::number(static_cast<int>(kind));
}

// Compares texts instead of parsing a number: "5" gives QamModulator, but "05" gives None, and so
// does "1007", whose kind has no row.
DeviceKind FromCode(const QString& code) {
    for (const KindRow& r : kindRows())
        if (code == Code(r.kind))
            return r.kind;
    return DeviceKind::None;
}

DeviceKind OfNode(const QString& parentText, const QString& ownText) {
    DeviceKind kind = DeviceKind::None;
    // There is no early exit, so the last matching row wins and row order matters: with parent
    // "QAM Modulator" and own text "Other equipment", the QAM row sets the kind and the final row
    // replaces it.
    for (const KindRow& r : kindRows())
        if (names(r, r.ownNode ? ownText : parentText))
            kind = r.kind;
    return kind;
}

DeviceKind OfKindName(const QString& kindText) {
    // Rows matched on a node's own text are skipped, so "Other equipment" gives None here although
    // OfNode can find it.
    for (const KindRow& r : kindRows())
        if (!r.ownNode && names(r, kindText))
            return r.kind;
    return DeviceKind::None;
}

DeviceKind TypeCode(DeviceKind kind) {
    return kind == DeviceKind::QpskDemodulator7 ? DeviceKind::None : kind;
}

bool IsQpskModulator(DeviceKind kind) {
    return QpskBand(kind) != 0;
}

int QpskBand(DeviceKind kind) {
    const int code = static_cast<int>(kind);
    // Relies on the five modulator values staying consecutive: 61 gives 1 and 65 gives 5, while
    // the demodulators' 7, 8 and 1007 fall outside and give 0.
    return code >= 61 && code <= 65 ? code - 60 : 0;
}

} // namespace devkind
