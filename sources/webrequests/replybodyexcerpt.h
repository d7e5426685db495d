#pragma once

#include <QByteArray>
#include <QString>

// How much of a reply body that could not be understood goes to the chart
// log. A misbehaving proxy can answer every request with megabytes; the log
// keeps the start of each body, which shows what went wrong, and its length.
constexpr int REPLY_BODY_EXCERPT_BYTES = 512;

// The start of body as the chart log shows it (Latin-1, cut at the first NUL,
// at most REPLY_BODY_EXCERPT_BYTES bytes), followed by the body's length when
// it was cut.
QString replyBodyExcerpt(const QByteArray &body);
