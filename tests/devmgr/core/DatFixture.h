#pragma once
// A Hubdesk.Dat in a temporary folder that the program takes as its own.
#include "devmgr/core/UDP_Server.h"
#include "platform/AppFolder.h"
#include "tests/support/LoopbackAddress.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace devmgrtest {

struct Category {
    const char* cn;
    const char* en;
    const char* key; // [EquCount] key: the model sections are key + "cn" / "en"
    int models;
};

// The seven categories in their order; every model enabled unless listed
// in disabledModels.
inline const std::vector<Category>& sevenCategories() {
    static const std::vector<Category> list = {
        {"编码器", "Encoder", "Encoder", 6},       {"解调器", "Demodulator", "Demodulator", 4},
        {"复用器", "Multiplexer", "Multiplexer", 3}, {"加扰机", "Scrambler", "Scrambter", 2},
        {"调制器", "Modulator", "Modulator", 6},     {"其它", "Other", "Other", 1},
        {"一体化平台", "All-in-one Platform", "One_Equ", 4},
    };
    return list;
}

inline QString modelName(const Category& c, int model, bool chinese) {
    return chinese ? QString::fromUtf8(c.cn) + QStringLiteral("型号%1").arg(model)
                   : QString::fromLatin1(c.en) + QStringLiteral(" model %1").arg(model);
}

class DatFolder {
public:
    // The program's UDP port is bound on a loopback address of this test
    // process, so test programs running side by side don't meet.
    DatFolder() {
        plat::setAppFolderOverride(dir.path());
        TFromUDP_Server::SetDefaultBindAddress(testsupport::LoopbackAddress::next());
    }
    ~DatFolder() { plat::setAppFolderOverride({}); }

    QString file() const { return QDir(dir.path()).filePath("Hubdesk.Dat"); }
    plat::IniFile ini() const { return plat::IniFile(file()); }

    // Categories (hidden ones "0"), their model sections and [Setting].
    void write(int lag, const std::vector<Category>& categories = sevenCategories(),
               const std::vector<std::pair<int, int>>& disabledModels = {}, const QStringList& hiddenEn = {}) {
        plat::IniFile f = ini();
        f.writeInteger("Setting", "Lag", lag);
        f.writeString("Setting", "ISSend", "1");
        for (const Category& c : categories) {
            f.writeString("EquListcn", QString::fromUtf8(c.cn), hiddenEn.contains(c.en) ? "0" : "1");
            f.writeString("EquListen", c.en, hiddenEn.contains(c.en) ? "0" : "1");
            f.writeInteger("EquCount", c.key, c.models);
        }
        for (int n = 0; n < int(categories.size()); ++n) {
            const Category& c = categories[n];
            for (int m = 1; m <= c.models; ++m) {
                bool off = false;
                for (const auto& [cat, model] : disabledModels)
                    off = off || (cat == n + 1 && model == m);
                for (const bool chinese : {true, false})
                    f.writeString(QString::fromLatin1(c.key) + (chinese ? "cn" : "en"), modelName(c, m, chinese),
                                  off ? "0" : "1");
            }
        }
    }

    void writeDevices(const QStringList& values) {
        plat::IniFile f = ini();
        for (int i = 0; i < values.size(); ++i)
            f.writeString("EquData", QString::number(i), values[i]);
    }

    QStringList devices() const {
        QStringList values;
        for (const QString& line : ini().sectionValues("EquData"))
            values << line.mid(line.indexOf('=') + 1);
        return values;
    }

    QTemporaryDir dir;
};

} // namespace devmgrtest
