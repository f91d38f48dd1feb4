#include "platform/PopupMenu.h"

#include <QAbstractScrollArea>
#include <QPointer>

namespace plat {

void SetPopupMenu(QWidget* control, QMenu* menu) {
    QObject::disconnect(control, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (!menu) {
        control->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<QMenu> shown(menu);
    QObject::connect(control, &QWidget::customContextMenuRequested, control, [control, shown](const QPoint& p) {
        if (!shown)
            return;
        // Views report the point in their viewport's coordinates.
        auto* view = qobject_cast<QAbstractScrollArea*>(control);
        shown->popup((view ? view->viewport() : control)->mapToGlobal(p));
    });
}

} // namespace plat
