/*
 * Draws a device's tile and keeps its lamp and tree image in step with the device's channel.
 * Painting is the hub: setters store a value and ask for a paint, and paintEvent then either runs
 * the blink timer or stops it and copies the link state through FollowLink. Mouse and menu
 * handlers pass the device id to Glob or act on the device window, which is looked up afresh each
 * time. TreeDate and TreeNode belong to the device record, which clears them before the tile is
 * freed, so handlers test them first.
 */
#include "devmgr/core/StateFrame.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "platform/Dialogs.h"
#include "platform/TreeView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

QString mainText(const char* key) {
    return FormMain ? FormMain->siLang_FormMain.text(QLatin1String(key)) : QString();
}

} // namespace

TFormStates::TFormStates(QWidget* parent) : QWidget(parent) {
    setFixedSize(TileWidth, TileHeight);
    if (Glob)
        setFont(Glob->AppFont);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    PopupMenu2 = new QMenu(this);
    N1 = PopupMenu2->addAction(mainText("N1"), this, [this] { N1Click(); });
    N2 = PopupMenu2->addAction(mainText("N2"), this, [this] { N2Click(); });
    PopupMenu2->addSeparator();
    // The text keys differ from the member names here: MenuItem2 shows text N4 and MenuItem3 shows
    // N5.
    MenuItem2 = PopupMenu2->addAction(mainText("N4"), this, [this] { MenuItem2Click(); });
    MenuItem3 = PopupMenu2->addAction(mainText("N5"), this, [this] { MenuItem3Click(); });
}

// Searches by id on each call instead of keeping a pointer. RemoveDevice takes the record off the
// list before ending its channel, so events served meanwhile get null here.
TBaseForm* TFormStates::DeviceWindow() const {
    if (!Glob || !TreeDate)
        return nullptr;
    const int i = Glob->IndexOfDevice(TreeDate->DeviceId);
    return i >= 0 ? Glob->Devices[i]->DeviceForm : nullptr;
}

void TFormStates::SetColor(const QColor& color) {
    if (m_color != color) {
        m_color = color;
        update();
    }
}

void TFormStates::SetStatusText(const QString& text) {
    StatusText = text;
    repaint();
}

// Setting AlarmColour starts the blinking only through the paint, so a hidden tile does not blink
// until it is shown.
void TFormStates::SetStatusColour(const QColor& colour) {
    StatusColour = colour;
    repaint();
}

// For a kind that follows its link, the next paint without an alarm overwrites this colour; during
// an alarm the next blink step does.
void TFormStates::SetLamp(const QColor& colour) {
    LampColour = colour;
    update();
}

void TFormStates::StopAlarm() {
    // Read before the two lines below reset both values. The colour test also catches an alarm
    // that was set but not yet painted.
    const bool blinking = Timer1.Enabled() || StatusColour == AlarmColour;
    Timer1.SetEnabled(false);
    StatusColour = NormalColour;
    // A tile that blinked shows the link again at once; otherwise nothing
    // changes that cannot wait for the next paint (a thousand devices that
    // go down at once would each paint the whole window).
    if (blinking)
        repaint();
    else
        update();
}

void TFormStates::SetTreeImage(int image) {
    if (!TreeNode)
        return;
    if (TreeNode->ImageIndex() != image)
        TreeNode->SetImageIndex(image);
    if (TreeNode->SelectedIndex() != image)
        TreeNode->SetSelectedIndex(image);
}

void TFormStates::FollowLink() {
    if (!TreeDate || !DeviceTraits(TreeDate->Category, TreeDate->Model).followsLink)
        return;
    const TBaseForm* form = DeviceWindow();
    const bool connected = form && form->ChannelConnected();
    SetTreeImage(connected ? TreeImageOnline : TreeImageOffline);
    LampColour = connected ? LampOnline : LampOffline;
}

void TFormStates::paintEvent(QPaintEvent*) {
    // An alarm blinks; otherwise the tile stops blinking and shows the link.
    if (StatusColour == AlarmColour) {
        Timer1.SetEnabled(true);
    } else {
        Timer1.SetEnabled(false);
        // Must come before the drawing, which uses the LampColour set here.
        FollowLink();
    }
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(LampColour);
    // The margins shrink the 18 x 14 box at 1,2 to 14 x 12 at 3,3.
    p.drawEllipse(QRect(LampLeft, 2, LampWidth, 14).adjusted(2, 1, -2, -1));
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm(font());
    const int x = LampLeft + LampWidth;
    // drawText takes the baseline: an ascent of 12 gives y = 14 in the 16-pixel tile.
    const int y = 4 + fm.ascent() - 2;
    const QString name = TreeDate ? TreeDate->Name() : QString();
    p.setPen(NormalColour);
    p.drawText(x, y, name);
    p.setPen(StatusColour);
    // With a name 100 pixels wide the status text starts at 19 + 100 + 13 = 132.
    p.drawText(x + fm.horizontalAdvance(name) + 13, y, StatusText);
}

// The tree node's selected image holds the blink phase, so lamp and tree flip together; an image
// other than the offline one counts as lit.
void TFormStates::Timer1Timer() {
    if (!TreeNode)
        return;
    if (TreeNode->SelectedIndex() != TreeImageOffline) {
        SetTreeImage(TreeImageOffline);
        LampColour = LampOffline;
    } else {
        SetTreeImage(TreeImageOnline);
        LampColour = LampOnline;
    }
    update();
}

void TFormStates::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (Glob && TreeDate)
        Glob->HighlightDevice(TreeDate->DeviceId);
}

void TFormStates::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (!Glob)
        return;
    Glob->HighlightDevice(0);
    SetColor(TreeDate && TreeDate->Selected ? SelectedTileColor : QColor(Qt::white));
}

void TFormStates::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !Glob || !TreeDate)
        return;
    Glob->SelectDevice(TreeDate->DeviceId);
    if (TreeNode && FormMain)
        FormMain->ListTreeView->SetSelected(TreeNode);
}

void TFormStates::mouseDoubleClickEvent(QMouseEvent* e) {
    QWidget::mouseDoubleClickEvent(e);
    // Qt delivers the first click's release before the double click, so the device is already
    // selected here.
    if (FormMain)
        FormMain->ShowSettings();
}

void TFormStates::contextMenuEvent(QContextMenuEvent* e) {
    PopupMenu2Popup();
    PopupMenu2->popup(e->globalPos());
}

void TFormStates::PopupMenu2Popup() {
    if (TreeDate && TreeDate->IsUdpDevice()) {
        N1->setEnabled(false);
        N2->setEnabled(false);
        return;
    }
    const TBaseForm* form = DeviceWindow();
    const bool connected = form && form->ChannelConnected();
    N1->setEnabled(!connected);
    N2->setEnabled(connected);
}

void TFormStates::N1Click() {
    if (TBaseForm* form = DeviceWindow())
        form->ConnectChannel();
}

void TFormStates::N2Click() {
    if (TBaseForm* form = DeviceWindow())
        form->DisconnectChannel();
}

void TFormStates::MenuItem2Click() {
    if (!Glob || !TreeDate || !FormMain)
        return;
    // Positions shift when a device is deleted, ids do not: with ids 4, 7, 9, removing 4 moves 7
    // from position 1 to 0.
    const int i = Glob->IndexOfDevice(TreeDate->DeviceId);
    if (i < 0)
        return;
    const TREquClass* device = Glob->Devices[i];
    FormMain->ShowDeviceDialog(device->Category, device->Model, i, 1);
    FormMain->ListTreeViewChange(TreeNode);
}

void TFormStates::MenuItem3Click() {
    if (!Glob || !TreeDate)
        return;
    // Copied before the question opens, because Unlink can clear TreeDate while it waits for an
    // answer.
    const int id = TreeDate->DeviceId;
    if (plat::messageBox(mainText("Delete"), Glob->GetSelfCaption(), plat::MsgIcon::Question, plat::MsgButtons::YesNo,
                         this)
        == plat::MsgResult::Yes)
        Glob->DeleteDevice(id); // this tile goes once the menu's event is over
}
