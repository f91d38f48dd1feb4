#pragma once
// Working values that the pages of more than one subsystem read and write
// for the selected device. The main window holds the one copy (PageHost).
#include "hubdesk/RateChartState.h"

#include <QString>
#include <QStringList>

#include <array>

struct SharedDeviceState {
    // The rate chart of output 1 of the two-output multiplexer, shared with
    // the demodulator pages' charts.
    RateChartState RateChart;
    int NitVersionAutoOff = 0;
    // The MACs a TS-over-IP send falls back on when a typed one is no MAC.
    QString MacAddressText1 = QStringLiteral("00-00-00-00-00-00");
    QString MacAddressText2 = QStringLiteral("00-00-00-00-00-00");
    void ResetMacAddresses() { MacAddressText1 = MacAddressText2 = QStringLiteral("00-00-00-00-00-00"); }
    std::array<QString, 4> CaAssociationText;
    // The scrambling multiplexer's output selection as the page's trees
    // last gave it: 140 "0"/"1", 70 per input channel.
    QString SelectionFlagsText;
    // Bit (3 - channel) set by a search that found programs on input
    // channel 0 or 1; the page that started the searches reads and clears it.
    int ScramblerProgramMask = 0;
    QString AcListText;
    QString PidMapText;
    // The next transport_stream_id "Add TS" hands out in the NIT trees; 0
    // counts the streams present anew. "Send Setting" resets it.
    int NextTsId = 0;
    // The same for the QAM 4 in 1 output tree, one per channel; selecting
    // another such device zeroes them, deleting a channel's section its own.
    std::array<int, 4> NextTsIdQam4{};
    QStringList OutputProgramNumberTable;
};
