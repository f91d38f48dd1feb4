#pragma once
// One plan per upload, in both programs: which programs an upload to a
// device carries. A program goes with its PMT or not at all: one whose PMT
// cannot be built, or finds no place in the device's slots, stays out of
// that upload's PAT, SDT, service map, PID map and program table as well,
// and one box names it. The plan is made before those tables are built;
// they are then built from the programs it keeps, in the upload's order.
#include "common/SectionLimit.h"

#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace hd {

// What one trial of an upload's tables says of its programs' PMTs, each
// program by its place among the candidates.
struct TPlanTrial {
    // Not built, or longer than any place can take: they never fit.
    std::vector<std::size_t> neverFit;
    // The last PMT that found no place left.
    std::optional<std::size_t> lastWithoutRoom;
};

// The candidates an upload sends and those it leaves out, each list in the
// candidates' order.
struct TUploadPlan {
    std::vector<std::size_t> sent;
    std::vector<std::size_t> leftOut;
    bool Sends(std::size_t candidate) const;
};

// `trial` builds the upload's tables for the candidates given (their places,
// in order) and says which of their PMTs did not get in. Those that never
// fit go at once; else the last without room goes alone (taking a program
// out shrinks the PAT and SDT, which may make room for the others), and the
// tables are tried again until every program sent has its PMT in. The last
// trial is of the plan's programs.
TUploadPlan PlanUpload(std::size_t candidates, const std::function<TPlanTrial(const std::vector<std::size_t>&)>& trial);

// A piece of an upload besides the programs' PMTs that some of its programs
// hold true only with it: a PID map and the programs whose PIDs it moves, an
// input's PID table and the programs taken from that input, the CA
// association table and its programs. A piece that stays out (too large, not
// read whole) takes its dependents out of the plan before any trial, so no
// PMT goes that names what nothing routes.
struct TUploadPiece {
    bool goes = true;
    std::vector<std::size_t> dependents;
};

// The plan of an upload whose candidates depend on pieces: those that hold
// only with a piece left out are left out with the others.
TUploadPlan PlanUpload(std::size_t candidates, const std::vector<TUploadPiece>& pieces,
                       const std::function<TPlanTrial(const std::vector<std::size_t>&)>& trial);

// The line of the upload's one box that names the programs left out; of an
// output when `output` (counted from 1) is given.
SectionMessage ProgramsLeftOutMessage(const QStringList& names, int output = 0);

} // namespace hd
