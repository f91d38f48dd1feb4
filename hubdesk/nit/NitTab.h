#pragma once
// The NIT tab of the two-output multiplexer and demodulator pages: the
// network id and name and the cable (QAM) and satellite (QPSK) entries kept
// in [system] of Setting.vqs, one set of keys for all of them.
class QBoxLayout;
namespace plat {
class TButton;
class TEdit;
class TListView;
}

namespace nitedit {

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

} // namespace nitedit
