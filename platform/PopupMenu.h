#pragma once
// A control's popup menu, as the toolkit's PopupMenu property gives it: a
// right click on the control (or the menu key) shows the menu there. A
// control without one passes the click on to its parent, so a page control
// may carry the menu of the trees on its pages. A menu whose items are all
// hidden does not open.
#include <QMenu>
#include <QWidget>

#include <functional>

namespace plat {

// Null takes the menu away again. `prepare` (given the point in the
// control's, or a view's viewport's, coordinates) runs first and decides
// which items show.
void SetPopupMenu(QWidget* control, QMenu* menu, std::function<void(const QPoint&)> prepare = {});

} // namespace plat
