#pragma once

#include <QString>
#include <QWidget>

// A top-level window that shows one news story as HTML. The web engine behind
// it is loaded with the first such window (WebViewLoader), so code that opens
// stories knows it only through this interface. Header-only: the program and
// the web-view module each see the same inline definition.
class StoryWindow : public QWidget
{
public:
    using QWidget::QWidget;
    ~StoryWindow() override = default;

    // Shows the story, without the vendor's print button.
    virtual void setHtml(const QString &html) = 0;
    // The vendor's image host, as it stands in the print button's image
    // address.
    virtual void setImageHost(const QString &host) = 0;
};
