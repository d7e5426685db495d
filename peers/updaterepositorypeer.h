#pragma once

#include "updaterepositoryserver.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The update repository the peers' executable serves: built at start from a
// bundle's "Contents" folder into a temporary folder. Unless told to offer a
// newer release, its manifest is the bundle's installed one byte for byte, so
// the program finds no update.
class UpdateRepositoryPeer
{
public:
    UpdateRepositoryPeer();
    ~UpdateRepositoryPeer();

    // offerVersion empty: serve the installed manifest; otherwise a manifest
    // of the same files under that version.
    bool start(const QString &contentsPath, const QString &privateKeyPath, const QString &offerVersion = QString(),
               quint16 port = 0, QString *error = nullptr);
    UpdateRepositoryServer *server() const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<UpdateRepositoryServer> m_server;
};
