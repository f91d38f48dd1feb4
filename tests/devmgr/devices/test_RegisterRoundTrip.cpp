// Every device window the program can make, every register row of it (the
// window table's rows and each window's own register image): the device
// holds a whole item for every row, of random bytes, all 00 or all FF
// (values past every list, off every grid, past every cap), and the window
// reads them all. Then the window's Save All, untouched: every item it
// sends carries the device's bytes exactly, or the item is left out and
// named in the one box (an upload's rows aside: UploadRows). Then, row by row, one field the window ties to a
// control typed: of that register only the typed field may differ.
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
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The items of the set frames the window queued: per 16-bit parameter id,
// the data of each item that carried it.
std::map<int, QList<QByteArray>> QueuedItems(const TBaseForm& w) {
    std::map<int, QList<QByteArray>> found;
    for (int i = 0; i < w.CommandQueue.Count(); ++i) {
        const QByteArray bytes = QByteArray::fromHex(w.CommandQueue.Get(i).section('|', 0, 0).toLatin1());
        if (bytes.size() < 8 || bytes[0] != 1 || bytes[1] != 1)
            continue;
        int at = 4 + (w.ReplyRules.moduleByte ? 1 : 0);
        while (at + 4 <= bytes.size()) {
            const int id = (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]);
            const int n = (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
            if (at + 4 + n > bytes.size())
                break;
            found[id] << bytes.mid(at + 4, n);
            at += 4 + n;
        }
    }
    return found;
}

// Rows an upload builds, not registers written back: the window makes
// their items anew from the tables the operator edits, so an untouched
// Save All does not send the device's bytes for them, and why. The upload
// tables check what goes of them and what is left out with its partners
// (ScramblingReadBackWrites, ScramblingOutputs, IpOutputPieces).
const std::map<std::string, const char*>& UploadRows() {
    static const std::map<std::string, const char*> rows = {
        {"7/3 TFrom_Scm8 1033", "the CA association table, sent by the output upload from the channel editor's list"},
        {"7/3 TFrom_Scm8 1110",
         "the output upload clears the output channels' slot areas with null packets; the window reads none back"},
        {"7/4 TForm_Ipm128 1043",
         "each IP output's PAT and SDT packets, built by the upload from the output's tables in the write's own "
         "table version"},
    };
    return rows;
}

enum class Fill { Random, Zeros, Ones };

QByteArray DeviceItem(Fill fill, int size, QRandomGenerator& random) {
    QByteArray out(size, char(fill == Fill::Ones ? 0xFF : 0x00));
    if (fill == Fill::Random)
        for (char& c : out)
            c = char(random.bounded(256));
    return out;
}

// The device's item of every row: the row's kept size of `fill`, but for the
// bytes that tell the window which row or device it is (the first byte of
// an id kept in two rows, the identity's category and model).
std::map<int, QByteArray> DeviceImage(const TBaseForm& w, int category, int model, Fill fill,
                                      QRandomGenerator& random) {
    const std::map<int, QByteArray> defaults = devmgrtest::RegisterDefaults(w, category, model);
    std::map<int, QByteArray> image;
    for (const TRegisterImage::Row& row : w.RegisterImage.Rows()) {
        QByteArray item = DeviceItem(fill, row.keptSize, random);
        const QByteArray keep = defaults.at(row.id).leftJustified(row.keptSize, char(0), true);
        const bool twin = row.id > 0xFFFF || defaults.contains(row.id | 0x10000) ||
                          std::any_of(defaults.begin(), defaults.end(),
                                      [&](const auto& d) { return d.first > 0xFFFF && (d.first & 0xFFFF) == row.id; });
        if (twin && !item.isEmpty())
            item[0] = keep[0];
        // The device's identity: a window of another model reads on.
        if (row.id == 0xFFF0)
            item = keep;
        if (row.id == 0xFFF5 && item.size() > 2) {
            item[1] = keep[1];
            item[2] = keep[2];
        }
        image[row.id] = item;
    }
    return image;
}

// The rows kept under one 16-bit parameter id alone (a frame's item names
// no other).
std::set<int> PlainIds(const TBaseForm& w) {
    std::map<int, int> count;
    for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
        ++count[row.id & 0xFFFF];
    std::set<int> plain;
    for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
        if (row.id <= 0xFFFF && count[row.id] == 1)
            plain.insert(row.id);
    return plain;
}

TEST(RegisterRoundTrip, AnUntouchedSaveAllSendsEveryItemAsTheDeviceSentItOrNamesIt) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(144);
    int windows = 0;
    int rows = 0;
    int sent = 0;
    std::set<std::string> uploads;
    for (const Fill fill : {Fill::Random, Fill::Ones, Fill::Zeros}) {
        devmgrtest::ForEveryWindowKindOf([&](TFormMain& form, TBaseForm& w, int category, int model) {
            if (w.RegisterImage.Rows().empty())
                return;
            w.FirstShowPending = false;
            if (fill == Fill::Random)
                ++windows;
            const std::string kind =
                std::to_string(category) + "/" + std::to_string(model) + " " + w.metaObject()->className();
            const std::map<int, QByteArray> device = DeviceImage(w, category, model, fill, random);
            devmgrtest::RowReads reads(form, w);
            boxes.clear();
            for (const TRegisterImage::Row& row : w.RegisterImage.Rows()) {
                SCOPED_TRACE(kind);
                reads.Read(row.id, device.at(row.id));
            }
            // What the displays queued behind the read (a read on) is
            // dropped: the link goes down and comes back, the window free.
            w.CommandQueue.Clear();
            w.Reading = false;
            TMessage idle;
            idle.WParam = DeviceDisconnected;
            w.HandleDeviceMessage(idle);
            boxes.clear();
            w.WriteConfig();
            const QStringList named = devmgrtest::NamedLeftOut(w, boxes.texts());
            const std::map<int, QList<QByteArray>> items = QueuedItems(w);
            for (const int id : PlainIds(w)) {
                const QString hex = hd::ToHex(quint64(id), 4);
                const std::string name = kind + " " + hex.toStdString();
                const auto it = items.find(id);
                if (fill == Fill::Random)
                    ++rows;
                if (it == items.end())
                    continue;
                const int kept = w.RegisterImage.RowOf(id)->keptSize;
                for (const QByteArray& data : it->second) {
                    ++sent;
                    // Bits no write sends as the device sent them (an index
                    // every write fills) are the write's.
                    const int n = std::min(int(data.size()), kept);
                    const std::optional<TTypedFields> marks = w.RegisterImage.TypedMarks(id);
                    bool same = true;
                    for (int i = 0; i < n && same; ++i)
                        same = ((data[i] ^ device.at(id)[i]) & (marks ? marks->SentAt(i) : 0xFF)) == 0;
                    if (same)
                        continue;
                    if (UploadRows().contains(name)) {
                        uploads.insert(name);
                        continue;
                    }
                    ADD_FAILURE() << name << (fill == Fill::Random ? " random" : fill == Fill::Ones ? " FF" : " 00")
                                  << ": sent " << data.toHex().toStdString() << ", the device holds "
                                  << device.at(id).toHex().toStdString()
                                  << (named.contains(hex) ? " (and named as left out)" : "");
                }
            }
            w.CommandQueue.Clear();
            TMessage down;
            down.WParam = DeviceDisconnected;
            w.HandleDeviceMessage(down);
        });
    }
    EXPECT_GT(rows, 0);
    std::cout << rows << " register rows of " << windows << " window kinds read whole (random, FF, 00), " << sent
              << " items sent by an untouched Save All; " << uploads.size() << " rows an upload builds\n";
}

// Then, for every field a window ties to a control, that control typed as
// it stands (the value it shows, which for a value it cannot show is not the
// device's): of every item Save All sends, only the bytes of the fields that
// control types may differ from what the device sent.
TEST(RegisterRoundTrip, OneFieldTypedChangesOnlyThatField) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(1440);
    int fields = 0;
    int written = 0;
    std::set<std::string> uploads;
    devmgrtest::ForEveryWindowKindOf([&](TFormMain& form, TBaseForm& w, int category, int model) {
        if (w.RegisterImage.Rows().empty() || w.TypedFields().empty())
            return;
        w.FirstShowPending = false;
        const std::string kind = std::to_string(category) + "/" + std::to_string(model) + " " + w.metaObject()->className();
        const std::map<int, QByteArray> device = DeviceImage(w, category, model, Fill::Random, random);
        devmgrtest::RowReads reads(form, w);
        for (const TRegisterImage::Row& row : w.RegisterImage.Rows()) {
            SCOPED_TRACE(kind);
            reads.Read(row.id, device.at(row.id));
        }
        std::map<int, TTypedFields> untyped;
        for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
            untyped[row.id] = *w.RegisterImage.TypedMarks(row.id);
        const std::set<int> plain = PlainIds(w);
        std::set<QWidget*> done;
        for (const TBaseForm::TTypedField& field : w.TypedFields()) {
            if (!done.insert(field.control).second || !plain.contains(field.id))
                continue;
            // Every field this control types.
            std::map<int, std::vector<std::pair<int, int>>> spans;
            for (const TBaseForm::TTypedField& f : w.TypedFields())
                if (f.control == field.control)
                    spans[f.id].push_back({f.at, f.width});
            const auto typedByIt = [&](int id, int at) {
                const auto it = spans.find(id);
                return it != spans.end() && std::any_of(it->second.begin(), it->second.end(), [at](const auto& s) {
                           return at >= s.first && qint64(at) < qint64(s.first) + s.second;
                       });
            };
            w.CommandQueue.Clear();
            w.Reading = false;
            TMessage idle;
            idle.WParam = DeviceDisconnected;
            w.HandleDeviceMessage(idle);
            for (const auto& [id, marks] : untyped)
                w.RegisterImage.PutBackMarks(id, marks);
            devmgrtest::TypeAsItStands(field.control);
            boxes.clear();
            w.CommandQueue.Clear();
            w.WriteConfig();
            ++fields;
            const std::string control = field.control->objectName().toStdString();
            for (const auto& [id, items] : QueuedItems(w)) {
                if (!plain.contains(id))
                    continue;
                const std::string name = kind + " " + hd::ToHex(quint64(id), 4).toStdString();
                const int kept = w.RegisterImage.RowOf(id)->keptSize;
                const std::optional<TTypedFields> marks = w.RegisterImage.TypedMarks(id);
                for (const QByteArray& data : items) {
                    ++written;
                    const int n = std::min(int(data.size()), kept);
                    int differs = -1;
                    for (int i = 0; i < n && differs < 0; ++i)
                        if (!typedByIt(id, i) && ((data[i] ^ device.at(id)[i]) & (marks ? marks->SentAt(i) : 0xFF)))
                            differs = i;
                    if (differs < 0)
                        continue;
                    if (UploadRows().contains(name)) {
                        uploads.insert(name);
                        continue;
                    }
                    ADD_FAILURE() << name << " with " << control << " typed: byte " << differs << " sent as "
                                  << data.toHex().toStdString() << ", the device holds "
                                  << device.at(id).left(n).toHex().toStdString();
                }
            }
        }
        w.CommandQueue.Clear();
        TMessage down;
        down.WParam = DeviceDisconnected;
        w.HandleDeviceMessage(down);
    });
    EXPECT_GT(fields, 0);
    std::cout << fields << " controls typed one at a time, " << written << " items sent; " << uploads.size()
              << " rows an upload builds\n";
}

} // namespace
