/*
 * Cuts a reply body for logging; a NUL at byte 40 of 2000 gives 40 characters and "[first 40 of
 * 2000 bytes]".
 */
#include "replybodyexcerpt.h"

QString replyBodyExcerpt(const QByteArray &body)
{
    const int nul = body.indexOf('\0');
    const int shown = qMin(nul < 0 ? body.size() : nul, REPLY_BODY_EXCERPT_BYTES);
    QString text = QString::fromLatin1(body.constData(), shown);
    if (shown < body.size())
        text += QStringLiteral(" [first %1 of %2 bytes]").arg(shown).arg(body.size());
    return text;
}
