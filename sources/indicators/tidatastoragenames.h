#pragma once

#include <QString>

// The names of an indicator's stored form, shared by the document writer and
// reader and by the charts file's text writer, so the two writers cannot drift.
namespace TIDataStorageNames {

inline const QString type = QStringLiteral("type");
inline const QString name = QStringLiteral("name");
inline const QString active = QStringLiteral("active");
inline const QString displayTag = QStringLiteral("displayTag");
inline const QString param0 = QStringLiteral("param0");
inline const QString param1 = QStringLiteral("param1");
inline const QString param2 = QStringLiteral("param2");
// Both the single colour's attribute and the element of each further colour.
inline const QString color = QStringLiteral("color");

} // namespace TIDataStorageNames
