#pragma once
// What a channel editor holds of one output, as bytes: its tables' records,
// its program and PID maps and its CA associations. A window keeps it as
// the output stood after its own last change; a difference found later is
// the user's edit.
#include "devmgr/tseditors/ProgramTransfer.h"

#include <QByteArray>

QByteArray OutputFingerprint(const TTsEditorData& d, int output);
// Every CA association of the editor, in its order.
QByteArray AssociationsFingerprint(const TTsEditorData& d);
// Table lists as bytes, for windows that keep them outside an editor.
QByteArray PatListsFingerprint(const PPAT_INFOS& lists);
QByteArray SdtListsFingerprint(const PSDT_INFOS& lists);
QByteArray NitListsFingerprint(const PNIT_INFOS& lists);
QByteArray PmtListsFingerprint(const PPMT_INFOS& lists);
QByteArray CatListsFingerprint(const PCAT_INFOS& lists);
