#pragma once
// Passwords of the network management program: the sign-in password and the
// maintenance password live in Setting.vqs only as MD5 digests.
#include <QString>

#include <optional>

class QWidget;

namespace passwords {

// MD5 of the text's bytes in the ANSI code page, 32 lower-case hex digits.
QString Digest(const QString& password);

// One hidden input box captioned "Change password"; nothing when cancelled.
std::optional<QString> AskHidden(QWidget* parent, const QString& prompt);

// Asks for a new password twice in hidden input boxes captioned "Change
// password"; an empty first answer or two different answers are said and
// give nothing, and so does a cancelled box. Returns the digest to store.
std::optional<QString> AskNewPassword(QWidget* parent);
// The same with the first answer given (typed elsewhere): only the second
// box is shown.
std::optional<QString> ConfirmNewPassword(QWidget* parent, const QString& first);

// Says an English text in a plain box captioned with the program's name.
void SayEnglish(QWidget* parent, const QString& text);

} // namespace passwords
