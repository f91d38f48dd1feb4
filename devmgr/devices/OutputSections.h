#pragma once
// An output's sections as its channel editor builds them, in the window's
// order, for the scrambling multiplexer's and the IP-to-QAM unit's uploads.
// A table the editor cannot build is left out alone, after one box with the
// editor's reason; the other tables go as built.
#include "devmgr/tseditors/ChannelTsForm.h"

#include <QStringList>

#include <functional>

enum class TSectionOrder { PatCatPmtSdtNit, PatCatSdtPmtNit };

inline QStringList OutputSections(TChannelTsForm& editor, int channel, TSectionOrder order,
                                  const std::function<void(const QString& reason)>& tell) {
    QString pat, sdt, nit;
    QStringList cats, pmts;
    const auto built = [&](bool ok) {
        if (!ok)
            tell(editor.BuildFailureText());
    };
    built(editor.BuildPatSection(channel, pat));
    built(editor.BuildCatSections(channel, cats));
    if (order == TSectionOrder::PatCatPmtSdtNit) {
        built(editor.BuildPmtSections(channel, pmts));
        built(editor.BuildSdtSection(channel, sdt));
    } else {
        built(editor.BuildSdtSection(channel, sdt));
        built(editor.BuildPmtSections(channel, pmts));
    }
    built(editor.BuildNitSections(channel, nit));
    QStringList sections;
    if (order == TSectionOrder::PatCatPmtSdtNit)
        sections << pat << cats << pmts << sdt << nit;
    else
        sections << pat << cats << sdt << pmts << nit;
    sections.removeAll(QString());
    return sections;
}

