// Creation, activation and closing of the main window, and the language switch.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/AboutWindow.h"
#include "hubdesk/mainwin/Embedding.h"
#include "hubdesk/nitstore/NitStore.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/AppFolder.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/Translator.h"

#include <QCoreApplication>
#include <QtDebug>

// Without a parent the box opens over the host window itself. The Chinese box has its own title
// and an information icon, the English one the application's name and no icon.
void PageHost::Say(const QString& english, const QString& chinese, QWidget* parent) {
    QWidget* over = parent ? parent : this;
    if (Chinese())
        plat::messageBox(chinese, QStringLiteral("提示"), plat::MsgIcon::Information, plat::MsgButtons::OK, over);
    else
        plat::messageBox(english, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, over);
}

// Empty on purpose for its use in FormCreate, which installs it as the application's exception
// handler: the exception is dropped there without a message.
void PageHost::OnException() {}

// These captions are plain strings, not bound to Lang, so they keep the language that was current
// when this ran. FormCreate therefore calls it after the language was read from the settings.
void TFrmMain::ApplyProgramListTexts() {
    const bool cn = Chinese();
    auto pick = [cn](const char* en, const char* zh) { return cn ? QString::fromUtf8(zh) : QString::fromUtf8(en); };
    ProgramCaption = pick("Program", "节目");
    ProgramNoCaption = pick("Program No", "节目号");
    ProgramNameCaption = pick("Program Name", "节目名称");
    ProviderCaption = pick("Provider", "提供商");
    EncryptCaption = pick("Encrypt", "加密");
    VideoPidCaption = pick("Video_PID", "视频PID");
    AudioPidCaption = pick("Audio_PID", "音频PID");
    PrivatePidCaption = pick("Private_PID", "私有PID");
    ProgramNumberCaption = pick("program_number/service_id", "节目号/业务编号");
    UnknownPidCaption = pick("Unknown", "未知PID");
    MaxTsCaption = pick("MAX TS", "最大码流");
    CurrentTsCaption = pick("Current TS", "当前码流");
    SetTsCaption = pick("Set TS", "设置码流");
    SelectedPidCaption = pick("Selected PID", "当前选择PID");
    InputChannelCaption = pick("Input channel", "输入通道");
    InputPidCaption = pick("Input PID", "输入PID");
    OutputPidsCaption = pick("Output PIDs", "输出PID");
    Ch6Caption = pick("CH6", "通道6");
}

// The order matters: the subsystems come first, the language is read before any text is chosen by
// it, and the equipment tree is loaded last, when settings, texts and link are set up.
void TFrmMain::FormCreate() {
    CreateSubsystems();
    PageControl1->SetTabVisible(Pages.at(QStringLiteral("h264")), false);
    // Whatever a handler throws ends there, never the program.
    m_previousExceptionHandler = plat::setApplicationExceptionHandler([this](std::exception_ptr) { OnException(); });

    SettingsPath = plat::appFile(QStringLiteral("Setting.vqs"));
    TMyIniFile& ini = OpenSettings();
    // A missing entry or one that is no number gives 0, the value English1Click stores;
    // Chinese1Click stores 1.
    LanguageFlag = ini.ReadString(QStringLiteral("system"), QStringLiteral("language"), QStringLiteral("0")).toInt();

    // Working values of the pages.
    ResetMacAddresses();
    UdpDevicePort = QStringLiteral("5849");
    GetDecimalSeparator(DecimalSeparator);
    mux_t->SetText(ini.ReadString(QStringLiteral("system"), QStringLiteral("time_difference"), QStringLiteral("0")));
    OutputProgramNumberTable = QStringList(40, QStringLiteral("0"));

    ApplyProgramListTexts();
    plat::setStandardTextsChinese(Chinese());
    Lang.setChinese(Chinese());
    // The Setting menu offers only the language that is not in use.
    English1->setVisible(Chinese());
    Chinese1->setVisible(!Chinese());
    Nit1->setVisible(false);
    Nit2->setVisible(false);

    // The stored value is inverted: "0" means switched on. A missing entry reads as empty text and
    // so leaves it off.
    AutoRegisterChecked = ini.ReadString(QStringLiteral("system"), QStringLiteral("auto"), QString()) == QLatin1String("0");
    N10->setChecked(AutoRegisterChecked);

    Timer1->SetEnabled(false);
    Timer1->SetInterval(0);

    IdTCPClient.setHost(EditHost->Text());
    IdTCPClient.setPort(quint16(EditPort->Text().toUInt()));
    IdTCPClient.setReadTimeout(1000);
    // Every wait on the link keeps the window answering, like WaitMs.
    IdTCPClient.setWaitHook([] { plat::processMessages(); });

    LoadEquipmentTree(EquipmentTreePath());
    ShowDevicePages(DeviceKind::None);
}

// Runs at each activation, so each step must bear repeating. StartSendTdt is tried again on the
// next activation as long as it has not reported success.
void TFrmMain::FormActivate() {
    twoMux().BuildTdtTargetList();
    if (!SendTdtRunning)
        SendTdtRunning = StartSendTdt();
    if (DeviceTypeCode == DeviceKind::ScramblerMux && ScramblerFirstReadDue) {
        // The device the start-up page shows, wherever keys moved the selection.
        ShownDeviceName = DeviceSection();
        // Cleared before the read starts: the read keeps the window answering, and an activation
        // during it would otherwise start a second one.
        ScramblerFirstReadDue = false;
        devPages().refurClick();
    }
}

// Closing is never refused. The Mux_Descriptor section is not kept for the next run; a settings
// file that cannot be written is only logged, and the link is still disconnected.
bool TFrmMain::FormCloseQuery() {
    if (EmbeddedWindowShown != 0)
        embedding::Close();
    try {
        OpenSettings().EraseSection(QStringLiteral("Mux_Descriptor"));
    } catch (const EIniFileException& e) {
        qWarning() << "closing:" << e.message();
    }
    IdTCPClient.disconnect();
    return true;
}

void TFrmMain::Exit1Click() {
    close();
}

// Only the stored setting changes; the window's own texts stay as they are until the program is
// started again, which is what the prompt asks for.
void TFrmMain::Chinese1Click() {
    OpenSettings().WriteString(QStringLiteral("system"), QStringLiteral("language"), QStringLiteral("1"));
    // The prompt speaks the new language, its button too.
    plat::setStandardTextsChinese(true);
    plat::messageBox(QStringLiteral("请重新启动程序，设置生效！"), QStringLiteral("提示"), plat::MsgIcon::Information,
                     plat::MsgButtons::OK, this);
    // Back to the running language, for any standard box that may still appear while the window
    // closes.
    plat::setStandardTextsChinese(Chinese());
    close();
}

// The counterpart of Chinese1Click: stores "0" and prompts in English before it closes.
void TFrmMain::English1Click() {
    OpenSettings().WriteString(QStringLiteral("system"), QStringLiteral("language"), QStringLiteral("0"));
    plat::setStandardTextsChinese(false);
    plat::messageBox(QStringLiteral("Please restart system!"), QCoreApplication::applicationName(), plat::MsgIcon::None,
                     plat::MsgButtons::OK, this);
    plat::setStandardTextsChinese(Chinese());
    close();
}

void TFrmMain::About1Click() {
    // No owner, not modal: it frees itself when closed.
    auto* about = new TForm10(Chinese());
    about->show();
}

void TFrmMain::Nit1Click() {
    nitStore().ImportNitFile();
}

void TFrmMain::Nit2Click() {
    nitStore().ExportNitFile();
}
