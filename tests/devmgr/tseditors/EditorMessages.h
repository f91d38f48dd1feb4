#pragma once
// The English texts of the transport-stream editors' refusals.
#include <QString>

namespace fixtures {

inline const QString kIsInteger = "Please enter the correct Pid!";
inline const QString kIsInt = "Please enter the correct integer !";
inline const QString kIsHave = "Pid you entered has been repeated!";
inline const QString kProHave = "Program No you entered has been repeated!";

} // namespace fixtures
