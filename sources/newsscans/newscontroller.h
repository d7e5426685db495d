#pragma once

#include <peruserfileguard.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class MainWindowBase;
class MarketDataProvider;
class NewsDataModel;
class SecondaryFilterData;

// Owns the signed-in user's news scans: reads them from the per-user
// news-scans file at start and writes it whenever a scan changes, is made or
// is deleted (and when QML asks, and when the main window closes); names,
// creates, finds and deletes scans for QML; holds the quick-filter bounds
// the left panel edits; and opens the stories the scans ask for in news
// windows.
//
// A change is in the file when the call that made it returns: a log-out,
// the day change and a lost connection restart the program without closing
// the window, and a kill runs nothing at all. Only the height of a scan's
// view, which moves with every step of a drag, is written a moment later
// (HeightSaveDelayMs), and by the controller's end at the latest.
//
// The file goes through the per-user-file helper: written atomically, an
// unparsable file set aside, the legacy "_newsscans.xml" adopted only when
// the user has no file of their own.
//
// The main window is its parent. GUI thread only.
class NewsController : public QObject
{
    Q_OBJECT
public:
    // A scan detached into a window of its own, to open once the main
    // window's components exist.
    struct DetachedWindow
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        QString title;
    };

    // The file's name in the save folder, and the legacy name.
    static QString fileName() { return m_fileName; }
    static QString filePath();
    static QString legacyFilePath();
    static const QString LEGACY_FILE_NAME;
    // How long after the last change of a view's height the file is written.
    static constexpr int HeightSaveDelayMs = 500;

    NewsController(MarketDataProvider *provider, MainWindowBase *window);
    // Writes a height change still waiting.
    ~NewsController() override;

    Q_INVOKABLE QString getFreeScanName();
    // Makes a scan of that name at the end of the list and writes the file.
    Q_INVOKABLE QObject *createNew(const QString &name);
    Q_INVOKABLE bool isUnique(const QString &name);
    // Takes the scan out and writes the file; deletes the scan later, so
    // that the scan's own view may ask.
    Q_INVOKABLE void remove(const QString &name);
    Q_INVOKABLE int count();
    Q_INVOKABLE QObject *getModelAt(int index);
    // Creates a scan of that name when none has it.
    Q_INVOKABLE QObject *getModelByName(const QString &s);
    Q_INVOKABLE void saveAll();
    Q_INVOKABLE bool isModelDetached(const QString &name);
    Q_INVOKABLE void setModelDetached(const QString &name, bool detached);

    void loadAll();
    SecondaryFilterData *getSecondaryFilterData() const { return m_sharedFilterData; }
    void openExternalLinkFromNews(const QUrl &url);
    QList<DetachedWindow> pendingWindows() const { return m_pendingWindows; }

signals:
    void scanAdded(int pos);
    void scanDeleted(int pos);
    void dockWidget(QString);

public slots:
    void onOpenUrl(QUrl newsUrl);

private slots:
    void onClose();
    void loadDetachedWidgets();

private:
    // error (if given) is set when the writer could not make the text.
    QByteArray serialize(QString *error = nullptr) const;
    NewsDataModel *makeScan(const QString &name);
    NewsDataModel *findScan(const QString &name) const;
    // Puts a scan in the list, its changes written as they happen.
    void keep(NewsDataModel *scan);
    // Writes the file's text; kept as written when the write succeeds.
    void write(const QByteArray &bytes);
    // A height changed: the file as it stands now, written a moment later.
    void onScanHeightChanged();
    void writePendingHeight();

    static QString m_fileName;

    MainWindowBase *m_window;
    MarketDataProvider *m_provider;
    QList<NewsDataModel *> m_scans;
    SecondaryFilterData *m_sharedFilterData;
    QList<DetachedWindow> m_pendingWindows;
    PerUserFileGuard m_fileGuard{QStringLiteral("News scans")};
    // What the last save wrote: a save of the same text writes nothing.
    QByteArray m_written;
    // The file's text at the last height change, until it is written; taken
    // then, so that what the end of the run tears down never reaches it.
    QByteArray m_pendingHeight;
    QTimer m_heightSave;
};
