#include "chatmarkup.h"

#include <QRegularExpression>

const QString ChatMarkup::TIME_FORMAT = QStringLiteral("MM/dd/yyyy HH:mm:ss");
const QString ChatMarkup::DATE_SEPARATOR = QStringLiteral("97f977237241632b698c1549968f050e");
const QString ChatMarkup::CASHTAG_COLOR = QStringLiteral("#3AACFF");
const QString ChatMarkup::WEB_LINK_COLOR = QStringLiteral("#4773AF");

namespace {

const QRegularExpression &cashtagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\$[A-Za-z]{1,5}"));
    return pattern;
}

const QRegularExpression &webLinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("((?:https?|ftp)://\\S+)"));
    return pattern;
}

// Cashtags of a stretch of escaped text that holds no web address.
void appendWithCashtags(QString &out, const QStringRef &text)
{
    int done = 0;
    auto it = cashtagPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(done, match.capturedStart() - done);
        const QString tag = match.captured();
        out += ChatMarkup::link(tag.mid(1), ChatMarkup::CASHTAG_COLOR, tag);
        done = match.capturedEnd();
    }
    out += text.mid(done);
}

} // namespace

int ChatMarkup::fixedNumber(const QString &text, int from, int count)
{
    if (from < 0 || from + count > text.size())
        return -1;
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QDateTime ChatMarkup::rowTime(const QString &text)
{
    // Every row is read this way, for each separator check and each time
    // shown. Qt's format parser works in local time and consults the zone
    // on each call; the fixed layout needs none of that.
    if (text.size() != 19 || text.at(2) != QLatin1Char('/') || text.at(5) != QLatin1Char('/')
        || text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return QDateTime();
    const QDate date(fixedNumber(text, 6, 4), fixedNumber(text, 0, 2), fixedNumber(text, 3, 2));
    const QTime time(fixedNumber(text, 11, 2), fixedNumber(text, 14, 2), fixedNumber(text, 17, 2));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QString ChatMarkup::link(const QString &href, const QString &color, const QString &text)
{
    return QStringLiteral("<a href=\"%1\"><font color=\"%2\">%3</font></a>").arg(href, color, text);
}

QString ChatMarkup::messageMarkup(const QString &text)
{
    // Escaping leaves no quote, angle bracket or bare ampersand, so neither
    // the href values nor the link texts below can carry mark-up of their own.
    const QString escaped = text.toHtmlEscaped();
    QString out;
    out.reserve(escaped.size() + 64);
    int done = 0;
    auto it = webLinkPattern().globalMatch(escaped);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString address = match.captured(1);
        if (address.endsWith(QLatin1Char('.')))
            address.chop(1);
        appendWithCashtags(out, escaped.midRef(done, match.capturedStart(1) - done));
        out += link(address, WEB_LINK_COLOR, address);
        done = match.capturedStart(1) + address.size();
    }
    appendWithCashtags(out, escaped.midRef(done));
    return out;
}

bool ChatMarkup::isFilterSymbol(const QString &symbol)
{
    return !symbol.isEmpty() && symbol != QLatin1String("invalid");
}

namespace {

bool sameLetter(QChar a, QChar b)
{
    if (a.unicode() < 128 && b.unicode() < 128) {
        const auto lower = [](ushort c) { return c >= 'A' && c <= 'Z' ? ushort(c + 32) : c; };
        return lower(a.unicode()) == lower(b.unicode());
    }
    return a.toCaseFolded() == b.toCaseFolded();
}

} // namespace

bool ChatMarkup::mentions(const QString &message, const QString &symbol)
{
    if (!isFilterSymbol(symbol))
        return false;
    // "$" and the symbol, in any letter case, reading the message as the
    // view shows it: a tag between two of the symbol's characters (where a
    // cashtag link ends inside BRK.A) does not count. A scan, not a search
    // on a copy without tags: history merges run this over every message
    // the client holds.
    const int size = message.size();
    const QChar *text = message.constData();
    for (int start = 0; start < size; ++start) {
        if (text[start] != QLatin1Char('$'))
            continue;
        int at = start + 1;
        int matched = 0;
        while (matched < symbol.size()) {
            while (at < size && text[at] == QLatin1Char('<')) {
                while (at < size && text[at] != QLatin1Char('>'))
                    ++at;
                ++at;
            }
            if (at >= size || !sameLetter(text[at], symbol.at(matched)))
                break;
            ++at;
            ++matched;
        }
        if (matched == symbol.size())
            return true;
    }
    return false;
}
