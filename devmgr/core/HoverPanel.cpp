/*
 * A framed panel that passes hover and left-click events to optional callbacks, after QFrame has
 * handled them.
 */
#include "devmgr/core/HoverPanel.h"

#include <QMouseEvent>

TNewTpanel::TNewTpanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
}

void TNewTpanel::enterEvent(QEnterEvent* e) {
    QFrame::enterEvent(e);
    if (OnMouseEnter) {
        // The call runs on a copy, so a handler may replace or clear OnMouseEnter without
        // destroying the function being executed.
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

void TNewTpanel::mouseReleaseEvent(QMouseEvent* e) {
    QFrame::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) {
        auto handler = OnClick;
        handler(this);
    }
}
