#pragma once

#include <QDateTime>
#include <QString>

// The mark-up of chat rows: how a user's text becomes the rich text the chat
// view shows, and how a row is found to mention a symbol. User text is never
// trusted as mark-up: it is escaped first, so only the links made here are
// tags.
class ChatMarkup
{
public:
    ChatMarkup() = delete;

    // Times of chat rows, local time.
    static const QString TIME_FORMAT;
    // The message text of every day-separator row.
    static const QString DATE_SEPARATOR;
    static const QString CASHTAG_COLOR;
    static const QString WEB_LINK_COLOR;

    // A row's time text read back: "MM/dd/yyyy HH:mm:ss" field by field, as
    // a wall-clock reading (no time zone is consulted; the text is local
    // time already). Invalid for any other text.
    static QDateTime rowTime(const QString &text);
    // The unsigned decimal number of count digits at position from of text;
    // -1 when any of them is not a digit.
    static int fixedNumber(const QString &text, int from, int count);

    // <a href="href"><font color="color">text</font></a>, with nothing
    // escaped: callers pass mark-up-safe texts.
    static QString link(const QString &href, const QString &color, const QString &text);

    // A user's message as the chat shows it: HTML-escaped, then every
    // cashtag ($ and one to five letters) a link to its symbol and every
    // http, https or ftp address a link to itself (a closing full stop stays
    // outside). A cashtag inside an address stays part of the address.
    static QString messageMarkup(const QString &text);

    // True when the message names the symbol after a dollar sign, in any
    // letter case ($aapl and $AAPLX both name AAPL), the symbol taken
    // literally (BRK.A is not $BRKXA). The message may be mark-up made by
    // messageMarkup: a cashtag link that ends inside a symbol ($BRK.A links
    // $BRK) still names it. An empty symbol and the news chat's placeholder
    // "invalid" name nothing.
    static bool mentions(const QString &message, const QString &symbol);
    static bool isFilterSymbol(const QString &symbol);
};
