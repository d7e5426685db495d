#pragma once

#include <quoteproxyserver.h>

// A filings answer of one filing whose description names the symbol asked
// for ("Filed by ABC"): which listing's answer a list shows is read from its
// rows.
inline QuoteProxyServer::Reply filingNamingItsSymbol(const QuoteProxyServer::QueryItems &items)
{
    QuoteProxyServer::Reply reply;
    reply.contentType = "text/xml";
    reply.gzip = true;
    reply.body = "<results><filings><filing><datefiled>2016-03-08</datefiled><formtype><![CDATA[8-K]]></formtype>"
                 "<formdescription><![CDATA[Filed by "
        + QuoteProxyServer::queryValue(items, QStringLiteral("symbol")).toUtf8()
        + "]]></formdescription></filing></filings></results>";
    return reply;
}
