#pragma once

#include <ti.h>
#include <tidatastorage.h>

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QVector>

#include <memory>

class ChartController;
class ChartSpace;
class ChartWidget;
class Renderer;

// The indicators of one chart, offered to its QML view as "dataModelTI".
// Each row is one indicator's settings, the renderer this model made for it
// and the pane that renderer lives on (the price pane, the volume pane or a
// pane of its own). Adding and removing go through undo commands on the
// chart's symbol and come back through the chart controller's
// indicatorAdded / indicatorRemoved, so every chart of the symbol follows.
// Rows are recomputed on the chart's dataChanged(). GUI thread only.
class TIDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool empty READ isEmpty NOTIFY notifyEmpty)
public:
    enum Roles {
        NameRole = Qt::UserRole + 1, // 257
        ColorRole,                   // 258
        ActiveRole,                  // 259
        DisplayTagRole,              // 260
    };

    explicit TIDataModel(QObject *parent = nullptr);
    // Takes its renderers and panes off the chart while the chart exists.
    ~TIDataModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChart(ChartWidget *chart);
    ChartWidget *getChart() const;
    // Only connects the chart's dataChanged(); stores nothing.
    void setParent(ChartWidget *chart);

    // Rows follow the indicators the controller keeps for the chart's symbol:
    // its additions and removals, whatever made them (a step of any chart of
    // the symbol, its undo, a new default set).
    void followController(ChartController *controller);
    // The chart shows its symbol's indicators as the controller hands them
    // out (the default set for a symbol that follows it), without an undo
    // step. Nothing without a chart, a controller or a symbol.
    void showSymbolIndicators();

    // Pushes a SetIndicatorsCommand: the symbol's list becomes `list`.
    void setIndicators(const QVector<TIDataStoragePtr> &list);
    // The same change without an undo step: for the indicators a chart
    // shows when it opens or its listing changes, which the user did not
    // make and which an undo must not take away.
    void applyIndicators(const QVector<TIDataStoragePtr> &list);
    // Drops every row, renderer and pane; the symbol's stored list stays.
    void clearIndicators();
    // Leaves the chart for good, before another model takes it on: every row
    // is dropped with its renderer and pane, and the chart's changes no longer
    // reach this model. The symbol's stored list stays.
    void releaseChart();
    QVector<TIDataStoragePtr> getAllIndicators() const;
    // An indicator of this type gets a pane of its own, appended after the
    // price and volume panes in the order of the symbol's list.
    static bool hasOwnPane(int type);
    bool isDisplayTagAvailable(TI::Type type) const;

    // Computes one row from the chart's bars and fills its renderer.
    void updateRenderer(int row);

    // The default colour number n of the view's add request.
    static QColor defaultColor(unsigned int n);

signals:
    void notifyEmpty();

public slots:
    void addIndicator(QString symbol, TIDataStoragePtr indicator);
    void removeIndicator(QString symbol, TIDataStoragePtr indicator);

private slots:
    void updateData();
    void onTiDataUpdated();

public:
    Q_INVOKABLE void setActive(int row, bool active);
    Q_INVOKABLE void setColor(int row, int index, QColor color);
    Q_INVOKABLE void setDisplayTag(int row, bool display);
    Q_INVOKABLE void addIndicator(TI::Type type, int numParams, double param0, double param1, double param2);
    Q_INVOKABLE void removeIndicator(int row);
    Q_INVOKABLE void removeLastIndicator();
    Q_INVOKABLE void removeOneIndicator(TI::Type type);
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool isEmpty() const;
    Q_INVOKABLE bool containsIndicator(TI::Type type) const;
    Q_INVOKABLE bool isTypeOf(int row, TI::Type type) const;

    // Test hooks
    Renderer *rendererForTest(int row) const;
    ChartSpace *paneForTest(int row) const;

private:
    struct Row
    {
        TIDataStoragePtr storage;
        Renderer *renderer = nullptr; // owned
        ChartSpace *pane = nullptr;
        bool ownPane = false; // made for this row; dropped and deleted with it
    };

    void applyActive(const Row &row);
    void dropRow(Row &row);
    void computeRow(const Row &row);

    struct Impl;
    std::unique_ptr<Impl> d;
};
