#pragma once

#include <QQuickPaintedItem>

#include <memory>

// An empty QML item type ("QuoteChartControl", SCharts 1.0) that the chart
// views may place; it draws nothing.
class QuoteChartControl : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit QuoteChartControl(QQuickItem *parent = nullptr);
    ~QuoteChartControl() override;
    void paint(QPainter *painter) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
