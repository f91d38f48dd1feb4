#pragma once
// TForm2 "Equipment Property": adds a device under the selected kind node
// (its section gets the keys of its kind) or edits the selected device's
// name and IP address (a new name takes every key of the device along).
#include "hubdesk/PageServices.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <QPersistentModelIndex>

class QLabel;
class TIPEdit;
namespace plat {
class TTreeNode;
}

class TForm2 : public TDialogForm {
public:
    // The main window's EquipmentDialogMode (mode) and language decide the rest.
    TForm2(const PageServices& frm, const QString& caption, int mode);

    // Keeps the selected node (the kind node to add under, or the device
    // to edit); edit mode: the boxes start with its name and address.
    void FormCreate();
    // "OK": checks, writes the section, saves the tree and closes; a refused
    // name or address is said and the dialog stays open. It works on the
    // node it was opened for, wherever the selection went meanwhile.
    void Button1Click();
    // "Return": closes.
    void Button2Click();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    plat::TEdit* Edit1 = nullptr; // name
    TIPEdit* IPEdit1 = nullptr;
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    // Edit mode: what the device was called and where it was.
    QString PreviousName;
    QString PreviousIp;

private:
    // The node the dialog was opened for; null once it was deleted.
    plat::TTreeNode* Node() const;
    // True when a device node other than the one edited holds the name, in
    // any letter case (the settings file's sections ignore case) / a device
    // other than `except` has the address.
    bool NameTaken(const QString& name) const;
    bool IpTaken(const QString& ip, const QString& except) const;
    // The section of `name` written (and, on a rename, every key of the
    // previous section moved to it first) in one write of the file.
    void WriteSection(const QString& name, const QString& ip, DeviceKind nodeKind);

    PageServices frm;
    int m_mode = 0;
    QPersistentModelIndex m_node;
};
