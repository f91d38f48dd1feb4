#pragma once
// An MPEG-2 or H.264 encoder on its own loopback address, port 8192: its
// parameters by id; a get ("0102" length id ...) is answered "0103", the
// item, then "01080000"; a set ("0101" ...) is stored item by item and
// acknowledged. The items of a set are taken whole until they reach the
// frame's length field (two of the device's commands declare less than
// they carry). Every frame is logged as hex.
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>

namespace testsupport {

class FakeEncoder {
public:
    // Serves on `device` (not started here). h264: version byte 0 is 1
    // instead of 2.
    FakeEncoder(FakeTcpDevice& device, bool h264, uint8_t edition = 0x15);

    void setParam(int id, const QByteArray& data);
    QByteArray param(int id) const;
    // The frames received so far (hex), and those that were sets.
    QStringList frames() const;
    QStringList sets() const;
    void clearFrames();

private:
    QByteArray answer(const QByteArray& frame);
    mutable std::mutex m_;
    std::map<int, QByteArray> params_;
    QStringList frames_;
};

} // namespace testsupport
