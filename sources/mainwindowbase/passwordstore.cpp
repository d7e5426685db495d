#include "passwordstore.h"

#include "keychainpasswordstore.h"

#include <utilities.h>

#include <QDir>

namespace {

std::unique_ptr<PasswordStore> &installed()
{
    static std::unique_ptr<PasswordStore> store;
    return store;
}

} // namespace

PasswordStore::~PasswordStore() = default;

QString PasswordStore::entryName()
{
    // The folder names the installation whose sign-in it is; a reset that
    // empties the folder takes the entry with it.
    return QDir::cleanPath(Utilities::getSaveLocation());
}

PasswordStore *PasswordStore::instance()
{
    std::unique_ptr<PasswordStore> &store = installed();
    if (!store)
        store = std::make_unique<KeychainPasswordStore>();
    return store.get();
}

void PasswordStore::install(std::unique_ptr<PasswordStore> store)
{
    installed() = std::move(store);
}
