#include "platform/MaskEdit.h"

#include <QTimer>

namespace plat {

namespace {

// Characters that mean something in Qt's input mask and must be escaped
// where the toolkit's mask has them as literals.
bool qtSpecial(QChar c) {
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\;");
    return special.contains(c);
}

// The toolkit's mask fields, split at ";" that is not escaped.
QStringList maskFields(const QString& editMask) {
    QStringList fields{QString()};
    for (qsizetype i = 0; i < editMask.size(); ++i) {
        const QChar c = editMask.at(i);
        if (c == QLatin1Char('\\') && i + 1 < editMask.size() && fields.size() == 1) {
            fields.last() += c;
            fields.last() += editMask.at(++i);
        } else if (c == QLatin1Char(';') && fields.size() < 3) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

} // namespace

TranslatedMask translateEditMask(const QString& editMask) {
    TranslatedMask out;
    const QStringList fields = maskFields(editMask);
    const QString& mask = fields.at(0);
    if (fields.size() > 1 && fields.at(1).trimmed() == QLatin1String("0"))
        out.saveLiterals = false;
    if (fields.size() > 2 && !fields.at(2).isEmpty())
        out.blank = fields.at(2).at(0);
    if (mask.isEmpty())
        return out;

    QString qt;
    auto literal = [&](QChar c) {
        if (qtSpecial(c))
            qt += QLatin1Char('\\');
        qt += c;
        out.literal.push_back(true);
    };
    auto input = [&](char q) {
        qt += QLatin1Char(q);
        out.literal.push_back(false);
    };
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case u'L': input('A'); break;
        case u'l': input('a'); break;
        case u'A': input('N'); break;
        case u'a': input('n'); break;
        case u'C': input('X'); break;
        case u'c': input('x'); break;
        case u'0': input('9'); break;
        case u'9': input('0'); break;
        case u'#': input('#'); break;
        case u'!': break;
        case u'_': literal(QLatin1Char(' ')); break;
        case u'>': qt += QLatin1Char('>'); break;
        case u'<':
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
                qt += QLatin1Char('!');
                ++i;
            } else {
                qt += QLatin1Char('<');
            }
            break;
        case u'\\':
            if (i + 1 < mask.size())
                literal(mask.at(++i));
            break;
        default: literal(c); break;
        }
    }
    out.inputMask = qt + QLatin1Char(';') + out.blank;
    return out;
}

TMaskEdit::TMaskEdit(QWidget* parent) : TEdit(parent) {}

void TMaskEdit::SetEditMask(const QString& mask) {
    m_editMask = mask;
    m_mask = translateEditMask(mask);
    setInputMask(m_mask.inputMask);
    setModified(false);
}

QString TMaskEdit::Text() const {
    if (!IsMasked())
        return text();
    // Positions of the display text match the mask's one to one; an
    // unfilled position reads as a blank, as in the toolkit.
    const QString shown = displayText();
    QString out;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const bool isLiteral = std::size_t(i) < m_mask.literal.size() && m_mask.literal[std::size_t(i)];
        if (isLiteral && !m_mask.saveLiterals)
            continue;
        out += !isLiteral && shown.at(i) == m_mask.blank ? QChar(u' ') : shown.at(i);
    }
    return out;
}

void TMaskEdit::SetText(const QString& text) {
    setText(text);
    setModified(false);
}

bool TMaskEdit::Complete() const {
    return !IsMasked() || hasAcceptableInput();
}

void TMaskEdit::ValidateEdit() {
    if (IsMasked() && isModified() && !Complete())
        throw EMaskEditError("Invalid input value in " + objectName().toStdString(), this);
}

void TMaskEdit::focusOutEvent(QFocusEvent* e) {
    // The line edit's own focus-out work first, then the check, which keeps
    // OnExit (the commit) from running on an incomplete entry.
    QLineEdit::focusOutEvent(e);
    if (!detail::isControlFocusChange(e->reason()))
        return;
    if (IsMasked() && isModified() && !Complete()) {
        // Refused by the edit itself: the user stays in the field whatever
        // the handler that gets the error does. Once the move has ended, and
        // not when the field went away meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && isEnabled())
                setFocus(Qt::OtherFocusReason);
        });
    }
    ValidateEdit();
    detail::fire(OnExit);
}

} // namespace plat
