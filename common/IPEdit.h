#pragma once
// The IPv4 address entry of every program: four octet fields with painted
// dots between them, read and written as dotted text through IPString.
#include "common/IPFieldEdit.h"

#include <QColor>
#include <QSize>
#include <QCursor>
#include <QWidget>

#include <array>
#include <functional>

class TIPEdit;

// field: 0..3, the octet that received a bad text.
using TIPErrorEvent = std::function<void(TIPEdit* sender, int field)>;

class TIPEdit : public QWidget {
public:
    enum TBorderStyle { bsNone, bsSingle };

    explicit TIPEdit(QWidget* parent = nullptr);
    // The fields outlive this part of the control: a field losing the focus
    // while they go must not call back into it.
    ~TIPEdit() override;

    // The four stored values as dotted decimal text; "255" alone while a
    // field is invalid.
    QString GetIPString() const;
    // Four numbers separated by "."; a part that is not a number from 0 to
    // 255 becomes 255; a text without its three dots changes nothing.
    void SetIPString(const QString& text);
    QString IPString() const { return GetIPString(); }

    // True while any field is invalid.
    bool Error() const;

    bool ReadOnly() const;
    void SetReadOnly(bool on);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool on);
    void SetCursor(const QCursor& cursor);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool on) { setVisible(on); }
    // Focuses the first field.
    void SetFocus();

    TIPFieldEdit* Field(int index) const { return m_fields.at(std::size_t(index)); }

    // A layout keeps the control at its design size: squeezed, the fields
    // would cut the octets and hide what was typed.
    static constexpr QSize DesignSize{125, 21};
    QSize sizeHint() const override { return DesignSize; }
    QSize minimumSizeHint() const override { return DesignSize; }

    // A field's stored value changed.
    plat::TNotifyEvent OnChange;
    TIPErrorEvent OnError;
    // The focus came into the control from outside / left it.
    plat::TNotifyEvent OnEnter;
    plat::TNotifyEvent OnExit;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void LayoutFields();
    void FieldEntered();
    void FieldLeft();
    bool ContainsFocus() const;

    std::array<TIPFieldEdit*, 4> m_fields{};
    TBorderStyle m_borderStyle = bsSingle;
    QColor m_color = Qt::white;
    bool m_tabStop = true;
    bool m_focusInside = false;
};
