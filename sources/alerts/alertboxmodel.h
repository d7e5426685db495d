#pragma once

#include "alertitem.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QStringList>

class AlertController;
class QXmlStreamWriter;

// A list of price alerts: an alert box of the left panel (named by the user,
// with its own columns and height) or the chart alerts of one symbol (titled
// with the symbol). The controller that owns it feeds it live values, re-arms
// it and writes it into the alerts file. GUI thread only.
class AlertBoxModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)

public:
    enum Role { TypeRole = 257, CompareRole, TargetRole, SymbolRole, TriggerRole };

    AlertBoxModel(const QString &title, AlertController *owner);

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString title() const { return m_title; }
    // Stores the title and saves, even when it is unchanged.
    void setTitle(const QString &title);

    // Adds an alert unless the box already holds one on the same symbol,
    // field, compare text and target. The symbol is kept trimmed and in upper
    // case; the listing is looked up under that form.
    Q_INVOKABLE void addItem(const QString &type_name, const QString &compare, const QString &symbol, float target,
                             int rearm_minutes, const QString &delete_date, const QString &message, bool show_popup,
                             bool play_sound, bool trgrd = false,
                             const QDateTime &creation_time = QDateTime::currentDateTime());
    // As addItem, but equal alerts are kept: a chart may hold the same alert
    // twice.
    Q_INVOKABLE void addChartItem(const QString &type_name, const QString &compare, const QString &symbol,
                                  float target, int rearm_minutes, const QString &delete_date, const QString &message,
                                  bool show_popup, bool play_sound, bool trgrd = false,
                                  const QDateTime &creation_time = QDateTime::currentDateTime());
    Q_INVOKABLE void removeItem(int row);
    // Odd rows keep c; even rows get it lighter, or darker when it cannot
    // get lighter.
    Q_INVOKABLE QColor getRowColor(int r, const QColor &c) const;
    Q_INVOKABLE int getSavedHeight() const { return m_savedHeight; }
    Q_INVOKABLE void saveHeight(int h);

    // Fires every armed alert of the listing on this field whose test the
    // value passes; true when one fired.
    bool checkForAlert(const ListingId &listingId, const QString &type, float value);
    bool containsStock(const ListingId &listingId) const { return m_listings.contains(listingId); }
    // Drops the alerts whose delete date has passed and re-arms the fired
    // ones whose period has run out; true when one re-armed.
    bool checkToReactivate(const QDateTime &now);
    // The box's "alert" element of the alerts file.
    void save(QXmlStreamWriter &writer, const QStringList &columns) const;

    // What save writes, as plain values: the alerts file is written on
    // another thread while the model goes on changing.
    struct Snapshot {
        QString title;
        int savedHeight = -1;
        QList<AlertItem> items;
    };
    // The items are the snapshot's own: a list shared with the writer's
    // thread would be changed here in place once that thread let go of it,
    // with nothing ordering the change after the thread's reads.
    Snapshot snapshot() const;
    // save from a snapshot; any thread.
    static void save(QXmlStreamWriter &writer, const Snapshot &model, const QStringList &columns);

    const QList<AlertItem> &items() const { return m_items; }
    // The listings of the rows, each once.
    const QList<ListingId> &listings() const { return m_listings; }

signals:
    void alert(const QString &type, const QString &compare, const QString &symbol, float target, float alert_value,
               const QString &message, bool show_popup, bool play_sound);
    void rowCountChanged();
    void titleChanged();

private:
    void insertItem(const QString &type_name, const QString &compare, const QString &symbol, float target,
                    int rearm_minutes, const QString &delete_date, const QString &message, bool show_popup,
                    bool play_sound, bool trgrd, const QDateTime &creation_time, bool allowDuplicate);
    // Removes the row, and its listing from the listing set when no other
    // row holds it.
    void takeRow(int row);

    QList<AlertItem> m_items;
    // The listings of the rows, each once: a batch for a listing that no row
    // watches is passed over with one scan of this short list.
    QList<ListingId> m_listings;
    QString m_title;
    AlertController *m_owner;
    int m_savedHeight = -1;
};
