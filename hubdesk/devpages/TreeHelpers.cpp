// What the time-table sender and the equipment tree need of the device
// pages: the target list, kind tests by name, the selection after start-up.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/Unit14.h"
#include "hubdesk/mainwin/DeviceKinds.h"

void BuildTdtTargetList() {
    TFrmMain& f = *FrmMain;
    TMyIniFile ini(f.SettingsPath);
    QString list;
    for (plat::TTreeNode* n : f.TreeView1->Items) {
        if (n->Level() != 2 || !kinds::Is(kinds::TwoOutputMux(), n->Parent()->Text()))
            continue;
        const QString s = n->Text();
        list += ini.ReadString(s, QStringLiteral("IP Address"), QString()) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT1"), QStringLiteral("1")) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT2"), QStringLiteral("1")) + QStringLiteral(",;");
    }
    f.SetTdtTargetList(list);
}

namespace {
bool deviceHasKind(const QString& name, const QStringList& names) {
    return kinds::Is(names, FrmMain->DeviceKindText(name));
}
} // namespace

bool IsNotTwoOutputMux(const QString& name) {
    return !deviceHasKind(name, kinds::TwoOutputMux());
}

bool IsNotScramblerMux(const QString& name) {
    return !deviceHasKind(name, kinds::ScramblerMux());
}

void RestoreTreeSelection() {
    TFrmMain& f = *FrmMain;
    for (plat::TTreeNode* n : f.TreeView1->Items)
        if (n->Level() == 1)
            n->Collapse(false);
    plat::TTreeNode* node = f.TreeView1->Items.Item(f.RememberedDeviceIndex);
    if (!node)
        return;
    if (plat::TTreeNode* parent = node->Parent())
        parent->Expand(false);
    f.TreeView1->SetSelected(node);
}

QString TFrmMain::TdtTargetList() const {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    return m_tdtTargetList;
}

void TFrmMain::SetTdtTargetList(const QString& list) {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    m_tdtTargetList = list;
}

// The time-table sender thread starts here once it exists.
bool TFrmMain::StartSendTdt() {
    return false;
}
