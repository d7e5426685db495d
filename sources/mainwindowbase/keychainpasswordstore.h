#pragma once

#include "passwordstore.h"

// The password store of the desktop's Secret Service, through QtKeychain:
// service "Quorvane", the entry's name as its key. Its jobs never fall back
// to a plain file. A failure is logged in one line, without the password.
class KeychainPasswordStore : public PasswordStore
{
public:
    static const QString SERVICE;

    void read(const QString &entry, QObject *context, ReadCallback done) override;
    void write(const QString &entry, const QString &password, QObject *context, Callback done) override;
    void remove(const QString &entry, QObject *context, Callback done) override;
};
