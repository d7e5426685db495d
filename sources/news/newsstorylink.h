#pragma once

#include <QString>

// The URL under which the quote proxy serves the page of one story. It
// carries the day's request token in its query, so it must never be logged:
// use loggable() for any line that names it.
class NewsStoryLink
{
public:
    NewsStoryLink() = delete;

    // A fresh token at every call.
    static QString make(long long vendorNewsId, bool secFiling);
    // SEC filings are told apart by their source text, in any letter case.
    static bool isSecFilingSource(const QString &source);
    // The link with the token's value left out.
    static QString loggable(const QString &link);
};
