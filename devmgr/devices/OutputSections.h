#pragma once
// An output's sections as its channel editor builds them, in the window's
// order, for the scrambling multiplexer's and the IP-to-QAM unit's uploads.
// The upload's plan comes first: a program whose PMT cannot be built, or
// finds no place in the output's places, is left out of its PAT, SDT, PID
// map and program table too. A table the editor cannot build is left out
// alone, after one box with the editor's reason; the other tables go.
#include "devmgr/devices/SlotFit.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/ChannelSections.h"
#include "devmgr/tseditors/ChannelTsForm.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

enum class TSectionOrder { PatCatPmtSdtNit, PatCatSdtPmtNit };

// An output's section entries in the window's order, empty ones left out,
// PMTs of one PID merged.
inline QStringList JoinOutputSections(TSectionOrder order, const QString& pat, const QStringList& cats,
                                      const QStringList& pmts, const QString& sdt, const QString& nit) {
    QStringList sections;
    if (order == TSectionOrder::PatCatPmtSdtNit)
        sections << pat << cats << pmts << sdt << nit;
    else
        sections << pat << cats << sdt << pmts << nit;
    sections.removeAll(QString());
    psi::MergeSamePidSections(sections);
    return sections;
}

// The sections of the plan's programs, merged by PID, not yet fitted.
inline QStringList OutputSections(TChannelTsForm& editor, int channel, TSectionOrder order,
                                  const chsect::TChannelPlan& plan,
                                  const std::function<void(const QString& reason)>& tell) {
    QString pat, sdt, nit;
    QStringList cats, pmts;
    const auto built = [&](bool ok) {
        if (!ok)
            tell(editor.BuildFailureText());
    };
    built(editor.BuildPatSection(channel, pat, &plan));
    built(editor.BuildCatSections(channel, cats, &plan));
    if (order == TSectionOrder::PatCatPmtSdtNit) {
        built(editor.BuildPmtSections(channel, pmts, &plan));
        built(editor.BuildSdtSection(channel, sdt, &plan));
    } else {
        built(editor.BuildSdtSection(channel, sdt, &plan));
        built(editor.BuildPmtSections(channel, pmts, &plan));
    }
    built(editor.BuildNitSections(channel, nit));
    return JoinOutputSections(order, pat, cats, pmts, sdt, nit);
}

// One output upload's plan: the programs it leaves out and why, and what
// the places left out over its trials.
struct TOutputPlan {
    chsect::TChannelPlan programs;
    TSlotsLeftOut fits;
    // Why the PMTs that cannot be built were left out, and the line naming
    // every program left out (empty when all go), for the window's box.
    QStringList reasons;
    QString leftOutLine;
    // What the places had no room for (NoRoomNames).
    QStringList noRoom;
};

// A piece of an output's upload besides its PMTs (the PID map, the program
// table) and the programs, by number, that hold true only with it.
struct TProgramPiece {
    bool goes = true;
    std::set<uint16_t> programs;
};

inline TOutputPlan PlanOutputUpload(TChannelTsForm& editor, int channel, TSectionOrder order, int places,
                                    bool chinese, const std::vector<TProgramPiece>& pieces = {}) {
    TOutputPlan out;
    const chsect::TChannelPlan unbuilt = chsect::PlanChannelPrograms(editor, channel);
    // The trials are built quietly: the window's box tells what they found.
    const auto sectionsOf = [&](const chsect::TChannelPlan& plan, QStringList* pmtLines) {
        QString pat, sdt, nit;
        QStringList cats, pmts;
        chsect::BuildPatSection(editor, channel, pat, &plan);
        chsect::BuildCatSections(editor, channel, cats, &plan);
        chsect::BuildPmtSections(editor, channel, pmts, &plan);
        chsect::BuildSdtSection(editor, channel, sdt, &plan);
        chsect::BuildNitSections(editor, channel, nit);
        if (pmtLines)
            *pmtLines = pmts;
        return JoinOutputSections(order, pat, cats, pmts, sdt, nit);
    };
    // The candidates: the programs whose PMT goes, in the output's order.
    QStringList pmtLines;
    sectionsOf(unbuilt, &pmtLines);
    std::vector<uint16_t> candidates;
    for (const QString& line : pmtLines)
        for (uint16_t number : PmtProgramsIn({line}))
            if (std::find(candidates.begin(), candidates.end(), number) == candidates.end())
                candidates.push_back(number);
    std::vector<hd::TUploadPiece> dependents;
    for (const TProgramPiece& piece : pieces) {
        hd::TUploadPiece d{piece.goes, {}};
        for (size_t k = 0; k < candidates.size(); ++k)
            if (piece.programs.count(candidates[k]))
                d.dependents.push_back(k);
        dependents.push_back(d);
    }
    bool first = true;
    const hd::TUploadPlan plan = hd::PlanUpload(candidates.size(), dependents, [&](const std::vector<size_t>& sent) {
        chsect::TChannelPlan trial = unbuilt;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (std::find(sent.begin(), sent.end(), k) == sent.end())
                trial.LeftOut.insert(candidates[k]);
        QStringList fitted = sectionsOf(trial, nullptr);
        const TSlotsLeftOut left = FitSlots(fitted, places);
        NoteTrialLeftOut(out.fits, left, first);
        first = false;
        std::vector<std::pair<size_t, uint16_t>> pmts;
        for (size_t k : sent)
            pmts.emplace_back(k, candidates[k]);
        return SlotTrial(pmts, fitted, left);
    });
    out.programs = unbuilt;
    std::vector<uint16_t> withoutRoom;
    for (size_t k : plan.leftOut) {
        out.programs.LeftOut.insert(candidates[k]);
        // A program a piece took out had room: it is named as left out only.
        const bool withPiece = std::any_of(pieces.begin(), pieces.end(), [&](const TProgramPiece& piece) {
            return !piece.goes && piece.programs.count(candidates[k]);
        });
        if (!withPiece)
            withoutRoom.push_back(candidates[k]);
    }
    out.noRoom = NoRoomNames(withoutRoom, out.fits);
    out.reasons = editor.PlanTexts(channel, unbuilt);
    // Named in the output's program order.
    QStringList names;
    if (channel >= 0 && channel < int(editor.PatLists.size()) && !editor.PatLists[size_t(channel)].empty())
        for (const TPatInfo* e = editor.PatLists[size_t(channel)][0]; e; e = e->next) {
            const uint16_t number = PsiGet16(e->program_number);
            if (number != 0 && out.programs.LeftOut.count(number) && !names.contains(QString::number(number)))
                names << QString::number(number);
        }
    if (!names.isEmpty())
        out.leftOutLine = hd::ProgramsLeftOutMessage(names, channel - editor.InputCount + 1).text(chinese);
    return out;
}
