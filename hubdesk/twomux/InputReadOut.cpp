// "Read out input": the program tables of the eight inputs read from the
// device into its section, one input after the other.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"

#include <exception>

void TwoOutputMux::BitBtn2Click() {
    RunPageExchange({Button4, BitBtn2}, [this] {
        // The read-out always covers all eight inputs.
        if (plat::TTreeNode* root = TreeView2->Items.GetFirstNode())
            TreeView2->SetSelected(root);
        if (frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
            return;
        Bar1->SetPosition(0);
        StepBar(Bar1);
        StepBar(Bar1);
        try {
            // Each input is stored as it is read: a refused reply, like a
            // lost link or a read time-out, ends the read-out with its
            // failure text, that input keeping its keys and the inputs
            // before it what they gave.
            for (int input = 1; input <= 8; ++input) {
                QueryOrThrow(QString::number(input - 1), 0);
                StepBar(Bar1);
            }
            Bar1->SetPosition(7);
            ShowInputPrograms();
            Bar1->SetPosition(0);
        } catch (const std::exception&) {
            frm.text.Say(QStringLiteral("Refresh input failed!"), QStringLiteral("提取节目失败！"));
            Bar1->SetPosition(0);
        }
        WriteMuxValue(QStringLiteral("0"), QStringLiteral("out"));
    }, [this] { BitBtn2Click(); }, QStringLiteral("BitBtn2Click"));
}
