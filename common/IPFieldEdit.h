#pragma once
// One octet of an address edit: digits only, a value from minimum to
// maximum, and the caret moving on to the neighbouring octets the way an
// address is typed. TIPEdit owns four of them and links them as neighbours.
#include "platform/Controls.h"

#include <functional>

class TIPFieldEdit : public plat::TEdit {
public:
    explicit TIPFieldEdit(QWidget* parent = nullptr);

    // Set by the owning control.
    int FieldIndex = 0;
    TIPFieldEdit* Prior = nullptr;
    TIPFieldEdit* Next = nullptr;
    // The stored value changed.
    std::function<void(TIPFieldEdit* field)> OnValueChange;
    // A text that is not a number from minimum to maximum arrived.
    std::function<void(TIPFieldEdit* field)> OnInvalid;

    bool Invalid() const { return m_invalid; }
    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }
    // The last valid value; an emptied field keeps it.
    int Value() const { return m_value; }

    // Sets the text as code does: the change handling runs, and the caret
    // is left before the first character.
    void SetFieldText(const QString& text);

    // Where the caret stands: the start of the selection when there is one.
    int Caret() const;

    // Focus this field with all of its text selected / the caret at pos.
    void EnterSelected();
    void EnterAt(int pos);

    // The user has typed into the field since its text was last set by
    // code.
    bool Typed() const { return m_typed; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // A click into a text the user has not typed selects it whole, so the
    // octet typed next replaces it.
    void mousePressEvent(QMouseEvent* e) override;
    // Entering the field from the keyboard or from code selects its text,
    // so what is typed replaces the old octet instead of being refused
    // behind it.
    void focusInEvent(QFocusEvent* e) override;

private:
    void TextChanged();

    bool m_invalid = false;
    quint8 m_min = 0;
    quint8 m_max = 255;
    quint8 m_value = 0;
    bool m_settingText = false;
    bool m_inChange = false;
    bool m_typed = false;
};
