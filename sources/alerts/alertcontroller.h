#pragma once

#include <listingid.h>
#include <peruserfileguard.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

class AlertBoxModel;
class LeftPanelController;
class ListingDatastore;
class QDateTime;
class QDomElement;

// Every price alert of the signed-in user: the alert boxes of the left panel
// and one chart alert model per symbol. It feeds the live values of the
// listing store to them, opens a box's left-panel widget when one of its
// alerts fires, re-arms and expires alerts every 10 s, and keeps them all in
// the per-user alerts file, which it reads once at start and rewrites after
// every change. GUI thread only: the store's change timer calls checkForAlert
// on the GUI thread with no store lock held.
class AlertController : public QObject
{
    Q_OBJECT

public:
    // leftPanel is the window's left-panel controller, where a firing box
    // opens its widget. It may be null (no panel to open widgets in).
    AlertController(ListingDatastore *store, LeftPanelController *leftPanel, QObject *parent = nullptr);
    // Deletes every model without saving.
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
    // Writes the whole alerts file; nothing while the file is being read, and
    // once at the end when asked for during a batch of live values.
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
    void checkForAlert(ListingId listingId, QList<int> fieldIds, QVariantList values);
    void timerTimeout();
    void requestNewAlert();

signals:
    void alert(const QString &type, const QString &compare, const QString &symbol, float target, float alert_value,
               const QString &message, bool showPopup, bool playSound);

private:
    void loadAll();
    static QStringList loadColumnRoles(const QDomElement &element);
    static void loadAlertModelItem(AlertBoxModel *model, const QDomElement &element, const QDateTime &now);
    AlertBoxModel *createModel(const QString &title);
    // Runs one model through the batch's usable pairs; true when it fired.
    bool checkModel(AlertBoxModel *model, const ListingId &listingId, const QList<int> &fieldIds,
                    const QVariantList &values);
    void openPanelWidget(const QString &title);
    void writeFile();
    QByteArray serialize() const;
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
    // Inside a batch of live values a firing asks for a save; the file is
    // written once, when the batch is done.
    bool m_inBatch = false;
    bool m_savePending = false;
    PerUserFileGuard m_fileGuard{QStringLiteral("Alerts")};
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
    int fileWriteCount() const { return m_writeCount; }

private:
    int m_writeCount = 0;
};
