/*
 * Builds a sign-in outcome from its code and message together.
 */
#include "signinresult.h"

SignInResult::SignInResult(int errorCode, const QString &errorMsg)
    : m_errorMsg(errorMsg)
    , m_errorCode(errorCode)
{
}
