#pragma once
// The state tile that stands for a device on the overview page: a lamp, the
// device name and a status text. While the status text is red (an alarm)
// the tile blinks the lamp and the device's tree image every 250 ms.
#include "devmgr/core/DeviceTypes.h"
#include "platform/Timer.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class TBaseForm;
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
    inline static const QColor LampOnline = QColor(0, 0x80, 0);
    inline static const QColor LampOffline = QColor(0xFF, 0, 0);
    inline static const QColor AlarmColour = QColor(0xFF, 0, 0);
    inline static const QColor NormalColour = QColor(0, 0, 0xFF);

    explicit TFormStates(QWidget* parent = nullptr);

    TtreeDate* TreeDate = nullptr;
    plat::TTreeNode* TreeNode = nullptr;

    QString StatusText;
    // Red means alarm: the tile blinks.
    QColor StatusColour = NormalColour;
    QColor LampColour = LampOffline;

    plat::TTimer Timer1{nullptr, 250, false};
    QMenu* PopupMenu2 = nullptr;
    QAction* N1 = nullptr;        // connect
    QAction* N2 = nullptr;        // disconnect
    QAction* MenuItem2 = nullptr; // modify
    QAction* MenuItem3 = nullptr; // delete

    // Test seam: only the tests use it.
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    // Stores the text and repaints at once.
    void SetStatusText(const QString& text);
    void SetStatusColour(const QColor& colour);
    void SetLamp(const QColor& colour);
    // Back to the normal status colour: the blinking stops.
    void StopAlarm();

    // One blink step.
    void Timer1Timer();
    // Enables the menu's items for the device's link (done when it opens).
    void PopupMenu2Popup();
    void N1Click();
    void N2Click();
    void MenuItem2Click();
    void MenuItem3Click();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TBaseForm* DeviceWindow() const;
    // The lamp and tree images follow the channel's link.
    void FollowLink();
    void SetTreeImage(int image);

    QColor m_color = Qt::white;
};
