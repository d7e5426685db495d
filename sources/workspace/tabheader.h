#pragma once

#include <listingid.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariant>

class ListingDatastore;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class Ui_CentralWidget;

// The live side of a tab's header form: the button the tab shows on the
// window's tab bar (price and close), the collapse strip of an undocked tab,
// the price area and hint line filled from the listing store and moved by
// trades, which toggle buttons show and how wide they are drawn, and the name
// and hint fonts. The form itself stays the tab's; this works on it. GUI
// thread only.
class TabHeader : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Wide, Medium, Narrow };

    // `tab` is the widget the form is set up on.
    TabHeader(Ui_CentralWidget &form, QWidget *tab, const ListingDatastore *store);
    ~TabHeader() override;

    // The listing the price area and the button choice follow.
    void setListing(const ListingId &listing) { m_listing = listing; }
    // Whether the tab is a window of its own: its tab-bar button is not
    // shown then and takes no prices.
    void setUndocked(bool undocked) { m_undocked = undocked; }

    // The name label and the hint line at the user's font factor.
    void updateFontSizes();

    // A new button for the tab bar: the listing's last price and the close
    // button (closeRequested()). The previous one is the caller's to drop.
    QWidget *createTabButton();
    QWidget *tabButton() const { return m_tabButton; }
    // Schedules the button for deletion; the tab has none until the next.
    void dropTabButton();
    // The price label of the tab-bar button shows the listing's last price.
    void showTabPrice();

    // The strip with the arrow button that folds the toolbar away, and the
    // grid above the sub-window view that holds the toolbar and, while the
    // tab is undocked, the strip.
    void createCollapseStrip();
    void setCollapseStripShown(bool shown);
    QWidget *collapseStrip() const { return m_collapseWidget; }
    QGridLayout *headerGrid() const { return m_headerGrid; }

    // The price area from the listing store, and the hint line with the
    // company and its market; nothing without a listing.
    void loadPriceData();
    void loadListingInfo();
    void setHint(const QString &text);
    // The tab's name in the header. Where the header has not the room for
    // everything, the name gives way: it ends in an ellipsis and its tool
    // tip holds it whole.
    void setTabName(const QString &name);
    QString tabName() const { return m_tabName; }
    void fitTabName();
    // Room for the widest usual price, change and percentage.
    void reservePriceRoom();

    // A trade of the tab's listing: direction, price, change against
    // `reference`, and the tab-bar price while docked.
    void showTrade(float price, float reference);
    // The chart's newest close before any trade: the price without a
    // direction, and the tab-bar price while docked.
    void showChartClose(float close);
    // The number the price label shows now; 0 before any.
    float shownLastPrice() const { return m_shownLastPrice; }
    // Changed values of the listing: the tab-bar price, or the price area.
    void changeTabLabel(const ListingId &listingId, const QList<int> &fields, const QList<QVariant> &values);
    void updateLabelsPriceData(const ListingId &listingId, const QList<int> &fields, const QList<QVariant> &values);

    // Which toggle buttons a tab with or without a listing shows.
    QMap<QToolButton *, bool> buttonsVisibility() const;
    void applyButtonsVisibility();
    // The buttons' width for the room available: full, compact or
    // image-only.
    void resizeButtons();
    Mode mode() const { return m_mode; }
    static int fullWidth(const QString &buttonName);
    static int compactWidth(const QString &buttonName);

    // The theme changed: button sizes, fonts and the collapse arrow.
    void onThemeChanged();

    // The widgets that name the tab's listing outside its sub-windows: the
    // header's toolbar and, while docked, the window's tab bar. A listing
    // switch holds their painting with the sub-windows' frames (FrameHold),
    // so that both show the new listing in the same frame.
    QList<QWidget *> listingWidgets() const;

    // The tab is going: its form goes before this object does, and while it
    // is torn down nothing of it may be called (the scroll area is no longer
    // one). Stops watching the form.
    void releaseForm();

signals:
    // The tab-bar button's close button was pressed.
    void closeRequested();

protected:
    // The header's viewport changing size fits the name again.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The collapse arrow of the current theme, turned by `angle` degrees.
    QPixmap collapseArrow(qreal angle) const;
    void prepareCollapseButton();
    void showPriceDirection(float price);
    void showTabBarPrice(float price, const QString &upSheet, const QString &downSheet);

    Ui_CentralWidget &m_form;
    QWidget *m_tab;
    // What the filter watches, taken when it was installed: the filter tells
    // them by address alone and never asks the form.
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_contents;
    const ListingDatastore *m_store;
    ListingId m_listing;
    bool m_undocked = false;

    QWidget *m_tabButton = nullptr;
    QLabel *m_tabPriceLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QToolButton *m_collapseButton = nullptr;
    QWidget *m_collapseWidget = nullptr;
    QGridLayout *m_headerGrid = nullptr;
    QPixmap m_collapseArrow;
    // The numbers last written into the price label and the tab-bar label.
    float m_shownLastPrice = 0;
    float m_shownTabPrice = 0;
    // The direction markers, scaled once.
    QPixmap m_upTriangle;
    QPixmap m_downTriangle;
    Mode m_mode = Mode::Wide;
    QString m_tabName;
};
