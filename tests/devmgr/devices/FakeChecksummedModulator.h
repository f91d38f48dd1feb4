#pragma once
// A four-channel QAM or DVB-T modulator on a loopback address: it reads
// checksummed frames (module byte, CRC-32/MPEG-2; it finds each frame's end
// by its CRC, as some frames' length fields leave the CRC out), keeps what
// it is set and answers every get with a data frame of the registers it
// holds, or has by default (laid out by ChecksummedReply), every set with "01080000". A
// selector write captures the asked table of the committed program-read
// stream into the channel's section register. Frames whose CRC fails are
// counted and not answered.
#include "FakeQamOne.h"

#include "tests/support/ChecksummedReply.h"
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace devmgrtest {

class FakeChecksummedModulator {
public:
    struct Layout {
        uint8_t module;
        int sectionLow;  // the channel's section register, 0x0n00 + it
        int selectorLow; // the channel's selector register
    };
    static constexpr Layout Qam4{0x0E, 0x06, 0x07};
    static constexpr Layout Dvbt{0x0D, 0x05, 0x06};

    struct State {
        std::map<int, QByteArray> registers;
        // Every frame as received (CRC included) and the ones whose CRC failed.
        std::vector<QByteArray> frames;
        int badFrames = 0;
        // Captures: the next n of this table's captures get a broken CRC or
        // another table_id; captures of these PIDs hold nothing.
        std::map<int, int> brokenCrc, wrongTable; // by table_id
        // What a capture of this table_id holds instead of the stream's.
        std::map<int, QByteArray> replaced;
        // The next data reply gets a broken CRC.
        bool corruptNextReply = false;
    };

    FakeChecksummedModulator(testsupport::FakeTcpDevice& device, Layout layout)
        : layout_(layout), device_(device), sections_(ProgramReadSections()) {
        device.addRule(testsupport::FakeRule::computed(
            QByteArray(1, char(0x01)), [this](const QByteArray& pending) -> std::optional<testsupport::ComputedReply> {
                std::lock_guard<std::mutex> lock(m_);
                return take(pending);
            }));
    }

    template <class F>
    void with(F f) {
        std::lock_guard<std::mutex> lock(m_);
        f(state_);
    }
    State snapshot() {
        std::lock_guard<std::mutex> lock(m_);
        return state_;
    }
    // The frames received from `from` on, each as hex without its CRC.
    QStringList framesSince(size_t from) {
        std::lock_guard<std::mutex> lock(m_);
        QStringList out;
        for (size_t i = from; i < state_.frames.size(); ++i)
            out << hd::BytesToHex(state_.frames[i].left(state_.frames[i].size() - 4));
        return out;
    }
    size_t frameCount() {
        std::lock_guard<std::mutex> lock(m_);
        return state_.frames.size();
    }
    QByteArray reg(int id) {
        std::lock_guard<std::mutex> lock(m_);
        return state_.registers[id];
    }
    void set(int id, const QByteArray& data) {
        std::lock_guard<std::mutex> lock(m_);
        state_.registers[id] = data;
    }

private:
    std::optional<testsupport::ComputedReply> take(const QByteArray& pending) {
        if (pending.size() < 4)
            return std::nullopt;
        const int length = (uint8_t(pending[2]) << 8) | uint8_t(pending[3]);
        // The length as the rule gives it, or one that leaves the CRC out, or
        // one byte too many.
        const int candidates[] = {4 + length, 4 + length + 4, 4 + length - 1};
        int longest = 0;
        for (const int size : candidates) {
            longest = std::max(longest, size);
            if (size < 9 || pending.size() < size)
                continue;
            const QByteArray frame = pending.left(size);
            if (testsupport::crcOf(frame) == 0)
                return testsupport::ComputedReply{size, {{answer(frame), 0}}};
        }
        if (pending.size() < longest)
            return std::nullopt;
        ++state_.badFrames;
        return testsupport::ComputedReply{4 + length, {}};
    }

    QByteArray answer(const QByteArray& frame) {
        state_.frames.push_back(frame);
        const QByteArray body = frame.mid(5, frame.size() - 9);
        if (uint8_t(frame[1]) == 0x02) {
            testsupport::ChecksummedReply reply(layout_.module);
            reply.operation(0x03);
            for (int at = 0; at + 1 < body.size(); at += 2) {
                const int id = (uint8_t(body[at]) << 8) | uint8_t(body[at + 1]);
                const auto it = state_.registers.find(id);
                if (it != state_.registers.end())
                    reply.item(uint16_t(id), it->second);
                else if (const auto data = device_.registerDefault(id))
                    reply.item(uint16_t(id), *data);
            }
            QByteArray out = reply.block();
            if (state_.corruptNextReply) {
                state_.corruptNextReply = false;
                out[out.size() - 1] = char(out[out.size() - 1] ^ 0x5A);
            }
            return out;
        }
        const int id = (uint8_t(body[0]) << 8) | uint8_t(body[1]);
        const QByteArray data = body.mid(4);
        state_.registers[id] = data;
        if ((id & 0xFF) == layout_.selectorLow)
            capture((id & 0xFF00) | layout_.sectionLow, data);
        return QByteArray::fromHex("01080000");
    }

    void capture(int sectionRegister, const QByteArray& selector) {
        const int pid = (uint8_t(selector[1]) << 8) | uint8_t(selector[2]);
        const int tableId = uint8_t(selector[3]);
        const auto it = sections_.find(pid);
        QByteArray section = it == sections_.end() ? QByteArray() : it->second.front();
        if (state_.replaced.count(tableId))
            section = state_.replaced[tableId];
        if (!section.isEmpty() && state_.brokenCrc[tableId] > 0) {
            --state_.brokenCrc[tableId];
            section[section.size() - 1] = char(section[section.size() - 1] ^ 0xFF);
        }
        if (!section.isEmpty() && state_.wrongTable[tableId] > 0) {
            --state_.wrongTable[tableId];
            // Another table, its CRC whole.
            section[0] = char(0x4A);
            section.chop(4);
            section += FakeQamOne::be(testsupport::crcOf(section), 4);
        }
        state_.registers[sectionRegister] = section;
    }

    Layout layout_;
    testsupport::FakeTcpDevice& device_;
    std::mutex m_;
    State state_;
    std::map<int, std::vector<QByteArray>> sections_;
};

} // namespace devmgrtest
