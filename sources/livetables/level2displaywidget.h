#pragma once

#include <QQuickPaintedItem>

#include <memory>

// A strip chart of a listing's recent Level II updates: each update is a thin
// bar, its height the update's size against the largest recent size, moving
// right at 50 pixels a second under an axis in seconds until it passes the
// right edge. Bid bars are red, ask bars green. Repaints every 100 ms.
//
// Registered for QML as "Level2Display" in "Level2DisplayWidget" 1.0; the
// tab connects its book models' gotData() to the two slots. GUI thread only.
class Level2DisplayWidget : public QQuickPaintedItem
{
    Q_OBJECT
public:
    static constexpr int TICK_INTERVAL_MS = 100;

    explicit Level2DisplayWidget(QQuickItem *parent = nullptr);
    ~Level2DisplayWidget() override;

    void paint(QPainter *painter) override;

public slots:
    // s: the update's size; timestamp: as BookSummaryModel::gotData stamps it.
    void bidDataArrived(int s, int timestamp);
    void askDataArrived(int s, int timestamp);

private slots:
    void onTimer();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
