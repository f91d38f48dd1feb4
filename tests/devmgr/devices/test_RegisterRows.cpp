// Every register row of every device window the program can make (the
// window table's rows, each window made as the program makes it) judges
// its items by a rule of its own, and none takes an item at any length: an
// item of the row's kept size is whole, and some shorter item is not. Each
// row is then read from the device whole and cut, its replies handed to the window as its channel hands them.
#include "DeviceWindowFixture.h"
#include "EveryWindowKind.h"

#include "common/HexText.h"
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/TSendTThread.h"
#include "platform/Controls.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

TEST(RegisterRows, EveryRowOfEveryWindowJudgesItsItems) {
    int windows = 0;
    int rows = 0;
    devmgrtest::ForEveryWindowKind([&](TBaseForm& window, const std::string& kind) {
        std::set<int> ids;
        for (const TRegisterImage::Row& row : window.RegisterImage.Rows()) {
            const std::string name = kind + " " + hd::ToHex(quint64(row.id), 4).toStdString();
            // One row a register: a second would never be looked at.
            EXPECT_TRUE(ids.insert(row.id).second) << name;
            EXPECT_GT(row.keptSize, 0) << name;
            EXPECT_TRUE(row.whole.Judge(QByteArray(row.keptSize, char(0)), row.keptSize)) << name;
            bool someShort = false;
            for (int n = 0; n < row.keptSize && !someShort; ++n)
                someShort = !row.whole.Judge(QByteArray(n, char(0)), row.keptSize);
            EXPECT_TRUE(someShort) << name << ": whole at any length";
            ++rows;
        }
        windows += window.RegisterImage.Rows().empty() ? 0 : 1;
    });
    // The walk found the windows' rows.
    EXPECT_GT(windows, 0);
    std::cout << rows << " register rows of " << windows << " window kinds\n";
}

// A window whose replies the test hands over as the channel does, one
// counted get at a time, in the window's own frame (module byte, CRC).
class RowReads {
public:
    RowReads(TFormMain& form, TBaseForm& window) : m_form(form), m_w(window) {}

    // A get of `id` answered by `data` (none: the completion alone). The
    // window's failure text and read texts it logged, in order (none when
    // the window takes the completion as a step of its own).
    QStringList Read(int id, const std::optional<QByteArray>& data) {
        m_form.Memo1->Lines.Clear();
        const QString get = Frame("0102", Word(id));
        int pending = -1;
        int polls = 0;
        m_w.QueueRead({get}, pending);
        m_w.CommandQueue.Clear();
        m_w.SendThread->SetLastCommand(get);
        QString reply;
        if (data)
            reply = Frame("0103", Word(id) + Word(int(data->size())) + *data);
        else if (m_w.ReplyRules.dataFrameCompletes)
            reply = Frame("0103", {});
        TMessage message;
        message.WParam = DeviceData;
        m_w.ReplyList.Add(reply);
        m_w.HandleConvention(message, pending, polls);
        // A block of a read-back area: the area, not the row, ends the read
        // (every read-back area is walked on its own).
        const auto& areas = m_w.ReadBackAreas();
        AreaBlock = false;
        for (TReadBackArea* area : areas)
            AreaBlock = area->Open() || !area->EndRead() || AreaBlock;
        if (!m_w.ReplyRules.dataFrameCompletes) {
            m_w.ReplyList.Add(QStringLiteral("01080000"));
            m_w.HandleConvention(message, pending, polls);
        }
        // What the answer queued or began is no part of the row's read.
        m_w.CommandQueue.Clear();
        for (TReadBackArea* area : areas)
            area->CallOff();
        m_w.Reading = false;
        EXPECT_EQ(pending, 0) << hd::ToHex(quint64(id), 4).toStdString();
        const QStringList ends{m_w.WindowTexts.text(QStringLiteral("ReadNo")),
                               m_w.WindowTexts.text(QString::fromLatin1(m_w.ReplyRules.readLog)),
                               m_w.WindowTexts.text(QStringLiteral("readok")),
                               m_w.WindowTexts.text(QStringLiteral("ReadYes"))};
        QStringList logged;
        for (int i = 0; i < m_form.Memo1->Lines.Count(); ++i) {
            const QString line = m_form.Memo1->Lines[i].section(QStringLiteral("    "), 3);
            if (ends.contains(line))
                logged << line;
        }
        return logged;
    }

    // The last read's item went into a read-back area (still open, or
    // failed without the area's other blocks).
    bool AreaBlock = false;

private:
    static QByteArray Word(int v) { return QByteArray(1, char(v >> 8)) + char(v); }
    QString Frame(const char* head, const QByteArray& items) const {
        const QByteArray module = m_w.ReplyRules.moduleByte ? QByteArray(1, char(1)) : QByteArray();
        const int crc = m_w.ReplyRules.trailingCrc ? 4 : 0;
        const QByteArray body = module + items;
        const QString hex = QString::fromLatin1(head) + hd::BytesToHex(Word(int(body.size()) + crc) + body);
        return m_w.ReplyRules.trailingCrc ? ChecksummedCommand(hex) : hex;
    }
    TFormMain& m_form;
    TBaseForm& m_w;
};

// The registers a box of the window names as left out.
QStringList NamedLeftOut(const TBaseForm& w, const QStringList& boxes) {
    const QString text = w.WindowTexts.text(QStringLiteral("NotWhole"));
    const QString head = text.left(text.indexOf(QLatin1String("%s")));
    QStringList names;
    for (const QString& box : boxes)
        if (box.startsWith(head))
            names << box.mid(head.size()).split(QStringLiteral(", "));
    return names;
}

// For every row: before any item came, left out of a write and named in
// its one box. Read whole: the read text, kept byte for byte as the device
// sent it, and sent. Then read cut: the window's failure text, not whole
// (whatever the whole item left past the cut), left out and named.
TEST(RegisterRows, EveryRowReadCutAndWhole) {
    devmgrtest::DatFolder dat;
    dat.write(2);
    TFormMain form;
    plat::processMessages();
    testsupport::ScriptedDialogs boxes;
    int windows = 0;
    int rows = 0;
    int logged = 0;
    for (const auto& [category, model] : DeviceWindowKinds()) {
        std::unique_ptr<TBaseForm> window(CreateDeviceWindow(category, model, nullptr));
        ASSERT_NE(window, nullptr) << category << "/" << model;
        TBaseForm& w = *window;
        if (w.RegisterImage.Rows().empty())
            continue;
        ++windows;
        w.BuildContent();
        w.FirstShowPending = false;
        const std::map<int, QByteArray> defaults = devmgrtest::RegisterDefaults(w, category, model);
        std::vector<int> ids;
        for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
            ids.push_back(row.id);
        const QString failed = w.WindowTexts.text(QStringLiteral("ReadNo"));
        RowReads reads(form, w);
        for (const TRegisterImage::Row& row : w.RegisterImage.Rows()) {
            const int id = row.id;
            const int kept = row.keptSize;
            const QString hex = hd::ToHex(quint64(id), 4);
            const std::string name = std::to_string(category) + "/" + std::to_string(model) + " " +
                                     w.metaObject()->className() + " " + hex.toStdString();
            const QByteArray whole = defaults.at(id).leftJustified(kept, char(0), true);
            // Cut to half, or before the field that says more is due.
            int cut = kept / 2;
            while (cut > 0 && row.whole.Judge(whole.left(cut), kept))
                --cut;
            // The window's write over all its rows (but another kept under
            // the same parameter id): whether this one goes out, and, when
            // not, that the one box names it.
            std::vector<int> write;
            for (const int other : ids)
                if (other == id || hd::ToHex(quint64(other), 4) != hex)
                    write.push_back(other);
            const auto sent = [&] {
                boxes.clear();
                const std::vector<int> send = w.SendableRegisters(write);
                const bool in = std::find(send.begin(), send.end(), id) != send.end();
                EXPECT_LE(boxes.count(), 1u) << name;
                EXPECT_NE(in, NamedLeftOut(w, boxes.texts()).contains(hex)) << name;
                return in;
            };

            // Before any item came: left out, the window's bytes kept.
            EXPECT_FALSE(sent()) << name << " unread";

            // The fake's whole item need not make sense to a step that
            // parses it (a section of zeros), but the read ends complete.
            const QStringList wholeEnds = reads.Read(id, whole);
            EXPECT_TRUE(wholeEnds.isEmpty() || wholeEnds.back() != failed || reads.AreaBlock)
                << name << " whole: " << wholeEnds.join(" / ").toStdString();
            EXPECT_TRUE(w.RegisterImage.Whole(id)) << name << " whole";
            EXPECT_EQ(w.RegisterImage.Data(id).left(kept), whole) << name << " whole";
            EXPECT_TRUE(sent()) << name << " whole";

            // Cut after the whole item: what that item left past the cut is
            // no part of this one.
            const QStringList cutEnds = reads.Read(id, whole.left(cut));
            EXPECT_FALSE(w.RegisterImage.Whole(id)) << name << " cut";
            EXPECT_FALSE(sent()) << name << " cut";

            // A read the window takes as a step of its own (a section its
            // program read captures) ends with that step's lines. (A step
            // chained behind the read may log its own end after it.)
            if (!wholeEnds.isEmpty()) {
                EXPECT_TRUE(cutEnds.contains(failed)) << name << " cut at " << cut;
                ++logged;
            }
            ++rows;
        }
    }
    EXPECT_GT(windows, 0);
    std::cout << rows << " register rows of " << windows << " window kinds read cut and whole (" << logged
              << " of them ending with the window's read texts)\n";
}

} // namespace
