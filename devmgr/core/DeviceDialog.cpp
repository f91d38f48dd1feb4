/*
 * Asks for a device's name and address, checks them and adds or changes the device in Glob's list.
 * The constructor builds and translates the controls, and in the change modes fills them from the
 * device and remembers its id. The OK button runs Button1Click, which hands checked text to Add or
 * Modify; either one reports its own failure and returns false, which keeps the dialog open. Only
 * success sets Done and closes it.
 */
#include "devmgr/core/DeviceDialog.h"

#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/TEquClass.h"
#include "platform/Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

const std::vector<plat::TranslatedText>& dialogTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"Caption", "添加设备", "Device parameters"},
        {"Label2", "设备名称：", "Device name"},
        {"Label3", "设备IP：", "Device IP"},
        {"Button1", "确定", "Determine"},
        {"Button2", "取消", "Cancel"},
        {"AddOK", "添加成功！", " Add Success!"},
        {"ChangeOK", "修改成功！", "Successfully modified!"},
        {"IPHave", "您输入的IP地址已经存在，请重新输入！\t", " You enter the IP address already exists, please re-enter!"},
        // "|" separates the fields of a saved device.
        {"NameBar", "设备名称不能包含字符“|”，请重新输入！", "The device name must not contain \"|\", please re-enter!"},
        {"AddFail", "添加设备失败！", "Failed to add the device!"},
        {"ChangeFail", "修改设备失败！", "Failed to modify the device!"},
    };
    return texts;
}

} // namespace

TAddFromS::TAddFromS(QWidget* parent, int category, int model, int mode, int index, plat::TTreeView* tree)
    : QDialog(parent), Category(category), Model(model), Mode(mode), Index(index), m_tree(tree) {
    setObjectName("AddFromS");
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (Glob)
        setFont(Glob->AppFont);
    auto* grid = new QGridLayout(this);
    Label2 = new QLabel(this);
    Edit1 = new plat::TEdit(this);
    Edit1->setObjectName("Edit1");
    // Starting values for a new device; the change modes overwrite them at the end of the
    // constructor.
    Edit1->SetText(QStringLiteral("20"));
    Label3 = new QLabel(this);
    Edit2 = new TIPEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->SetIPString(QStringLiteral("101.101.101.20"));
    Button1 = new plat::TButton(this);
    Button1->setObjectName("Button1");
    Button2 = new plat::TButton(this);
    Button2->setObjectName("Button2");
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 2, 0, 1, 2);

    siLang_AddFromS.add(dialogTexts());
    siLang_AddFromS.bindWindowTitle(this, "Caption");
    siLang_AddFromS.bind(Label2, "Label2");
    siLang_AddFromS.bind(Label3, "Label3");
    siLang_AddFromS.bind(Button1, "Button1");
    siLang_AddFromS.bind(Button2, "Button2");
    // Language 1 picks the first text of each entry above, 2 the second. Without Glob the dialog
    // speaks English.
    siLang_AddFromS.setLanguage(Glob && Glob->GetLanguage() == 1 ? 1 : 2);

    // Enter in the name field moves on to the address. The key is cleared so that the field does
    // not handle it as well.
    Edit1->OnKeyPress = [this](QChar& key) {
        if (key == QChar(u'\r')) {
            key = QChar();
            Edit2->SetFocus();
        }
    };
    Edit2->OnExit = [this] { Edit2Exit(); };
    // Qt makes buttons of a dialog auto-default, so Enter in a field would press one of them.
    // Switching that off keeps Enter from confirming or cancelling half-filled fields.
    Button1->setDefault(false);
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { reject(); };

    // An index outside the list leaves m_deviceId at 0, and Modify then relies on Index alone.
    if ((mode == ModifyMode || mode == ReapplyMode) && Glob && index >= 0 && index < Glob->Devices.size()) {
        Edit1->SetText(Glob->Devices[index]->Name);
        Edit2->SetIPString(Glob->Devices[index]->IP);
        m_deviceId = Glob->Devices[index]->DeviceId;
    }
}

void TAddFromS::Edit2Exit() {
    // Puts the address back in the form IPString() gives, the same reading Button1Click takes.
    Edit2->SetIPString(Edit2->IPString());
}

// The key must be one of dialogTexts(). Without Glob the box merely has an empty caption.
void TAddFromS::Error(const char* key) {
    plat::messageBox(siLang_AddFromS.text(QLatin1String(key)), Glob ? Glob->GetSelfCaption() : QString(),
                     plat::MsgIcon::Error, plat::MsgButtons::OK, this);
}

void TAddFromS::Info(const char* key) {
    plat::messageBox(siLang_AddFromS.text(QLatin1String(key)), Glob ? Glob->GetSelfCaption() : QString(),
                     plat::MsgIcon::Information, plat::MsgButtons::OK, this);
}

void TAddFromS::Button1Click() {
    const QString name = Edit1->Text().trimmed();
    // An empty field gets the focus back without a message; only wrong content is told in a box.
    if (name.isEmpty()) {
        Edit1->SetFocus();
        return;
    }
    if (name.contains(QLatin1Char('|'))) {
        Error("NameBar");
        Edit1->SetFocus();
        return;
    }
    const QString ip = Edit2->IPString().trimmed();
    if (ip.isEmpty()) {
        Edit2->SetFocus();
        return;
    }
    // ReapplyMode takes the Modify path too. That is what lets a caller run this method without
    // showing the dialog.
    const bool ok = Mode == AddMode ? Add(name, ip) : Modify(name, ip);
    if (!ok)
        return;
    Done = true;
    accept();
}

bool TAddFromS::Modify(const QString& name, const QString& ip) {
    // The list may have changed since the dialog opened, so the position is looked up anew. A
    // removed device gives -1, hence a null device and the ChangeFail message.
    if (Glob && m_deviceId != 0)
        Index = Glob->IndexOfDevice(m_deviceId);
    TREquClass* device = Glob && Index >= 0 && Index < Glob->Devices.size() ? Glob->Devices[Index] : nullptr;
    // The device's own id is left out of the search, so keeping its address while changing the
    // name is no clash.
    if (device && Glob->IsIPInUse(device->DeviceId, ip)) {
        Error("IPHave");
        Edit2->SetFocus();
        return false;
    }
    bool changed = false;
    if (device) {
        // An exception leaves changed false and ends in the same message as a device that is gone.
        try {
            device->Modify(name, ip);
            changed = true;
        } catch (const std::exception&) {
        }
    }
    if (!changed) {
        Error("ChangeFail");
        return false;
    }
    // ReapplyMode stays silent on success, as no user asked for the change; its failures are still
    // shown.
    if (Mode == ModifyMode)
        Info("ChangeOK");
    return true;
}

bool TAddFromS::Add(const QString& name, const QString& ip) {
    // A new device has no id yet, so 0 is passed and no listed device is meant to be excepted.
    if (Glob && Glob->IsIPInUse(0, ip)) {
        Error("IPHave");
        Edit2->SetFocus();
        return false;
    }
    const int port = DeviceTraits(Category, Model).udp ? UdpDevicePort : TcpDevicePort;
    TREquClass* added = nullptr;
    try {
        added = AddDevice(name, ip, port, Category, Model, m_tree, true);
    } catch (const std::exception&) {
        // Not written to the device list: it would be gone at the next start.
        const int i = Glob ? int(Glob->Devices.size()) - 1 : -1;
        // AddDevice may throw before or after the device got into the list. The last entry is
        // therefore removed only when it carries this name and address; otherwise it is somebody
        // else's.
        if (i >= 0 && Glob->Devices[i]->Name == name && Glob->Devices[i]->IP == ip) {
            try {
                RemoveDevice(Glob->Devices[i], i);
            } catch (const std::exception&) {
            }
        }
        added = nullptr;
    }
    if (!added) {
        Error("AddFail");
        return false;
    }
    Info("AddOK");
    return true;
}
