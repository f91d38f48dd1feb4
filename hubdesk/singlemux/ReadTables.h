#pragma once
// What "Read" takes out of parsed PMT and SDT records, for the input
// channels and the read-back of the settings image alike.
#include "hubdesk/SectionRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace readcommand {

// The program-level CA descriptors (of the first 30) in order: the ECM PID
// in 4 hex digits and the CA_system_id in decimal.
std::vector<std::pair<QString, QString>> ProgramEcms(const PMT& pmt);
// The ECM PIDs of the CA descriptors 3 to 20 of the first 30 streams, each
// once and "."-ended.
QString StreamEcms(const PMT& pmt);

// A service text's first descriptor: its first byte (the service type) and,
// for the service types 1 to 12 and 193, the provider and service names
// (bytes 0 skipped; a length of 255 means no name when lengthFFMeansNone).
struct ServiceInfo {
    QString type;
    bool named = false;
    QString provider, name;
};
ServiceInfo DecodeService(const QString& serviceText, bool lengthFFMeansNone);

// The sections of a run joined one behind the other, each as its
// section_length gives it; a table_id 0xFF (an absent section) or a section
// that runs past the run's end ends it.
QList<QByteArray> SplitSections(const QByteArray& joined);

} // namespace readcommand
