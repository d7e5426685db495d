#pragma once

#include "alertboxmodel.h"

#include <listingid.h>
#include <peruserfileguard.h>
#include <peruserfilewriter.h>

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVector>

class LeftPanelController;
class ListingDatastore;
class QDateTime;
class QDomElement;

// Every price alert of the signed-in user: the alert boxes of the left panel
// and one chart alert model per symbol. It feeds the live values of the
// listing store to them, opens a box's left-panel widget when one of its
// alerts fires, re-arms and expires alerts every 10 s, and keeps them all in
// the per-user alerts file, which it reads once at start and rewrites after
// every change: once per turn of the event loop however many changes came
// (fifty alerts firing in one tick make one save), from a copy of the models
// taken then, with the text built and written off the GUI thread. GUI thread
// only: the store's change timer calls checkForAlert on the GUI thread with
// no store lock held.
class AlertController : public QObject
{
    Q_OBJECT

public:
    // leftPanel is the window's left-panel controller, where a firing box
    // opens its widget. It may be null (no panel to open widgets in).
    AlertController(ListingDatastore *store, LeftPanelController *leftPanel, QObject *parent = nullptr);
    // Deletes every model; a save asked for and not yet run is written
    // first, and every save is on disk before it returns.
    ~AlertController() override;

    // The alerts file's name in the save folder: the user prefix followed by
    // "_alerts.xml" once a controller exists.
    static QString fileName() { return s_fileName; }
    static QString filePath();

    Q_INVOKABLE QObject *getModel(const QString &t);
    Q_INVOKABLE QStringList getModelList() const;
    Q_INVOKABLE void deleteModel(const QString &t);
    Q_INVOKABLE bool checkForSymbol(const QString &symbol) const;
    Q_INVOKABLE void notFoundSymbol(const QString &symbol);
    Q_INVOKABLE bool isUnique(const QString &name) const;
    // Writes the whole alerts file at the next turn of the event loop, once
    // for every change made before it; nothing while the file is being read.
    Q_INVOKABLE void saveAll();
    Q_INVOKABLE QStringList getColumnRoles(const QString &modelName) const;
    // Does not save: the view calls saveAll() when it wants the change kept.
    Q_INVOKABLE void setColumnRoles(const QString &modelName, const QStringList &colRoles);

    QObject *getChartModel(const QString &symbol);
    void deleteChartModel(const QString &symbol);
    // The store's listing of exactly this symbol text, or the null id.
    ListingId getListingId(const QString &symbol) const;

    // For the models: a model's set of listings gained or lost one.
    void listingWatched(const AlertBoxModel *model, const ListingId &listingId);
    void listingDropped(const AlertBoxModel *model, const ListingId &listingId);

public slots:
    void checkForAlert(const ListingId &listingId, const QList<int> &fieldIds, const QVariantList &values);
    void timerTimeout();
    void requestNewAlert();

signals:
    void alert(const QString &type, const QString &compare, const QString &symbol, float target, float alert_value,
               const QString &message, bool showPopup, bool playSound);

private:
    void loadAll();
    static QStringList loadColumnRoles(const QDomElement &element);
    // False when the item's creation time could not be read; it then counts from now.
    static bool loadAlertModelItem(AlertBoxModel *model, const QDomElement &element, const QDateTime &now);
    AlertBoxModel *createModel(const QString &title);
    // Runs one model through the batch's usable pairs; true when it fired.
    bool checkModel(AlertBoxModel *model, const ListingId &listingId, const QList<int> &fieldIds,
                    const QVariantList &values);
    void openPanelWidget(const QString &title);
    // One model's part of the file: a box with its columns, or the chart
    // model of a symbol.
    struct StoredModel {
        bool chart = false;
        QString symbol; // of a chart model
        AlertBoxModel::Snapshot model;
        QStringList columns;
    };
    QVector<StoredModel> snapshot() const;
    // The file's text; any thread. error (if given) is set when the writer
    // could not make it.
    static QByteArray serialize(const QVector<StoredModel> &models, QString *error = nullptr);
    void writeQueuedSave();
    void writeFile();
    // Deletes a model that has left the lists (at once, or later for a box
    // that QML may still hold), and forgets its listings.
    void disposeModel(AlertBoxModel *model, bool later);
    void dropListing(const ListingId &listingId);

    QList<QPair<AlertBoxModel *, QStringList>> m_boxes;
    QHash<QString, AlertBoxModel *> m_chartModels;
    ListingDatastore *m_store;
    LeftPanelController *m_leftPanel;
    QTimer m_timer;
    bool m_loading = true;
    // A save is asked for and queued for the next turn of the event loop.
    bool m_savePending = false;
    // Counts chart models deleted, so a batch sees one go from under it.
    quint64 m_chartModelDeletions = 0;
    // How many models watch each listing: a batch of a listing that no alert
    // watches, by far the most common kind, ends with one look-up.
    QHash<ListingId, int> m_watched;
    // The models in the lists; one taken out no longer counts in m_watched.
    QSet<const AlertBoxModel *> m_liveModels;

    static QString s_fileName;

public:
    // --- Test hooks -------------------------------------------------------
    // How many times the alerts file was written.
    int fileWriteCount() const { return m_writeCount.loadAcquire(); }
    // Runs a save still queued, and returns once every save so far is on disk.
    void waitForWrites()
    {
        writeQueuedSave();
        m_writer.flush();
    }

private:
    QAtomicInt m_writeCount = 0;
    // Before the writer: its last callbacks use it.
    PerUserFileGuard m_fileGuard{QStringLiteral("Alerts")};
    // Last member: it finishes its writes before the rest goes.
    PerUserFileWriter m_writer;
};
