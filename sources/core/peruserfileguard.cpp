/*
 * Carries the outcome of a load over to the saves that follow. The load sets m_state, prepare()
 * turns that state and the new bytes into a decision, and finished() passes a write's outcome to
 * the notices. write() chains the three steps; a caller that writes the file itself calls
 * prepare() first and finished() only after a Write. finished() reads nothing but m_kind, so it
 * needs no lock against prepare().
 */
#include "peruserfileguard.h"

#include "peruserfilenotices.h"

#include <QDebug>
#include <QFileInfo>

PerUserFileGuard::PerUserFileGuard(const QString &kind)
    : m_kind(kind)
{
}

void PerUserFileGuard::loaded(PerUserFile::ReadStatus status, const QString &keptAs, const QByteArray &startContent)
{
    // A path refused stays refused while it cannot be read; read, gone or
    // set aside at a later load, it is the owner's again.
    if (m_state == State::Refused && status == PerUserFile::ReadStatus::Unreadable)
        return;
    switch (status) {
    case PerUserFile::ReadStatus::Missing:
    case PerUserFile::ReadStatus::Read:
        m_state = State::Free;
        break;
    case PerUserFile::ReadStatus::SetAside:
        m_state = State::Free;
        PerUserFileNotices::setAside(m_kind, keptAs);
        break;
    case PerUserFile::ReadStatus::Unreadable:
        m_state = State::Unreadable;
        m_startContent = startContent;
        break;
    }
}

void PerUserFileGuard::setAsideByOwner(const QString &keptAs, const QByteArray &startContent)
{
    // In the Refused state an empty name changes nothing, because loaded() returns early for
    // Unreadable.
    loaded(keptAs.isEmpty() ? PerUserFile::ReadStatus::Unreadable : PerUserFile::ReadStatus::SetAside, keptAs,
           startContent);
}

PerUserFileGuard::Decision PerUserFileGuard::prepare(const QString &path, const QByteArray &bytes)
{
    switch (m_state) {
    case State::Free:
        return Decision::Write;
    case State::Refused:
        return Decision::Refuse;
    case State::Unreadable:
        break;
    }
    // The state stays Unreadable here, so a later save with other bytes still goes through the
    // set-aside below.
    if (bytes == m_startContent)
        return Decision::Skip;
    if (QFileInfo::exists(path)) {
        const QString keptAs = PerUserFile::setAside(path, QStringLiteral("it could not be read at start"));
        if (keptAs.isEmpty()) {
            // From here prepare() answers Refuse without trying the rename again, until a later
            // load ends in a status other than Unreadable.
            m_state = State::Refused;
            qCritical().noquote() << QStringLiteral("%1 is not saved in this run: %2 could not be read and could "
                                                    "not be set aside")
                                         .arg(m_kind, path);
            PerUserFileNotices::saveFailed(
                m_kind, QStringLiteral("the saved file could not be read at start and could not be moved aside, "
                                       "so it is left untouched"));
            return Decision::Refuse;
        }
        PerUserFileNotices::setAside(m_kind, keptAs);
    }
    // Freed before the write itself: the old file is out of the way, so even if that write fails,
    // the next save goes straight to Write.
    m_state = State::Free;
    m_startContent.clear();
    return Decision::Write;
}

void PerUserFileGuard::finished(bool ok, const QString &error) const
{
    if (ok)
        PerUserFileNotices::saveSucceeded(m_kind);
    else
        PerUserFileNotices::saveFailed(m_kind, PerUserFileNotices::plainReason(error));
}

bool PerUserFileGuard::write(const QString &path, const QByteArray &bytes, QString *error)
{
    switch (prepare(path, bytes)) {
    case Decision::Skip:
        // finished() is not called, so a failure already noted for this kind stays noted.
        return true;
    case Decision::Refuse:
        if (error)
            *error = QStringLiteral("the file could not be read at start and could not be set aside");
        return false;
    case Decision::Write:
        break;
    }
    QString why;
    const bool ok = PerUserFile::write(path, bytes, &why);
    finished(ok, why);
    if (error)
        *error = why;
    return ok;
}
