#pragma once
// A device window for tests: it keeps the convention with its own counters
// and records what reaches it.
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/TSendTThread.h"

#include <QApplication>
#include <QLayout>
#include <QThread>
#include <QPair>
#include <QStringList>

namespace devmgrtest {

class TRecordingForm : public TBaseForm {
public:
    using TBaseForm::TBaseForm;

    int CommandsPending = 0;
    int PollsPending = 0;
    QStringList Events;
    QList<QPair<int, QString>> Items;
    QList<QPair<int, QString>> StateItems;
    int ContentBuilds = 0;
    // The reply text each DeviceData found, and on which thread it came.
    QStringList Texts;
    bool AllOnUiThread = true;
    int UdpConnects = 0;
    QStringList ReadCommands;
    QStringList WriteCommands;

    void HandleDeviceMessage(TMessage& message) override {
        TBaseForm::HandleDeviceMessage(message);
        static const char* const names[] = {"data", "loggedin", "disconnected", "error", "poll"};
        const auto i = message.WParam - DeviceData;
        Events << (i >= 0 && i < 5 ? names[i] : "other");
        if (message.WParam == DeviceData)
            Texts << ReplyList.Get(0);
        AllOnUiThread = AllOnUiThread && QThread::currentThread() == qApp->thread();
        HandleConvention(message, CommandsPending, PollsPending);
    }
    void ConnectUdp() override {
        TBaseForm::ConnectUdp();
        ++UdpConnects;
    }
    void ReadConfig() override {
        TBaseForm::ReadConfig();
        QueueRead(ReadCommands, CommandsPending);
    }
    void WriteConfig() override {
        TBaseForm::WriteConfig();
        QueueWrite(WriteCommands, CommandsPending);
    }

    // Items go to the base (the register image) instead of the list.
    bool UseRegisterImage = false;

protected:
    void CreateContent() override { ++ContentBuilds; }
    void StateItem(int parameterId, const QString& data) override {
        if (UseRegisterImage)
            TBaseForm::StateItem(parameterId, data);
        else
            StateItems << qMakePair(parameterId, data);
    }
    void DeviceItem(int parameterId, const QString& data) override {
        if (UseRegisterImage)
            TBaseForm::DeviceItem(parameterId, data);
        else
            Items << qMakePair(parameterId, data);
    }
};

// Puts `window` in the place of the device's own window (which goes, with
// its channel). The new channel is not started.
inline void ReplaceDeviceWindow(TREquClass* device, TBaseForm* window) {
    delete device->DeviceForm;
    window->setParent(Glob->SettingsPage);
    if (Glob->SettingsPage && Glob->SettingsPage->layout())
        Glob->SettingsPage->layout()->addWidget(window);
    window->hide();
    window->TreeNode = device->Node;
    window->TreeDate = device->TreeDate;
    window->StateTile = device->StateTile;
    window->SendThread->TreeDate = device->TreeDate;
    device->SendThread = window->SendThread;
    device->DeviceForm = window;
}

} // namespace devmgrtest
