#include "auth.h"

#include "signinresult.h"

Auth::Auth(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<SignInResult *>();
}

QString Auth::authenticate(const QString &, const QString &, bool, bool)
{
    return QString();
}

QPair<QString, QString> Auth::getCookieData() const
{
    return {};
}
