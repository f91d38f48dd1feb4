/*
 * Paints the program's small pictures in code with QPainter. Each picture is drawn on a canvas
 * that draw creates and turns into an icon. The Make functions for the tree and the toolbar gather
 * such icons into lists where the position is the picture's number, so order and gaps matter.
 * SharedTreeImages keeps one tree list for its callers.
 */
#include "devmgr/core/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// Runs paint before returning, so the lambdas passed here may capture their caller's locals by
// reference. A new pixmap has undefined contents, hence the transparent fill first.
QIcon draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pm);
}

// A small screen with a state lamp: the picture of a device.
QIcon deviceIcon(const QColor& lamp) {
    return draw(16, [&](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(225, 230, 240));
        // Half coordinates put the 1-wide outline on whole pixels: an edge at 1.5 covers 1 to 2
        // and stays sharp despite antialiasing.
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(lamp);
        p.drawEllipse(QRectF(9, 6, 4, 4));
        p.setBrush(QColor(80, 80, 80));
        p.drawRect(QRectF(4, 6, 4, 1.5));
        p.drawRect(QRectF(4, 8.5, 4, 1.5));
    });
}

QIcon folderIcon(int size, const QColor& fill) {
    return draw(size, [&](QPainter& p) {
        // The path is laid out on 16 units and scaled: size 24 gives 1.5, so the right edge at
        // 14.5 lands at 21.75 and the outline becomes 1.5 pixels wide.
        const qreal s = size / 16.0;
        p.scale(s, s);
        p.setPen(QPen(fill.darker(160), 1));
        p.setBrush(fill);
        QPainterPath path;
        path.moveTo(1.5, 4);
        path.lineTo(6, 4);
        path.lineTo(7.5, 5.5);
        path.lineTo(14.5, 5.5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
    });
}

QIcon modelIcon() {
    return draw(16, [](QPainter& p) {
        p.setPen(QPen(QColor(40, 70, 140), 1));
        p.setBrush(QColor(120, 160, 230));
        p.drawRect(QRectF(2.5, 5.5, 11, 6));
        p.setPen(QPen(QColor(250, 250, 250), 1));
        p.drawLine(QPointF(4.5, 8.5), QPointF(11.5, 8.5));
    });
}

// Toolbar pictures are drawn on a 24-pixel grid.
QIcon tool(const std::function<void(QPainter&)>& paint) {
    return draw(24, paint);
}

void arrow(QPainter& p, bool down, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Shaft and head overlap by one unit so that no seam shows: pointing down, the shaft spans y 3
    // to 12 and the head starts at 11; pointing up, they are 9 to 18 and 10.
    p.drawRect(QRectF(10, down ? 3 : 9, 4, 9));
    QPolygonF head;
    if (down)
        head << QPointF(5, 11) << QPointF(19, 11) << QPointF(12, 18);
    else
        head << QPointF(5, 10) << QPointF(19, 10) << QPointF(12, 3);
    p.drawPolygon(head);
}

void tray(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 70), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(3, 15) << QPointF(3, 21) << QPointF(21, 21) << QPointF(21, 15));
}

void plug(QPainter& p, const QColor& c, qreal gap) {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    // The gap moves the halves apart while the outer wire ends stay at 2 and 22. With 0 the blocks
    // span 6 to 11 and 13 to 18; with 2.5 they span 3.5 to 8.5 and 15.5 to 20.5.
    p.drawLine(QPointF(2, 12), QPointF(8 - gap, 12));
    p.drawLine(QPointF(16 + gap, 12), QPointF(22, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6 - gap, 7, 5, 10), 1.5, 1.5);
    p.drawRoundedRect(QRectF(13 + gap, 7, 5, 10), 1.5, 1.5);
}

void screen(QPainter& p, const QColor& c) {
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 13), 2, 2);
    p.drawLine(QPointF(9, 21), QPointF(15, 21));
    p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
}

} // namespace

const plat::TImageList& SharedTreeImages() {
    // Built on the first call, not at program start, because a QPixmap needs the application
    // object to exist.
    static const plat::TImageList images = MakeTreeImages();
    return images;
}

plat::TImageList MakeTreeImages() {
    plat::TImageList images;
    images.Add(deviceIcon(QColor(0xFF, 0, 0)));              // 0
    images.Add(deviceIcon(QColor(0, 0x80, 0)));              // 1
    images.Add(folderIcon(16, QColor(240, 200, 90)));        // 2
    // Empty icons hold the numbers between the folder and the model picture, so that the model
    // lands on TreeImageModel.
    for (int i = 3; i < TreeImageModel; ++i)
        images.Add(QIcon());
    images.Add(modelIcon());                                 // 6
    return images;
}

plat::TImageList MakeToolbarImages() {
    // Starts as 20 null icons; 3 and 6 to 13 stay null and keep the later numbers in place.
    QList<QIcon> icons(20);
    icons[0] = tool([](QPainter& p) { // add
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 60));
        p.drawRect(QRectF(10, 3, 4, 18));
        p.drawRect(QRectF(3, 10, 18, 4));
    });
    icons[1] = tool([](QPainter& p) { // modify
        p.setPen(QPen(QColor(200, 140, 20), 4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
    });
    icons[2] = tool([](QPainter& p) { // remove
        p.setPen(QPen(QColor(210, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(19, 19));
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
    });
    icons[4] = tool([](QPainter& p) { // save to local
        p.setPen(QPen(QColor(40, 60, 120), 1.5));
        p.setBrush(QColor(70, 110, 200));
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.setBrush(QColor(240, 240, 240));
        p.drawRect(QRectF(7, 4, 10, 6));
        p.drawRect(QRectF(6, 13, 12, 7));
    });
    icons[5] = tool([](QPainter& p) { plug(p, QColor(200, 50, 50), 2.5); }); // disconnect
    icons[14] = tool([](QPainter& p) { plug(p, QColor(30, 140, 60), 0); }); // connect
    icons[15] = tool([](QPainter& p) { // read from the devices
        tray(p);
        arrow(p, true, QColor(40, 110, 210));
    });
    icons[16] = tool([](QPainter& p) { // write to the devices
        tray(p);
        arrow(p, false, QColor(230, 120, 20));
    });
    icons[17] = folderIcon(24, QColor(240, 200, 90)); // read from the local
    icons[18] = tool([](QPainter& p) { screen(p, QColor(120, 210, 120)); });
    icons[19] = tool([](QPainter& p) {
        screen(p, QColor(200, 200, 200));
        p.setPen(QPen(QColor(200, 40, 40), 2.5));
        p.drawLine(QPointF(4, 19), QPointF(20, 3));
    });
    return plat::TImageList(icons);
}

QIcon MakeProgramIcon() {
    return draw(32, [](QPainter& p) {
        // Laid out on 16 units and doubled to fill the 32 pixels.
        p.scale(2, 2);
        p.setPen(QPen(QColor(40, 70, 140), 1));
        p.setBrush(QColor(90, 140, 220));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0x80, 0));
        p.drawEllipse(QRectF(10, 9, 3, 3));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 5, 6, 1.5));
        p.drawRect(QRectF(4, 8, 4, 1.5));
    });
}
