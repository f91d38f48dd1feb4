/*
 * Joins four octet fields into one address entry. The constructor creates and links the fields and
 * routes their callbacks to the control's own events. Typing and caret moves are handled in the
 * fields, while this class reads and writes all four as one text, places them and paints the dots
 * between them. m_focusInside turns the fields' separate focus changes into one OnEnter and one
 * OnExit for the whole control.
 */
#include "common/IPEdit.h"
#include "common/HexText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStringView>
#include <qdrawutil.h>

#include <cmath>

TIPEdit::TIPEdit(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setPointSize(9);
    f.setBold(true);
    setFont(f);
    setCursor(Qt::IBeamCursor);
    for (int i = 0; i < 4; ++i) {
        auto* field = new TIPFieldEdit(this);
        field->FieldIndex = i;
        field->setCursor(Qt::IBeamCursor);
        field->setFocusPolicy(Qt::StrongFocus);
        field->OnValueChange = [this](TIPFieldEdit*) { plat::detail::fire(OnChange); };
        field->OnInvalid = [this](TIPFieldEdit* fe) {
            if (OnError) {
                // Calls a copy, so a handler that replaces or clears OnError does not destroy the
                // function while it runs.
                TIPErrorEvent handler = OnError;
                handler(this, fe->FieldIndex);
            }
        };
        field->OnEnter = [this] { FieldEntered(); };
        field->OnExit = [this] { FieldLeft(); };
        m_fields[std::size_t(i)] = field;
    }
    // A second pass, because Next can be set only once the following field exists.
    for (int i = 0; i < 4; ++i) {
        m_fields[std::size_t(i)]->Prior = i > 0 ? m_fields[std::size_t(i - 1)] : nullptr;
        m_fields[std::size_t(i)]->Next = i < 3 ? m_fields[std::size_t(i + 1)] : nullptr;
    }
    // The control itself is no tab stop: entering it lands in a field.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_fields[0]);
    SetColor(m_color);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(DesignSize);
    LayoutFields();
}

TIPEdit::~TIPEdit() {
    for (TIPFieldEdit* field : m_fields) {
        field->OnValueChange = nullptr;
        field->OnInvalid = nullptr;
        field->OnEnter = nullptr;
        field->OnExit = nullptr;
    }
}

QString TIPEdit::GetIPString() const {
    // The result has no dots, so passing it back to SetIPString changes nothing.
    if (Error())
        return QStringLiteral("255");
    QStringList parts;
    for (const TIPFieldEdit* f : m_fields)
        parts << QString::number(f->Value());
    return parts.join(QLatin1Char('.'));
}

void TIPEdit::SetIPString(const QString& text) {
    const QStringView t(text);
    // All four parts are read before any field is touched, so a missing dot leaves the old address
    // whole.
    std::array<int, 4> values{};
    qsizetype pos = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype dot = t.indexOf(QLatin1Char('.'), pos);
        QStringView part;
        if (i < 3) {
            if (dot < 0)
                return;
            part = t.mid(pos, dot - pos);
            pos = dot + 1;
        } else {
            // A fourth dot ends the last part: "1.2.3.4.5" gives 1.2.3.4.
            part = dot < 0 ? t.mid(pos) : t.mid(pos, dot - pos);
        }
        const auto n = hd::ParseDecimal(part, 255);
        values[std::size_t(i)] = n ? int(*n) : 255;
    }
    // Each field whose value differs fires OnChange by itself, so a handler can see new octets
    // beside old ones until the loop ends.
    for (int i = 0; i < 4; ++i)
        m_fields[std::size_t(i)]->SetFieldText(QString::number(values[std::size_t(i)]));
}

// A field replaces a bad text with 255 right after its OnInvalid call and so becomes valid again.
// An OnError handler therefore sees true here, but later callers do not.
bool TIPEdit::Error() const {
    for (const TIPFieldEdit* f : m_fields)
        if (f->Invalid())
            return true;
    return false;
}

bool TIPEdit::ReadOnly() const {
    return m_fields[0]->ReadOnly();
}

void TIPEdit::SetReadOnly(bool on) {
    for (TIPFieldEdit* f : m_fields)
        f->SetReadOnly(on);
}

void TIPEdit::SetTabStop(bool on) {
    m_tabStop = on;
    // ClickFocus keeps the fields reachable by mouse while Tab passes them by.
    for (TIPFieldEdit* f : m_fields)
        f->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TIPEdit::SetCursor(const QCursor& cursor) {
    setCursor(cursor);
    for (TIPFieldEdit* f : m_fields)
        f->setCursor(cursor);
}

void TIPEdit::SetBorderStyle(TBorderStyle style) {
    m_borderStyle = style;
    update();
}

void TIPEdit::SetColor(const QColor& color) {
    m_color = color;
    for (TIPFieldEdit* f : m_fields) {
        QPalette pal = f->palette();
        pal.setColor(QPalette::Base, color);
        f->setPalette(pal);
    }
    update();
}

void TIPEdit::SetFocus() {
    m_fields[0]->setFocus(Qt::OtherFocusReason);
}

bool TIPEdit::ContainsFocus() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

void TIPEdit::FieldEntered() {
    if (m_focusInside)
        return;
    m_focusInside = true;
    plat::detail::fire(OnEnter);
}

void TIPEdit::FieldLeft() {
    // The focus has already moved on: moving between the fields stays inside.
    if (!m_focusInside || ContainsFocus())
        return;
    // Cleared before the call, so focus that returns during OnExit counts as a new entry.
    m_focusInside = false;
    plat::detail::fire(OnExit);
}

void TIPEdit::LayoutFields() {
    // setFont in the constructor can lead here through changeEvent before the fields exist.
    if (!m_fields[3])
        return; // still being built
    const QFont f = font();
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // pointSizeF is -1 for a font set in pixels; its size is then converted at 72 points an inch.
    const double points = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / dpi;
    const int size = int(std::lround(std::abs(points)));
    const int fontHeight = int(std::lround(std::abs(points) * dpi / 72.0));
    // At 9 points, 96 dpi and the design size of 125 by 21, s is 27, fontHeight 12, top 2, gap 4
    // and left 0, so the fields start at 0, 31, 62 and 93.
    const int s = 3 * size;
    const int top = (height() - (fontHeight + 6)) / 2 + 1;
    const int gap = s / 9 + 1;
    const int left = (width() - 4 * s - 3 * (s / 9) - 7) / 2;
    for (int i = 0; i < 4; ++i)
        m_fields[std::size_t(i)]->setGeometry(left + i * (s + gap), top, s, height() - 2);
    update();
}

void TIPEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayoutFields();
}

void TIPEdit::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        LayoutFields();
}

void TIPEdit::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    if (!ContainsFocus()) {
        m_fields[0]->setFocus(Qt::MouseFocusReason);
        // Focus by mouse does not select the text in the field's focusInEvent, so it is done here
        // unless the user has typed.
        if (!m_fields[0]->Typed())
            m_fields[0]->selectAll();
    }
}

void TIPEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_color);
    if (m_borderStyle == bsSingle)
        qDrawShadePanel(&p, rect(), palette(), true, 1);
    QFont dotFont = font();
    dotFont.setPointSize(18);
    dotFont.setBold(true);
    p.setFont(dotFont);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics dots(dotFont);
    const QFontMetrics text(font());
    // The dot sits on the base line of the field texts.
    const QRect first = m_fields[0]->geometry();
    const int baseline = first.top() + (first.height() - text.height()) / 2 + text.ascent();
    const int dotWidth = dots.horizontalAdvance(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        // QRect::right() is the last pixel inside the field, hence the + 1 for the first pixel of
        // the gap.
        const int gapLeft = m_fields[std::size_t(i)]->geometry().right() + 1;
        const int gapRight = m_fields[std::size_t(i + 1)]->geometry().left();
        const int x = (gapLeft + gapRight - dotWidth) / 2;
        p.drawText(QPoint(x, baseline), QStringLiteral("."));
    }
}
