#pragma once
// A device window's register rows read the way its channel hands replies
// over, without a link: one counted get at a time, answered in the
// window's own frame (module byte, CRC), and the registers a box of the
// window names as left out.
#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/TSendTThread.h"
#include "platform/Controls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace devmgrtest {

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
inline QStringList NamedLeftOut(const TBaseForm& w, const QStringList& boxes) {
    const QString text = w.WindowTexts.text(QStringLiteral("NotWhole"));
    const QString head = text.left(text.indexOf(QLatin1String("%s")));
    QStringList names;
    for (const QString& box : boxes)
        if (box.startsWith(head))
            names << box.mid(head.size()).split(QStringLiteral(", "));
    return names;
}

// A row of a window made for this category and model, as a table names
// it, the item a device nobody set holds for it (RegisterDefaults), and
// where the half of it cut: at half its kept size, or before the field
// that says more is due.
struct RowCut {
    RowCut(const TBaseForm& w, const TRegisterImage::Row& row, int category, int model,
           const std::map<int, QByteArray>& defaults)
        : hex(hd::ToHex(quint64(row.id), 4)),
          name(std::to_string(category) + "/" + std::to_string(model) + " " + w.metaObject()->className() + " " +
               hex.toStdString()),
          whole(defaults.at(row.id).leftJustified(row.keptSize, char(0), true)), cut(row.keptSize / 2) {
        while (cut > 0 && row.whole.Judge(whole.left(cut), row.keptSize))
            --cut;
    }
    QString hex;
    std::string name;
    QByteArray whole;
    int cut;
};

// The user's change of a control that leaves the value it shows: an edit
// retyped as it stands, a list's item or a box's state chosen again.
inline void TypeAsItStands(QWidget* control) {
    QList<QLineEdit*> edits = control->findChildren<QLineEdit*>();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edits.prepend(edit);
    for (QLineEdit* edit : edits) {
        const QString text = edit->text();
        if (edit->isEnabled() && !text.isEmpty()) {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        } else {
            // A page that opens its edits only for a selection: what the
            // user's typing tells the window.
            emit edit->textEdited(text);
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(control))
        emit combo->activated(combo->currentIndex());
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        emit button->clicked(button->isChecked());
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        emit slider->actionTriggered(QAbstractSlider::SliderNoAction);
}

} // namespace devmgrtest
