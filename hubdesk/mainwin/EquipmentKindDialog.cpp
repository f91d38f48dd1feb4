/*
 * Offers a list of equipment kinds and hangs the chosen one under a frequency point of the
 * equipment tree. The constructor fills the list in both languages and notes the tree's current
 * node. OK then works on that noted node, not on whatever is selected by then, and looks for a
 * duplicate before it adds, saves and closes.
 */
#include "hubdesk/mainwin/EquipmentKindDialog.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/mainwin/DeviceKinds.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TForm11::TForm11(const PageServices& f) : TDialogForm(QStringLiteral("Form11"), kNoSystemButtons), frm(f) {
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("Add Equipmen Type"), QStringLiteral("增加设备类型")},
        {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
        {QStringLiteral("Return"), QStringLiteral("Return"), QStringLiteral("返回")},
    });
    ComboBox1 = new plat::TComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->SetStyle(plat::TComboBox::csDropDownList);
    QStringList english, chinese;
    // Both lists grow in the same pass, so one index means the same kind in either language.
    for (const kinds::KindName& k : kinds::AddableKinds()) {
        english << QString::fromUtf8(k.english);
        chinese << QString::fromUtf8(k.chinese);
    }
    Lang.bindItems(ComboBox1, english, chinese);
    Button1 = new plat::TButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new plat::TButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    Lang.bind(Button1, QStringLiteral("OK"));
    Lang.bind(Button2, QStringLiteral("Return"));
    Button1->OnClick = [this] { frm.text.Guarded([this] { Button1Click(); }); };
    Button2->OnClick = [this] { Button2Click(); };

    LayOutWithButtons(ComboBox1, Button1, Button2);
    Lang.setChinese(frm.text.Chinese());
    ComboBox1->SetItemIndex(0);
    // A persistent index follows its node when rows above it come or go.
    m_point = frm.tree.TreeView1->currentIndex();
}

void TForm11::Button1Click() {
    plat::TTreeNode* point = m_point.isValid() ? frm.tree.TreeView1->nodeFromIndex(m_point) : nullptr;
    // Kinds hang only from top-level nodes; for a deleted point or a deeper node OK does nothing
    // and the dialog stays open.
    if (!point || point->Level() != 0)
        return;
    const QString kind = ComboBox1->Text();
    if (kind.isEmpty())
        return;
    // Only this point's direct children are compared, by exact text, so another point may hold the
    // same kind.
    for (int i = 0; i < point->Count(); ++i)
        if (point->Item(i)->Text() == kind) {
            const Running running(*this); // the box serves the window
            frm.text.Say(QStringLiteral("Equipment type already exist!"), QStringLiteral("设备类型已经存在！"), this);
            // The windows are usable again; the dialog stays open.
            if (OnClose)
                OnClose();
            return;
        }
    // The point is at level 0, so the new node is at level 1 and is saved with one leading tab.
    frm.tree.TreeView1->Items.AddChild(point, kind);
    frm.tree.SaveEquipmentTree();
    close();
}

void TForm11::Button2Click() {
    close();
}
