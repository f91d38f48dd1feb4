#include "devmgr/core/StateFrame.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"

#include <QMouseEvent>
#include <QPainter>

TFormStates::TFormStates(QWidget* parent) : QWidget(parent) {
    setFixedSize(TileWidth, TileHeight);
    if (Glob)
        setFont(Glob->AppFont);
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

void TFormStates::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_color);
    // The single-channel multiplexer and the multiplexers keep the lamp their
    // window sets; every other device's lamp follows its channel.
    if (TreeDate && StatusColour != QColor(0xFF, 0, 0) && TreeDate->Model != 3
        && TreeDate->Category != CategoryMultiplexer && Glob) {
        const int i = Glob->IndexOfDevice(TreeDate->DeviceId);
        TBaseForm* form = i >= 0 ? Glob->Devices[i]->DeviceForm : nullptr;
        LampColour = form && form->ChannelConnected() ? QColor(0, 0x80, 0) : QColor(0xFF, 0, 0);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(LampColour);
    p.drawEllipse(QRect(LampLeft, 2, LampWidth, 14).adjusted(2, 1, -2, -1));
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm(font());
    const int x = LampLeft + LampWidth;
    const int y = 4 + fm.ascent() - 2;
    const QString name = TreeDate ? TreeDate->Name() : QString();
    p.setPen(QColor(0, 0, 0xFF));
    p.drawText(x, y, name);
    p.setPen(StatusColour);
    p.drawText(x + fm.horizontalAdvance(name) + 13, y, StatusText);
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
    if (FormMain)
        FormMain->PageControl1->SetActivePage(FormMain->TabSheet2);
}
