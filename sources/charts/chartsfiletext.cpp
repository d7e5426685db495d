/*
 * Turns a snapshot of the charts into XML bytes, reusing the text of charts that have not changed.
 * build() writes the root element and inserts one ready-made fragment per chart from chartText(),
 * which compares the snapshot's revisions with those kept in m_charts and writes the fragment
 * again only on a difference. A change to an indicator or drawing therefore reaches the file only
 * if its revision, its position in the list or the length of the list changes too.
 */
#include "chartsfiletext.h"

#include <tidatastoragenames.h>
#include <xmltextwriter.h>

namespace {

const QString kRootElement = QStringLiteral("charts");
const QString kDefaultColor = QStringLiteral("defaultColor");
const QString kChartElement = QStringLiteral("chart");
const QString kSymbol = QStringLiteral("symbol");
const QString kIndicatorElement = QStringLiteral("indicator");
const QString kExtensionElement = QStringLiteral("extension");


} // namespace

// Copies all that writeIndicator() needs, so the text can be built later without going back to the
// record. The revision is not written out; it is the key chartText() compares.
ChartsFileText::Indicator::Indicator(const TIDataStorage &record)
    : type(int(record.getType()))
    , name(record.getName())
    , active(record.isActive())
    , displayTag(record.displayTag())
    , colors(record.getColors())
    , param0(record.getParam0())
    , param1(record.getParam1())
    , param2(record.getParam2())
    , revision(record.revision())
{
}

// Fills an element that the caller has opened and will close. The attributes come first because
// XML has no place for them once a child element has begun.
void ChartsFileText::writeIndicator(XmlTextWriter &writer, const Indicator &settings)
{
    writer.writeAttribute(TIDataStorageNames::type, settings.type);
    writer.writeAttribute(TIDataStorageNames::name, settings.name);
    writer.writeAttribute(TIDataStorageNames::active, settings.active ? 1 : 0);
    writer.writeAttribute(TIDataStorageNames::param0, settings.param0);
    writer.writeAttribute(TIDataStorageNames::param1, settings.param1);
    writer.writeAttribute(TIDataStorageNames::param2, settings.param2);
    writer.writeAttribute(TIDataStorageNames::displayTag, settings.displayTag ? 1 : 0);
    // One colour as an attribute, several (or none) as children.
    if (settings.colors.size() == 1) {
        // QColor::name() gives "#rrggbb", so an alpha value is not stored.
        writer.writeAttribute(TIDataStorageNames::color, settings.colors.constFirst().name());
        return;
    }
    for (const QColor &color : settings.colors) {
        writer.startElement(TIDataStorageNames::color);
        writer.writeAttribute(TIDataStorageNames::color, color.name());
        writer.endElement();
    }
}

QByteArray ChartsFileText::build(const Snapshot &state)
{
    QByteArray bytes;
    // Room for the last text plus 4096 bytes, so that a file that grew a little is normally built
    // without moving the buffer.
    bytes.reserve(m_lastSize + 4096);
    XmlTextWriter writer(&bytes);
    writer.startElement(kRootElement);
    writer.writeAttribute(kDefaultColor, state.defaultColor);
    // Fragments go in snapshot order. Charts that have left the snapshot are not written, though
    // their cache entries stay until forget().
    for (const Chart &chart : state.charts)
        writer.writeElementText(chartText(chart));
    writer.endElement();
    m_lastSize = bytes.size();
    return bytes;
}

// The result refers into m_charts, so it must be used before forget() or another change to the
// map.
const QByteArray &ChartsFileText::chartText(const Chart &chart)
{
    // A symbol not seen before gets an empty entry here; its empty text marks it as never built
    // and forces the first build.
    Cached &cached = m_charts[chart.symbol];
    // The list lengths are compared first, which keeps the indexed loops below within both lists.
    bool current = !cached.text.isEmpty() && cached.followsDefaults == chart.followsDefaults
        && cached.indicators.size() == chart.indicators.size()
        && cached.extensions.size() == chart.extensions.size();
    // Compared position by position, so a change of order counts as well: revisions 4, 7 against
    // 7, 4 rebuild the chart.
    for (int i = 0; current && i < cached.indicators.size(); ++i)
        current = cached.indicators.at(i) == chart.indicators.at(i).revision;
    for (int i = 0; current && i < cached.extensions.size(); ++i) {
        const ChartExtensionData::Snapshot &ext = chart.extensions.at(i);
        // The class name is compared along with the revision, so a drawing of another class that
        // happens to carry the same number is not mistaken for the old one. Both lists are filled
        // together and have the same length.
        current = cached.extensions.at(i) == ext.revision && cached.classes.at(i) == ext.className;
    }
    if (current)
        return cached.text;

    // The keys are emptied with the text and refilled in step with the elements written, so they
    // describe exactly this text the next time.
    cached.followsDefaults = chart.followsDefaults;
    cached.indicators.clear();
    cached.extensions.clear();
    cached.classes.clear();
    cached.text.clear();
    XmlTextWriter writer(&cached.text, 1);
    writer.startElement(kChartElement);
    writer.writeAttribute(kSymbol, chart.symbol);
    for (const Indicator &item : chart.indicators) {
        writer.startElement(kIndicatorElement);
        writeIndicator(writer, item);
        writer.endElement();
        cached.indicators.append(item.revision);
    }
    for (const ChartExtensionData::Snapshot &item : chart.extensions) {
        writer.startElement(kExtensionElement);
        ChartExtensionData::write(writer, item);
        writer.endElement();
        cached.extensions.append(item.revision);
        cached.classes.append(item.className);
    }
    writer.endElement();
    return cached.text;
}
