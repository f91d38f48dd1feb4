/*
 * Checks typed PIDs and builds the common part of the dialogs that take them. The constructor
 * makes both buttons and notes the selected device's section; a derived dialog then adds its rows
 * and calls Finish, which lays them out with the buttons and applies the language. An OK click
 * runs the derived class's Button1Click inside Guarded, where PidBoxValue, DeviceGone and Refuse
 * serve to check the input and turn it down.
 */
#include "hubdesk/mux/PidDialogs.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "common/HexText.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>

std::optional<QString> PidBoxValue(const QString& text, bool notPassedAllowed) {
    static const QRegularExpression hex4(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    if (!hex4.match(text).hasMatch())
        return std::nullopt;
    // Four hex digits reach FFFF, so the range needs its own test: 1FFF passes, 2000 does not, and
    // ffff passes only with notPassedAllowed.
    if (text.toInt(nullptr, 16) <= 0x1FFF || (notPassedAllowed && IsPidNotPassed(text)))
        return text;
    return std::nullopt;
}

bool IsPidNotPassed(const QString& pid) {
    return hd::SameHexNumber(pid, PidNotPassed);
}

// ----- TPidDialogForm ----------------------------------------------------------

TPidDialogForm::TPidDialogForm(const PageServices& f, const QString& name, const QString& english, const QString& chinese)
    : TDialogForm(name, Qt::WindowStaysOnTopHint), frm(f) {
    Lang.add({{QStringLiteral("Caption"), english, chinese},
              {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
              {QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("返回")}});
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    Button1 = Named(new plat::TButton, "Button1");
    Lang.bind(Button1, QStringLiteral("OK"));
    Button1->OnClick = [this] { frm.text.Guarded([this] { Button1Click(); }); };
    Button2 = Named(new plat::TButton, "Button2");
    Lang.bind(Button2, QStringLiteral("Close"));
    Button2->OnClick = [this] { close(); };
    m_device = frm.link.DeviceSection();
}

bool TPidDialogForm::DeviceGone() const {
    // An empty section at opening counts as gone too, so a dialog opened with no device selected
    // stays gone even if one is selected later.
    return m_device.isEmpty() || frm.link.DeviceSection() != m_device;
}

void TPidDialogForm::Finish(QLayout* body) {
    LayOutWithButtons(body, Button1, Button2);
    Lang.setChinese(frm.text.Chinese());
}

void TPidDialogForm::Refuse(const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, this);
}

void TPidDialogForm::AddRow(QFormLayout* form, QWidget* box, const char* key, const char* english,
                            const char* chinese) {
    auto* label = new QLabel;
    Lang.add(QString::fromLatin1(key), QString::fromUtf8(english), QString::fromUtf8(chinese));
    Lang.bind(label, QString::fromLatin1(key));
    form->addRow(label, box);
}
