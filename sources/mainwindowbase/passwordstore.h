#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Where the remembered sign-in password is kept: the desktop's secret store,
// one entry for the save folder, never the settings file. Every call answers
// later through its callback, on the calling thread and never inside the
// call; an answer whose context object has gone is dropped. The real store
// is the Secret Service (KeychainPasswordStore); a test installs its own.
class PasswordStore
{
public:
    enum class Result {
        Done,       // read, written or removed
        NotFound,   // there is no such entry
        Unavailable // no secret store answered, or it refused
    };
    using ReadCallback = std::function<void(Result result, const QString &password)>;
    using Callback = std::function<void(Result result)>;

    virtual ~PasswordStore();

    virtual void read(const QString &entry, QObject *context, ReadCallback done) = 0;
    virtual void write(const QString &entry, const QString &password, QObject *context, Callback done) = 0;
    virtual void remove(const QString &entry, QObject *context, Callback done) = 0;

    // The entry of this save folder.
    static QString entryName();

    static PasswordStore *instance();
    // Takes over the store; nullptr brings back the Secret Service.
    static void install(std::unique_ptr<PasswordStore> store);
};
