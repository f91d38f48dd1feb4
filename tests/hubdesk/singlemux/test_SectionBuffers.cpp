// Every buffer of the network management program whose sections go through
// the one reader (singlemux::kSectionBuffers): a section behind another,
// or a table's own section, whole, cut inside, only its first byte, or with
// a section length past the item. What did not come whole is never parsed
// or stored.
#include "hubdesk/singlemux/ReadTables.h"
#include "hubdesk/singlemux/SectionBuffers.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/SubsystemSet.h"
#include "tests/hubdesk/singlemux/ReadFixtures.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SectionBehind.h"

namespace {

using namespace readtest;
using testsupport::kSectionBehindRows;
using testsupport::SectionBehindRow;

// A PMT of `program` on PCR and video PID 0100.
QByteArray pmtOf(int program) {
    QByteArray s = hexBytes("02 B0 12 00 00 C1 00 00 E1 00 F0 00 02 E1 00 F0 00");
    s[4] = char(program);
    return withCrc(s + QByteArray(4, '\0'));
}

// One packet of the PID whose pointer_field places `sections` at its end,
// so that what is joined ends with them.
QByteArray packetEndingWith(int pid, const QByteArray& sections) {
    const int pointer = 188 - 5 - int(sections.size());
    QByteArray p;
    p += char(0x47);
    p += char(0x40 | (pid >> 8));
    p += char(pid & 0xFF);
    p += char(0x10);
    p += char(pointer);
    return p + QByteArray(pointer, char(0xFF)) + sections;
}

class SingleMuxSectionBuffers : public SingleMuxFixture {
protected:
    void SetUp() override {
        SingleMuxFixture::SetUp();
        set("S", "Flag", "0");
    }
    // "Read" of input 1 capturing `ts`: the programs it keeps.
    QString readPrograms(const QByteArray& ts) {
        for (int c = 0; c < 8; ++c)
            device.setCapture(uint8_t(c), c == 1 ? ts : inputCapture(c));
        device.setCapture(0x30, settingsImage(0));
        testsupport::ScriptedDialogs boxes;
        frm->parts.singleMux().Read1->trigger();
        return frm->store.GetField(value("S", "O_Service_Id"), '\\', 2);
    }

    // A capture's PAT, its section at the end of its packet as the row makes
    // it stand: a PAT cut there has no programs.
    void assembledSection() {
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            const QByteArray ts = pidList({{0x0300, 0x0301}}) + packetEndingWith(0, row(pat(0x0102, {{1, 0x0300}}))) +
                                  packets(0x300, pmtOf(1));
            EXPECT_EQ(readPrograms(ts), row.Whole() ? "1," : "");
        }
    }
    // Two PMT sections on one PID at the end of their packet: the second
    // only when it came whole.
    void assembledPmtRun() {
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            const QByteArray ts = pidList({{0x0300, 0x0301}}) + packets(0, pat(0x0102, {{1, 0x0300}})) +
                                  packetEndingWith(0x300, pmtOf(1) + row(pmtOf(2)));
            EXPECT_EQ(readPrograms(ts), row.Whole() ? "1,2," : "1,");
        }
    }
    // A table's sections joined one behind the other.
    void joinedSections() {
        const QByteArray first = numbered(pat(0x0102, {{1, 0x0300}}), 0, 1);
        const QByteArray second = numbered(pat(0x0102, {{2, 0x0310}}), 1, 1);
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            const QList<QByteArray> split = readcommand::SplitSections(first + row(second) + hexBytes("FF FF FF"));
            ASSERT_EQ(split.size(), row.Whole() ? 2 : 1);
            EXPECT_EQ(split[0], first);
            if (row.Whole())
                EXPECT_EQ(split[1], second);
        }
    }
};

} // namespace

TEST_F(SingleMuxSectionBuffers, ASectionIsTakenOnlyWhole) {
    for (const singlemux::SectionBufferRule& rule : singlemux::kSectionBuffers) {
        switch (rule.buffer) {
        case singlemux::SectionBuffer::AssembledSection:
            assembledSection();
            continue;
        case singlemux::SectionBuffer::AssembledPmtRun:
            assembledPmtRun();
            continue;
        case singlemux::SectionBuffer::JoinedSections:
            joinedSections();
            continue;
        }
        ADD_FAILURE() << "no driver for buffer " << int(rule.buffer);
    }
}
