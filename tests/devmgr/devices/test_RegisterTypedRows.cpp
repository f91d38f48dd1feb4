// Every register field a device window ties to a control (the fields its
// controls type into, as each window declares them), row by row: an item
// cut to half stays out of a write, named in the one box, while only a
// field inside what came or one field past it was typed; once every field
// past the cut was typed it goes, and the window's Save All writes the
// fields that came as the device sent them.
#include "DeviceWindowFixture.h"
#include "EveryWindowKind.h"
#include "RegisterRowReads.h"

#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A field by its bytes and the number of controls that set it together.
struct Span {
    int at;
    int width;
    int parts;
    qint64 end() const { return qint64(at) + width; }
    auto operator<=>(const Span&) const = default;
};

// `at` lies in one of the fields.
bool Within(const std::vector<Span>& fields, int at) {
    return std::any_of(fields.begin(), fields.end(),
                       [at](const Span& f) { return at >= f.at && qint64(at) < f.end(); });
}

// Typing `a` sets all of `b` too: b's bytes lie in a's.
bool Covers(const Span& a, const Span& b) {
    return b.at >= a.at && b.end() <= a.end();
}

// The data of the items of `id` (at most `kept` bytes) in the set commands
// the window queued, whatever the frame around them.
QList<QByteArray> QueuedSets(const TBaseForm& w, int id, int kept) {
    QList<QByteArray> found;
    for (int i = 0; i < w.CommandQueue.Count(); ++i) {
        const QByteArray bytes = QByteArray::fromHex(w.CommandQueue.Get(i).section('|', 0, 0).toLatin1());
        if (bytes.size() < 8 || bytes[0] != 1 || bytes[1] != 1)
            continue;
        for (int at = 2; at + 4 <= bytes.size(); ++at) {
            const int item = (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]);
            const int n = (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
            if (item == (id & 0xFFFF) && n > 0 && n <= kept && at + 4 + n <= bytes.size()) {
                found << bytes.mid(at + 4, n);
                break;
            }
        }
    }
    return found;
}

// Rows the window's Save All does not write here, and why: another button
// of the window writes them, or Save All writes them only once a condition
// this walk does not meet holds. Any other sendable row must be written.
const std::map<std::string, const char*>& NotWrittenBySaveAll() {
    static const std::map<std::string, const char*> rows = [] {
        std::map<std::string, const char*> out;
        const auto add = [&out](const char* window, std::initializer_list<const char*> ids, const char* why) {
            for (const char* id : ids)
                out[std::string(window) + " " + id] = why;
        };
        add("1/4 TEncoder2644in1Form", {"09F0"}, "its page shows only after an edition item with the IP output");
        add("1/6 TForm_Mpeg2", {"09F0"}, "its page shows only after an edition item with the IP output");
        add("5/1 TFormQAM_One", {"03FF"}, "the altered frequency is outside 110..860 MHz and refused");
        add("5/1 TFormQAM_One", {"8000", "8001", "8002", "8006"},
            "the 03FF row before made it the second kind, which writes 03FF alone");
        add("5/5 TForm4QAM", {"0002"}, "the altered symbol rate is outside 2.5..7 and refused");
        add("5/6 TFromDVB_T", {"000F"}, "written only on firmware above 63, which no item here says");
        add("7/1 TForm_DVB_C8QAM",
            {"0000", "0001", "0002", "0003", "0004", "0005", "0009", "000A", "000B", "000C", "000D", "000E",
             "0100", "0101", "0200", "0201", "0300", "0301", "0400", "0401", "0500", "0501", "0600", "0601",
             "0700", "0701", "0800", "0801", "1100", "1110", "1200", "1300"},
            "no Save All: each tab's Save writes them");
        add("7/2 TForm_12_IP_QAM", {"1001", "1030", "1040"}, "no Save All: the data port, CA and QAM pages' Save");
        add("7/3 TFrom_Scm8", {"1050"}, "the altered groups share their start, refused as the same frequencies");
        add("7/3 TFrom_Scm8", {"FFF2"}, "the network page's Save writes it");
        add("7/4 TForm_Ipm128", {"1040", "FFF2", "1350", "1360"}, "the gigabit, network and service pages' Save");
        return out;
    }();
    return rows;
}

TEST(RegisterTypedRows, EveryTypedRowCutToHalfGoesOnlyOnceEveryMissingFieldWasTyped) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    int windows = 0;
    int rows = 0;
    int written = 0;
    devmgrtest::ForEveryWindowKindOf([&](TFormMain& form, TBaseForm& w, int category, int model) {
        w.FirstShowPending = false;
        // The window's own list of typed fields, by register.
        std::map<int, std::vector<TBaseForm::TTypedField>> fieldsOf;
        for (const TBaseForm::TTypedField& f : w.TypedFields())
            if (w.RegisterImage.RowOf(f.id))
                fieldsOf[f.id].push_back(f);
        if (fieldsOf.empty())
            return;
        ++windows;
        const std::map<int, QByteArray> defaults = devmgrtest::RegisterDefaults(w, category, model);
        devmgrtest::RowReads reads(form, w);
        for (const auto& [id, fields] : fieldsOf) {
            const TRegisterImage::Row& row = *w.RegisterImage.RowOf(id);
            const int kept = row.keptSize;
            const devmgrtest::RowCut rowCut(w, row, category, model, defaults);
            const int cut = rowCut.cut;
            // The fields by their bytes (two controls may show one value, or
            // set it together as its parts), the controls by part.
            std::map<Span, std::map<int, std::vector<QWidget*>>> ranges;
            for (const TBaseForm::TTypedField& f : fields) {
                const int width = std::min(f.width, kept - f.at);
                ranges[{f.at, width, f.parts}][f.part].push_back(f.control);
            }
            std::vector<Span> inside;
            std::vector<Span> missing;
            for (const auto& [range, controls] : ranges)
                (range.end() > cut ? missing : inside).push_back(range);
            const auto typePart = [&](const Span& range, int part) {
                for (QWidget* control : ranges[range][part])
                    devmgrtest::TypeAsItStands(control);
            };
            const auto type = [&](const Span& range) {
                for (const auto& [part, controls] : ranges[range])
                    typePart(range, part);
            };
            std::vector<Span> all = inside;
            all.insert(all.end(), missing.begin(), missing.end());
            // The device's item differs from the window's own bytes in the
            // first byte of every field that came.
            QByteArray device = rowCut.whole;
            for (const Span& f : inside)
                device[f.at] = char(uint8_t(device[f.at]) ^ 0x01);
            for (const Span& f : missing)
                if (f.at < cut)
                    device[f.at] = char(uint8_t(device[f.at]) ^ 0x01);
            const auto sent = [&] {
                boxes.clear();
                const std::vector<int> send = w.SendableRegisters({id});
                const bool in = !send.empty();
                EXPECT_EQ(!in, devmgrtest::NamedLeftOut(w, boxes.texts()).contains(rowCut.hex)) << rowCut.name;
                return in;
            };

            reads.Read(id, device.left(cut));
            ASSERT_FALSE(w.RegisterImage.Whole(id)) << rowCut.name;
            EXPECT_FALSE(sent()) << rowCut.name << " cut";
            // Typed inside the half that came: the rest is still not the device's.
            for (const auto& range : inside)
                type(range);
            if (!inside.empty())
                EXPECT_FALSE(sent()) << rowCut.name << " typed inside the cut";
            // A value past the cut that several controls set: one of them alone.
            for (const Span& range : missing) {
                if (range.parts > 1) {
                    typePart(range, 0);
                    EXPECT_FALSE(sent()) << rowCut.name << " one of the " << range.parts << " parts of the field of "
                                         << range.width << " bytes at " << range.at << " typed past the cut at " << cut;
                    break;
                }
            }
            // One field past the cut that leaves another the device did not send.
            for (const Span& range : missing) {
                const bool leaves = range.at > cut || range.end() < kept ||
                                    std::any_of(missing.begin(), missing.end(), [&](const Span& other) {
                                        return !Covers(range, other);
                                    });
                if (leaves) {
                    type(range);
                    EXPECT_FALSE(sent()) << rowCut.name << " only the field of " << range.width << " bytes at "
                                         << range.at << " typed past the cut at " << cut;
                    break;
                }
            }
            for (const Span& range : missing)
                type(range);
            EXPECT_TRUE(sent()) << rowCut.name << " every field past the cut at " << cut << " typed";

            // The write itself: what came, and the typed fields as the
            // window shows them.
            w.CommandQueue.Clear();
            boxes.clear();
            w.WriteConfig();
            EXPECT_EQ(w.RegisterImage.Data(id).left(cut), device.left(cut)) << rowCut.name;
            const QList<QByteArray> sets = QueuedSets(w, id, kept);
            const auto elsewhere = NotWrittenBySaveAll().find(rowCut.name);
            EXPECT_EQ(sets.isEmpty(), elsewhere != NotWrittenBySaveAll().end())
                << rowCut.name << (sets.isEmpty() ? ": sendable, but Save All wrote no item of it ("
                                                  : ": written, though listed as not (")
                << boxes.texts().join(" / ").toStdString() << ")";
            if (!sets.isEmpty()) {
                ++written;
                // The fields the device sent go as it sent them (a field
                // past the cut as typed).
                bool asRead = false;
                for (const QByteArray& data : sets) {
                    bool same = data.size() >= std::min(kept, int(device.size()));
                    for (int at = 0; at < cut && same; ++at)
                        same = !Within(all, at) || Within(missing, at) || data[at] == device[at];
                    asRead = asRead || same;
                }
                EXPECT_TRUE(asRead) << rowCut.name << ": " << sets.front().toHex().toStdString() << ", read "
                                    << device.left(cut).toHex().toStdString();
            }
            w.CommandQueue.Clear();
            w.Reading = false;
            // The link drops: the write ends unanswered and the next row's
            // Save All finds the window free.
            TMessage down;
            down.WParam = DeviceDisconnected;
            w.HandleDeviceMessage(down);
            ++rows;
        }
    });
    EXPECT_GT(rows, 0);
    std::cout << rows << " typed register rows of " << windows << " window kinds (" << written
              << " of them written by the window's Save All)\n";
}

} // namespace
