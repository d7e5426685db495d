#pragma once

#include "listingsearchmodel.h"

#include <listingid.h>

#include <QFont>
#include <QPointer>
#include <QVector>
#include <QWidget>

class ListingDatastore;
class ListingSearchItemDelegate;
class QAbstractItemDelegate;
class QCompleter;
class QLineEdit;
class QStyleOptionViewItem;
class UpperCaseValidator;

// The symbol search box of the tab bar: the user types a ticker symbol, a
// pop-up lists the listings whose symbols begin with it, and Return (or a
// click on an entry, or the search button) looks the symbol up in the store.
// Keys typed elsewhere in the window can be forwarded into it. GUI thread
// only.
class ListingSearchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ListingSearchWidget(QWidget *parent = nullptr);
    ~ListingSearchWidget() override;

    // Binds the box to the store and loads its listings; null unbinds and
    // keeps the list.
    void setListingDatastore(ListingDatastore *store);
    // Looks up the typed symbol: listingSelected when known (the box then
    // empties once the event is handled), a message box when not.
    void onLineEditReturnPressed();

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QCompleter *completer() const { return m_completer; }
    const ListingSearchModel *model() const { return &m_model; }

signals:
    void listingSelected(const ListingId &listingId, const QString &tickerSymbol);

public slots:
    // The pop-up follows the application's style sheet.
    void themeChanged();
    // A key typed elsewhere: letters and digits are appended; the box then
    // takes the focus. -1 only moves the focus.
    void outsideKeyPressed(int key);

private slots:
    void onSymbolsUpdated();
    // Keeps the pop-up wide enough for its widest entry.
    void onCompletionModelChanged();

private:
    // The entry's width in the pop-up, measured once per load, font and
    // delegate.
    int entryWidth(int sourceRow, const QStyleOptionViewItem &option, QAbstractItemDelegate *delegate);
    void forgetWidths();

    ListingSearchModel m_model;
    QLineEdit *m_lineEdit = nullptr;
    QCompleter *m_completer = nullptr;
    UpperCaseValidator *m_validator = nullptr;
    ListingSearchItemDelegate *m_delegate = nullptr;
    QPointer<ListingDatastore> m_store;

    // Measured widths by model row, -1 until measured; valid for one font
    // and one delegate.
    QVector<int> m_widths;
    QFont m_widthsFont;
    QPointer<QAbstractItemDelegate> m_widthsDelegate;
};
