#pragma once
// Shared types of the device-management program: the per-device data that
// the tree node, the device window, the state tile and the channel thread
// all refer to, and the device event codes.

#include <QMutex>
#include <QString>
#include <cstdint>

#include "sectora/PsiRecords.h"

// DeviceEventMessage: sent by the channel threads and the UDP server to the
// main window with a blocking hand-over; LParam is the device id.
constexpr unsigned WM_USER_ = 0x0400;
constexpr unsigned DeviceEventMessage = WM_USER_ + 1;
constexpr std::intptr_t DeviceData = 0x401;
constexpr std::intptr_t DeviceLoggedIn = 0x402;
constexpr std::intptr_t DeviceDisconnected = 0x403;
constexpr std::intptr_t DeviceError = 0x404;
constexpr std::intptr_t DevicePoll = 0x405;

// One window message as the main window hands it to a device window.
struct TMessage {
    unsigned Msg = 0;
    std::intptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// Device categories.
enum : int {
    CategoryEncoder = 1,
    CategoryDemodulator = 2,
    CategoryMultiplexer = 3,
    CategoryScrambler = 4,
    CategoryModulator = 5,
    CategoryOther = 6,
    CategoryAllInOne = 7,
};

constexpr int TcpDevicePort = 8192;
constexpr int UdpDevicePort = 5849;

// What the program does differently by a device's category and model. Each
// row of the device window factory (TEquClass.cpp) carries its kind's.
struct DeviceKindTraits {
    // Served over UDP (port 5849) instead of TCP 8192.
    bool udp = false;
    // Its channel keeps the first poll going while monitoring is off.
    bool pollsWhileOff = false;
    // The tile's lamp and the tree image follow the channel's TCP client.
    bool followsLink = true;
};
// The traits of the pair's row in the factory's table (the default traits
// for a pair without a window).
const DeviceKindTraits& DeviceTraits(int category, int model);

// The data of a device's tree node. Owned by its TREquClass; the channel
// thread reads the address while the user-interface thread may change it,
// so name and address go through the lock.
struct TtreeDate {
    QString Name() const { QMutexLocker l(&lock_); return name_; }
    void SetName(const QString& v) { QMutexLocker l(&lock_); name_ = v; }
    QString IP() const { QMutexLocker l(&lock_); return ip_; }
    void SetIP(const QString& v) { QMutexLocker l(&lock_); ip_ = v; }

    int DeviceId = 0;
    int Port = TcpDevicePort;
    int Category = 0;
    int Model = 0;
    bool Selected = false;
    bool Hovered = false;

    // The single-channel multiplexer is the only device served over UDP.
    bool IsUdpDevice() const { return DeviceTraits(Category, Model).udp; }

private:
    mutable QMutex lock_;
    QString name_;
    QString ip_;
};
