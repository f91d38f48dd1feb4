// The one upload plan both programs use: which programs go, tried against a
// model of a device's places.
#include "common/UploadPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Candidates with their PMT's packets (0: cannot be built) and the packets
// each program adds to the PAT and SDT besides (two for both together per
// four programs, rounded up), against `places`.
struct Model {
    std::vector<int> pmtPackets;
    int places;
    std::vector<std::vector<std::size_t>> trials;

    hd::TPlanTrial operator()(const std::vector<std::size_t>& sent) {
        trials.push_back(sent);
        int used = 2 * ((int(sent.size()) + 3) / 4);
        hd::TPlanTrial trial;
        for (std::size_t k : sent) {
            const int n = pmtPackets[k];
            if (n == 0) {
                trial.neverFit.push_back(k);
                continue;
            }
            if (used + n > places) {
                trial.lastWithoutRoom = k;
                continue;
            }
            used += n;
        }
        return trial;
    }
};

} // namespace

TEST(UploadPlan, LeavesOutWhatCannotBeBuiltAtOnceAndTheLastWithoutRoomOneAtATime) {
    struct Row {
        const char* name;
        std::vector<int> pmtPackets;
        int places;
        std::vector<std::size_t> sent;
        std::size_t trials;
    };
    const std::vector<Row> rows = {
        {"nothing to send", {}, 10, {}, 1},
        {"everything fits", {1, 2, 3}, 10, {0, 1, 2}, 1},
        {"the first cannot be built", {0, 2, 3}, 10, {1, 2}, 2},
        {"first and last cannot be built", {0, 2, 0}, 10, {1}, 2},
        // 2 + 3 + 3 fit, the third has no room; leaving it out is enough.
        {"the last without room", {3, 3, 3}, 10, {0, 1}, 2},
        // Two without room: the last goes first, then the one before it.
        {"two without room", {4, 4, 4, 4}, 10, {0, 1}, 3},
        // Five programs take four PAT/SDT packets, four only two: taking
        // the last out makes room for the fourth, which had none.
        {"taking one out makes room", {1, 1, 1, 2, 2}, 8, {0, 1, 2, 3}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Model model{row.pmtPackets, row.places, {}};
        const hd::TUploadPlan plan = hd::PlanUpload(row.pmtPackets.size(), [&](const auto& sent) { return model(sent); });
        EXPECT_EQ(plan.sent, row.sent);
        std::vector<std::size_t> leftOut;
        for (std::size_t k = 0; k < row.pmtPackets.size(); ++k)
            if (!plan.Sends(k))
                leftOut.push_back(k);
        EXPECT_EQ(plan.leftOut, leftOut);
        EXPECT_EQ(model.trials.size(), row.trials);
        // The last trial is of the plan's programs.
        ASSERT_FALSE(model.trials.empty());
        EXPECT_EQ(model.trials.back(), plan.sent);
    }
}

// A piece left out takes the programs that hold only with it out before any
// trial; a piece that goes takes nothing; the trials then run on the rest.
TEST(UploadPlan, APieceLeftOutTakesItsDependentsOut) {
    struct Row {
        const char* name;
        std::vector<hd::TUploadPiece> pieces;
        std::vector<std::size_t> sent;
    };
    const std::vector<Row> rows = {
        {"no pieces", {}, {0, 1}},
        {"the piece goes", {{true, {1, 2}}}, {0, 1}},
        {"the piece stays out", {{false, {1}}}, {0, 2}},
        {"two pieces, one out", {{true, {0}}, {false, {0, 3}}}, {1, 2}},
        {"a dependent past the candidates", {{false, {9}}}, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Four PMTs of 4 packets in 10 places: two fit once the others are out.
        Model model{{4, 4, 4, 4}, 10, {}};
        const hd::TUploadPlan plan =
            hd::PlanUpload(4, row.pieces, [&](const auto& sent) { return model(sent); });
        EXPECT_EQ(plan.sent, row.sent);
        EXPECT_EQ(plan.sent.size() + plan.leftOut.size(), 4u);
        // No trial offers a program whose piece stays out.
        for (const auto& trial : model.trials)
            for (const hd::TUploadPiece& piece : row.pieces)
                if (!piece.goes)
                    for (std::size_t k : piece.dependents)
                        EXPECT_EQ(std::count(trial.begin(), trial.end(), k), 0);
    }
}

TEST(UploadPlan, TheBoxLineNamesTheProgramsInBothLanguages) {
    const hd::SectionMessage upload = hd::ProgramsLeftOutMessage({"5", "7"});
    EXPECT_EQ(upload.english, "These programs were left out of the upload (PAT, SDT, PMT and PID map): 5, 7");
    EXPECT_EQ(upload.chinese, QString::fromUtf8("以下节目未上传（PAT、SDT、PMT和PID映射均不含）：5, 7"));
    const hd::SectionMessage output = hd::ProgramsLeftOutMessage({"27"}, 2);
    EXPECT_EQ(output.english,
              "These programs of output 2 were left out of the upload (PAT, SDT, PMT, PID map and program table): 27");
    EXPECT_TRUE(output.chinese.startsWith(QString::fromUtf8("输出2的以下节目未上传")));
}
