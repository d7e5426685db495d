#include "applicationstatepersistence.h"

#include "applicationstatefile.h"
#include "tabmanager.h"

#include <centralwidget.h>
#include <leftpanelcontroller.h>
#include <profile.h>
#include <settings.h>
#include <utilities.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDomDocument>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMargins>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTabWidget>
#include <QVector>
#include <QWidget>

namespace {
QDomElement firstDescendant(const QDomElement &root, const QString &name)
{
    if (root.isNull())
        return QDomElement();
    return root.elementsByTagName(name).at(0).toElement();
}

// What saveGeometry() recorded (its third version): the window's own
// rectangle, the one a maximized or full-screen window goes back to, and
// those two states.
struct SavedGeometry {
    QRect geometry;
    QRect normal;
    bool maximized = false;
    bool fullScreen = false;
};

bool readSavedGeometry(const QByteArray &saved, SavedGeometry *out)
{
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    if (magic != 0x1D9D0CB || major < 3)
        return false;
    QRect frame;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    stream >> frame >> out->normal >> screen >> maximized >> fullScreen >> screenWidth >> out->geometry;
    out->maximized = maximized;
    out->fullScreen = fullScreen;
    return stream.status() == QDataStream::Ok;
}

bool onAScreen(const QPoint &point)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen->geometry().contains(point))
            return true;
    }
    return false;
}
}

// Restores the window as saveGeometry() left it, to the pixel, as long as its
// top-left corner is still on a screen: restoreGeometry() moves a window
// whose top lies less than a title bar's height below the screen's top down
// by the difference, so a window kept near the top came back lower after
// every restart. Otherwise (a monitor unplugged since) Qt's restore has
// picked a screen but keeps the right edge of a window wider than it in
// sight, not the left one, and may leave the window bigger than the screen:
// the window is placed on that screen in full.
void ApplicationStatePersistence::restoreWindowGeometry(QWidget *window, const QByteArray &saved)
{
    if (saved.isEmpty())
        return;
    SavedGeometry recorded;
    const bool read = readSavedGeometry(saved, &recorded);
    const bool filling = recorded.maximized || recorded.fullScreen;
    if (read && filling && recorded.normal.isValid() && onAScreen(recorded.normal.topLeft())) {
        // Maximized on the screen of the rectangle it goes back to, as
        // restoreGeometry() does, but with that rectangle as it was.
        window->setGeometry(recorded.normal);
        window->setWindowState(window->windowState()
                               | (recorded.fullScreen ? Qt::WindowFullScreen : Qt::WindowMaximized));
        return;
    }
    // An older form, or a window whose place is gone: Qt's own restore.
    if (!window->restoreGeometry(saved))
        return;
    // Qt takes whatever place the bytes hold, up to where its rectangles
    // overflow: a window past any reach (maximized, the place it goes back
    // to) starts from its screen's corner.
    const QPoint corner = window->pos();
    if (corner.x() < -QWIDGETSIZE_MAX || corner.x() > QWIDGETSIZE_MAX || corner.y() < -QWIDGETSIZE_MAX
        || corner.y() > QWIDGETSIZE_MAX) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        window->move(screen ? screen->availableGeometry().topLeft() : QPoint());
    }
    if (filling)
        return;
    const bool known = read && recorded.geometry.isValid();
    if (known && onAScreen(recorded.geometry.topLeft())) {
        window->setGeometry(recorded.geometry);
        return;
    }
    // Without a rectangle of its own to go by (an older form, or one that
    // does not read) Qt's place stands as long as it is in reach: Qt keeps
    // only some of the window on a screen, not the corner it is moved by.
    if (!known && onAScreen(window->geometry().topLeft()))
        return;
    QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QSize minimum = window->minimumSize().grownBy(margins);
    window->setGeometry(placedOnScreen(frame, screen->availableGeometry(), minimum).marginsRemoved(margins));
}

QRect ApplicationStatePersistence::placedOnScreen(const QRect &frame, const QRect &available, const QSize &minimum)
{
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()).expandedTo(minimum));
    // A window that cannot fit hangs out on the right and below, never on
    // the side of its title bar's start.
    placed.moveLeft(qMax(available.left(), qMin(placed.left(), available.right() + 1 - placed.width())));
    placed.moveTop(qMax(available.top(), qMin(placed.top(), available.bottom() + 1 - placed.height())));
    return placed;
}

ApplicationStatePersistence::ApplicationStatePersistence(QWidget *window, QSplitter *splitter, TabManager *tabs,
                                                         LeftPanelController *panel)
    : QObject(window)
    , m_window(window)
    , m_splitter(splitter)
    , m_tabs(tabs)
    , m_panel(panel)
{
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(LAYOUT_SAVE_DELAY_MS);
    connect(&m_layoutTimer, &QTimer::timeout, this, &ApplicationStatePersistence::saveMovedLayout);
    m_switchTimer.setSingleShot(true);
    m_switchTimer.setInterval(LISTING_SAVE_DELAY_MS);
    connect(&m_switchTimer, &QTimer::timeout, this, &ApplicationStatePersistence::writeWaitingSwitch);
    // A program that quits without closing the window (the session ends, a
    // restart after a lost connection) still leaves the last listing on file.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ApplicationStatePersistence::writeWaitingSwitch);
    // Only a drag of the handle: the sizes the window gives the splitter as
    // it is shown or resized are no choice of the trader's.
    connect(m_splitter, &QSplitter::splitterMoved, this, &ApplicationStatePersistence::layoutMoved);
    watchWindow(m_window);
}

void ApplicationStatePersistence::watchWindow(QWidget *window)
{
    if (window)
        window->installEventFilter(this);
}

bool ApplicationStatePersistence::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Move && event->type() != QEvent::Resize)
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // A docked tab follows the main window's own size; a window not yet
    // shown is still being placed by the program.
    if (!widget || !widget->isWindow() || !widget->isVisible())
        return QObject::eventFilter(watched, event);
    bool changed = false;
    if (event->type() == QEvent::Move)
        changed = static_cast<QMoveEvent *>(event)->oldPos() != static_cast<QMoveEvent *>(event)->pos();
    else {
        const auto *resize = static_cast<QResizeEvent *>(event);
        changed = resize->oldSize().isValid() && resize->oldSize() != resize->size();
    }
    if (changed)
        layoutMoved();
    return QObject::eventFilter(watched, event);
}

void ApplicationStatePersistence::layoutMoved()
{
    if (!m_savingEnabled || m_closed)
        return;
    m_layoutTimer.start();
}

void ApplicationStatePersistence::saveMovedLayout()
{
    if (!layoutIsOnFile())
        save();
}

bool ApplicationStatePersistence::layoutIsOnFile() const
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    const QString key = ApplicationStateFile::geometryKey(Profile::instance()->getProfileUsername());
    if (settings.value(key).toByteArray() != m_window->saveGeometry())
        return false;
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) && file.readAll() == ApplicationStateFile::bytesOf(document(true));
}

void ApplicationStatePersistence::setFileName(const QString &fileName)
{
    // A switch that waits belongs to the user of the file it was asked for.
    if (!m_fileName.isEmpty())
        writeWaitingSwitch();
    m_fileName = fileName;
    // Another user's file: another geometry key.
    m_geometryKnown = false;
    Utilities::moveToNewLocation(m_fileName);
}

QString ApplicationStatePersistence::filePath() const
{
    return ApplicationStateFile(Utilities::getSaveLocation(), m_fileName).path();
}

bool ApplicationStatePersistence::exists() const
{
    return ApplicationStateFile(Utilities::getSaveLocation(), m_fileName).exists();
}

ApplicationStatePersistence::Hold::Hold(ApplicationStatePersistence *state, Release release)
    : m_state(state)
    , m_release(release)
{
    ++m_state->m_holds;
}

ApplicationStatePersistence::Hold::~Hold()
{
    ApplicationStatePersistence *state = m_state;
    // Whatever else the held change did, a tab moved to another listing in
    // it: the change is written with the switches.
    if (m_release == Release::WithNextSave)
        state->m_listingSwitch = true;
    if (--state->m_holds > 0)
        return;
    if (m_release == Release::WithNextSave) {
        // The announcing tab's own save comes right after this; when none
        // does, the next turn hands on what the followers asked for.
        QTimer::singleShot(0, state, &ApplicationStatePersistence::endListingSwitch);
        return;
    }
    if (!state->m_saveWaiting) {
        state->m_listingSwitch = false;
        return;
    }
    state->saveWaiting();
}

void ApplicationStatePersistence::saveWaiting()
{
    if (m_holds > 0 || !m_saveWaiting)
        return;
    save();
}

void ApplicationStatePersistence::endListingSwitch()
{
    if (!m_listingSwitch || m_holds > 0)
        return;
    m_listingSwitch = false;
    if (!m_saveWaiting || !m_savingEnabled || m_closed)
        return;
    saveSwitchSoon();
}

void ApplicationStatePersistence::setClosed(bool closed)
{
    if (closed)
        writeWaitingSwitch();
    m_closed = closed;
}

void ApplicationStatePersistence::save()
{
    if (!m_savingEnabled || m_closed) {
        // A switch that could not be saved is no switch for a later save.
        if (m_holds == 0)
            m_listingSwitch = false;
        return;
    }
    if (m_holds > 0) {
        m_saveWaiting = true;
        return;
    }
    if (m_listingSwitch) {
        m_listingSwitch = false;
        saveSwitchSoon();
        return;
    }
    write();
}

void ApplicationStatePersistence::saveSwitchSoon()
{
    m_saveWaiting = false;
    // Started by the first switch of a run only: a trader who keeps
    // stepping still has the file follow every LISTING_SAVE_DELAY_MS.
    if (!m_switchWaiting)
        m_switchTimer.start();
    m_switchWaiting = true;
}

void ApplicationStatePersistence::writeWaitingSwitch()
{
    // Followers that moved on an announcement whose turn has not ended yet
    // wait too.
    const bool announced = m_listingSwitch && m_saveWaiting;
    if (!(m_switchWaiting || announced) || !m_savingEnabled || m_closed)
        return;
    if (m_holds > 0) {
        // Under a hold (a box the trader answers inside a held change): its
        // release writes.
        m_switchTimer.stop();
        m_switchWaiting = false;
        m_saveWaiting = true;
        return;
    }
    m_listingSwitch = false;
    write();
}

void ApplicationStatePersistence::write()
{
    m_saveWaiting = false;
    // Whatever a drag or a listing switch waited for goes into this save.
    m_layoutTimer.stop();
    m_switchTimer.stop();
    m_switchWaiting = false;
    const QByteArray geometry = m_window->saveGeometry();
    if (!m_geometryKnown || geometry != m_geometryOnFile) {
        // The window geometry goes into the main settings file, beside the
        // document. That file is rewritten and synced to disk whenever a
        // value is set: a geometry that did not change is not set again.
        Settings settings(Utilities::getMainSettingsFilePath());
        const QString key = ApplicationStateFile::geometryKey(Profile::instance()->getProfileUsername());
        if (settings.value(key).toByteArray() != geometry)
            settings.setValue(key, geometry);
        m_geometryOnFile = geometry;
        m_geometryKnown = true;
    }
    Utilities::checkSaveLocation();
    ApplicationStateFile(Utilities::getSaveLocation(), m_fileName).write(document(true), &m_guard);
    ++m_writes;
}

QDomDocument ApplicationStatePersistence::document(bool withSizes) const
{
    QDomDocument document;
    QDomElement application = document.createElement(QStringLiteral("application"));
    QDomElement leftPart = document.createElement(QStringLiteral("leftPart"));
    QDomElement rightPart = document.createElement(QStringLiteral("rightPart"));
    // The splitter's sizes change as the window is shown: they do not tell
    // whether the user changed anything.
    if (withSizes) {
        const QList<int> sizes = m_splitter->sizes();
        leftPart.setAttribute(QStringLiteral("width"), QString::number(sizes.value(0)));
        rightPart.setAttribute(QStringLiteral("width"), QString::number(sizes.value(1)));
    }
    document.appendChild(application);
    application.appendChild(leftPart);
    application.appendChild(rightPart);
    // In the bar's order: the next start builds the tabs in document order,
    // so a tab the trader dragged elsewhere, or one opened after an older
    // one closed, comes back where it was.
    for (CentralWidget *tab : m_tabs->tabsInBarOrder()) {
        QDomElement element = document.createElement(QStringLiteral("centralWidget"));
        rightPart.appendChild(element);
        tab->saveToNode(document, element);
    }
    m_panel->saveAll(document, leftPart);
    return document;
}

bool ApplicationStatePersistence::load()
{
    const ApplicationStateFile file(Utilities::getSaveLocation(), m_fileName);
    QDomDocument document;
    QString keptAs;
    const PerUserFile::ReadStatus status = file.read(&document, &keptAs);
    // One that could not be set aside stays as it is: the guard refuses to
    // write over it and tells the user at the first save, which the first
    // tab of a start without a state makes.
    m_guard.loaded(status, keptAs);
    if (status == PerUserFile::ReadStatus::Missing || status == PerUserFile::ReadStatus::Unreadable)
        return false;

    {
        // The window geometry, from the main settings file.
        const QString prefix = Profile::instance()->getProfileUsername();
        Settings settings(Utilities::getMainSettingsFilePath());
        ApplicationStateFile::moveLegacyGeometry(settings, prefix);
        restoreWindowGeometry(m_window, settings.value(ApplicationStateFile::geometryKey(prefix)).toByteArray());
    }
    if (status == PerUserFile::ReadStatus::SetAside)
        return false;

    const QDomElement root = document.firstChildElement();
    const QDomElement rightPart = firstDescendant(root, QStringLiteral("rightPart"));
    QVector<QDomElement> tabElements;
    if (!rightPart.isNull()) {
        const QDomNodeList found = rightPart.elementsByTagName(QStringLiteral("centralWidget"));
        for (int i = 0; i < found.size(); ++i)
            tabElements.append(found.at(i).toElement());
    }
    for (QDomElement &element : tabElements)
        m_tabs->restoreTab(element);
    m_tabs->tabWidget()->setCurrentIndex(0);

    const QDomElement leftPart = firstDescendant(root, QStringLiteral("leftPart"));
    m_panel->loadAll(leftPart);
    const QString width = QStringLiteral("width");
    if (leftPart.hasAttribute(width) && rightPart.hasAttribute(width))
        m_splitter->setSizes({leftPart.attribute(width).toInt(nullptr, 10), rightPart.attribute(width).toInt(nullptr, 10)});
    return true;
}
