// What the low-rate encoder page holds of a device outside its keys, emptied
// when another device is selected, and what it shows of the keys, built
// again from the new device's.
#include "common/IPEdit.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "platform/Controls.h"
#include "platform/StringGrid.h"
#include "platform/VerticalGrid.h"

#include <QLabel>
#include <QProgressBar>

void LowRateEncoderPage::ResetForNewDevice() {
    MuxPrograms& mux = frm.parts.mux();
    EncoderMuxPage& muxPage = frm.parts.devPages().encoderMuxPage();
    // Read from the device only: no choice and no text until its read fills
    // them, so a send refuses an empty channel rather than send the last
    // device's values.
    for (LowRateChannel& ch : Channels) {
        for (plat::TComboBox* box : {ch.standard, ch.resolution, ch.rate, ch.aspect})
            box->SetItemIndex(-1);
        ch.autoStandard->SetChecked(false);
        for (plat::TRadioButton* r : {ch.mpeg2, ch.mpeg4, ch.cbr, ch.vbr, ch.outputOn, ch.outputOff})
            r->SetChecked(false);
        for (const auto& group : {std::vector<plat::TRadioButton*>(ch.gop.begin(), ch.gop.end()),
                                  std::vector<plat::TRadioButton*>(ch.audioFormat.begin(), ch.audioFormat.end()),
                                  std::vector<plat::TRadioButton*>(ch.audioRate.begin(), ch.audioRate.end())})
            for (plat::TRadioButton* r : group)
                r->SetChecked(false);
        for (plat::TEdit* e : ch.picture)
            e->SetText(QString());
        for (plat::TEdit* e : {ch.name, ch.provide, ch.no, ch.pmt, ch.video, ch.pcr, ch.audio})
            e->SetText(QString());
    }
    EditEntryText.clear();
    for (plat::TEdit* e : {g4ertsid, g4enetid, g4eraten})
        e->SetText(QString());
    g4erate->SetItemIndex(-1);
    for (plat::TRadioButton* r : {g4eK, g4eL, g4eM, scvbs, ssdi})
        r->SetChecked(false);
    mux.ResetNetworkBoxes(mux.EncoderNet);
    frm.state.OutputProgramNumberTable = QStringList(40, QStringLiteral("0"));
    RefreshLowRateMuxTree();

    // The multiplexer: its status, EMM lists, PID map and the NIT shown.
    for (QLabel* rate : {mux.Label370, mux.Label371})
        rate->clear();
    mux.ListView13->Items.Clear();
    mux.ListView14->Items.Clear();
    mux.ProgressBar11->setValue(0);
    mux.ProgressBar14->setValue(0);
    frm.state.PidMapText.clear();
    // "Add TS" counts the new device's streams afresh.
    frm.state.NextTsId = 0;
    for (int row = 1; row <= EncoderMuxPage::kPidMapRows; ++row)
        for (int column = 0; column < 2; ++column)
            muxPage.StringGrid3->SetCells(column, row, QString());
    frm.parts.nit().cxVerticalGrid5->ClearRows();
    frm.parts.nit().BuildNitTreeEncoderMux();
    Values.Forget();
    ChannelBlocks = {};
}
