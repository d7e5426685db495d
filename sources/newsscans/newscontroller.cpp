/*
 * Keeps a list of news scans in step with an XML file and opens the stories they ask for. Loading
 * turns each stored element into a model, and keep() connects its signals, so that a stored change
 * leads back to saveAll(), which writes the whole list when its text differs from the last one
 * written. Height changes take a slower path: their text is made at once and written by a timer.
 * Detached scans found while loading are only recorded, and get their windows when the main window
 * reports its components created.
 */
#include "newscontroller.h"

#include "newsdatamodel.h"

#include <leftpanelcontroller.h>
#include <leftpanelwidgettype.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <newsdatastore.h>
#include <newsparser.h>
#include <peruserfile.h>
#include <profile.h>
#include <secondaryfilterdata.h>
#include <storedxml.h>
#include <storywindow.h>
#include <undockedwidget.h>
#include <utilities.h>
#include <webviewloader.h>

#include <QDebug>
#include <QDesktopServices>
#include <QDomDocument>
#include <QFile>
#include <QQmlContext>
#include <QQuickWidget>
#include <QRandomGenerator>
#include <QWidget>
#include <QXmlStreamWriter>

#include <utility>

// Holds this value only until the constructor puts the user's name into it, so filePath() gives
// the user's file only after a controller has been made.
QString NewsController::m_fileName = QStringLiteral("NewsScans.xml");
const QString NewsController::LEGACY_FILE_NAME = QStringLiteral("_newsscans.xml");

namespace {
const QString namePrefix = QStringLiteral("News Scan ");
constexpr int numberedNames = 999;
} // namespace

QString NewsController::filePath()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + m_fileName;
}

QString NewsController::legacyFilePath()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + LEGACY_FILE_NAME;
}

NewsController::NewsController(MarketDataProvider *provider, MainWindowBase *window)
    : QObject(window)
    , m_window(window)
    , m_provider(provider)
    , m_sharedFilterData(new SecondaryFilterData())
{
    m_heightSave.setSingleShot(true);
    m_heightSave.setInterval(HeightSaveDelayMs);
    connect(&m_heightSave, &QTimer::timeout, this, &NewsController::writePendingHeight);
    // The user "ann" gets "ann_newsscans.xml". This must come before loadAll(), which builds its
    // path from the name.
    m_fileName = Profile::instance()->getProfileUsername() + LEGACY_FILE_NAME;
    Utilities::moveToNewLocation(m_fileName);
    m_sharedFilterData->setParent(this);
    // Done before the signals below are connected: loadDetachedWidgets() needs the window records
    // that loading collects.
    loadAll();
    if (m_window) {
        if (QQuickWidget *leftSide = m_window->getLeftSideWidget())
            leftSide->rootContext()->setContextProperty(QStringLiteral("secondaryFilterData"), m_sharedFilterData);
        connect(m_window, &MainWindowBase::appClosing, this, &NewsController::onClose);
        connect(m_window, &MainWindowBase::componentCreated, this, &NewsController::loadDetachedWidgets);
    }
}

NewsController::~NewsController()
{
    // Writes the text taken at the last height change and serializes nothing, so it does not
    // depend on the state of the scans at this point.
    writePendingHeight();
}

// --- Scans ---------------------------------------------------------------------

NewsDataModel *NewsController::makeScan(const QString &name)
{
    // The new scan belongs to the controller but is not in the list, and its changes are not saved
    // until keep() is called on it.
    auto *scan = new NewsDataModel(m_provider->newsDatastore(), m_provider->listingDatastore(),
                                   m_window ? m_window->getWatchlistController() : nullptr, name, this);
    if (m_window)
        connect(m_window, &MainWindowBase::dayTimeFormatChanged, scan, &NewsDataModel::dayTimeFormatChanged);
    scan->setSharedSecondaryFilterData(m_sharedFilterData);
    return scan;
}

NewsDataModel *NewsController::findScan(const QString &name) const
{
    // Names match by exact case, so "News Scan 1" and "news scan 1" are two scans. When two have
    // the same name, the earlier in the list is found.
    for (NewsDataModel *scan : m_scans) {
        if (QString::compare(scan->title(), name, Qt::CaseSensitive) == 0)
            return scan;
    }
    return nullptr;
}

QString NewsController::getFreeScanName()
{
    // The lowest free number wins: with 1 and 3 taken, the result is "News Scan 2". The name is
    // not reserved, so a second call before createNew() returns the same one.
    for (int n = 1; n <= numberedNames; ++n) {
        const QString name = namePrefix + QString::number(n);
        if (isUnique(name))
            return name;
    }
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // Reached only when all 999 numbered names are taken; random names of eight characters are
    // drawn until one is free.
    for (;;) {
        QString name;
        for (int i = 0; i < 8; ++i)
            name.append(alphabet.at(QRandomGenerator::global()->bounded(alphabet.size())));
        if (isUnique(name))
            return name;
    }
}

void NewsController::keep(NewsDataModel *scan)
{
    // Loading calls this only after a scan has been restored. Connected earlier, a change
    // signalled during the restore could save a list that still lacks the scans not yet read.
    connect(scan, &NewsDataModel::openUrl, this, &NewsController::onOpenUrl);
    connect(scan, &NewsDataModel::storedFormChanged, this, &NewsController::saveAll);
    connect(scan, &NewsDataModel::savedHeightChanged, this, &NewsController::onScanHeightChanged);
    m_scans.append(scan);
}

QObject *NewsController::createNew(const QString &name)
{
    // The name is taken as given. A duplicate could not be reached by name, since findScan() stops
    // at the first match, so uniqueness is for the caller to check.
    NewsDataModel *scan = makeScan(name);
    keep(scan);
    saveAll();
    return scan;
}

bool NewsController::isUnique(const QString &name)
{
    return findScan(name) == nullptr;
}

void NewsController::remove(const QString &name)
{
    NewsDataModel *scan = findScan(name);
    if (!scan)
        return;
    // Out of the list before the save, because the file is written from the list.
    m_scans.removeOne(scan);
    // Gone from the file at once; the scan itself changes nothing more.
    disconnect(scan, nullptr, this, nullptr);
    saveAll();
    // The view that asked may be the scan's own: it goes once the call has
    // returned.
    scan->deleteLater();
}

int NewsController::count()
{
    return m_scans.size();
}

QObject *NewsController::getModelAt(int index)
{
    if (index < 0 || index >= m_scans.size())
        return nullptr;
    return m_scans.at(index);
}

QObject *NewsController::getModelByName(const QString &s)
{
    if (NewsDataModel *scan = findScan(s))
        return scan;
    // Asking for an unknown name therefore has a lasting effect: a scan is added and the file is
    // written.
    return createNew(s);
}

bool NewsController::isModelDetached(const QString &name)
{
    NewsDataModel *scan = findScan(name);
    return scan && scan->detached();
}

void NewsController::setModelDetached(const QString &name, bool detached)
{
    if (NewsDataModel *scan = findScan(name))
        scan->setDetached(detached);
}

// --- The file --------------------------------------------------------------------

void NewsController::loadAll()
{
    Utilities::checkSaveLocation();
    const QString path = filePath();
    PerUserFile::adoptLegacy(legacyFilePath(), path);
    QDomDocument document;
    QString keptAs;
    const PerUserFile::ReadStatus status = PerUserFile::readXml(path, &document, &keptAs);
    m_fileGuard.loaded(status, keptAs, status == PerUserFile::ReadStatus::Unreadable ? serialize() : QByteArray());
    if (status == PerUserFile::ReadStatus::Unreadable) {
        // Opened again only to get the system's error text for the log.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        qCritical().noquote() << QStringLiteral("Failed to open news scan file for loading: ") + file.errorString();
        return;
    }
    // With nothing read, the list stays as it is, which at start means empty.
    if (status != PerUserFile::ReadStatus::Read)
        return;

    const QDomElement root = document.firstChildElement();
    const QDomNodeList scans = root.elementsByTagName(QStringLiteral("newsscan"));
    for (int i = 0; i < scans.size(); ++i) {
        const QDomElement element = scans.at(i).toElement();
        // Made without a name; the stored state comes from deserialize(), so detached() and
        // title() are asked only after it.
        NewsDataModel *scan = makeScan(QString());
        scan->deserialize(element.firstChildElement(QStringLiteral("model")));
        const QDomElement widget = element.firstChildElement(QStringLiteral("widget"));
        if (scan->detached() && !widget.isNull()) {
            DetachedWindow window;
            // A missing or non-numeric attribute becomes 0.
            window.x = widget.attribute(QStringLiteral("x")).toInt();
            window.y = widget.attribute(QStringLiteral("y")).toInt();
            window.width = widget.attribute(QStringLiteral("width")).toInt();
            window.height = widget.attribute(QStringLiteral("height")).toInt();
            window.title = scan->title();
            m_pendingWindows.append(window);
        }
        keep(scan);
    }
}

// Compares against the last text written in this run, not against what was loaded: m_written
// starts empty, so the first save writes even when nothing has changed.
void NewsController::saveAll()
{
    // Whatever height change waits is in what is written now.
    m_heightSave.stop();
    m_pendingHeight.clear();
    QString error;
    const QByteArray bytes = serialize(&error);
    // A text the writer could not make is not written: the file stays as it
    // was, and the user is told as for a full disk.
    if (!error.isEmpty()) {
        m_fileGuard.finished(false, error);
        qCritical().noquote() << QStringLiteral("Failed to open news scan file for saving: ") + error;
        return;
    }
    // QML saves after the changes it makes, which have saved themselves.
    if (bytes != m_written)
        write(bytes);
}

void NewsController::write(const QByteArray &bytes)
{
    Utilities::checkSaveLocation();
    QString error;
    // Remembered only on success, so after a failed write the next save of the same text tries
    // again.
    if (m_fileGuard.write(filePath(), bytes, &error))
        m_written = bytes;
    else
        qCritical().noquote() << QStringLiteral("Failed to open news scan file for saving: ") + error;
}

void NewsController::onScanHeightChanged()
{
    QString error;
    const QByteArray bytes = serialize(&error);
    // An earlier text that still waits is kept, and its timer runs on.
    if (!error.isEmpty())
        return;
    // Back where the file has it: nothing waits any more.
    m_pendingHeight = bytes == m_written ? QByteArray() : bytes;
    if (m_pendingHeight.isEmpty())
        m_heightSave.stop();
    else
        m_heightSave.start();
}

void NewsController::writePendingHeight()
{
    m_heightSave.stop();
    // The waiting text is emptied as it is handed over, so the timer and the destructor cannot
    // both write it.
    if (!m_pendingHeight.isEmpty())
        write(std::exchange(m_pendingHeight, QByteArray()));
}

// Even an empty list gives a declaration and a root element, which is why an empty m_pendingHeight
// can stand for "nothing waits".
QByteArray NewsController::serialize(QString *error) const
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("newsscans"));
    for (const NewsDataModel *scan : qAsConst(m_scans)) {
        writer.writeStartElement(QStringLiteral("newsscan"));
        writer.writeStartElement(QStringLiteral("model"));
        scan->serialize(writer);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    StoredXml::finished(writer, error);
    return bytes;
}

void NewsController::onClose()
{
    saveAll();
}

// --- Windows ---------------------------------------------------------------------

void NewsController::loadDetachedWidgets()
{
    // Emptied as it is taken, so a repeated signal does not detach the same scans twice.
    const QList<DetachedWindow> pending = std::exchange(m_pendingWindows, {});
    LeftPanelController *panel = m_window ? m_window->getLeftPanelController() : nullptr;
    if (!panel)
        return;
    for (const DetachedWindow &record : pending) {
        panel->detachWidget(record.title, LeftPanelWidgetType::NewsScanWidget);
        UndockedWidget *window = panel->getDetachedWidget(record.title, LeftPanelWidgetType::NewsScanWidget);
        // Without a window there is nothing to place; the remaining records are still handled.
        if (!window)
            continue;
        window->resize(record.width, record.height);
        window->move(record.x, record.y);
    }
}

void NewsController::onOpenUrl(QUrl newsUrl)
{
    StoryWindow *view = WebViewLoader::createStoryWindow();
    if (!view)
        return;
    // Closed news windows are let go.
    view->setAttribute(Qt::WA_DeleteOnClose);
    auto *parser = new NewsParser(newsUrl.toString(), view);
    connect(parser, &NewsParser::HTMLcontentChanged, this, [view, parser] {
        // The window stays hidden until the parser has content, and is filled before it is shown.
        view->setHtml(parser->getHTMLcontent());
        view->show();
    });
    // Hidden when the main window closes, and let go with it: a story's web
    // page still alive when the application object goes outlives the web
    // engine's profile (a log-out or a restart ends the program without
    // closing the main window).
    if (m_window) {
        // Both connections have the view as their context, so they end when the user closes it and
        // it is deleted; the main window's end then does not delete it a second time.
        connect(m_window, &MainWindowBase::closeNewsBoxes, view, &QWidget::hide);
        connect(m_window, &QObject::destroyed, view, [view] { delete view; });
    }
}

void NewsController::openExternalLinkFromNews(const QUrl &url)
{
    // Only web addresses leave for the system browser.
    const QString scheme = url.scheme().toLower();
    // A relative address such as "story/1" has an empty scheme and is refused too.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qWarning().noquote() << QStringLiteral("A news link with the scheme \"%1\" was not opened.").arg(scheme);
        return;
    }
    QDesktopServices::openUrl(url);
}
