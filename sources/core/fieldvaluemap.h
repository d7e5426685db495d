#pragma once

#include <QHash>
#include <QMetaType>
#include <QVariant>

#include "simplelistingfieldenum.h"

// Field id -> value: int, float or qint64 for numeric fields, QString for the
// text fields 163..169.
using FieldValueMap = QHash<SimpleListingFieldEnum::Type, QVariant>;

Q_DECLARE_METATYPE(FieldValueMap)
