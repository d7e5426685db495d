#pragma once

#include <passwordstore.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// The password store of the tests: entries in memory, each answer from the
// event loop as the Secret Service gives it. It can also play a desktop
// without a secret store, one that answers late, and one that reads but
// refuses to keep anything (a keyring without its default collection).
class FakePasswordStore : public PasswordStore
{
public:
    QHash<QString, QString> entries;
    bool available = true;
    bool refuseWrites = false;
    int answerDelayMs = 0;
    // "read", "write" and "remove", in the order they were asked.
    QStringList calls;

    // Installs a fresh store and returns it; it lives until the next install.
    static FakePasswordStore *install()
    {
        auto store = std::make_unique<FakePasswordStore>();
        FakePasswordStore *installed = store.get();
        PasswordStore::install(std::move(store));
        return installed;
    }

    void read(const QString &entry, QObject *context, ReadCallback done) override
    {
        calls << QStringLiteral("read");
        later(context, [this, entry, done](bool report) {
            const Result result = !available ? Result::Unavailable
                : entries.contains(entry)    ? Result::Done
                                             : Result::NotFound;
            if (report && done)
                done(result, result == Result::Done ? entries.value(entry) : QString());
        });
    }

    void write(const QString &entry, const QString &password, QObject *context, Callback done) override
    {
        calls << QStringLiteral("write");
        later(context, [this, entry, password, done](bool report) {
            const bool kept = available && !refuseWrites;
            if (kept)
                entries.insert(entry, password);
            if (report && done)
                done(kept ? Result::Done : Result::Unavailable);
        });
    }

    void remove(const QString &entry, QObject *context, Callback done) override
    {
        calls << QStringLiteral("remove");
        later(context, [this, entry, done](bool report) {
            const bool found = available && entries.remove(entry) > 0;
            if (report && done)
                done(!available ? Result::Unavailable : found ? Result::Done : Result::NotFound);
        });
    }

private:
    // The store does its part in any case; the answer reaches only a caller
    // whose context is still there.
    void later(QObject *context, std::function<void(bool report)> step)
    {
        const bool guarded = context != nullptr;
        QPointer<QObject> guard(context);
        QTimer::singleShot(answerDelayMs, &m_life, [guarded, guard, step] { step(!guarded || guard); });
    }

    // Answers still due go with the store.
    QObject m_life;
};
