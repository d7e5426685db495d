#pragma once

#include "chartextensiondata.h"

#include <tidatastorage.h>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QVector>

class XmlTextWriter;

// The charts file's text, built from a copy of the chart controller's state
// taken on the GUI thread, so that the file can be put together on the file
// writer's thread. The text is the document a tree would save with an
// indentation of one, in UTF-8, without a declaration. It keeps the text of
// each chart as last built and rebuilds only the charts that changed: a drag
// changes one drawing of one chart at every step. One build at a time.
class ChartsFileText
{
public:
    // One indicator's settings, as TIDataStorage::save writes them.
    struct Indicator {
        Indicator() = default;
        explicit Indicator(const TIDataStorage &record);
        int type = 0;
        QString name;
        bool active = false;
        bool displayTag = false;
        QVector<QColor> colors;
        double param0 = 0;
        double param1 = 0;
        double param2 = 0;
        quint64 revision = 0;
    };
    struct Chart {
        QString symbol;
        bool followsDefaults = false;      // its indicators are not stored
        QVector<Indicator> indicators;      // the symbol's own, none while it follows the defaults
        QVector<ChartExtensionData::Snapshot> extensions;
    };
    struct Snapshot {
        QString defaultColor; // "#rrggbb"
        QVector<Chart> charts; // in the order written
    };

    QByteArray build(const Snapshot &state);
    // The next build writes every chart anew.
    void forget() { m_charts.clear(); }

private:
    // One "chart" element as last built, and the revisions it was built from.
    struct Cached {
        bool followsDefaults = false;
        QVector<quint64> indicators;
        QVector<quint64> extensions;
        QVector<QByteArray> classes; // of the extensions
        QByteArray text;
    };
    const QByteArray &chartText(const Chart &chart);
    static void writeIndicator(XmlTextWriter &writer, const Indicator &settings);

    QHash<QString, Cached> m_charts;
    int m_lastSize = 0;
};
