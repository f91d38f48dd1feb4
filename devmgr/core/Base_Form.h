#pragma once
// The base of every device window: the command channel and the three lists
// shared with it, the links to the device's tree node, data and tile, and
// the seven operations through which the main window drives any device
// window. A plain TBaseForm (a category and model without a window of its
// own) shows nothing and does nothing; its channel still connects and polls.
//
// The device windows share one way of using the channel, given here as
// helpers they call with their own counters (CommandsPending: -1 when
// nothing is counted; PollsPending):
//   - QueueRead / QueueWrite refuse with "havecmd" while commands are
//     outstanding, else queue the commands and count them;
//   - HandleConvention handles one DeviceEventMessage: it walks the reply
//     texts, hands every item of a data reply to DeviceItem, counts the
//     completions, frees the channel and logs.
#include "devmgr/core/SafeStringList.h"
#include "devmgr/core/DeviceTypes.h"
#include "platform/FileDialogs.h"
#include "platform/Translator.h"

#include <QWidget>

class QLabel;
class TFormStates;
class TSendThread;
namespace plat {
class TPageControl;
class TTreeNode;
}

// The texts of the convention, language 1 Chinese, 2 English. A window
// replaces those it words differently ("readok", "SaveOK", ...).
const std::vector<plat::TranslatedText>& BaseFormTexts();

class TBaseForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate: flags, lists, font and the channel (not started).
    explicit TBaseForm(QWidget* parent = nullptr);
    // FormDestroy: ends the channel before the lists go.
    ~TBaseForm() override;

    // The device's version as the window last read it.
    QLabel* Label79 = nullptr;
    // Local settings files.
    plat::TOpenDialog Dialog1;

    bool FirstShowPending = true;
    bool Reading = false;
    // Set by a window that saves to and loads from local files.
    bool LocalFiles = false;
    // For the window's own use.
    bool OwnFlag = false;

    TFormStates* StateTile = nullptr;
    TtreeDate* TreeDate = nullptr;
    plat::TTreeNode* TreeNode = nullptr;

    // The device's command channel, owned by the window.
    TSendThread* SendThread = nullptr;
    TSafeStringList CommandQueue;
    TSafeStringList ReplyList;
    TSafeStringList PollList;

    // The window's texts by key, in the language of [Setting] Lag.
    plat::Translator WindowTexts{1};

    virtual void HandleDeviceMessage(TMessage& message);
    virtual void WriteConfig();
    virtual void ReadConfig();
    virtual void ConnectUdp();
    virtual void AfterCreate();
    virtual void SaveToLocalFile();
    virtual void LoadFromLocalFile();

    // The channel as the main window, the tile and CloseF use it.
    // After DeviceDisconnected: when the channel's connect found no
    // descriptor left, one log line, and the run's one message.
    void TellResourceShortage();
    bool ChannelConnected() const;
    void ConnectChannel();
    void DisconnectChannel();
    // Starts the channel thread of a TCP device (it connects at once).
    void StartChannel();

    // ---- the convention ----

    // True, after the "havecmd" box, while commands are outstanding.
    bool RefuseWhileBusy(int commandsPending);
    // A read: refused while busy; else Reading set, the reading line logged,
    // the commands queued and counted. False when refused.
    bool QueueRead(const QStringList& commands, int& commandsPending);
    // A write: nothing before the first show, refused while busy; else the
    // commands queued and counted. False when nothing was queued.
    bool QueueWrite(const QStringList& commands, int& commandsPending);
    // One DeviceEventMessage with the window's counters.
    void HandleConvention(TMessage& message, int& commandsPending, int& pollsPending);
    // One reply text: completions, greetings and data replies, in order.
    void WalkReply(const QString& text, int& commandsPending, int& pollsPending);
    // "date time    name    IP    text" in the main window's log.
    void Log(const QString& text);

protected:
    // A page control filling `parent` (the window when null), named `name`.
    plat::TPageControl* AddPageControl(const QString& name, QWidget* parent = nullptr);
    // A page of `pages` named `key`, captioned with the window's text of it.
    QWidget* AddTabSheet(plat::TPageControl* pages, const QString& key);

    // Every item of a data reply: its parameter id and its data as hex.
    virtual void DeviceItem(int parameterId, const QString& data);
    // After the common steps of DeviceLoggedIn; a shown window may queue
    // its reads here.
    virtual void DeviceLoggedInDone();
    // The first show reads the device.
    void showEvent(QShowEvent* e) override;

private:
    void Completed(int& commandsPending, int& pollsPending);
    // The node's images and the selection handler follow the link.
    void ShowLinkInTree(int image);
};
