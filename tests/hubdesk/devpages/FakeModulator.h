#pragma once
// A DVB-T modulator or QAM modulator 4 in 1 on a loopback address of its
// own, answering as the devices do: a table request captures the section the
// test gave for it, a table data get returns the captured section in a
// checksummed frame, the NIT packet area of each address is read in chunks
// and stored by the chunk sets, and the NIT output state is kept. Every set
// is acknowledged (01 06 00 00, then 01 08 00 00) unless the test says
// otherwise. Faults are switched on by the test.
#include "hubdesk/devpages/DeviceFrames.h"
#include "tests/hubdesk/devpages/ModulatorReplies.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <mutex>

namespace fakemod {

using testsupport::ComputedReply;
using testsupport::hexBytes;

inline const QByteArray kHeader = hexBytes("01 06 00 00");
inline const QByteArray kDone = hexBytes("01 08 00 00");

using modreplies::be16;

// A long-form section with its CRC.
inline QByteArray section(int tableId, int extension, int number, int last, const QByteArray& body, int version = 1) {
    QByteArray s;
    s += char(tableId);
    s += be16(0xF000 | (5 + int(body.size()) + 4));
    s += be16(extension);
    s += char(0xC1 | (version << 1));
    s += char(number);
    s += char(last);
    s += body;
    const uint32_t crc = testsupport::crcOf(s);
    return s + be16(int(crc >> 16)) + be16(int(crc & 0xFFFF));
}

// A descriptor: tag, length, bytes.
inline QByteArray descriptor(int tag, const QByteArray& bytes) {
    return QByteArray(1, char(tag)) + char(bytes.size()) + bytes;
}

// A service descriptor: type, provider and name.
inline QByteArray serviceDescriptor(int type, const QByteArray& provider, const QByteArray& name) {
    return descriptor(0x48, QByteArray(1, char(type)) + char(provider.size()) + provider + char(name.size()) + name);
}

// An SDT section: services (id, descriptors).
inline QByteArray sdtSection(int tsId, int number, int last, const QList<std::pair<int, QByteArray>>& services) {
    QByteArray body = be16(0x0001) + char(0xFF);
    for (const auto& [id, descriptors] : services)
        body += be16(id) + char(0xFC) + be16(0x8000 | int(descriptors.size())) + descriptors;
    return section(0x42, tsId, number, last, body);
}

// A NIT section: network descriptors, streams (ts id, descriptors).
inline QByteArray nitSection(int networkId, int number, int last, const QByteArray& network,
                             const QList<std::pair<int, QByteArray>>& streams) {
    QByteArray loop;
    for (const auto& [tsId, descriptors] : streams)
        loop += be16(tsId) + be16(0x0001) + be16(0xF000 | int(descriptors.size())) + descriptors;
    return section(0x40, networkId, number, last,
                   be16(0xF000 | int(network.size())) + network + be16(0xF000 | int(loop.size())) + loop);
}

// 188-byte packets on PID 0x0010 carrying the sections one after the other,
// each starting a packet, continuity counters running.
inline QByteArray nitPackets(const QList<QByteArray>& sections) {
    QByteArray out;
    int counter = 0;
    for (const QByteArray& s : sections) {
        QByteArray payload = QByteArray(1, '\0') + s; // pointer_field
        for (qsizetype at = 0; at < payload.size(); at += 184) {
            QByteArray packet = hexBytes("47");
            packet += char((at == 0 ? 0x40 : 0x00) | 0x00);
            packet += char(0x10);
            packet += char(0x10 | (counter++ & 0x0F));
            packet += payload.mid(at, 184);
            packet += QByteArray(188 - packet.size(), char(0xFF));
            out += packet;
        }
    }
    return out;
}

class FakeModulator {
public:
    // deviceClass 0x0D (DVB-T) or 0x0E (QAM 4 in 1).
    explicit FakeModulator(uint8_t deviceClass)
        : cls_(deviceClass), requestCmd_(deviceClass == 0x0D ? 0x06 : 0x07),
          dataCmd_(deviceClass == 0x0D ? 0x05 : 0x06), chunkCmd_(deviceClass == 0x0D ? 0x13 : 0x09),
          chunkBytes_(deviceClass == 0x0D ? 1024 : 940) {
        dev.setGreeting(kHeader);
        // What "Read Setting" of a tree click asks.
        if (deviceClass == 0x0D) {
            dev.addRule(testsupport::FakeRule::computed(frames::DeviceIdentityRequest(), [this](const QByteArray&) {
                std::lock_guard lk(m_);
                return std::optional<ComputedReply>(
                    reply(frames::DeviceIdentityRequest().size(), modreplies::identityReply(identity_).bytes()));
            }));
        } else {
            dev.addRule(testsupport::FakeRule::computed(modreplies::kGetOutput, [this](const QByteArray&) {
                std::lock_guard lk(m_);
                return std::optional<ComputedReply>(
                    reply(modreplies::kGetOutput.size(), modreplies::outputReply(output_).bytes()));
            }));
            dev.addRule(testsupport::FakeRule::computed(modreplies::kGetChannels, [this](const QByteArray&) {
                std::lock_guard lk(m_);
                modreplies::Channels channels = channels_;
                for (std::size_t i = 0; i < 4; ++i)
                    channels[i].lock = channelLocked_[i] ? 1 : 0;
                frames_ << modreplies::kGetChannels;
                return std::optional<ComputedReply>(reply(65, modreplies::channelReply(channels).bytes()));
            }));
        }
        // The lock status request counts itself in its length field.
        dev.addRule(testsupport::FakeRule::computed(frames::DvbtModulatorStatusRequest(), [this](const QByteArray&) {
            std::lock_guard lk(m_);
            frames_ << frames::DvbtModulatorStatusRequest();
            return std::optional<ComputedReply>(
                reply(11, testsupport::ChecksummedReply(0x0D).item8(0x0102, locked_ ? 1 : 0).bytes()));
        }));
        dev.addRule(testsupport::FakeRule::computed(hexBytes("01"), [this](const QByteArray& pending) {
            return answer(pending);
        }));
    }

    testsupport::FakeTcpDevice dev;

    // The section a request (kind, PID, table_id, A, B, section number) of
    // this address captures; a request without one captures nothing (FF).
    void give(uint8_t address, uint8_t kind, int pid, int tableId, int a, int b, int number,
              const QByteArray& bytes) {
        std::lock_guard lk(m_);
        sections_[key(address, kind, pid, tableId, a, b, number)] = bytes;
    }
    // The packet area of an address (filled with 0xFF to its read length).
    void setNitArea(uint8_t address, const QByteArray& bytes) {
        std::lock_guard lk(m_);
        area_[address] = bytes + QByteArray(qMax<qsizetype>(0, areaBytes() - bytes.size()), char(0xFF));
    }
    QByteArray nitArea(uint8_t address) {
        std::lock_guard lk(m_);
        return area_[address];
    }
    // The parameters the device reports: the DVB-T modulator's, the QAM
    // modulator 4 in 1's common values and channel rows (their locks
    // setChannelLocked's).
    void setIdentity(const modreplies::Identity& i) {
        std::lock_guard lk(m_);
        identity_ = i;
    }
    void setOutputValues(const modreplies::Output& o) {
        std::lock_guard lk(m_);
        output_ = o;
    }
    void setChannels(const modreplies::Channels& c) {
        std::lock_guard lk(m_);
        channels_ = c;
    }
    void setNitState(uint8_t state) {
        std::lock_guard lk(m_);
        state_ = state;
    }
    uint8_t nitState() {
        std::lock_guard lk(m_);
        return state_;
    }
    // Faults: the next n data replies with a frame CRC that fails; the
    // requests not acknowledged; the set with this command not acknowledged
    // (the link then dropped); the set with this command taken but left
    // without its completion 01 08 00 00; chunk replies with a bad CRC;
    // silence from the n-th chunk get on; replies held back until released.
    void corruptDataFrames(int n) { std::lock_guard lk(m_); badFrames_ = n; }
    void refuseRequests(bool on) { std::lock_guard lk(m_); refuse_ = on; }
    void dropAtSet(int command) { std::lock_guard lk(m_); dropCommand_ = command; }
    void noCompletionAt(int command) { std::lock_guard lk(m_); noCompletionCommand_ = command; }
    void corruptChunks(bool on) { std::lock_guard lk(m_); badChunks_ = on; }
    // The chunks of this address go unanswered (0: none).
    void silentChunksOf(uint8_t address) { std::lock_guard lk(m_); silentChunkAddress_ = address; }
    void silentFromChunk(int n) { std::lock_guard lk(m_); silentChunk_ = n; }
    void holdReplies(bool on) { std::lock_guard lk(m_); hold_ = on; }
    void silenceData(bool on) { std::lock_guard lk(m_); silentData_ = on; }
    void setLocked(bool locked) { std::lock_guard lk(m_); locked_ = locked; }
    void setChannelLocked(int channel, bool locked) { std::lock_guard lk(m_); channelLocked_[std::size_t(channel - 1)] = locked; }

    // Replies held back so far.
    int heldReplies() {
        std::lock_guard lk(m_);
        return int(held_.size());
    }
    // Sends the held replies; returns how many.
    int releaseHeld() {
        QList<QByteArray> out;
        {
            std::lock_guard lk(m_);
            out.swap(held_);
        }
        for (const QByteArray& bytes : out)
            dev.push(bytes);
        return int(out.size());
    }

    // The frames received, as the fake split them.
    QList<QByteArray> frames() {
        std::lock_guard lk(m_);
        return frames_;
    }
    void clearFrames() {
        std::lock_guard lk(m_);
        frames_.clear();
    }

private:
    int areaBytes() const { return cls_ == 0x0D ? 8084 : 1880; }
    static QByteArray key(uint8_t address, uint8_t kind, int pid, int tableId, int a, int b, int number) {
        return QByteArray(1, char(address)) + char(kind) + be16(pid) + char(tableId) + be16(a) + be16(b) + char(number);
    }
    QByteArray dataReply(uint8_t address, uint8_t command, const QByteArray& data, bool corrupt) {
        QByteArray reply = testsupport::ChecksummedReply(cls_)
                               .data(QByteArray(1, char(address)) + char(command) + be16(int(data.size()) + 4) + data)
                               .bytes();
        if (corrupt)
            reply[reply.size() - 1] = char(reply.back() ^ 0x01);
        return reply;
    }
    // Called with m_ held. A reply that closes the link is never held.
    ComputedReply reply(qsizetype consumed, const QByteArray& bytes, bool close = false) {
        if (hold_ && !close) {
            held_ << bytes;
            return ComputedReply{consumed, {}, false};
        }
        return ComputedReply{consumed, {{bytes, 0}}, close};
    }

    std::optional<ComputedReply> answer(const QByteArray& pending) {
        std::lock_guard lk(m_);
        if (pending.size() < 4)
            return std::nullopt;
        const int length = (uint8_t(pending[2]) << 8) | uint8_t(pending[3]);
        if (pending.size() < 4 + length)
            return std::nullopt;
        const QByteArray frame = pending.left(4 + length);
        frames_ << frame;
        const uint8_t op = uint8_t(frame[1]);
        const uint8_t address = uint8_t(frame[5]);
        const uint8_t command = uint8_t(frame[6]);
        if (op == 0x02 && frame.size() == 11 && uint8_t(frame[4]) == cls_) {
            if (command == dataCmd_) {
                if (silentData_)
                    return ComputedReply{11, {}, false};
                const bool corrupt = badFrames_ > 0;
                if (corrupt)
                    --badFrames_;
                return reply(11, dataReply(address, command, captured_[address], corrupt));
            }
            if (cls_ == 0x0D && command == 0x07)
                return reply(11, dataReply(address, command, QByteArray(1, char(state_)), false));
            const int chunk = command - chunkCmd_;
            if (chunk >= 0 && chunk * chunkBytes_ < areaBytes()) {
                if ((silentChunk_ >= 0 && ++chunkGets_ > silentChunk_) || address == silentChunkAddress_)
                    return ComputedReply{11, {}, false};
                QByteArray& area = area_[address];
                if (area.isEmpty())
                    area = QByteArray(areaBytes(), char(0xFF));
                return reply(11, dataReply(address, command, area.mid(chunk * chunkBytes_, chunkBytes_),
                                           badChunks_));
            }
            return ComputedReply{11, {}, false};
        }
        if (op == 0x01 && uint8_t(frame[4]) == cls_) {
            if (command == dropCommand_)
                return reply(frame.size(), kHeader, true);
            if (command == requestCmd_ && frame.size() == 22) {
                if (refuse_)
                    return reply(22, kHeader, true);
                const QByteArray r = frame.mid(9, 9);
                const auto it = sections_.find(QByteArray(1, char(address)) + r);
                captured_[address] = it == sections_.end() ? hexBytes("FF FF FF") : it->second;
                return reply(22, kHeader + kDone);
            }
            if (cls_ == 0x0D && command == 0x07)
                state_ = uint8_t(frame[9]);
            const QByteArray done = command == noCompletionCommand_ ? QByteArray() : kDone;
            const int chunk = command - chunkCmd_;
            const int inner = (uint8_t(frame[7]) << 8) | uint8_t(frame[8]);
            if (chunk >= 0 && chunk * chunkBytes_ < areaBytes() && inner == frame.size() - 9) {
                QByteArray& area = area_[address];
                if (area.isEmpty())
                    area = QByteArray(areaBytes(), char(0xFF));
                const QByteArray data = frame.mid(9, frame.size() - 13);
                area.replace(chunk * chunkBytes_, data.size(), data);
            }
            return reply(frame.size(), kHeader + done);
        }
        return reply(frame.size(), kHeader + kDone);
    }

    const uint8_t cls_, requestCmd_, dataCmd_, chunkCmd_;
    const int chunkBytes_;
    std::mutex m_;
    std::map<QByteArray, QByteArray> sections_;
    std::map<uint8_t, QByteArray> captured_;
    std::map<uint8_t, QByteArray> area_;
    QList<QByteArray> frames_;
    uint8_t state_ = 0x00;
    int badFrames_ = 0;
    bool refuse_ = false;
    int dropCommand_ = -1;
    int noCompletionCommand_ = -1;
    bool badChunks_ = false;
    uint8_t silentChunkAddress_ = 0;
    int silentChunk_ = -1;
    int chunkGets_ = 0;
    bool hold_ = false;
    QList<QByteArray> held_;
    bool locked_ = true;
    bool silentData_ = false;
    std::array<bool, 4> channelLocked_{true, true, true, true};
    modreplies::Identity identity_{};
    modreplies::Output output_{};
    modreplies::Channels channels_{};
};

} // namespace fakemod
