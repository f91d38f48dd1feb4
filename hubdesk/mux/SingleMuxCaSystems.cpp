// The CA systems the single-channel multiplexer's output CAT carries: the
// marks on the input CA entries and the output lists, kept in step, and the
// CA_PID of a CA descriptor text.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"

namespace pr = programrecords;

namespace {

const QString kInputIds = QStringLiteral("o_ca_sys_id");
const QString kInputEmm = QStringLiteral("n_emm_pid");
const QString kMarks = QStringLiteral("n_ca_sys_id");
const QString kOutputIds = QStringLiteral("OUT_CA_Sys_ID");
const QString kOutputEmm = QStringLiteral("OUT_EMM_PID");
const QString kUnmarked = QStringLiteral("1FFF");
constexpr int kChannels = 8;

// Item j of a ","-list: none when the list does not end that many items.
std::optional<QString> listItem(const QString& list, int j) {
    const QStringList items = pr::Items(list);
    if (j < 1 || j > items.size())
        return std::nullopt;
    return items[j - 1];
}

} // namespace

bool MuxPrograms::AddOutputCaSystemSingleMux(int c, int j) {
    if (c < 1 || c > kChannels)
        return false;
    const QString ids = ReadValue(kInputIds), emms = ReadValue(kInputEmm);
    // The three input lists run parallel: an entry one of them lacks is no
    // CA system to carry.
    if (pr::ProgramCount(ids, c) < j || pr::ProgramCount(emms, c) < j || j < 1)
        return false;
    const QString id = pr::Item(ids, c, j), emm = pr::Item(emms, c, j);
    if (pr::BreaksList(emm))
        return false;
    return WriteProgramItems({{kMarks, c, j, id}}, {{kOutputIds, ReadValue(kOutputIds) + id + pr::ItemEnd},
                                                     {kOutputEmm, ReadValue(kOutputEmm) + emm + pr::ItemEnd}});
}

bool MuxPrograms::RemoveOutputCaSystemSingleMux(int k) {
    const QString outIds = ReadValue(kOutputIds), outEmm = ReadValue(kOutputEmm);
    const std::optional<QString> id = listItem(outIds, k), emm = listItem(outEmm, k);
    if (!id || !emm)
        return false;
    const QList<QPair<QString, QString>> lists{{kOutputIds, RemoveListItemIfEqual(outIds, *id, k)},
                                               {kOutputEmm, RemoveListItemIfEqual(outEmm, *emm, k)}};
    QList<ItemWrite> unmark;
    const QString marks = ReadValue(kMarks), emms = ReadValue(kInputEmm);
    bool matched = false;
    for (int c = 1; c <= kChannels && !matched; ++c) {
        const QStringList items = pr::Items(pr::ChannelEntry(marks, c));
        for (int j = 1; j <= items.size() && !matched; ++j) {
            if (items[j - 1] != *id || pr::Item(emms, c, j) != *emm)
                continue;
            matched = true;
            unmark.append({kMarks, c, j, kUnmarked});
        }
    }
    // An output entry that matches no input entry still leaves the output.
    return WriteProgramItems(unmark, lists);
}

bool MuxPrograms::IsInputCaSelectedSingleMux(int c, int j) const {
    const QString marks = ReadValue(kMarks);
    // An entry the marks do not hold is not carried.
    if (c < 1 || j < 1 || pr::ProgramCount(marks, c) < j)
        return false;
    return pr::Item(marks, c, j) != kUnmarked;
}

bool MuxPrograms::MarkInputCaSelectedSingleMux(const QString& id, const QString& emm) {
    const QString ids = ReadValue(kInputIds), emms = ReadValue(kInputEmm);
    for (int c = 1; c <= kChannels; ++c) {
        const QStringList items = pr::Items(pr::ChannelEntry(ids, c));
        for (int j = 1; j <= items.size(); ++j)
            if (items[j - 1] == id && pr::Item(emms, c, j) == emm)
                return WriteProgramItems({{kMarks, c, j, id}});
    }
    return false;
}

QString MuxPrograms::SetCaPidInDescriptorText(const QString& text, int pid) {
    const QStringList fields = pr::Items(text, QLatin1Char('-'));
    bool ok = false;
    const int n = fields.value(0).toInt(&ok);
    // Bytes 5 and 6 must be there, and the count must be the bytes given.
    if (!ok || n < 6 || fields.size() != n + 1 || pid < 0 || pid > 0x1FFF)
        return text;
    QStringList out = fields;
    out[5] = QString::number((pid >> 8) | 0xE0);
    out[6] = QString::number(pid & 0xFF);
    return pr::JoinItems(out, QLatin1Char('-'));
}

QString MuxPrograms::RemoveListItemIfEqual(const QString& list, const QString& value, int position) {
    QStringList items = list.split(pr::ItemEnd);
    if (position >= 1 && position <= items.size() && items[position - 1] == value)
        items.removeAt(position - 1);
    QString out;
    for (const QString& item : items)
        if (!item.isEmpty())
            out += item + pr::ItemEnd;
    return out;
}
