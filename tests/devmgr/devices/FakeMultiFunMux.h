#pragma once
// A multi-function multiplexer of plain register frames on a loopback
// address: registers kept (FakeRegisterDevice), section requests captured
// from the shared program-read stream into numbered buffers (state item
// 0x1220 in the reply), buffers fetched, cleared, PID maps per output and
// input, and the 49 PSI packets of each output kept from the block writes
// and read back by block.
#include "FakeQamOne.h"
#include "FakeRegisterDevice.h"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace devmgrtest {

class FakeMultiFunMux {
public:
    explicit FakeMultiFunMux(testsupport::FakeTcpDevice& device) : regs(device), sections_(ProgramReadSections()) {
        for (QByteArray& p : psi_)
            p = FakeQamOne::nullPackets(49);
        regs.onSet = [this](int id, std::map<int, QByteArray>& r) { return set(id, r); };
        regs.onGet = [this](const QByteArray& frame, std::map<int, QByteArray>&) { return get(frame); };
    }

    FakeRegisterDevice regs;

    // Hardware 3 with two inputs and two outputs: the registers the window's
    // first read asks for, output 1's PID map of input 1 without
    // pass-through.
    void holdTwoInputsTwoOutputs() {
        const auto be32 = [](quint32 v) {
            return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
        };
        regs.set(0xFFF0, QByteArray::fromHex("020503010000"));
        regs.set(0xFFF5, QByteArray(65, char(0)));
        regs.set(0x1350, QByteArray::fromHex("0201000000000000"));
        regs.set(0x1360, QByteArray::fromHex("01000100"));
        QByteArray status(60, char(0));
        status.replace(4, 4, be32(38014));
        status.replace(8, 4, be32(1500));
        status.replace(36, 4, be32(24000));
        status[52] = 1;
        regs.set(0x1310, status);
        regs.set(0x1000, be32(11750) + be32(27500) + be32(10750) + QByteArray::fromHex("020104"));
        QByteArray selection(1316, char(0xFF));
        selection[800] = 1, selection[801] = 0, selection[802] = 8;
        regs.set(0x1140, selection);
        for (int o = 0; o < 2; ++o) {
            regs.set(0x1300 + 3 * o, QByteArray::fromHex("3001"));
            regs.set(0x1301 + 3 * o, be32(30000 + o));
            regs.set(0x1302 + 3 * o, QByteArray(1, char(0)) + char(o + 5));
        }
        QByteArray map(1026, char(0xFF));
        map[0] = 1, map[1] = 1;
        map.replace(2, 4, QByteArray::fromHex("A064A1F4"));
        map.replace(6, 4, QByteArray::fromHex("006401F4")); // no pass-through
        setMap(1, 1, map);
    }

    // Tables the device does not find (by table_id).
    void miss(int tableId) {
        std::lock_guard<std::mutex> lock(m_);
        missing_.insert(tableId);
    }
    // A PMT request captures the next program's PMT behind its own, as
    // `behind` makes it stand there (whole when none).
    void pmtsTogether(std::function<QByteArray(const QByteArray&)> behind = {}) {
        std::lock_guard<std::mutex> lock(m_);
        together_ = true;
        behind_ = std::move(behind);
    }
    void setBuffer(int n, const QByteArray& data) {
        std::lock_guard<std::mutex> lock(m_);
        buffers_[n] = data;
    }
    void clearBuffers() {
        std::lock_guard<std::mutex> lock(m_);
        buffers_.clear();
    }
    // What every buffer no request filled holds (an empty item by default).
    void setSpare(const QByteArray& data) {
        std::lock_guard<std::mutex> lock(m_);
        spare_ = data;
    }
    QByteArray buffer(int n) {
        std::lock_guard<std::mutex> lock(m_);
        return buffers_.count(n) ? buffers_[n] : QByteArray();
    }
    void setMap(int output, int input, const QByteArray& map) {
        std::lock_guard<std::mutex> lock(m_);
        maps_[{output, input}] = map;
    }
    // Block `block` of an output's slots, or an output and input's PID map,
    // answered with only this many of its data bytes.
    void cutBlock(int output, int block, int bytes) {
        std::lock_guard<std::mutex> lock(m_);
        blockCuts_[{output, block}] = bytes;
    }
    void cutMap(int output, int input, int bytes) {
        std::lock_guard<std::mutex> lock(m_);
        mapCuts_[{output, input}] = bytes;
    }
    QByteArray psi(int output) {
        std::lock_guard<std::mutex> lock(m_);
        return psi_[size_t(output)];
    }
    void setPsi(int output, const QByteArray& packets) {
        std::lock_guard<std::mutex> lock(m_);
        psi_[size_t(output)] = packets;
    }
    // The first section of this table on this PID (and program number).
    QByteArray section(int pid, int tableId, int extension = -1) const {
        const auto it = sections_.find(pid);
        if (it == sections_.end())
            return {};
        for (const QByteArray& s : it->second)
            if (s.size() > 4 && uint8_t(s[0]) == tableId &&
                (extension < 0 || ((uint8_t(s[3]) << 8) | uint8_t(s[4])) == extension))
                return s;
        return {};
    }

private:
    QByteArray set(int id, std::map<int, QByteArray>& r) {
        std::lock_guard<std::mutex> lock(m_);
        const QByteArray d = r[id];
        switch (id) {
        case 0x1210: {
            const int pid = ((uint8_t(d[2]) << 8) | uint8_t(d[3])) & 0x1FFF;
            const int table = uint8_t(d[4]);
            const int extension = d[1] == 0x09 ? (uint8_t(d[7]) << 8) | uint8_t(d[8]) : -1;
            QByteArray s = missing_.count(table) ? QByteArray() : section(pid, table, extension);
            if (together_ && table == 0x02 && !s.isEmpty()) {
                const QByteArray next = section(pid + 1, 0x02, extension + 1);
                s += behind_ && !next.isEmpty() ? behind_(next) : next;
            }
            if (!s.isEmpty())
                buffers_[uint8_t(d[0])] = s;
            return FakeRegisterDevice::item(0x1220, QByteArray(1, char(s.isEmpty() ? 0 : 1)));
        }
        case 0x1390:
            buffers_.clear();
            return {};
        case 0x1100:
            output_ = uint8_t(d[0]) & 3;
            return {};
        case 0x1110:
            if (d.size() == 1317)
                psi_[size_t(output_)].replace(1316 * (uint8_t(d[0]) % 7), 1316, d.mid(1));
            return {};
        default:
            return {};
        }
    }
    std::optional<QByteArray> get(const QByteArray& frame) {
        std::lock_guard<std::mutex> lock(m_);
        const int id = (uint8_t(frame[4]) << 8) | uint8_t(frame[5]);
        if (id == 0x1230 && frame.size() >= 9)
            return FakeRegisterDevice::item(id, buffers_.count(uint8_t(frame[8])) ? buffers_[uint8_t(frame[8])]
                                                                                  : spare_);
        if (id == 0x1110 && frame.size() >= 9) {
            const int b = uint8_t(frame[8]) % 7;
            const auto cut = blockCuts_.find({output_, b});
            return FakeRegisterDevice::item(
                id, psi_[size_t(output_)].mid(1316 * b, cut == blockCuts_.end() ? 1316 : cut->second));
        }
        if (id == 0x12A0 && frame.size() >= 10) {
            const int o = uint8_t(frame[8]), i = uint8_t(frame[9]);
            QByteArray map = maps_.count({o, i}) ? maps_[{o, i}] : QByteArray(1026, char(0xFF));
            map[0] = char(o), map[1] = char(i);
            const auto cut = mapCuts_.find({o, i});
            return FakeRegisterDevice::item(id, cut == mapCuts_.end() ? map : map.left(cut->second));
        }
        return std::nullopt;
    }

    std::mutex m_;
    std::map<int, std::vector<QByteArray>> sections_;
    std::set<int> missing_;
    std::map<int, QByteArray> buffers_;
    QByteArray spare_;
    std::map<std::pair<int, int>, QByteArray> maps_;
    std::map<std::pair<int, int>, int> blockCuts_, mapCuts_;
    std::array<QByteArray, 4> psi_;
    int output_ = 0;
    bool together_ = false;
    std::function<QByteArray(const QByteArray&)> behind_;
};

} // namespace devmgrtest
