#pragma once
// A configured device: its data, tree node, state tile and device window,
// and the operations that add, change, save and remove devices.
#include "devmgr/core/DeviceTypes.h"

#include <QString>

#include <utility>
#include <vector>

class QWidget;
class TBaseForm;
class TFormStates;
class TSendThread;
namespace plat {
class TTreeNode;
class TTreeView;
}

class TREquClass {
public:
    // A new record with the next device id. Its node goes under the model
    // node of that category and model; without one (or without a window
    // class for the pair) the record gets no node, tile or window.
    TREquClass(const QString& name, plat::TTreeView* tree, int model, int category, int port, const QString& ip);
    ~TREquClass();
    TREquClass(const TREquClass&) = delete;
    TREquClass& operator=(const TREquClass&) = delete;

    QString Name;
    QString IP;
    int Port = TcpDevicePort;
    int Category = 0;
    int Model = 0;
    int DeviceId = 0;
    plat::TTreeNode* Node = nullptr;
    plat::TTreeView* Tree = nullptr;
    TtreeDate* TreeDate = nullptr;
    TFormStates* StateTile = nullptr;
    QWidget* CategoryPanel = nullptr;
    TSendThread* SendThread = nullptr;
    TBaseForm* DeviceForm = nullptr;

    // The device has its node, tile and window.

    void Modify(const QString& name, const QString& ip);
    // The record's address only; ShowDeviceDialog in mode 2 then applies it.
    void SetIP(const QString& ip);
    void SetName(const QString& name);
    // Takes the node, tile and window away (the window's channel ends with
    // it); the record stays.
    void Unlink();

private:
    void CreateDeviceForm();
};

// The model node (level 1) of that model under the node of that category.
plat::TTreeNode* FindModelNode(plat::TTreeView* tree, int category, int model);

// The device window of a category and model, owned by `owner`; a pair
// without a window of its own gets a plain TBaseForm. Null for a category
// outside 1..7, which has no window class.
TBaseForm* CreateDeviceWindow(int category, int model, QWidget* owner);
bool HasDeviceWindowClass(int category, int model);
// The category and model of every row of the window table (model 0 for a
// category's row that serves its other models).
// Test seam: only the tests use it.
std::vector<std::pair<int, int>> DeviceWindowKinds();

// Creates the record, appends it, saves the list when `save` is set and
// starts the device. Returns null, after a log line, when the device cannot
// be placed (no model node or no window class) or the system lacks what it
// needs (which the main window reports once, after it is shown); nothing is
// added then.
TREquClass* AddDevice(const QString& name, const QString& ip, int port, int category, int model,
                      plat::TTreeView* tree, bool save);
// One [EquData] value, "name|IP|port|category|model". False, after a log
// line, when the value is malformed or the device cannot be placed.
bool ParseDeviceEntry(const QString& value, plat::TTreeView* tree);
// Writes [EquData] afresh: every device, then the entries kept unloaded.
void SaveDeviceList();
void RemoveDevice(TREquClass* record, int position);
