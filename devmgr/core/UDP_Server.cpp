/*
 * Receives device replies over UDP and sends commands out through the same socket. A datagram is
 * turned into hex text, stored in the reply list of the device with its source address, and only
 * then announced to the main window by device id, so the text is there when the message is
 * handled. The device look-up runs on the user-interface thread; a read event on the listener
 * thread waits for it, which is why closing the socket needs care. Sending binds the port again if
 * it is not bound.
 */
#include "devmgr/core/UDP_Server.h"

#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/TSendTThread.h"
#include "devmgr/core/DeviceTypes.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex g_bindLock;
// Kept apart from the address, so that setting an empty address still overrides the environment
// variable.
bool g_bindSet = false;
QString g_bindAddress;

bool onUiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

QString TFromUDP_Server::DefaultBindAddress() {
    std::lock_guard lk(g_bindLock);
    return g_bindSet ? g_bindAddress : qEnvironmentVariable("HUBDESK_UDP_BIND");
}

void TFromUDP_Server::SetDefaultBindAddress(const QString& address) {
    std::lock_guard lk(g_bindLock);
    g_bindSet = true;
    g_bindAddress = address;
}

TFromUDP_Server::TFromUDP_Server(plat::EventTarget mainWindow, bool hosted, const QString& bindAddress, quint16 port)
    : m_mainWindow(std::move(mainWindow)), m_hosted(hosted) {
    siLang_UDP.add("UDP_Port", QString::fromUtf8("单路复用器端口5849已经被占用，连接该类设备将不会成功！"),
                   QStringLiteral("The single multiplexer port 5849 has been occupied, and connected to the type of "
                                  "equipment will not succeed!"));
    if (Glob)
        siLang_UDP.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
    else if (FormMain)
        siLang_UDP.setLanguage(FormMain->siLang_FormMain.language());
    // Address, port and handler are set before TryActivate, as datagrams may arrive as soon as the
    // socket is bound.
    IdUDPServer1.setBindAddress(bindAddress);
    IdUDPServer1.setPort(port);
    IdUDPServer1.setBroadcast(true);
    // The handler holds this object's pointer, so the destructor has to stop the read events
    // before the members go.
    IdUDPServer1.setReadHandler([this](const plat::UdpSocket::Datagram& d) { IdUDPServer1UDPRead(d); },
                                hosted ? plat::UdpSocket::Delivery::ListenerThread
                                       : plat::UdpSocket::Delivery::UiThread);
    if (!TryActivate())
        ShowPortError();
}

TFromUDP_Server::~TFromUDP_Server() {
    Deactivate();
}

void TFromUDP_Server::ShowPortError() {
    const QString caption = FormMain ? FormMain->siLang_FormMain.text("SelfCaption") : QString();
    plat::messageBox(siLang_UDP.text("UDP_Port"), caption, plat::MsgIcon::Error);
}

bool TFromUDP_Server::TryActivate() {
    try {
        IdUDPServer1.activate();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TFromUDP_Server::Deactivate() {
    if (!IdUDPServer1.active())
        return;
    // Closing directly is enough when reads arrive on this thread, or when the caller is not the
    // thread a read may wait for.
    if (!m_hosted || !onUiThread()) {
        IdUDPServer1.deactivate();
        return;
    }
    // A read event on the listener thread may be waiting for this thread:
    // the listener is ended from a helper while this thread serves it.
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        IdUDPServer1.deactivate();
        done = true;
    });
    while (!done) {
        // Running the queued messages lets a waiting read finish its look-up here; without it the
        // helper and this thread could wait for each other for good.
        plat::processMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopper.join();
}

int TFromUDP_Server::AppendToDevice(const QString& address, const QString& hex, bool& dropped) {
    if (!Glob)
        return 0;
    // The first device with the sender's address takes it, whatever port
    // the device answers from.
    for (TREquClass* device : Glob->Devices) {
        if (device->IP == address) {
            // A device without a window ends the search with 0: nothing is stored and no message
            // goes out, even if a later device shares the address.
            if (!device->DeviceForm)
                return 0;
            // As a channel's: what the window has not taken stays bounded.
            dropped = !device->DeviceForm->ReplyList.Locked([&](QStringList& items) {
                if (!TSendThread::ReplyFits(items, hex.size())) {
                    items.clear();
                    return false;
                }
                items.append(hex);
                return true;
            });
            if (dropped)
                qWarning().noquote() << "Device" << address << "has more replies than" << TSendThread::MaxReplies
                                     << "or" << TSendThread::MaxReplyBytes
                                     << "bytes the window has not taken; link dropped";
            return device->DeviceId;
        }
    }
    return 0;
}

void TFromUDP_Server::IdUDPServer1UDPRead(const plat::UdpSocket::Datagram& datagram) {
    // One datagram fills the receive buffer at most; a longer one is not
    // cut into a reply that would read wrongly.
    if (datagram.data.size() > ReceiveBufferSize)
        return;
    const QString hex = hd::BytesToHex(datagram.data);
    int id = 0;
    bool dropped = false;
    try {
        // The lambda fills this call's locals, so invoke must have run it to the end before id and
        // dropped are read.
        const auto route = [&] { id = AppendToDevice(datagram.address, hex, dropped); };
        if (onUiThread())
            route();
        else if (!m_mainWindow.invoke(route))
            return;
    } catch (const std::exception&) {
        return;
    }
    // Id 0 means no device took the text. A text that did not fit is reported as a disconnect
    // instead of as data.
    if (id != 0)
        m_mainWindow.send(DeviceEventMessage, dropped ? DeviceDisconnected : DeviceData, id);
}

void TFromUDP_Server::SendHex(const QString& ip, int port, int deviceId, const QString& hex) {
    if (!IdUDPServer1.active() && !TryActivate()) {
        ShowPortError();
        return;
    }
    try {
        // Two digits a byte: the limit is 4000 digits for 2000 bytes, checked before anything is
        // converted.
        if (hex.size() > 2 * SendBufferSize)
            throw std::length_error("A datagram longer than the send buffer");
        const auto bytes = hd::HexToByteArray(hex);
        if (!bytes)
            throw std::invalid_argument("Not a hex text");
        if (port < 0 || port > 0xFFFF)
            throw std::invalid_argument("Not a port");
        IdUDPServer1.sendTo(ip, quint16(port), *bytes);
    } catch (const std::exception&) {
        // Bad text, a bad port and a failed send all end here, so the caller learns of them by the
        // message and not by an exception.
        m_mainWindow.send(DeviceEventMessage, DeviceDisconnected, deviceId);
    }
}
