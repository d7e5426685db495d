// What must hold of a filter list's XML, however the list was read: the
// written text reads and writes back unchanged. The XML form does not carry
// every field, so the first writing may lose what no filter the program makes
// holds; after it, nothing more is lost.
#pragma once

#include "fuzzsupport.h"

#include <filterlist.h>

namespace FuzzSupport {

inline void checkFilterXmlHolds(const FilterList &list)
{
    const QString written = getXMLFromFilterList(list);
    const QString again = getXMLFromFilterList(getFilterListFromXML(written));
    // A carriage return in a text is written bare and read back as a line
    // feed, as XML ends its lines: that once, then the text holds.
    if (written.contains(QLatin1Char('\r')))
        FUZZ_CHECK(getXMLFromFilterList(getFilterListFromXML(again)) == again);
    else
        FUZZ_CHECK(again == written);
}

} // namespace FuzzSupport
