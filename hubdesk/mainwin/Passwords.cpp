/*
 * Hashes typed passwords and runs the dialogs that obtain a new one. AskNewPassword takes the
 * first answer and hands it to ConfirmNewPassword, which asks again, compares the two answers as
 * plain text and hashes only a matching pair. Nothing is stored here: the caller writes the
 * returned digest, or keeps the old one when it gets no value.
 */
#include "hubdesk/mainwin/Passwords.h"

#include "platform/Codepage.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QCryptographicHash>

namespace passwords {

QString Digest(const QString& password) {
    // The digest of the ANSI bytes keeps settings files of earlier versions valid.
    return QString::fromLatin1(QCryptographicHash::hash(plat::toCp936(password), QCryptographicHash::Md5).toHex());
}

void SayEnglish(QWidget* parent, const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, parent);
}

std::optional<QString> AskHidden(QWidget* parent, const QString& prompt) {
    return plat::inputBox(QStringLiteral("Change password"), prompt, QString(), plat::EchoMode::Password, parent);
}

std::optional<QString> AskNewPassword(QWidget* parent) {
    const std::optional<QString> fresh = AskHidden(parent, QStringLiteral("Input new password：    "));
    // A cancelled box ends here without a message, while an empty answer goes on and is refused
    // aloud by ConfirmNewPassword.
    if (!fresh)
        return std::nullopt;
    return ConfirmNewPassword(parent, *fresh);
}

std::optional<QString> ConfirmNewPassword(QWidget* parent, const QString& first) {
    if (first.isEmpty()) {
        SayEnglish(parent, QStringLiteral("Password can＇t be blank!"));
        return std::nullopt;
    }
    const std::optional<QString> again = AskHidden(parent, QStringLiteral("Input new password again：    "));
    if (!again)
        return std::nullopt;
    if (*again != first) {
        SayEnglish(parent, QStringLiteral("Different password in twice input!"));
        return std::nullopt;
    }
    return Digest(first);
}

} // namespace passwords
