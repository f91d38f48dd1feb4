#pragma once
// A device of plain register frames (no module byte, no CRC) on a loopback
// address: every get answered with a data frame of the items it holds (a
// register nobody set as the device's default, else empty; one answered
// bare not at all) and "01080000",
// every set kept and completed; the frames it got as hex.
#include "tests/support/FakeRules.h"
#include "tests/support/FakeTcpDevice.h"

#include "common/HexText.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace devmgrtest {

class FakeRegisterDevice {
public:
    explicit FakeRegisterDevice(testsupport::FakeTcpDevice& device) : device_(device) {
        device.addRule(testsupport::FakeRule::computed(
            QByteArray(1, char(0x01)), [this](const QByteArray& pending) -> std::optional<testsupport::ComputedReply> {
                if (pending.size() < 4)
                    return std::nullopt;
                const int size = 4 + ((uint8_t(pending[2]) << 8) | uint8_t(pending[3]));
                if (pending.size() < size)
                    return std::nullopt;
                std::lock_guard<std::mutex> lock(m_);
                const QByteArray frame = pending.left(size);
                frames_ << hd::BytesToHex(frame);
                const int id = (uint8_t(frame[4]) << 8) | uint8_t(frame[5]);
                QByteArray reply;
                std::optional<QByteArray> own;
                if (frame[1] == 0x02 && onGet)
                    own = onGet(frame, registers_);
                if (own) {
                    reply = QByteArray::fromHex("0103") + char(own->size() >> 8) + char(own->size()) + *own;
                } else if (frame[1] == 0x02) {
                    QByteArray items;
                    for (int at = 4; at + 1 < frame.size(); at += 2) {
                        const int get = (uint8_t(frame[at]) << 8) | uint8_t(frame[at + 1]);
                        if (bare_.contains(get))
                            continue;
                        const auto held = registers_.find(get);
                        const QByteArray data = held != registers_.end() ? held->second
                                                                          : device_.registerDefault(get).value_or(QByteArray());
                        items += char(get >> 8), items += char(get), items += char(data.size() >> 8),
                            items += char(data.size());
                        items += data;
                    }
                    if (!items.isEmpty())
                        reply = QByteArray::fromHex("0103") + char(items.size() >> 8) + char(items.size()) + items;
                } else {
                    registers_[id] = frame.mid(8);
                    const QByteArray items = onSet ? onSet(id, registers_) : QByteArray();
                    if (!items.isEmpty())
                        reply = QByteArray::fromHex("0103") + char(items.size() >> 8) + char(items.size()) + items;
                }
                return testsupport::ComputedReply{size, {{reply + QByteArray::fromHex("01080000"), 0}}};
            }));
    }
    // Runs on the device's thread after a set is kept, the registers held:
    // what the device does on its own (a capture into another register);
    // the items it answers with before the completion, if any.
    std::function<QByteArray(int id, std::map<int, QByteArray>& registers)> onSet;
    // Runs on the device's thread for every get, the registers held: the
    // items of a get with parameters, or none for the plain answer.
    std::function<std::optional<QByteArray>(const QByteArray& frame, std::map<int, QByteArray>& registers)> onGet;
    // One item: id, length, data.
    static QByteArray item(int id, const QByteArray& data) {
        return QByteArray(1, char(id >> 8)) + char(id) + char(data.size() >> 8) + char(data.size()) + data;
    }

    // A plain get of the register is answered without its item (the
    // completion alone when it asked for nothing else).
    void answerBare(int id) {
        std::lock_guard<std::mutex> lock(m_);
        bare_.insert(id);
    }

    void set(int id, const QByteArray& data) {
        std::lock_guard<std::mutex> lock(m_);
        registers_[id] = data;
    }
    QByteArray reg(int id) {
        std::lock_guard<std::mutex> lock(m_);
        return registers_[id];
    }
    QStringList frames() {
        std::lock_guard<std::mutex> lock(m_);
        return frames_;
    }

    // The device's thread answers through this object: it stops first.
    ~FakeRegisterDevice() { device_.stop(); }
    FakeRegisterDevice(const FakeRegisterDevice&) = delete;
    FakeRegisterDevice& operator=(const FakeRegisterDevice&) = delete;

private:
    testsupport::FakeTcpDevice& device_;
    std::mutex m_;
    std::map<int, QByteArray> registers_;
    std::set<int> bare_;
    QStringList frames_;
};

// A gigabit gateway's ports, version and twelve channel rows (225.1.1.1
// from port 0x04D1 on, MAC 01-00-5E-01-01-01).
inline void SetGatewayPortsAndRows(FakeRegisterDevice& fake) {
    fake.set(0x0100, QByteArray::fromHex("0A000005" "001122334455" "0A000001" "FFFFFF00"));
    fake.set(0x0110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E0F"));
    fake.set(0x0120, QByteArray::fromHex("01000210"));
    QByteArray table;
    for (int n = 1; n <= 12; ++n)
        table += QByteArray::fromHex("EF010101") + char(0x04) + char(0xD0 + n) + QByteArray::fromHex("01005E010101");
    fake.set(0x0200, table);
}

} // namespace devmgrtest
