// "Read out input": the program tables of the eight inputs read from the
// device into its section, all of them or none.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "platform/IniFile.h"

#include <stdexcept>

void TwoOutputMux::BitBtn2Click() {
    RunPageExchange({BitBtn2}, [this] {
        // The read-out always covers all eight inputs.
        if (plat::TTreeNode* root = TreeView2->Items.GetFirstNode())
            TreeView2->SetSelected(root);
        if (frm.link.ConnectTcpDevice(frm.tree.SelectedNodeText()) != 0)
            return;
        Bar1->SetPosition(0);
        StepBar(Bar1);
        StepBar(Bar1);
        try {
            // A half-read record would let "Refresh Output" run on it: the
            // eight reads and "out" reach the file together or not at all.
            plat::IniBatch batch(frm.store.OpenSettings().FileName());
            for (int input = 1; input <= 8; ++input) {
                if (!ReadInputPrograms(input))
                    throw std::runtime_error("input read refused");
                StepBar(Bar1);
            }
            WriteMuxValue(QStringLiteral("0"), QStringLiteral("out"));
            batch.commit();
        } catch (const std::exception&) {
            frm.text.Say(QStringLiteral("Refresh input failed!"), QStringLiteral("提取节目失败！"));
            Bar1->SetPosition(0);
            return;
        }
        Bar1->SetPosition(7);
        ShowInputPrograms();
        Bar1->SetPosition(0);
    }, [this] { BitBtn2Click(); }, QStringLiteral("BitBtn2Click"));
}
