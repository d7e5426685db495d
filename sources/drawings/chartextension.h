#pragma once

#include <chartextensiondata.h>
#include <chartextensioninterface.h>

#include <QColor>
#include <QMetaType>
#include <QPair>
#include <QPointer>
#include <QString>

class ChartToolManager;
class ChartWidget;

// The stored text of a layer: its number.
QString extensionLayerToString(ExtensionLayer layer);
// Text that is not a number reads as BackLayer.
ExtensionLayer stringToExtensionLayer(const QString &text);

// The base of every drawing on a chart. A drawing holds no geometry of its
// own: every persistent value lives in its shared store, and every change of
// the store repaints the chart. Made by class name (ObjectFactory) with the
// parent-only constructor, then bound with init() and setDataStorage(). While
// selected it is installed as an event filter on the chart item and edits
// itself with the mouse. GUI thread only.
class ChartExtension : public ChartExtensionInterface
{
    Q_OBJECT
public:
    // A bar time in ms since the epoch and a price.
    using Point = QPair<long long, float>;

    static const QString M_COLOR;           // QColor
    static const QString M_SELECTION_STATE; // ChartExtension::SelectionState
    static const QString M_LAYER;           // ExtensionLayer

    explicit ChartExtension(QObject *parent = nullptr);
    ChartExtension(ChartToolManager *manager, ChartSpace *pane);
    ChartExtension(ChartToolManager *manager, TransformInfo *info);
    ~ChartExtension() override;

    // Text forms of the stored value types, registered as converters.
    static QString selectionStateToString(SelectionState state);
    static SelectionState stringToSelectionState(const QString &text);
    // "time|price", the price with six significant digits.
    static QString pointToString(const Point &point);
    // Anything but exactly two parts reads as (0, 0).
    static Point stringToPoint(const QString &text);
    // Registers the drawing types the charts file and queued signals carry,
    // with their text forms (layer, selection, point). Safe to call again:
    // Qt would refuse a second converter with a warning.
    static void registerMetaTypes();

    // Subclasses that override it call this first.
    void init(ChartToolManager *manager, ChartSpace *pane) override;
    virtual ChartExtension *clone() const;
    virtual void swap(ChartExtension *other) = 0;
    // (x, y) in chart item pixels.
    virtual bool isUnderCursor(int x, int y) = 0;
    // Opens the drawing menu at the event's position with this drawing as owner.
    virtual void showExtensionMenu(QMouseEvent *event, ChartWidget *chart);
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override;

    ChartExtensionDataPtr getDataStorage() const override;
    void setDataStorage(ChartExtensionDataPtr storage) override;

    // A missing or unreadable value reads as Selected.
    SelectionState selectionState() const;
    void setSelectionState(SelectionState state) override;
    // A missing or unreadable value reads as BackLayer.
    ExtensionLayer getLayer() override;
    void setColor(const QColor &color);

    ChartSpace *getOwner() override;
    Timeline *getTimeline() override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    bool isConstructed() const;

    // Hides the chart's drawing menu, if the QML context has one.
    void hideExtensionMenu();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // Marks a store made while painting: the drawings that show the store do
    // not repaint for it. A paint that stores must not start the next paint,
    // neither of its own chart nor of another chart of the symbol at another
    // zoom (which would store its own values and start this one again). The
    // store still reaches the chart controller, which saves it.
    class PaintStoreScope
    {
    public:
        PaintStoreScope() { ++s_paintStores; }
        ~PaintStoreScope() { --s_paintStores; }
        PaintStoreScope(const PaintStoreScope &) = delete;
        PaintStoreScope &operator=(const PaintStoreScope &) = delete;
    };

protected slots:
    virtual void onDataStorageUpdated();

private slots:
    void onToolManagerColorChanged(QColor color);

protected:
    // The manager may go before the chart and its drawings.
    QPointer<ChartToolManager> m_toolManager;
    ChartSpace *m_owner = nullptr;
    TransformInfo *m_transformInfo = nullptr;
    bool m_constructed = false;
    bool m_visible = true;
    ChartExtensionDataPtr m_dataStorage;

private:
    static int s_paintStores; // GUI thread only
};

Q_DECLARE_METATYPE(ChartExtension::SelectionState)
Q_DECLARE_METATYPE(ChartExtension::Point)
Q_DECLARE_METATYPE(ExtensionLayer)
