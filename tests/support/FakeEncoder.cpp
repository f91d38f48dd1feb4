/*
 * Simulates an encoder as a register map behind one computed rule. Each complete frame is logged
 * and answered: sets store their items, gets return the register and then a completion. Packet
 * blocks, the slot table and section searches are kept apart from the plain registers. A search
 * set looks through the input sections given by the test and stores its hit under the filter's
 * number, where a later get of 0x09D3 picks it up. One mutex guards all of this between the
 * device's rule and the test's calls.
 */
#include "tests/support/FakeEncoder.h"

namespace testsupport {

namespace {

// Writes the low bytes of v, highest first: be(4000, 4) gives 00 00 0F A0. Higher bits that do not
// fit are dropped.
QByteArray be(quint64 v, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// Does no bounds check; the caller makes sure that both bytes exist.
int u16(const QByteArray& b, int at) {
    return (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]);
}

// Null packets have PID 0x1FFF; seven of them make the 1316 bytes of one block.
QByteArray nullPackets(int n) {
    QByteArray p(188, char(0xFF));
    p[0] = 0x47, p[1] = 0x1F, p[2] = char(0xFF), p[3] = 0x10;
    return p.repeated(n);
}

// The length a frame takes: a get by its length field, a set by its whole
// items; the slot table's frame carries 49 bytes behind lengths for 43.
qsizetype frameSize(const QByteArray& pending) {
    // A result of -1 means that the frame is not complete yet.
    if (pending.size() < 4)
        return -1;
    // Has to come before the item walk, which would stop at 4 + 4 + 43 = 51 bytes and leave the
    // last six to be read as a new frame.
    if (pending.startsWith(QByteArray::fromHex("0101002F09B1")))
        return pending.size() >= 57 ? 57 : -1;
    const int declared = u16(pending, 2);
    if (uint8_t(pending[1]) != 0x01)
        return pending.size() >= 4 + declared ? 4 + declared : -1;
    // Steps from item to item until the declared length is covered, and waits for each item's
    // 4-byte head before reading its length. An item that runs past the declared length is still
    // taken whole.
    qsizetype at = 4;
    while (at - 4 < declared) {
        if (pending.size() < at + 4)
            return -1;
        at += 4 + u16(pending, int(at) + 2);
    }
    return pending.size() >= at ? at : -1;
}

} // namespace

FakeEncoder::FakeEncoder(FakeTcpDevice& device, bool h264, uint8_t edition) {
    for (QByteArray& b : blocks_)
        b = nullPackets(7);
    for (int k = 0; k < 4; ++k) {
        const quint64 base = quint64(k + 1) * 0x0100;
        params_[0x0900 + k] = be(0, 1);
        params_[0x0910 + k] = be(4000 + 1000 * k, 4);
        params_[0x0920 + k] = be(h264 ? 2 : 4, 1);
        params_[0x0930 + k] = be(base, 2);
        params_[0x0940 + k] = be(base + 2, 2);
        params_[0x0950 + k] = be(base + 3, 2);
        params_[0x0960 + k] = be(base + 4, 2);
        // Only one of the two registers exists per codec; a get of the other answers with an empty
        // item.
        if (h264)
            params_[0x0970 + k] = QByteArray::fromHex("8A7B80");
        else
            params_[0x0980 + k] = QByteArray::fromHex("020001026091890000000000");
        params_[0x0990 + k] = be(k + 1, 2);
    }
    params_[0x09A1] = be(38014, 4);
    params_[0x09A2] = be(0x0001, 2);
    params_[0x09A3] = be(0x0000, 2);
    params_[0x09A4] = QByteArray::fromHex("00000000");
    params_[0x09A5] = QByteArray::fromHex("001122334455");
    params_[0x09A6] = QByteArray(1, char(edition)) + QByteArray::fromHex("0000");
    params_[0x09A8] = QByteArray::fromHex("06060606");
    params_[0x09A9] = QByteArray::fromHex("0101010101");
    params_[0x09AA] = be(0, 1);
    params_[0x09AB] = be(0x947E, 4);
    params_[0x09AC] = be(0x0F, 1);
    params_[0x09D4] = be(12500, 4);
    params_[0x09D5] = QByteArray(1024, char(0xFF));
    params_[0xFFF0] = QByteArray::fromHex(h264 ? "01010514" : "02010514");
    params_[0xFFF1] = be(0, 1);
    // The IP output: id and length, then the settings; output 1 open.
    QByteArray block = QByteArray::fromHex("09F20524") + QByteArray(1316, char(0));
    block[1284] = 1;
    for (int i = 0; i < 6; ++i)
        block[1302 + i] = char(0x10 + i);
    params_[0x09F2] = block.mid(4);
    params_[0x09F0] = QByteArray::fromHex("C0A80164C0A80102C0A80101FFFFFF00138800000000000001020304050A");

    // The rule captures this object itself, so the encoder must outlive the device's use of the
    // rule.
    device.addRule(FakeRule::computed(QByteArray::fromHex("01"), [this](const QByteArray& pending)
                                                                     -> std::optional<ComputedReply> {
        const qsizetype size = frameSize(pending);
        if (size < 0)
            return std::nullopt;
        std::lock_guard lock(m_);
        const QByteArray frame = pending.left(size);
        return ComputedReply{size, answer(frame)};
    }));
}

// Expects the caller to hold the mutex, and so do search and nextPmt, which it calls.
std::vector<ReplyPiece> FakeEncoder::answer(const QByteArray& frame) {
    frames_ << QString::fromLatin1(frame.toHex().toUpper());
    const QByteArray ack = QByteArray::fromHex("01080000");
    const auto dataFrame = [](int id, const QByteArray& data) {
        return QByteArray::fromHex("0103") + be(quint64(data.size() + 4), 2) + be(quint64(id), 2) +
               be(quint64(data.size()), 2) + data;
    };
    if (uint8_t(frame[1]) == 0x01) {
        if (frame.startsWith(QByteArray::fromHex("0101002F09B1"))) {
            slotTable_ = frame.mid(8, 49);
            return {{ack, 0}};
        }
        qsizetype at = 4;
        QByteArray status;
        // One set frame may carry several items, handled in order. If more than one is a search,
        // only the last status is sent.
        while (at + 4 <= frame.size()) {
            const int id = u16(frame, int(at));
            const int n = u16(frame, int(at) + 2);
            const QByteArray data = frame.mid(at + 4, n);
            params_[id] = data;
            // A block write is one index byte, 0 to 6, followed by 1316 packet bytes; other sizes
            // or indexes are kept only as the plain register.
            if (id == 0x09B0 && data.size() == 1317 && uint8_t(data[0]) < 7)
                blocks_[uint8_t(data[0])] = data.mid(1);
            else if (id == 0x09B2)
                bitmap_ = data;
            else if (id == 0x09D0 && data.size() == 10) {
                // A miss reports status 0 but leaves an earlier hit under the same number in
                // place, so a get still returns that section.
                const QByteArray section = search(data);
                if (!section.isEmpty())
                    found_[uint8_t(data[0])] = section;
                status = dataFrame(0x09D2, QByteArray(1, char(section.isEmpty() ? 0 : 1)));
            }
            at += 4 + n;
        }
        if (status.isEmpty())
            return {{ack, 0}};
        // Sends the status as a later piece of its own, so that a client can be tested on a status
        // that does not arrive together with the completion.
        if (statusApart_)
            return {{ack, 0}, {status, 60}};
        return {{ack + status, 0}};
    }
    if (frame.size() < 6)
        return {{ack, 0}};
    const int id = u16(frame, 4);
    QByteArray data = params_.count(id) ? params_[id] : QByteArray();
    // Reading a block puts the index behind the packets, whereas writing puts it in front.
    if (id == 0x09B0 && frame.size() >= 9 && uint8_t(frame[8]) < 7)
        data = blocks_[uint8_t(frame[8])] + frame.mid(8, 1);
    if (id == 0x09D3 && frame.size() >= 9) {
        const int number = uint8_t(frame[8]);
        // An answer fixed by the test wins over a search hit; with neither, the item is empty.
        data = answers_.count(number) ? answers_[number] : found_.count(number) ? found_[number] : QByteArray();
        // The next program's PMT (in PAT order) right behind the first one.
        if (pmtsTogether_ && !data.isEmpty() && uint8_t(data[0]) == 0x02) {
            const QByteArray next = nextPmt(u16(data, 3));
            // The hook runs under the mutex and so must not call back into the encoder. It is
            // skipped when no further PMT is found.
            data += behind_ && !next.isEmpty() ? behind_(next) : next;
        }
    }
    return {{dataFrame(id, data) + ack, 0}};
}

// Finds the program listed after the given one in the first section on PID 0, and then its PMT.
// The result is empty if the given program is last or not listed.
QByteArray FakeEncoder::nextPmt(int program) const {
    if (!input_.count(0) || input_.at(0).empty())
        return QByteArray();
    const QByteArray pat = input_.at(0).front();
    // Stops before the CRC, at the declared or the real end, whichever comes first. Two programs
    // give a section length of 17, so end is 3 + 17 - 4 = 16 and the entries lie at 8 and 12.
    const int end = std::min<int>(int(pat.size()) - 4, 3 + (((uint8_t(pat[1]) & 0x0F) << 8) | uint8_t(pat[2])) - 4);
    bool after = false;
    for (int at = 8; at + 4 <= end; at += 4) {
        const int number = u16(pat, at);
        if (number == 0)
            continue;
        if (after) {
            // Builds the same filter a client would send, so that search treats both alike. The
            // mask drops the PAT's three reserved bits: E1 01 becomes PID 01 01.
            QByteArray filter(10, char(0));
            filter[2] = char((u16(pat, at + 2) >> 8) & 0x1F), filter[3] = char(u16(pat, at + 2) & 0xFF);
            filter[1] = 0x08, filter[4] = 0x01, filter[7] = char(number >> 8), filter[8] = char(number & 0xFF);
            return search(filter);
        }
        after = number == program;
    }
    return QByteArray();
}

// Returns the first match in the order given by the test. The filter must hold at least 9 bytes,
// as the program number is read from bytes 7 and 8.
QByteArray FakeEncoder::search(const QByteArray& f) const {
    const int pid = u16(f, 2);
    // A PMT filter (kind 0x08) names the program; the others the table id.
    const int table = uint8_t(f[1]) == 0x08 ? 0x02 : uint8_t(f[4]);
    const int program = u16(f, 7);
    // A PID marked missing counts as absent even when the input has sections for it.
    if (missing_.count(pid) || !input_.count(pid))
        return QByteArray();
    for (const QByteArray& s : input_.at(pid)) {
        if (s.size() < 5 || uint8_t(s[0]) != table)
            continue;
        // PMTs of several programs can share a PID, so the table id alone does not settle the
        // match.
        if (table == 0x02 && u16(s, 3) != program)
            continue;
        return s;
    }
    return QByteArray();
}

// Sections found earlier stay readable; only later searches see the new input.
void FakeEncoder::setInput(std::map<int, std::vector<QByteArray>> sectionsByPid) {
    std::lock_guard lock(m_);
    input_ = std::move(sectionsByPid);
}

void FakeEncoder::setMissingPids(std::set<int> pids) {
    std::lock_guard lock(m_);
    missing_ = std::move(pids);
}

void FakeEncoder::setPmtsTogether(bool on, std::function<QByteArray(const QByteArray&)> behind) {
    std::lock_guard lock(m_);
    pmtsTogether_ = on;
    behind_ = std::move(behind);
}

void FakeEncoder::setStatusApart(bool on) {
    std::lock_guard lock(m_);
    statusApart_ = on;
}

void FakeEncoder::setSectionAnswer(int number, const QByteArray& data) {
    std::lock_guard lock(m_);
    // Empty data removes the fixed answer, so the last search hit shows through again.
    if (data.isEmpty())
        answers_.erase(number);
    else
        answers_[number] = data;
}

QByteArray FakeEncoder::storedPackets() const {
    std::lock_guard lock(m_);
    QByteArray out;
    for (const QByteArray& b : blocks_)
        out += b;
    return out;
}

// Cuts the packets into blocks of 1316 bytes, block 2 starting at 2632. Input that is too short
// leaves the last blocks short or empty.
void FakeEncoder::setStoredPackets(const QByteArray& packets) {
    std::lock_guard lock(m_);
    for (size_t b = 0; b < blocks_.size(); ++b)
        blocks_[b] = packets.mid(qsizetype(b) * 1316, 1316);
}

QByteArray FakeEncoder::slotTable() const {
    std::lock_guard lock(m_);
    return slotTable_;
}

QByteArray FakeEncoder::slotBitmap() const {
    std::lock_guard lock(m_);
    return bitmap_;
}

// Does not reach the packet blocks: a get of 0x09B0 with a valid index is served from those
// instead.
void FakeEncoder::setParam(int id, const QByteArray& data) {
    std::lock_guard lock(m_);
    params_[id] = data;
}

QByteArray FakeEncoder::param(int id) const {
    std::lock_guard lock(m_);
    const auto it = params_.find(id);
    return it == params_.end() ? QByteArray() : it->second;
}

QStringList FakeEncoder::frames() const {
    std::lock_guard lock(m_);
    return frames_;
}

QStringList FakeEncoder::sets() const {
    QStringList out;
    // frames() takes the lock and returns a copy, so no lock is needed here; 0101 is the hex of a
    // set's first two bytes.
    for (const QString& f : frames())
        if (f.startsWith(QLatin1String("0101")))
            out << f;
    return out;
}

void FakeEncoder::clearFrames() {
    std::lock_guard lock(m_);
    frames_.clear();
}

} // namespace testsupport
