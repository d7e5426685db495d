#pragma once

#include "peruserfile.h"

#include <QByteArray>
#include <QString>

// One owner's per-user file through a run: how its load went decides what
// its saves may do.
// - A file read (or missing, or set aside) is saved as usual.
// - A file that is there but could not be read is not written while the
//   owner's content is still what it started with (a close without change
//   writes nothing). The first save of other content first sets the file
//   aside; when that fails, nothing is written to that path in this run, the
//   content stays with the owner and the user is told.
// Every failed save tells the user once per kind until a save succeeds.
// prepare() runs on the owner's thread; finished() on any thread.
class PerUserFileGuard
{
public:
    // kind names the file in plain words in the boxes ("Watchlists").
    explicit PerUserFileGuard(const QString &kind);

    QString kind() const { return m_kind; }

    // After the load. keptAs is the set-aside name for SetAside (the user is
    // told); startContent is what a save right after an Unreadable start
    // would write.
    void loaded(PerUserFile::ReadStatus status, const QString &keptAs = QString(),
                const QByteArray &startContent = QByteArray());
    // A setAside() the owner did itself: an empty keptAs (the rename failed)
    // leaves the file unreadable for this run.
    void setAsideByOwner(const QString &keptAs, const QByteArray &startContent = QByteArray());

    enum class Decision {
        Write, // write bytes to the path now
        Skip,  // nothing to write: the file is left as it is
        Refuse // this path may not be written in this run
    };
    Decision prepare(const QString &path, const QByteArray &bytes);
    // The outcome of a Write: tells the user of a failure, once per kind.
    void finished(bool ok, const QString &error) const;

    // prepare, PerUserFile::write and finished in one. True when the file
    // holds bytes afterwards or was rightly left alone (Skip).
    bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

    bool isHeldBack() const { return m_state != State::Free; }

private:
    enum class State { Free, Unreadable, Refused };
    QString m_kind;
    State m_state = State::Free;
    QByteArray m_startContent;
};
