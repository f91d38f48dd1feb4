/*
 * Raises a panel with a hand cursor and passes the pointer's entering and leaving to optional
 * handlers.
 */
#include "devmgr/core/NewTpanel.h"

TNewTpanel::TNewTpanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
}

void TNewTpanel::enterEvent(QEnterEvent* e) {
    QFrame::enterEvent(e);
    if (OnMouseEnter) {
        // Copied, so the handler may replace OnMouseEnter mid-call.
        auto handler = OnMouseEnter;
        handler(this);
    }
}

void TNewTpanel::leaveEvent(QEvent* e) {
    QFrame::leaveEvent(e);
    if (OnMouseLeave) {
        auto handler = OnMouseLeave;
        handler(this);
    }
}
