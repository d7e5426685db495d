#pragma once

// What the live-table tests share: roles by field, a store with listings of
// known values, a presenter that records message boxes, and a dispatcher
// that leaves the indicator computation's history requests unanswered.

#include "../core/serialmessagehandler.h"

#include <listingdatastore.h>
#include <livedatahelper.h>
#include <livedatamodel.h>
#include <marketdatarequest.h>
#include <messagepresenter.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>

#include <QPointer>
#include <QtTest>

#include <memory>

namespace LiveTableFixture {

using F = SimpleListingFieldEnum;

constexpr int role(int field)
{
    return field + 256;
}

inline QString key(int field)
{
    return QString::number(field + 256);
}

struct Box
{
    MessagePresenter::Kind kind;
    QString title;
    QString text;
};

// Records every box instead of showing it; installed for its lifetime.
class RecordingPresenter : public MessagePresenter
{
public:
    QList<Box> *boxes;

    explicit RecordingPresenter(QList<Box> *sink) : boxes(sink) {}

    QMessageBox::StandardButton show(Kind kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes->append({kind, title, text});
        return QMessageBox::Ok;
    }
    void open(Kind kind, QWidget *, const QString &title, const QString &text, Qt::WindowModality,
              Qt::TextFormat) override
    {
        boxes->append({kind, title, text});
    }
};

struct RecordedBoxes
{
    QList<Box> boxes;
    RecordedBoxes() { MessagePresenter::install(std::make_unique<RecordingPresenter>(&boxes)); }
    ~RecordedBoxes() { MessagePresenter::install(nullptr); }
};

// Keeps every history request unanswered; the tables only need the fields.
class IdleDispatcher : public RequestDispatcher
{
public:
    explicit IdleDispatcher(ListingDatastore *store) : m_store(store) {}
    void sendRequest(MarketDataRequest *request) override { m_sent.append(request); }
    ListingDatastore *listingDatastore() const override { return m_store; }
    bool isMarketClosed(const QDate &) const override { return false; }

private:
    ListingDatastore *m_store;
    QList<QPointer<MarketDataRequest>> m_sent;
};

// A listing store filled the way the initial data fills it.
struct Market
{
    ListingDatastore store;

    void add(int id, const QString &symbol, FieldValueMap values = {}, int day = ListingDatastore::Today)
    {
        values.insert(F::eSymbol, symbol);
        store.setValues(values, ListingId(id), day);
    }
    void set(int id, FieldValueMap values, int day = ListingDatastore::Today)
    {
        store.setValues(values, ListingId(id), day);
    }
};

// One listing's batch entry.
inline LiveDataHelper::ChangedValues batch(int id, const QHash<int, QVariant> &fields)
{
    LiveDataHelper::ChangedValues values;
    values.insert(ListingId(id), fields);
    return values;
}

// The symbols of a model's or a proxy's rows, top to bottom, without letters.
inline QStringList symbolsOf(const QAbstractItemModel &model)
{
    QStringList symbols;
    for (int row = 0; row < model.rowCount(); ++row)
        symbols << model.data(model.index(row, 0), role(F::eSymbol)).toString().mid(1);
    return symbols;
}

} // namespace LiveTableFixture
