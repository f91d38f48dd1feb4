#pragma once
// A main window over a temporary Setting.vqs with a scrambling multiplexer
// ("Scr") and a single-channel multiplexer ("Sm") in its tree; "Scr" is
// selected.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "tests/hubdesk/MainWindowFixture.h"

class MuxFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tStand Alone Scrambler(Mux)", "\t\tScr", "\tsingle channel Mux", "\t\tSm"});
        open();
        select("Scr");
    }
    MuxPrograms& mux() const { return frm->parts.mux(); }
    // Values of the selected device.
    void put(const QString& key, const QString& v) const { set(frm->tree.SelectedNodeText(), key, v); }
    QString get(const QString& key) const { return value(frm->tree.SelectedNodeText(), key, QStringLiteral("missing")); }
};
