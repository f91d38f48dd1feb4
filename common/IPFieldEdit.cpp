#include "common/IPFieldEdit.h"
#include "common/HexText.h"

#include <QFocusEvent>
#include <QMouseEvent>

TIPFieldEdit::TIPFieldEdit(QWidget* parent) : plat::TEdit(parent) {
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setMaxLength(3);
    setText(QStringLiteral("0"));
    QObject::connect(this, &QLineEdit::textChanged, events(), [this] { TextChanged(); });
}

void TIPFieldEdit::SetFieldText(const QString& text) {
    const bool outer = m_settingText;
    m_settingText = true;
    setText(text);
    setCursorPosition(0);
    m_settingText = outer;
    m_typed = false;
}

void TIPFieldEdit::mousePressEvent(QMouseEvent* e) {
    plat::TEdit::mousePressEvent(e);
    if (!m_typed)
        selectAll();
}

int TIPFieldEdit::Caret() const {
    // Text set by code leaves the caret at the start, so the handling of
    // that change must not see it behind the third digit.
    if (m_settingText)
        return 0;
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TIPFieldEdit::EnterSelected() {
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TIPFieldEdit::EnterAt(int pos) {
    setFocus(Qt::OtherFocusReason);
    deselect();
    setCursorPosition(pos);
}

void TIPFieldEdit::focusInEvent(QFocusEvent* e) {
    plat::TEdit::focusInEvent(e);
    // A click places the caret where it lands; coming back to the window
    // keeps the field as it was left.
    const Qt::FocusReason reason = e->reason();
    if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        selectAll();
}

void TIPFieldEdit::TextChanged() {
    const QString t = text();
    if (!t.isEmpty()) {
        const auto n = hd::ParseDecimal(t, m_max);
        if (!n || *n < m_min) {
            m_invalid = true;
            if (OnInvalid)
                OnInvalid(this);
            // Runs this handling again, which stores 255.
            SetFieldText(QStringLiteral("255"));
        } else {
            m_invalid = false;
            if (int(*n) != m_value) {
                m_value = quint8(*n);
                if (OnValueChange)
                    OnValueChange(this);
            }
        }
    }
    if (!m_invalid && text().size() == 3 && Caret() == 3 && Next)
        Next->EnterSelected();
}

void TIPFieldEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Right && Caret() == text().size()) {
        deselect();
        if (Next)
            Next->EnterAt(0);
        e->accept();
        return;
    }
    if (key == Qt::Key_Left && Caret() == 0) {
        deselect();
        if (Prior)
            Prior->EnterAt(int(Prior->text().size()));
        e->accept();
        return;
    }
    QChar ch;
    if (plat::detail::typedChar(e, ch)) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            // A lone "0" is no octet anyone types on: the digit replaces it
            // wherever the caret stands, so it never becomes "01" and no
            // digit is pushed on into the next field.
            if (text() == QLatin1String("0") && !hasSelectedText())
                selectAll();
        } else if (c == u'.') {
            if (!hasSelectedText() && !text().isEmpty() && Next)
                Next->EnterSelected();
            e->accept();
            return;
        } else if (c == u'\b') {
            // The previous field gets the focus; the key still edits this one.
            if (Caret() == 0 && Prior)
                Prior->EnterAt(int(Prior->text().size()));
        } else if (c != u'\r' && c != 0x1B) {
            // Enter and Escape stay with the window (default and cancel buttons).
            e->accept();
            return;
        }
    }
    const QString before = text();
    plat::TEdit::keyPressEvent(e);
    if (text() != before)
        m_typed = true;
}
