/*
 * Builds the PID entry dialog and keeps its two hex fields within 0000-1FFE. A key filter on each
 * field drops characters that are not hex, while FieldExit, run on Return and on leaving the
 * field, pads the text and has CheckHexRange judge it. Text that is no number travels as an
 * exception from hexValue up to FieldExit, which treats it like a value out of range. What the two
 * buttons do is left to whoever opens the dialog.
 */
#include "devmgr/core/PidDialog.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "platform/Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <stdexcept>

namespace {

const std::vector<plat::TranslatedText>& pidTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"Caption", "PID 透传", "PID Map"},
        {"Label1", "输入通道", "Input Channel"},
        {"Label2", "旧PID (Hex(0000-1FFE))", "Old   PID (Hex(0000-1FFE))"},
        {"Label3", "新PID (Hex(0000-1FFE))", "New PID (Hex(0000-1FFE))"},
        {"Button1", "确定", "OK"},
        {"Button2", "取消", "Cancel"},
        {"isinteger", "请输入正确的Pid！", "Please enter the correct Pid!"},
        {"ishave", "您输入的Pid已经重复！", "Pid you entered has been repeated!"},
    };
    return texts;
}

// Surrounding blanks are ignored. Failure is thrown rather than returned, since every number, 0
// included, is a possible value.
quint64 hexValue(const QString& text) {
    const auto v = hd::ParseHex(QStringView(text).trimmed(), 16);
    if (!v)
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid hexadecimal value");
    return *v;
}

} // namespace

TPID_Form::TPID_Form(QWidget* parent) : QDialog(parent) {
    setObjectName("PID_Form");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (Glob)
        setFont(Glob->AppFont);
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(this);
    ComboBox1 = new plat::TComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    Label2 = new QLabel(this);
    Edit1 = new plat::TEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->SetText(QStringLiteral("0020"));
    Label3 = new QLabel(this);
    Edit2 = new plat::TEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->SetText(QStringLiteral("0020"));
    Button1 = new plat::TButton(this);
    Button1->setObjectName("Button1");
    Button2 = new plat::TButton(this);
    Button2->setObjectName("Button2");
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Edit2, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // QDialog would otherwise let Return in a field press a button; here Return has to check the
    // field instead.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    siLang_PID.add(pidTexts());
    siLang_PID.bindWindowTitle(this, "Caption");
    siLang_PID.bind(Label1, "Label1");
    siLang_PID.bind(Label2, "Label2");
    siLang_PID.bind(Label3, "Label3");
    siLang_PID.bind(Button1, "Button1");
    siLang_PID.bind(Button2, "Button2");
    // Without Glob the dialog falls back to language 2.
    siLang_PID.setLanguage(Glob && Glob->GetLanguage() == 1 ? 1 : 2);

    for (plat::TEdit* field : {Edit1, Edit2}) {
        // The field pointer is captured by value because the loop variable is gone when the
        // handler runs.
        field->OnKeyPress = [this, field](QChar& key) {
            // Return is swallowed and checks the field as leaving it would, with the focus still
            // inside.
            if (key == QChar(u'\r')) {
                key = QChar();
                FieldExit(field);
                return;
            }
            const char16_t c = key.unicode();
            // Backspace arrives as a character too, so without this exception the filter would
            // block deleting.
            const bool pass = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')
                || c == u'\b';
            if (!pass)
                key = QChar();
        };
        field->OnExit = [this, field] { FieldExit(field); };
    }
}

void TPID_Form::SetChannelCount(int n) {
    ComboBox1->Items.Clear();
    for (int i = 1; i <= n; ++i)
        ComboBox1->Items.Add(QString::number(i));
    if (n > 0)
        ComboBox1->setCurrentIndex(0);
}

// Both bounds are inclusive: with 0000 and 1FFE, 1FFE (8190) passes and 1FFF (8191) does not. The
// text is converted before anything is compared, so bad hex throws whatever showError says.
bool TPID_Form::CheckHexRange(const QString& text, const QString& minimum, const QString& maximum, bool showError) {
    const quint64 v = hexValue(text);
    if (hexValue(minimum) <= v && v <= hexValue(maximum))
        return true;
    if (showError)
        plat::messageBox(siLang_PID.text("isinteger"), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error,
                         plat::MsgButtons::OK, this);
    return false;
}

void TPID_Form::FieldExit(plat::TEdit* field) {
    QString text = field->Text().toUpper();
    // "1a" becomes "001A"; an empty field becomes "0000", which is in range and so accepted.
    while (text.size() < 4)
        text.prepend(QLatin1Char('0'));
    bool ok = false;
    // On either failure one box has been shown and ok is still false, so both end in the reset
    // below.
    try {
        ok = CheckHexRange(text, QStringLiteral("0000"), QStringLiteral("1FFE"), true);
    } catch (const std::invalid_argument&) {
        // Only a pasted text gets past the key filter.
        plat::messageBox(siLang_PID.text("isinteger"), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error,
                         plat::MsgButtons::OK, this);
    }
    if (ok) {
        field->SetText(text);
        return;
    }
    field->SetText(QStringLiteral("0020"));
    // The default is selected so that typing replaces it at once.
    field->selectAll();
    field->SetFocus();
}
