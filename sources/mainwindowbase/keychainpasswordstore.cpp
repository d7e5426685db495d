#include "keychainpasswordstore.h"

#include <QDebug>
#include <QPointer>

#include <qt5keychain/keychain.h>

const QString KeychainPasswordStore::SERVICE = QStringLiteral("Quorvane");

namespace {

PasswordStore::Result resultOf(const QKeychain::Job *job, const char *what)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return PasswordStore::Result::Done;
    case QKeychain::EntryNotFound:
        return PasswordStore::Result::NotFound;
    default:
        // The text names the store's trouble, never the secret.
        qWarning().noquote() << QStringLiteral("The password store could not %1 the remembered password: %2")
                                    .arg(QLatin1String(what), job->errorString());
        return PasswordStore::Result::Unavailable;
    }
}

template<typename Job>
Job *startJob(const QString &entry)
{
    auto *job = new Job(KeychainPasswordStore::SERVICE);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entry);
    return job;
}

} // namespace

void KeychainPasswordStore::read(const QString &entry, QObject *context, ReadCallback done)
{
    auto *job = startJob<QKeychain::ReadPasswordJob>(entry);
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [guard, guarded, done](QKeychain::Job *finished) {
        const Result result = resultOf(finished, "read");
        if ((guarded && !guard) || !done)
            return;
        done(result, result == Result::Done ? static_cast<QKeychain::ReadPasswordJob *>(finished)->textData()
                                            : QString());
    });
    job->start();
}

void KeychainPasswordStore::write(const QString &entry, const QString &password, QObject *context, Callback done)
{
    auto *job = startJob<QKeychain::WritePasswordJob>(entry);
    job->setTextData(password);
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [guard, guarded, done](QKeychain::Job *finished) {
        const Result result = resultOf(finished, "store");
        if ((guarded && !guard) || !done)
            return;
        done(result);
    });
    job->start();
}

void KeychainPasswordStore::remove(const QString &entry, QObject *context, Callback done)
{
    auto *job = startJob<QKeychain::DeletePasswordJob>(entry);
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [guard, guarded, done](QKeychain::Job *finished) {
        Result result = resultOf(finished, "remove");
        if ((guarded && !guard) || !done)
            return;
        done(result);
    });
    job->start();
}
