/*
 * Tells the user about set-aside files and failed saves through message boxes opened later from
 * the event loop. Callers on any thread change one shared State under its mutex, then post a call
 * that shows the box. Set-aside lines gather until their box opens, while a failed kind is
 * remembered so that its box is not repeated until saveSucceeded() forgets it.
 */
#include "peruserfilenotices.h"

#include "messagepresenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <functional>

namespace {

struct State {
    QMutex mutex;
    QStringList waitingSetAside; // lines of the next set-aside box
    bool setAsideQueued = false;
    QSet<QString> failedKinds; // told once until a save succeeds
};

State &state()
{
    static State s;
    return s;
}

// The box opens from the event loop: a save may fail deep in a model's
// update, or on the writer's thread.
void post(const std::function<void()> &show)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Runs show on the thread app lives in, whichever thread posted it.
    QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

// Boxes are widgets: a program without them (a tool, a test on a
// QCoreApplication) keeps the log line alone.
void showBox(const QString &title, const QString &text)
{
    // Only the widget presenter needs a QApplication; another presenter gets the notice even
    // without one.
    if (dynamic_cast<WidgetMessagePresenter *>(MessagePresenter::instance())
        && !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning().noquote() << title + QStringLiteral(": ") + text;
        return;
    }
    MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, title, text);
}

} // namespace

QString PerUserFileNotices::setAsideTitle()
{
    return QStringLiteral("Saved files");
}

QString PerUserFileNotices::setAsideText(const QStringList &lines)
{
    return QStringLiteral("Some of your saved files could not be read. Quorvane started without them and kept "
                          "each one under a new name in its folder, so nothing in them is lost:\n\n")
        + lines.join(QLatin1Char('\n'));
}

QString PerUserFileNotices::saveFailedTitle()
{
    return QStringLiteral("Changes not saved");
}

QString PerUserFileNotices::saveFailedText(const QString &kind, const QString &why)
{
    // Kind "Watchlists" gives "Changes to your watchlists cannot be saved". Passing both arguments
    // in one arg() call keeps a "%1" inside why from being replaced.
    return QStringLiteral("Changes to your %1 cannot be saved: %2.\n\nQuorvane keeps them while it runs and tries "
                          "again at your next change and when it closes. Your saved file is left as it was.")
        .arg(kind.toLower(), why);
}

QString PerUserFileNotices::plainReason(const QString &error)
{
    // The first text is the one PerUserFile::write builds for a short write: "only 10 of 20 bytes
    // could be written" becomes "the disk is full".
    if (error.contains(QLatin1String("bytes could be written")) || error.contains(QLatin1String("No space"))
        || error.contains(QLatin1String("too large"), Qt::CaseInsensitive))
        return QStringLiteral("the disk is full");
    if (error.isEmpty())
        return QStringLiteral("the file could not be written");
    return QStringLiteral("the file could not be written (%1)").arg(error);
}

void PerUserFileNotices::setAside(const QString &kind, const QString &keptAs)
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    s.waitingSetAside.append(QStringLiteral("%1: kept as %2").arg(kind, QFileInfo(keptAs).fileName()));
    // Three files set aside before the box opens give one box with three lines.
    if (s.setAsideQueued)
        return;
    s.setAsideQueued = true;
    locker.unlock();
    post(&PerUserFileNotices::showSetAside);
}

void PerUserFileNotices::showSetAside()
{
    State &s = state();
    QStringList lines;
    {
        QMutexLocker locker(&s.mutex);
        // Taking the lines and clearing the flag under one lock means a line added afterwards
        // queues a box of its own.
        lines.swap(s.waitingSetAside);
        s.setAsideQueued = false;
    }
    if (!lines.isEmpty())
        showBox(setAsideTitle(), setAsideText(lines));
}

void PerUserFileNotices::saveFailed(const QString &kind, const QString &why)
{
    State &s = state();
    {
        QMutexLocker locker(&s.mutex);
        // Test and insert share one lock, so two saves of a kind failing together post one box.
        if (s.failedKinds.contains(kind))
            return;
        s.failedKinds.insert(kind);
    }
    const QString title = saveFailedTitle();
    const QString text = saveFailedText(kind, why);
    // Captured by value, since the lambda runs after this function has returned.
    post([title, text] { showBox(title, text); });
}

void PerUserFileNotices::saveSucceeded(const QString &kind)
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    s.failedKinds.remove(kind);
}

void PerUserFileNotices::resetForTest()
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    s.waitingSetAside.clear();
    s.failedKinds.clear();
    // A box already posted still opens, with whatever waits then.
}
