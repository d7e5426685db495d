#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QQuickItem;

// Pushes labelled value series into a QML item that draws them: the item's
// functions "setVisualizeLabels(labels)" and "addData2Visualizer(color,
// values)" are called by name. A missing item or function makes a call do
// nothing.
class BookSummaryVisualizeModel : public QObject
{
    Q_OBJECT
public:
    // The item is not owned and is not the model's parent.
    explicit BookSummaryVisualizeModel(QQuickItem *item);

    void setLabels(const QList<QVariant> &labels);
    // a: the series colour; b: its values, one per label.
    void addData(const QVariant &a, const QVariant &b);
    // A fixed sample: twelve one-second labels and two series.
    void dummy();

private:
    QPointer<QQuickItem> item;
};
