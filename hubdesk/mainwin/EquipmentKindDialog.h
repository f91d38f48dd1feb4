#pragma once
// TForm11 "Add Equipmen Type": adds a kind of equipment under the frequency
// point selected when it opened; a kind appears once under each point.
#include "hubdesk/PageServices.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <QPersistentModelIndex>

class TForm11 : public TDialogForm {
public:
    explicit TForm11(const PageServices& frm);

    // "OK": the chosen kind as the point's last child, the tree saved, closed;
    // a kind the point has already is said and the dialog stays open.
    void Button1Click();
    // "Return": closes.
    void Button2Click();

    plat::TComboBox* ComboBox1 = nullptr; // the 19 kinds
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;

private:
    PageServices frm;
    // The point it was opened for (the tree is usable again after a
    // refusal); invalid once the point is deleted.
    QPersistentModelIndex m_point;
};
