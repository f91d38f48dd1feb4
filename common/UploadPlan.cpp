/*
 * Finds the programs an upload can carry by repeated trial. Dependents of missing pieces are
 * struck out first, then each trial's failures, until a trial strikes out nobody new. A second
 * function words the notice naming those left out.
 */
#include "common/UploadPlan.h"

#include <algorithm>

namespace hd {

bool TUploadPlan::Sends(std::size_t candidate) const {
    return std::find(sent.begin(), sent.end(), candidate) != sent.end();
}

TUploadPlan PlanUpload(std::size_t candidates, const std::function<TPlanTrial(const std::vector<std::size_t>&)>& trial) {
    return PlanUpload(candidates, {}, trial);
}

TUploadPlan PlanUpload(std::size_t candidates, const std::vector<TUploadPiece>& pieces,
                       const std::function<TPlanTrial(const std::vector<std::size_t>&)>& trial) {
    std::vector<bool> out(candidates, false);
    for (const TUploadPiece& piece : pieces)
        if (!piece.goes)
            for (std::size_t k : piece.dependents)
                if (k < candidates)
                    out[k] = true;
    // A candidate never returns once out, and a pass that removes none returns, so there are at
    // most candidates + 1 trials. With no candidates, the trial still runs once, on an empty list.
    for (;;) {
        std::vector<std::size_t> sent;
        for (std::size_t k = 0; k < candidates; ++k)
            if (!out[k])
                sent.push_back(k);
        const TPlanTrial t = trial(sent);
        bool changed = false;
        // Places out of range or already out do not count as a change, so a trial repeating them
        // cannot keep the loop going.
        const auto leave = [&](std::size_t k) {
            if (k < candidates && !out[k])
                out[k] = changed = true;
        };
        for (std::size_t k : t.neverFit)
            leave(k);
        // If a trial of four reports 1 as never fitting and 3 without room, only 1 goes; 3 is
        // tried again with 0 and 2.
        if (!changed && t.lastWithoutRoom)
            leave(*t.lastWithoutRoom);
        if (!changed) {
            TUploadPlan plan;
            plan.sent = std::move(sent);
            for (std::size_t k = 0; k < candidates; ++k)
                if (out[k])
                    plan.leftOut.push_back(k);
            return plan;
        }
    }
}

SectionMessage ProgramsLeftOutMessage(const QStringList& names, int output) {
    const QString list = names.join(QStringLiteral(", "));
    // The names are filled in last, so a "%1" inside a program name stays as it is.
    if (output > 0)
        return {QStringLiteral("These programs of output %1 were left out of the upload (PAT, SDT, PMT, PID map and "
                               "program table): %2")
                    .arg(output)
                    .arg(list),
                QStringLiteral("输出%1的以下节目未上传（PAT、SDT、PMT、PID映射和节目表均不含）：%2").arg(output).arg(list)};
    return {QStringLiteral("These programs were left out of the upload (PAT, SDT, PMT and PID map): %1").arg(list),
            QStringLiteral("以下节目未上传（PAT、SDT、PMT和PID映射均不含）：%1").arg(list)};
}

} // namespace hd
