#pragma once
// The state tile that stands for a device on the overview page: a lamp, the
// device name and a status text.
#include "devmgr/core/TypeUnit.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace plat {
class TTreeNode;
}

class TFormStates : public QWidget {
public:
    static constexpr int TileWidth = 360;
    static constexpr int TileHeight = 16;
    // Lamp: a circle 18 x 14 at 1,2.
    static constexpr int LampLeft = 1;
    static constexpr int LampWidth = 18;

    explicit TFormStates(QWidget* parent = nullptr);

    TtreeDate* TreeDate = nullptr;
    plat::TTreeNode* TreeNode = nullptr;

    QString StatusText;
    // Red means alarm.
    QColor StatusColour = QColor(0, 0, 0xFF);
    QColor LampColour = QColor(0xFF, 0, 0);

    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    // Stores the text and repaints at once.
    void SetStatusText(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QColor m_color = Qt::white;
};
