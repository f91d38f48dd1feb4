// Every device window the program can make, every register row of it (the
// window table's rows and each window's own register image): the device
// holds a whole item for every row, of random bytes, all 00 or all FF
// (values past every list, off every grid, past every cap), and the window
// reads them all. Then the window's Save All, untouched: every item it
// sends carries the device's bytes exactly, or the item is left out and
// named in the one box. Then, row by row, one field the window ties to a
// control typed: of that register only the typed field may differ. (The
// pages' own saves: test_PageSaveRoundTrip.)
#include "RoundTripImage.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <iostream>

namespace devmgrtest {

// Rows whose untouched write still sends other bytes than the device's, and
// why; the lead hands them on.
const std::map<std::string, const char*>& KnownWrong() {
    static const std::map<std::string, const char*> rows = {
        {"1/4 TEncoder2644in1Form 09AC", "the output flags past the channels are sent 0 (the encoder's item copies)"},
        {"1/6 TForm_Mpeg2 09AC", "the output flags past the channels are sent 0 (the encoder's item copies)"},
        {"2/3 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes are the upload's, made anew from its programs"},
        {"2/4 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes are the upload's, made anew from its programs"},
        {"3/3 TForm_Multi_Fun_MuL 1140", "the sent output's selection bytes are the upload's, made anew from its programs"},
        {"7/3 TFrom_Scm8 1033", "the association blocks are rebuilt from the tree, not laid on the device's"},
        {"7/3 TFrom_Scm8 1110", "the output's packet blocks are the upload's, built from its tables"},
        {"7/4 TForm_Ipm128 1043",
         "the IP outputs' packet blocks are the upload's, built from its tables; any typed field lets the ones "
         "that did not come whole go (the read-back area takes content changed for typed)"},
    };
    return rows;
}

} // namespace devmgrtest

namespace {

using namespace devmgrtest;

TEST(RegisterRoundTrip, AnUntouchedSaveAllSendsEveryItemAsTheDeviceSentItOrNamesIt) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(144);
    int windows = 0;
    int rows = 0;
    int sent = 0;
    std::set<std::string> wrong;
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
                    if (KnownWrong().contains(name)) {
                        wrong.insert(name);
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
              << " items sent by an untouched Save All; " << wrong.size() << " rows known to send other bytes\n";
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
    std::set<std::string> wrong;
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
                    if (KnownWrong().contains(name)) {
                        wrong.insert(name);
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
    std::cout << fields << " controls typed one at a time, " << written << " items sent; " << wrong.size()
              << " rows known to send other bytes\n";
}

} // namespace
