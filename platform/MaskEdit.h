#pragma once
// An edit with an edit mask written in the original toolkit's mask language
// ("!AA-AA-AA-AA-AA-AA;" for a MAC address). The mask is translated to Qt's
// input mask, never handed to Qt as it is: the two languages give the same
// letters different meanings.
//
// Leaving the edit (a focus move between controls) after the user changed
// it, with a required position still empty, throws EMaskEditError naming
// the edit before OnExit runs and keeps the user in the edit (the focus comes
// back to it once the move has ended); the application's or the window's
// exception handler reports the error.
#include "platform/Application.h"
#include "platform/Controls.h"

#include <QString>
#include <vector>

namespace plat {

// The toolkit's mask "mask;save-literals;blank" as Qt sees it.
struct TranslatedMask {
    QString inputMask;        // Qt's input mask, with its blank character
    bool saveLiterals = true; // "0" in the second field leaves literals out of Text
    QChar blank = QLatin1Char('_');
    std::vector<bool> literal; // per position of the edit text
};

// Mask characters: L/l a letter (required/optional), A/a a letter or digit,
// C/c any character, 0/9 a digit, # a digit or sign, > upper case, < lower
// case, <> no case change, \ the next character as a literal, _ a blank
// literal, ! (blanks trimmed on the left) has no effect here; anything else
// is a literal. An empty mask gives an empty input mask (no mask).
TranslatedMask translateEditMask(const QString& editMask);

class TMaskEdit : public TEdit {
public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString& mask);
    bool IsMasked() const { return !m_mask.inputMask.isEmpty(); }

    // Unfilled positions as blanks (" 1-02-  -..."); literals unless the
    // mask leaves them out.
    QString Text() const;
    // Setting the text from code clears Modified.
    void SetText(const QString& text);
    bool Modified() const { return isModified(); }
    void SetModified(bool on) { setModified(on); }

    // Every required position filled (always true without a mask).
    bool Complete() const;
    // Throws EMaskEditError when the user changed the text and it is not
    // complete.
    void ValidateEdit();

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString m_editMask;
    TranslatedMask m_mask;
};

} // namespace plat
