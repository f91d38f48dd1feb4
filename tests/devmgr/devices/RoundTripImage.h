#pragma once
// The round trip of a whole device image through a device window: the
// device's item for every register row (random bytes, all 00 or all FF),
// read as the channel hands it over, and what the window's writes (Save
// All, each page's own save) queue of it.
#include "DeviceWindowFixture.h"
#include "EveryWindowKind.h"
#include "RegisterRowReads.h"

#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devmgrtest {

// Rows an upload builds from the operator's tables, by "category/model
// class id", and why: their untouched write is not the device's bytes.
const std::map<std::string, const char*>& UploadRows();


// The items of the set frames the window queued: per 16-bit parameter id,
// the data of each item that carried it.
inline std::map<int, QList<QByteArray>> QueuedItems(const TBaseForm& w) {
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

enum class Fill { Random, Zeros, Ones };

inline QByteArray DeviceItem(Fill fill, int size, QRandomGenerator& random) {
    QByteArray out(size, char(fill == Fill::Ones ? 0xFF : 0x00));
    if (fill == Fill::Random)
        for (char& c : out)
            c = char(random.bounded(256));
    return out;
}

// The device's item of every row: the row's kept size of `fill`, but for the
// bytes that tell the window which row or device it is (the first byte of
// an id kept in two rows, the identity's category and model).
inline std::map<int, QByteArray> DeviceImage(const TBaseForm& w, int category, int model, Fill fill,
                                      QRandomGenerator& random) {
    const std::map<int, QByteArray> defaults = RegisterDefaults(w, category, model);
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
inline std::set<int> PlainIds(const TBaseForm& w) {
    std::map<int, int> count;
    for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
        ++count[row.id & 0xFFFF];
    std::set<int> plain;
    for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
        if (row.id <= 0xFFFF && count[row.id] == 1)
            plain.insert(row.id);
    return plain;
}

inline std::string KindOf(const TBaseForm& w, int category, int model) {
    return std::to_string(category) + "/" + std::to_string(model) + " " + w.metaObject()->className();
}

inline const char* FillName(Fill fill) {
    return fill == Fill::Random ? " random" : fill == Fill::Ones ? " FF" : " 00";
}

// Every row of the window read from `device`, the way its channel hands
// the replies over.
inline void ReadEveryRow(TFormMain& form, TBaseForm& w, const std::string& kind, const std::map<int, QByteArray>& device) {
    RowReads reads(form, w);
    for (const TRegisterImage::Row& row : w.RegisterImage.Rows()) {
        SCOPED_TRACE(kind);
        reads.Read(row.id, device.at(row.id));
    }
}

// What the displays or a write queued is dropped: the link goes down and
// comes back (the window's controls open as after a log-in), the window
// free for the next write.
inline void Free(TBaseForm& w) {
    w.CommandQueue.Clear();
    w.Reading = false;
    TMessage message;
    message.WParam = DeviceDisconnected;
    w.HandleDeviceMessage(message);
    message.WParam = DeviceLoggedIn;
    w.HandleDeviceMessage(message);
    w.CommandQueue.Clear();
    w.UncountedPending = 0;
}

// The writes of the window: Save All, and each page's save or send, a
// button found in the window as the user finds it, by its caption.
struct TWrite {
    std::string name;
    std::function<void()> run;
};
inline std::vector<TWrite> SaveAll(TBaseForm& w) {
    return {{"Save All", [&w] { w.WriteConfig(); }}};
}
inline std::vector<TWrite> PageSaves(TBaseForm& w) {
    std::vector<TWrite> saves;
    for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
        const QString caption = button->text().trimmed();
        if (!button->isCheckable() && button->isEnabledTo(&w) &&
            (caption.startsWith(QLatin1String("Save"), Qt::CaseInsensitive) ||
             caption.startsWith(QLatin1String("Send"), Qt::CaseInsensitive)))
            saves.push_back({"\"" + caption.toStdString() + "\" (" + button->objectName().toStdString() + ")",
                             [button] { button->click(); }});
    }
    return saves;
}
inline std::vector<TWrite> Writes(TBaseForm& w) {
    std::vector<TWrite> writes = SaveAll(w);
    for (TWrite& save : PageSaves(w))
        writes.push_back(std::move(save));
    return writes;
}

// Of the items the window queued for register `id`, the first byte that
// differs from the device's where `mayDiffer` says it may not; -1 when none.
inline int FirstDiffering(const TBaseForm& w, int id, const QByteArray& data, const QByteArray& device,
                   const std::function<bool(int at)>& mayDiffer) {
    const int n = std::min(int(data.size()), w.RegisterImage.RowOf(id)->keptSize);
    // Bits no write sends as the device sent them (an index every write
    // fills) are the write's.
    const std::optional<TTypedFields> marks = w.RegisterImage.TypedMarks(id);
    for (int i = 0; i < n; ++i)
        if (!mayDiffer(i) && ((data[i] ^ device[i]) & (marks ? marks->SentAt(i) : 0xFF)))
            return i;
    return -1;
}

// `write` run on the window, freed: of every item it queues of a plain
// register, a byte that differs from the device's where `mayDiffer(id, at)`
// does not let it fails (a row UploadRows lists goes into `wrong`
// instead). The number of items it queued of plain registers.
inline int CheckWrite(TBaseForm& w, const TWrite& write, const std::string& kind, const std::string& what,
                      const std::map<int, QByteArray>& device, const std::function<bool(int id, int at)>& mayDiffer,
                      testsupport::ScriptedDialogs& boxes, std::set<std::string>& wrong) {
    Free(w);
    boxes.clear();
    write.run();
    const QStringList named = NamedLeftOut(w, boxes.texts());
    const std::set<int> plain = PlainIds(w);
    int items = 0;
    for (const auto& [id, sent] : QueuedItems(w)) {
        if (!plain.contains(id))
            continue;
        const QString hex = hd::ToHex(quint64(id), 4);
        const std::string name = kind + " " + hex.toStdString();
        const std::optional<TTypedFields> marks = w.RegisterImage.TypedMarks(id);
        for (const QByteArray& data : sent) {
            // A list sent in several items (halves): the device's item is
            // the one whose head (the bytes the write fills, before any it
            // sends from the image: count, half) is the device's.
            bool another = false;
            for (int i = 0; sent.size() > 1 && marks && i < std::min(data.size(), device.at(id).size()) &&
                            marks->SentAt(i) == 0;
                 ++i)
                another = another || data[i] != device.at(id)[i];
            if (another)
                continue;
            ++items;
            const int at = FirstDiffering(w, id, data, device.at(id), [&](int i) { return mayDiffer(id, i); });
            if (at < 0)
                continue;
            if (UploadRows().contains(name)) {
                wrong.insert(name);
                continue;
            }
            ADD_FAILURE() << name << ", " << write.name << " " << what << ": byte " << at << " of "
                          << data.toHex().toStdString() << ", the device holds "
                          << device.at(id).toHex().toStdString() << (named.contains(hex) ? " (and named as left out)" : "");
        }
    }
    Free(w);
    return items;
}

// Every window kind read from a random, an all-FF and an all-00 whole image,
// then each of `writesOf` the window run untouched: every item it sends
// carries the device's bytes exactly, or is left out and named. `visited`
// runs for each window read from the random image.
inline void RunUntouched(QRandomGenerator& random, const std::function<std::vector<TWrite>(TBaseForm&)>& writesOf,
                         const std::function<void(TBaseForm&, const std::vector<TWrite>&)>& visited,
                         testsupport::ScriptedDialogs& boxes, int& sent, std::set<std::string>& wrong) {
    for (const Fill fill : {Fill::Random, Fill::Ones, Fill::Zeros}) {
        ForEveryWindowKindOf([&](TFormMain& form, TBaseForm& w, int category, int model) {
            if (w.RegisterImage.Rows().empty())
                return;
            w.FirstShowPending = false;
            const std::string kind = KindOf(w, category, model);
            const std::map<int, QByteArray> device = DeviceImage(w, category, model, fill, random);
            ReadEveryRow(form, w, kind, device);
            Free(w);
            const std::vector<TWrite> writes = writesOf(w);
            if (fill == Fill::Random)
                visited(w, writes);
            for (const TWrite& write : writes)
                sent += CheckWrite(w, write, kind, std::string("untouched") + FillName(fill), device,
                                   [](int, int) { return false; }, boxes, wrong);
        });
    }
}

// Every window kind read from a random whole image; then each field control
// of it typed alone as it stands, and each of `writesOf` the window run: of
// every item it sends only that control's fields may differ.
inline void TypeEachFieldAlone(QRandomGenerator& random,
                               const std::function<std::vector<TWrite>(TBaseForm&)>& writesOf,
                               testsupport::ScriptedDialogs& boxes, int& fields, int& sent,
                               std::set<std::string>& wrong) {
    ForEveryWindowKindOf([&](TFormMain& form, TBaseForm& w, int category, int model) {
        if (w.RegisterImage.Rows().empty() || w.TypedFields().empty())
            return;
        w.FirstShowPending = false;
        const std::string kind = KindOf(w, category, model);
        const std::map<int, QByteArray> device = DeviceImage(w, category, model, Fill::Random, random);
        ReadEveryRow(form, w, kind, device);
        Free(w);
        const std::vector<TWrite> writes = writesOf(w);
        std::map<int, TTypedFields> untyped;
        for (const TRegisterImage::Row& row : w.RegisterImage.Rows())
            untyped[row.id] = *w.RegisterImage.TypedMarks(row.id);
        const std::set<int> plain = PlainIds(w);
        std::set<QWidget*> done;
        for (const TBaseForm::TTypedField& field : w.TypedFields()) {
            if (!done.insert(field.control).second || !plain.contains(field.id))
                continue;
            // Every field this control types.
            const auto typedByIt = [&](int id, int at) {
                return std::any_of(w.TypedFields().begin(), w.TypedFields().end(), [&](const auto& f) {
                    return f.control == field.control && f.id == id && at >= f.at && qint64(at) < qint64(f.at) + f.width;
                });
            };
            const std::string what = "with " + field.control->objectName().toStdString() + " typed";
            for (const TWrite& write : writes) {
                Free(w);
                for (const auto& [id, marks] : untyped)
                    w.RegisterImage.PutBackMarks(id, marks);
                TypeAsItStands(field.control);
                ++fields;
                sent += CheckWrite(w, write, kind, what, device, typedByIt, boxes, wrong);
            }
        }
    });
}

} // namespace devmgrtest
