#pragma once
// Reply data of a two-output multiplexer as the device lays them out.
#include "platform/Codepage.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One input program record (134 bytes); -1 leaves a field FF.
struct ProgramRecord {
    int number = -1;
    int caState = -1;
    int pmt = -1;
    int pcr = -1;
    int video = -1;
    QString name;
    QString provider;
    QList<int> audio;
    QList<int> caIds;
    QList<int> ecm;

    QByteArray bytes() const {
        QByteArray e(134, char(0xFF));
        auto put16 = [&e](int at, int v) {
            if (v >= 0) {
                e[at] = char((v >> 8) & 0xFF);
                e[at + 1] = char(v & 0xFF);
            }
        };
        put16(0, number);
        if (caState >= 0)
            e[3] = char(caState);
        put16(4, pmt);
        put16(6, pcr);
        put16(8, video);
        const QByteArray n = plat::toCp936(name), p = plat::toCp936(provider);
        if (number >= 0) {
            e[10] = char(n.size());
            e[11] = char(p.size());
            e[12] = char(audio.size());
            e[33] = char(caIds.size());
        }
        for (int i = 0; i < audio.size(); ++i)
            put16(13 + 2 * i, audio[i]);
        for (int i = 0; i < caIds.size(); ++i)
            put16(34 + 2 * i, caIds[i]);
        for (int i = 0; i < ecm.size(); ++i)
            put16(54 + 2 * i, ecm[i]);
        e.replace(74, qMin<qsizetype>(n.size(), 30), n.left(30));
        e.replace(104, qMin<qsizetype>(p.size(), 30), p.left(30));
        return e;
    }
};

// Ten records a reply, padded with empty ones.
inline QByteArray programReply(const QList<ProgramRecord>& records) {
    QByteArray out;
    for (const ProgramRecord& r : records)
        out += r.bytes();
    while (out.size() < 1340)
        out += QByteArray(134, char(0xFF));
    return out;
}

// Channel information with its EMM PID slots.
inline QByteArray channelInfo(const QList<int>& emm) {
    QByteArray d(47, char(0xFF));
    for (int i = 0; i < emm.size(); ++i) {
        d[27 + 2 * i] = char(emm[i] >> 8);
        d[28 + 2 * i] = char(emm[i] & 0xFF);
    }
    return d;
}

// The three programs of input CH3 the read and tree tests share: a free
// program with a code-page-936 name and two audio PIDs, a scrambled one
// with two CA systems and no video PID, and one without PCR or video PID.
inline QList<ProgramRecord> threePrograms() {
    ProgramRecord a;
    a.number = 0x65;
    a.caState = 0;
    a.pmt = 0x100;
    a.pcr = a.video = 0x101;
    a.name = QStringLiteral("节目");
    a.audio = {0x102, 0x103};
    ProgramRecord b;
    b.number = 0x66;
    b.caState = 1;
    b.pmt = 0x110;
    b.pcr = 0xE111; // the top three bits are not the PID's
    b.name = QStringLiteral("B");
    b.provider = QStringLiteral("Prov");
    b.audio = {0x112};
    b.caIds = {0x0B00, 0x0C00};
    b.ecm = {0x201, 0x202};
    ProgramRecord c;
    c.number = 0x67;
    c.caState = 0;
    c.pmt = 0x120;
    c.name = QStringLiteral("C  ");
    return {a, b, c};
}
