#pragma once

#include <QObject>
#include <QPointer>

class ChartExtension;
class ChartWidget;

// The QML model of the chart's context menu ("extMenuModel"): where it opens,
// whether it is shown, and the drawing it is for (none: the chart menu). One
// per tab. The setters notify on every call, so QML re-reads a menu opened
// twice at the same place. GUI thread only.
class ChartExtensionMenuInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ getX WRITE setX NOTIFY xChanged)
    Q_PROPERTY(int y READ getY WRITE setY NOTIFY yChanged)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool hasOwner READ hasOwner NOTIFY ownerChanged)

public:
    ChartExtensionMenuInfo(int x, int y, bool visible, ChartWidget *chart, ChartExtension *owner);
    ~ChartExtensionMenuInfo() override;

    int getX() const;
    void setX(int x);
    int getY() const;
    void setY(int y);
    bool isVisible() const;
    void setVisible(bool visible);
    bool hasOwner() const;

    void setOwner(ChartExtension *owner);
    ChartExtension *getOwner() const;
    void setChart(ChartWidget *chart);

    // Deletes the owner drawing as one undoable step; nothing without an owner.
    Q_INVOKABLE void deleteOwner();

signals:
    void xChanged();
    void yChanged();
    void visibleChanged();
    void removeExtension(ChartExtension *&extension);
    void ownerChanged();

private:
    int m_x;
    int m_y;
    bool m_visible;
    // Both may go while the menu lives (a drawing deleted by undo, a tab closed).
    QPointer<ChartWidget> m_chart;
    QPointer<ChartExtension> m_owner;
};
