/*
 * Builds the English and Chinese texts for an oversized section from one table name and size, so
 * both carry the same numbers and matching advice.
 */
#include "common/SectionLimit.h"

#include "sectora/Sectora.h"

// Stops the build if the limit quoted to the user and the library's own limit drift apart.
static_assert(hd::kMaxSectionBytes == ::kMaxSectionBytes, "the message tells the library's limit");

namespace hd {

namespace {

struct Remedy {
    const char* english;
    const char* chinese;
};

// The match is exact and case-sensitive; "PAT" has no branch and gets the last answer, as does an
// unknown name.
Remedy remedyOf(const QString& table) {
    if (table == QLatin1String("NIT"))
        return {"Remove transport streams or descriptors.", "请删除部分传输流或描述符。"};
    if (table == QLatin1String("SDT"))
        return {"Remove services or their descriptors.", "请删除部分业务或其描述符。"};
    if (table == QLatin1String("PMT"))
        return {"Remove streams or descriptors of the program.", "请删除该节目的部分流或描述符。"};
    if (table == QLatin1String("CAT"))
        return {"Remove CA systems or their private data.", "请删除部分CA系统或其私有数据。"};
    return {"Remove programs.", "请删除部分节目。"};
}

} // namespace

SectionMessage SectionTooLongMessage(const QString& table, int size) {
    const Remedy r = remedyOf(table);
    // Each arg() fills the lowest marker left, so the calls must stay in the order %1 to %4.
    return {QStringLiteral("The %1 section is %2 bytes; a section holds at most %3. %4")
                .arg(table)
                .arg(size)
                .arg(kMaxSectionBytes)
                .arg(QString::fromUtf8(r.english)),
            QStringLiteral("%1段长%2字节，一个段最多%3字节。%4")
                .arg(table)
                .arg(size)
                .arg(kMaxSectionBytes)
                .arg(QString::fromUtf8(r.chinese))};
}

} // namespace hd
