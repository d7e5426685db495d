#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QVector>

class AugurPredictionLevels;

// The ladder of one listing, shared between the levels model, which updates it,
// and any number of ladder widgets, which draw it. QSharedPointer of a QObject
// type is a Qt meta-type by itself; the main window only adds this name.
using AugurPredictionLevelsPtr = QSharedPointer<AugurPredictionLevels>;

// Support and resistance levels around a pivot, with the intermediate prices
// between neighbouring levels worked out once, at creation. The levels and
// steps never change afterwards; only the last price and the two indexes do.
class AugurPredictionLevels : public QObject
{
    Q_OBJECT
public:
    using Level = QPair<float, int>;              // price, count
    using Step = QPair<float, QVector<float>>;    // distance, intermediate prices

    explicit AugurPredictionLevels(QObject *parent = nullptr);

    static AugurPredictionLevelsPtr create(double pivot, const QList<QPair<double, int>> &resistances,
                                           const QList<QPair<double, int>> &supports);

    // Up to three evenly spaced prices between two neighbouring levels, one per
    // whole cent of distance, listed from `from` towards `to`.
    static QPair<float, QVector<float>> calcIntermediate(float from, float to);
    // How many intermediate prices lie between two neighbouring levels: one
    // per whole cent of distance, at most three. The level rules of the model
    // use the same count.
    static int intermediateCount(float from, float to);

    float lastPrice = -1;
    float pivot = -1;
    QVector<Level> supports;
    QVector<Level> resistances;
    QVector<Step> supportSteps;
    QVector<Step> resistanceSteps;
    int supportIndex = 0;
    int resistanceIndex = 0;

    // The object's own bookkeeping, which every emission of updated() reads:
    // for hints that fetch it ahead, nothing else.
    const void *signalState() const { return d_ptr.data(); }

signals:
    void updated();
};
