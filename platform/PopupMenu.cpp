/*
 * Ties a menu to a widget through the widget's context menu signal. Each request lets the caller's
 * hook adjust the items first, then looks at what is still visible, then opens the menu.
 */
#include "platform/PopupMenu.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QPointer>

#include <algorithm>

namespace plat {

void SetPopupMenu(QWidget* control, QMenu* menu, std::function<void(const QPoint&)> prepare) {
    // Cuts every earlier connection of this signal, so a second call replaces the menu instead of
    // adding another handler.
    QObject::disconnect(control, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (!menu) {
        control->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu belongs to the caller; once it is destroyed this pointer reads null and a request
    // does nothing.
    QPointer<QMenu> shown(menu);
    QObject::connect(control, &QWidget::customContextMenuRequested, control,
                     [control, shown, prepare = std::move(prepare)](const QPoint& p) {
        if (!shown)
            return;
        if (prepare)
            prepare(p);
        // A menu with no command shown for this node stays shut.
        const QList<QAction*> items = shown->actions();
        if (std::none_of(items.begin(), items.end(), [](const QAction* a) { return a->isVisible(); }))
            return;
        // Views report the point in their viewport's coordinates.
        auto* view = qobject_cast<QAbstractScrollArea*>(control);
        shown->popup((view ? view->viewport() : control)->mapToGlobal(p));
    });
}

} // namespace plat
