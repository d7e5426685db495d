#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

// Serves a folder as the update repository on loopback, at exactly the paths
// the update client builds from "updateURL": base path + "/" + branch +
// "/mac" + file path (with an empty branch "/beta//mac/update.xml"). Fault
// switches per file let tests break one download in a chosen way.
class UpdateRepositoryServer
{
public:
    enum class Fault {
        None,
        NotFound,  // answers 404
        Corrupt,   // answers 200 with the bytes garbled
        Stall,     // sends nothing until released or stopped
        Truncated, // answers 200 with the first half of the bytes
        Padded,    // answers 200 with the bytes followed by 4 MiB of padding
        Endless,   // answers 200 with a body of no stated length that never ends
        Bomb,      // answers 200 with the file's length header over a stream of 64 MiB
        BombClaimingSize, // the same stream under a header that claims 1 GiB
        // answers 200 in the content coding gzip, whatever the client asked
        // for, with a body of no stated length that inflates to zeros without
        // end (each MiB from some thousand bytes)
        GzipEndless,
    };

    // repositoryPath holds the platform folder's content: update.xml,
    // update.xml.sig and the ".z" files below their manifest paths.
    explicit UpdateRepositoryServer(const QString &repositoryPath, const QString &basePath = QStringLiteral("/beta"),
                                    const QString &branch = QString());
    ~UpdateRepositoryServer();

    UpdateRepositoryServer(const UpdateRepositoryServer &) = delete;
    UpdateRepositoryServer &operator=(const UpdateRepositoryServer &) = delete;

    // Listens on 127.0.0.1 (port 0: chosen by the system); false when the
    // port cannot be bound.
    bool listen(quint16 port = 0);
    void stop();
    quint16 port() const;
    // What "updateURL" must hold to reach this repository.
    QString updateUrl() const;

    void setRepositoryPath(const QString &repositoryPath);
    // path is the file's place in the platform folder, e.g. "/update.xml" or
    // "/MacOS/Quorvane.z". The fault starts after afterServed good answers
    // for that path (e.g. 1: the second request of the manifest is garbled).
    void setFault(const QString &path, Fault fault, int afterServed = 0);
    void clearFaults();
    // Lets every stalled answer go on (with a 503).
    void releaseStalls();
    // Platform-folder paths of every request so far, in arrival order.
    QStringList requestedPaths() const;
    void clearRequestLog();

private:
    struct Answer;
    Answer answer(const std::string &requestPath);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    QString m_basePath;
    QString m_branch;
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stallReleased;
    QString m_repositoryPath;
    struct FaultSwitch {
        Fault fault = Fault::None;
        int goodAnswersLeft = 0;
    };
    QHash<QString, FaultSwitch> m_faults;
    QStringList m_requests;
    bool m_stopping = false;
    quint64 m_releaseGeneration = 0;
};
