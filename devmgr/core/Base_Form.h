#pragma once
// The base of every device window: the three lists shared with the
// device's command channel, the links to the device's tree node, data and
// tile, and the seven operations through which the main window drives any
// device window. A plain TBaseForm (a category and model without a window
// of its own) shows nothing and does nothing.
#include "devmgr/core/SafeStringList.h"
#include "devmgr/core/TypeUnit.h"

#include <QWidget>

class QLabel;
class TFormStates;
class TSendThread;
namespace plat {
class TTreeNode;
}

class TBaseForm : public QWidget {
    Q_OBJECT
public:
    explicit TBaseForm(QWidget* parent = nullptr);
    ~TBaseForm() override;

    // The device's version as the window last read it.
    QLabel* Label79 = nullptr;

    bool FirstShowPending = true;
    bool Reading = false;
    // Set by a window that saves to and loads from local files.
    bool LocalFiles = false;
    // For the window's own use.
    bool OwnFlag = false;

    TFormStates* StateTile = nullptr;
    TtreeDate* TreeDate = nullptr;
    plat::TTreeNode* TreeNode = nullptr;

    // The device's command channel; null until the channel is made.
    TSendThread* SendThread = nullptr;
    TSafeStringList CommandQueue;
    TSafeStringList ReplyList;
    TSafeStringList PollList;

    virtual void HandleDeviceMessage(TMessage& message);
    virtual void WriteConfig();
    virtual void ReadConfig();
    virtual void ConnectUdp();
    virtual void AfterCreate();
    virtual void SaveToLocalFile();
    virtual void LoadFromLocalFile();

    // The channel as the main window and the tile use it. Without a
    // channel the device reads as not connected and the calls do nothing.
    virtual bool ChannelConnected() const;
    virtual void ConnectChannel();
    virtual void DisconnectChannel();
    // Starts the channel thread of a TCP device (it connects at once).
    virtual void StartChannel();
};
