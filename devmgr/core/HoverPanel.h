#pragma once
// A panel that tells when the mouse enters and leaves it (the main window's
// tree panel, the category tiles of the category chooser).
#include <QFrame>

#include <functional>

class TNewTpanel : public QFrame {
public:
    explicit TNewTpanel(QWidget* parent = nullptr);

    // Raised after the panel's own handling; sender = the panel.
    std::function<void(TNewTpanel* sender)> OnMouseEnter;
    std::function<void(TNewTpanel* sender)> OnMouseLeave;
    // A left click (button released over the panel).
    std::function<void(TNewTpanel* sender)> OnClick;
    int Tag = 0;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};
