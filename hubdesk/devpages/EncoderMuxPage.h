#pragma once
// The low-rate encoder multiplexer's page (TabSheet52): its commands on the
// link, its input search, its PID map grid and its NIT.
#include "hubdesk/devpages/MuxLinkPage.h"

#include <QString>

namespace plat {
class TStringGrid;
}

class EncoderMuxPage : public MuxLinkPage {
public:
    // Puts the PID map grid on the page.
    explicit EncoderMuxPage(PageHost& frm);

    // ===== Commands (EncoderMuxLink.cpp) =====
    // Set routines build their whole frame first: a value that does not fit
    // sends nothing, shows which value it was and gives 1. Reads deliver
    // nothing (and throw plat::SocketError) when the reply never comes.
    void ReadEncoderMuxStatus(QString& text);
    // One NIT section: the 1024 bytes that follow the request.
    void ReadEncoderMuxNit(int section, QByteArray& data);
    // Each new PID is also added to entry 5 of the output PID list.
    void ReadEncoderMuxPidMap(QString& text);
    // Entry 1 of the shell's PidMapText, at most five pairs.
    int SendEncoderMuxPidMap();
    int SendEncoderMuxNitBlock(int block, const QByteArray& data1024);
    // The TS-over-IP settings text's set frame and the replies after it
    // (not examined); 1, nothing sent, for a field the frame cannot carry
    // (named in a message). NetworkConfigLink.cpp.
    int SendEncoderMuxNetConfig(const QString& text);

    // ===== Input search and PID map (MuxTransfers.cpp) =====
    // The reply's two characters; text stays empty when none came.
    void SearchEncoderMuxInput(QString& text);
    // PidMapText and StringGrid3 from the PID map.
    void ShowEncoderMuxPidMap();

    // The whole output NIT read and stored in the output keys (NitBlocks.cpp).
    void ReadEncoderMuxNit();

    // Old and new PIDs, row 0 the headings.
    plat::TStringGrid* StringGrid3 = nullptr;

protected:
    int SendNitBlock(int block, const QByteArray& data1024) override;
    bool RenumbersNitSections() const override { return true; }
};
