/*
 * Turns a bundle's folder into a served update repository in one start() call: check the temporary
 * folder, build the files, then listen. A failing step ends the call with false, and the steps
 * handled here put a message in error when the caller passed one. server() gives a null pointer
 * until a server has been made.
 */
#include "updaterepositorypeer.h"

#include <QFile>

#include <updateconstants.h>
#include <updaterepositorybuilder.h>

UpdateRepositoryPeer::UpdateRepositoryPeer() = default;
UpdateRepositoryPeer::~UpdateRepositoryPeer() = default;

bool UpdateRepositoryPeer::start(const QString &contentsPath, const QString &privateKeyPath,
                                 const QString &offerVersion, quint16 port, QString *error)
{
    if (!m_folder.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder for the update repository");
        return false;
    }
    const QString repository = m_folder.path();
    bool built = false;
    if (offerVersion.isEmpty()) {
        QFile installed(contentsPath + QStringLiteral("/MacOS/") + UpdateConstants::UPDATE_FILENAME);
        if (!installed.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read ") + installed.fileName();
            return false;
        }
        built = UpdateRepositoryBuilder::buildRepository(contentsPath, installed.readAll(), repository,
                                                         privateKeyPath, error);
    } else {
        built = UpdateRepositoryBuilder::buildRepository(contentsPath, repository, offerVersion, privateKeyPath,
                                                         error);
    }
    if (!built)
        return false;
    // m_server is declared after m_folder, so it is destroyed first and has stopped before the
    // folder it serves is removed.
    m_server = std::make_unique<UpdateRepositoryServer>(repository);
    if (!m_server->listen(port)) {
        if (error)
            *error = QStringLiteral("cannot listen for the update repository");
        // After a failed listen server() must give null rather than a server without a port.
        m_server.reset();
        return false;
    }
    return true;
}

UpdateRepositoryServer *UpdateRepositoryPeer::server() const
{
    return m_server.get();
}
