#pragma once
// The program descriptor list of the single-channel multiplexer ([Mux_Descriptor]
// pdes) as plain functions over texts. The list holds one "\"-ended entry per
// input channel and in it one "|"-ended part per program: service_id,
// EIT_schedule_flag, EIT_present_following_flag, running_status,
// free_CA_mode, then the service's descriptors, each item ","-ended. A
// descriptor is tag "." length "." then every byte followed by "-", then
// ".", every number decimal ("254.2.0-0-.").
//
// Descriptor n of a program counts from 1 over the descriptors whose tag text
// is not "72": the service descriptor carries the name and provider, which
// the page edits elsewhere. A number read that is not decimal (or a length
// above 255) throws nitvalues::EConvertError.
#include <QString>

namespace progdesc {

// The private descriptor a program gets from "Add private_descriptor".
inline const QString NewPrivateDescriptor = QStringLiteral("254.2.0-0-.");

// Part p of entry c, empty when the list holds none.
QString ProgramPart(const QString& list, int c, int p);
// A program part again with its five items, its descriptors rewritten to
// their length and the private descriptor after them.
QString WithPrivateDescriptor(const QString& part);
// Descriptor n replaced by text (removed when text is empty), every other
// descriptor rewritten in its place.
QString WithDescriptorReplaced(const QString& part, int n, const QString& text);
// Descriptor n as the property grid shows it: "FE,2,00-00,"; "," when the
// program has no descriptor n.
QString DescriptorGridText(const QString& part, int n);
// Each tag other than 72 as two hex digits and ",": "FE,0A,".
QString DescriptorTags(const QString& part);
// Whether text is one descriptor that keeps the list's layout: three "."
// and none of ",", "|", "\".
bool IsOneDescriptor(const QString& text);

} // namespace progdesc
