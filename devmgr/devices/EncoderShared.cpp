/*
 * Gives the encoder windows one stock of translated texts and one way of handling input, so their
 * edits filter, check and report alike. Key filters blank unwanted characters in place; the commit
 * functions then check the whole text again, because the filters let some signs through. The
 * commits store nothing themselves: the caller hands in the stored number, a duplicate test and a
 * message callback, and takes the new number from the returned TCommit. Messages travel as keys of
 * the text table, not as wording. Tile status is separate and ends in one function that sets
 * colour and text.
 */
#include "devmgr/devices/EncoderShared.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/EncoderValues.h"
#include "platform/Controls.h"

namespace enc {

const std::vector<plat::TranslatedText>& EncoderTexts() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. Where a text holds %d, both languages need the same number of them in the same order.
    static const std::vector<plat::TranslatedText> texts = {
        {"readok", "参数读取完成!", "Read Complete!"},
        {"ReadCh", "读取通道参数...", "Read Channel Programs."},
        {"SaveOK", "保存成功!", "Save Success!"},
        {"ConOK", "连接成功！", "Connection is Success!"},
        {"ConDis", "连接中断！", "Connection  failed!"},
        {"havecmd", "有其它操作正在进行，请稍后。。。", "Other Operation is in Progress, Please hold on..."},
        {"vererror", "当前硬件版本于设备不配对，请在其他产品目录下添加该设备！",
         "The current hardware version of the device is not paired to add the device, other products directory!"},
        {"Node1", "通道1", "Channel 1"},
        {"Node2", "通道2", "Channel 2"},
        {"Node3", "通道3", "Channel 3"},
        {"Node4", "通道4", "Channel 4"},
        {"TSIN", "TS流输入", "TS Input"},
        {"TSOUT", "TS流输出", "TS Out"},
        {"ENChannel", "编码通道", "EN Channel"},
        {"isint", "请输入正确的整数 ！", "Please enter the correct integer !"},
        {"isinteger", "请输入正确的Pid！", "Please enter the correct Pid!"},
        {"ishave", "您输入的Pid已经重复！", "Pid you entered has been repeated!"},
        {"ProHave", "您输入的节目号已经重复！", "Program No you entered has been repeated!"},
        {"ConError", "保存失败！", "Save failed!"},
        {"SendIng1", "正在发送 通道%d 配置...", "Sending Channel %d Config..."},
        {"MACError", "MAC地址不能全部为0！", "MAC Address Can Not Set All 0 !"},
        // Not "Reading": keys match without regard to case, and "READIng"
        // is the program read's progress.
        {"ReadingParameter", "参数读取中...", "Reading Parameter ..."},
        {"ReadingConfig", "参数读取中...", "Reading..."},
        {"SearchCount", "共有%d套节目", "Total %d TV Programs."},
        {"SearchYes", "搜索完成！", "Searching Complete!"},
        {"SearchNo", "搜索失败！", "Search failed!"},
        {"Program", "搜索节目%d/%d完成 。", "Searching Program  %d/%d  Finished ."},
        {"READIng", "读取节目%d/%d完成 。", "Reading Program  %d/%d  Finished ."},
        {"ReadYes", "读取完成！", "Read Complete!"},
        {"ReadP", "读取参数...", "Read Programs...."},
        {"SendConfig", "正在发送配置......", "Sending  Config......"},
        {"length", "字符长度不能超过20！", "The length of the string can not exceed 20 !"},
        {"ReadNo", "读取失败！", "Read Failed!"},
        {"Label103", "节目号", "Program No."},
        {"Repeat", "重复，请输入其他数值！", "Repeat,please set other value !"},
        {"SendIP", "发现TS流数据发生改变，如果你需要使用IPTV，请重新设置！",
         "TS stream data changed,if you need to use IPTV, please reset!"},
    };
    return texts;
}

namespace {
bool isLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
} // namespace

void DecimalKeys(QChar& key) {
    const char16_t c = key.unicode();
    if (isLetter(c) || c == u'-' || c == u'.')
        key = QChar();
}

// The ranges start at G, so A to F pass in both cases. Digits, control keys and signs pass too,
// which is why CommitPidEdit still tests the text.
void HexKeys(QChar& key) {
    const char16_t c = key.unicode();
    if ((c >= u'G' && c <= u'Z') || (c >= u'g' && c <= u'z'))
        key = QChar();
}

void NoLetterKeys(QChar& key) {
    if (isLetter(key.unicode()))
        key = QChar();
}

// True means the key was Enter and is used up, even if no other control could take the focus. On
// false the key is untouched and can go on to a filter.
bool EnterMovesFocus(QWidget* from, QChar& key, bool forward) {
    if (key != u'\r')
        return false;
    key = QChar();
    QWidget* w = from;
    // The next control that can take the focus, around the window's chain once.
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        // Coming back to the start ends the walk; without this test a window with no other
        // focusable control would loop for ever.
        if (!w || w == from)
            return true;
        if (w->window() == from->window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void FocusAndSelect(plat::TEdit* edit) {
    if (edit->isVisible() && edit->isEnabled())
        edit->SetFocus();
    edit->SelectAll();
}

// Format and range are tested before inUse, so the duplicate test sees just well-formed,
// four-digit upper-case text. Typing "20" gives "0020", value 32, which is the lowest accepted;
// "1f" gives "001F", value 31, and is refused.
TCommit CommitPidEdit(plat::TEdit* edit, uint16_t stored, const TInUse& inUse, const TTell& tell) {
    const QString storedText = hd::ToHex(stored, 4);
    // Nothing typed pads to 0000, which is out of range.
    const QString text = edit->Text().trimmed();
    const QString padded = text.rightJustified(4, QLatin1Char('0')).toUpper();
    edit->SetText(padded);
    bool ok = false;
    const uint value = padded.toUInt(&ok, 16);
    // A sign the key filter lets through is no PID either.
    if (!ok || padded.size() != 4 || !padded.at(0).isLetterOrNumber() || value < 0x0020 || value > 0x1FFE) {
        tell(QStringLiteral("isinteger"));
        edit->SetText(storedText);
        return {TCommit::Refused};
    }
    if (inUse(padded)) {
        tell(QStringLiteral("ishave"));
        edit->SetText(storedText);
        return {TCommit::Refused};
    }
    return {TCommit::Taken, uint16_t(value)};
}

// The caller must keep low and high within 0..65535, because the accepted value is narrowed to 16
// bits at the end.
TCommit CommitProgramEdit(plat::TEdit* edit, uint16_t stored, int low, int high, const TInUse& inUse,
                          const TTell& tell) {
    const QString text = edit->Text().trimmed();
    if (text.isEmpty()) {
        edit->SetText(QString::number(stored));
        return {};
    }
    const std::optional<qint64> typed = TGlobClass::IntegerValue(text);
    if (!typed) {
        FocusAndSelect(edit);
        edit->SetText(QString::number(stored));
        return {TCommit::Refused};
    }
    const qint64 value = *typed;
    if (value < low || value > high) {
        FocusAndSelect(edit);
        tell(QStringLiteral("isint"));
        return {TCommit::Refused};
    }
    // The duplicate test takes hex digits here as well, although the edit is decimal: 300 is
    // looked up as 012C.
    if (inUse(hd::ToHex(quint64(value), 4))) {
        tell(QStringLiteral("ProHave"));
        edit->SetText(QString::number(stored));
        return {TCommit::Refused};
    }
    return {TCommit::Taken, uint16_t(value)};
}

bool ShowEncoderStatus(TFormStates* tile, qint64 rateKbps, int status, bool chinese) {
    static const char* const texts[3][2] = {
        {"Status:Normal", "状态正常"},
        {"TS Stream Overflow ", "TS 码流溢出!"},
        {"IP Board Data Overflow!", "IP 数据溢出! "},
    };
    // The status indexes the table above, so it must be checked first. A missing tile also gives
    // false.
    if (!tile || status < 0 || status > 2)
        return false;
    ShowTileStatus(tile, status != 0,
                   RateText(rateKbps) + QStringLiteral("  ") + QString::fromUtf8(texts[status][chinese ? 1 : 0]));
    return true;
}

void ShowTileStatus(TFormStates* tile, bool alarm, const QString& text) {
    if (!tile)
        return;
    tile->SetStatusColour(alarm ? TFormStates::AlarmColour : TFormStates::LampOnline);
    tile->SetStatusText(text);
}

} // namespace enc
