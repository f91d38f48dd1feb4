#pragma once
// An MPEG-2 or H.264 encoder on its own loopback address, port 8192: its
// parameters by id; a get ("0102" length id ...) is answered "0103", the
// item, then "01080000"; a set ("0101" ...) is stored item by item and
// acknowledged. The items of a set are taken whole until they reach the
// frame's length field (two of the device's commands declare less than
// they carry). Every frame is logged as hex.
//
// Its PSI: it stores the seven slot blocks, the slot table, the bitmap and
// the PID map it is sent and serves the blocks back on 0x09B0 gets (the 1316
// packet bytes, then the block index); it searches the input's sections it
// was given for each 0x09D0 filter, keeps a found section under the
// filter's number and answers the filter with its acknowledgement and a
// 0x09D2 status (1 found, 0 not); a 0x09D3 get returns the section kept
// under its number (nothing when none).
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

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

    // The input the device searches: its sections by PID.
    void setInput(std::map<int, std::vector<QByteArray>> sectionsByPid);
    // Tables on these PIDs are not found.
    void setMissingPids(std::set<int> pids);
    // The first PMT's section comes with the next program's PMT behind it,
    // as `behind` makes it stand there (whole when none).
    void setPmtsTogether(bool on, std::function<QByteArray(const QByteArray&)> behind = {});
    // The 0x09D2 status goes in a text of its own, after the acknowledgement.
    void setStatusApart(bool on);
    // What a 0x09D3 get of this number returns from now on, whatever the
    // searches find (an empty array: back to what they found).
    void setSectionAnswer(int number, const QByteArray& data);
    // The stored image: 49 packets, slot table, bitmap.
    QByteArray storedPackets() const;
    // The stored image's 49 packets replaced, as another host could write them.
    void setStoredPackets(const QByteArray& packets);
    QByteArray slotTable() const;
    QByteArray slotBitmap() const;

private:
    std::vector<ReplyPiece> answer(const QByteArray& frame);
    QByteArray search(const QByteArray& filter) const;
    QByteArray nextPmt(int program) const;
    mutable std::mutex m_;
    std::map<int, QByteArray> params_;
    QStringList frames_;
    std::map<int, std::vector<QByteArray>> input_;
    std::set<int> missing_;
    bool pmtsTogether_ = false;
    std::function<QByteArray(const QByteArray&)> behind_;
    bool statusApart_ = false;
    std::map<int, QByteArray> found_;
    std::map<int, QByteArray> answers_;
    std::array<QByteArray, 7> blocks_;
    QByteArray slotTable_ = QByteArray(49, char(0));
    QByteArray bitmap_ = QByteArray(6, char(0));
};

} // namespace testsupport
