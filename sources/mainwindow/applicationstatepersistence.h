#pragma once

#include <peruserfileguard.h>

#include <QByteArray>
#include <QDomDocument>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

class LeftPanelController;
class QSplitter;
class QWidget;
class TabManager;

// The window's part in its per-user application-state document: it writes
// the whole document (left panel, splitter, every tab in the bar's order) and
// the window geometry on every change, and reads them back at start. Nothing
// is written until the second construction stage has put the panel and the
// tabs in place, nor after the window has closed. Moving or resizing one of
// the layout's windows, or dragging the splitter, saves too, once the drag
// has rested: a program that is killed keeps the arrangement the trader last
// left. A change in which a tab moved to another listing is written a moment
// later, once for a whole run of switches (a trader stepping through a list
// with the arrow keys); any other save, the close, sign-out and quitting
// write at once, the waiting switch with them. GUI thread only.
class ApplicationStatePersistence : public QObject
{
    Q_OBJECT
public:
    ApplicationStatePersistence(QWidget *window, QSplitter *splitter, TabManager *tabs, LeftPanelController *panel);

    // The user prefix followed by ".xml"; a legacy file of that name is
    // moved to the save folder.
    void setFileName(const QString &fileName);
    QString filePath() const;
    // Whether a start has a state to restore.
    bool exists() const;

    void setSavingEnabled(bool enabled) { m_savingEnabled = enabled; }
    bool savingEnabled() const { return m_savingEnabled; }
    // Once closed, the window has written its last state: the close lets
    // the panel's undocked windows go, and a later save would drop them.
    // A listing switch still waiting is written first.
    void setClosed(bool closed);

    // Rewrites the document and the geometry, at once, with any listing
    // switch still waiting; a save asked for by a tab's own listing switch
    // (see Hold::Release::WithNextSave) is written LISTING_SAVE_DELAY_MS
    // later instead.
    void save();
    // How long the first of a run of listing switches waits for its write.
    // The wait is not pushed back by the switches that follow: a steady run
    // still writes this often, and a program killed this long after the
    // last switch finds it on file.
    static constexpr int LISTING_SAVE_DELAY_MS = 500;

    // While held, the saves asked for wait; the last release writes once
    // if any was asked for. One user action that changes many tabs writes
    // the document once.
    class Hold
    {
    public:
        enum class Release {
            // The last release writes what waits: at once, or with the
            // listing switches when a tab announced a new listing inside the
            // hold (a watchlist step moving the tabs of its colour).
            Now,
            // What waits is left to the next save, which comes right after
            // the release (a tab that announced its new listing saves once
            // its followers have moved), or to the event loop's next turn
            // when none comes. Used for a tab's announcement of its new
            // listing only: the change it belongs to, and every change held
            // around it, is written LISTING_SAVE_DELAY_MS later.
            WithNextSave
        };
        explicit Hold(ApplicationStatePersistence *state, Release release = Release::Now);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        ApplicationStatePersistence *m_state;
        Release m_release;
    };
    // Moves and resizes of this window (a tab or a panel view undocked into a
    // window of its own) save the layout once they rest. The main window and
    // the splitter are watched from the start.
    void watchWindow(QWidget *window);
    // How long a move, resize or splitter drag has to rest before the layout
    // is saved: long enough that a drag does not write at every step.
    static constexpr int LAYOUT_SAVE_DELAY_MS = 1000;

    // Restores the geometry, the tabs and the left panel. False when the
    // document could not be used (missing, set aside because it could not
    // be opened or did not parse, unreadable): the window then starts as on
    // a first start.
    bool load();

    // Where a window whose saved place is on no screen any more goes on the
    // screen it is given (its available area): its top-left corner, where
    // the title bar is grabbed, on that screen, and no bigger than the
    // screen unless its content needs more. Frame rectangles.
    static QRect placedOnScreen(const QRect &frame, const QRect &available, const QSize &minimum);
    // Puts the window where the bytes of QWidget::saveGeometry() kept in the
    // main settings file say, as long as that place is on a screen; see
    // placedOnScreen() for the rest. Bytes that do not read change nothing.
    static void restoreWindowGeometry(QWidget *window, const QByteArray &saved);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDomDocument document(bool withSizes) const;
    // A window or the splitter moved: the save waits for the drag to rest.
    void layoutMoved();
    // The rested drag's save, unless the layout is back where it is on file.
    void saveMovedLayout();
    // Whether the files hold the window geometry and the document as they
    // stand.
    bool layoutIsOnFile() const;
    // Writes a save that still waits once no hold is left.
    void saveWaiting();
    // A tab announced its new listing and no save of its own followed in
    // that turn: what its followers asked for is written with the switches.
    void endListingSwitch();
    // The write of a listing switch: started by the first of a run, never
    // pushed back.
    void saveSwitchSoon();
    // Writes a listing switch that waits for its timer, now.
    void writeWaitingSwitch();
    // The write itself: the geometry when it changed, and the document.
    void write();

    QWidget *m_window;
    QSplitter *m_splitter;
    TabManager *m_tabs;
    LeftPanelController *m_panel;
    QString m_fileName;
    bool m_savingEnabled = false;
    bool m_closed = false;
    int m_holds = 0;
    bool m_saveWaiting = false;
    // The geometry this object last found or put in the main settings file
    // (it is the key's only writer): a save whose geometry is the same does
    // not read that file again.
    QByteArray m_geometryOnFile;
    bool m_geometryKnown = false;
    // How many times the document was written.
    int m_writes = 0;
    QTimer m_layoutTimer;
    // A tab has announced a new listing: the next save, or the held change
    // it is part of, is a listing switch. Cleared by that save or on the
    // event loop's next turn.
    bool m_listingSwitch = false;
    // A listing switch waits for m_switchTimer to be written.
    bool m_switchWaiting = false;
    QTimer m_switchTimer;
    // How the file started in this run: one that could not be read nor set
    // aside is not replaced in this run.
    PerUserFileGuard m_guard{QStringLiteral("Window layout and tabs")};

    friend class ApplicationStatePersistenceTestAccess;
};
