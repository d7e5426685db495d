// The web-socket sign-in server's answer, as WebSocketAuth reads it (the
// input is the text message, UTF-8).
//
// Whatever the text: no crash; there is always a result; and it is a
// success exactly when the answer is a JSON object whose "result" object
// carries the error code 0 (the number, or its decimal text), never for any
// other answer.

#include "fuzzsupport.h"

#include <signinresult.h>
#include <userinfo.h>
#include <websocketauth.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace {

// What the answer says, read here on its own.
enum class Verdict { Success, Failure, Either };

Verdict verdictOf(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return Verdict::Failure;
    const QJsonObject result = document.object().value(QLatin1String("result")).toObject();
    if (result.isEmpty())
        return Verdict::Failure;
    const QJsonValue code = result.value(QLatin1String("errorcode"));
    if (code.isDouble())
        return code.toDouble() == 0 ? Verdict::Success : Verdict::Failure;
    if (code.isString()) {
        if (code.toString() == QLatin1String("0"))
            return Verdict::Success;
        // Other spellings of zero ("+0", " 0") are the number reader's call.
        bool ok = false;
        const int value = code.toString().toInt(&ok, 10);
        return ok && value == 0 ? Verdict::Either : Verdict::Failure;
    }
    return Verdict::Failure;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    WebSocketAuth auth(QUrl(QStringLiteral("wss://127.0.0.1:1/signin")));
    UserInfo info;
    const std::unique_ptr<SignInResult> result(auth.parseAndConstrUser(message, &info));
    FUZZ_CHECK(result);
    const Verdict verdict = verdictOf(message);
    if (verdict == Verdict::Success)
        FUZZ_CHECK(result->getErrorCode() == 0);
    else if (verdict == Verdict::Failure)
        FUZZ_CHECK(result->getErrorCode() != 0);
    return 0;
}
