#pragma once
// The "NIT" tab of the six-channel and seven-in-one demodulator pages: the
// network id and name and the cable (QAM) and satellite (QPSK) entries of
// the NIT of output 1, kept in [system] of Setting.vqs and shared with the
// two-output multiplexer's page: one set of keys for all of them.
#include <QString>
#include <QStringList>

class QBoxLayout;
namespace plat {
class TButton;
class TEdit;
class TListView;
}

namespace demod {

struct NitTab {
    plat::TEdit *netId = nullptr, *netName = nullptr;
    plat::TListView *qam = nullptr, *qpsk = nullptr;
    plat::TButton *addQam = nullptr, *addQpsk = nullptr, *edit = nullptr, *remove = nullptr, *clear = nullptr,
                  *send = nullptr;
};
// Object names: net id, net name, QAM list, QPSK list, Add QAM, Add QPSK,
// Edit, Delete, Clear, Send.
struct NitTabNames {
    const char *netId, *netName, *qam, *qpsk, *addQam, *addQpsk, *edit, *remove, *clear, *send;
};
NitTab BuildNitTab(QBoxLayout* tab, const NitTabNames& names);

// The five keys of a kind ("qam" or "qpsk") of output 1.
QStringList NitEntryKeys(const QString& kind);

} // namespace demod
