#pragma once

#include <QWidget>

// What code below the main window may know of it: the feature libraries are
// built before the window, so they reach it through this base class only.
class MainWindowBase : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Whether the user is looking at the previous trading day.
    virtual bool isPrevDayChecked() const = 0;

signals:
    // The previous-day choice changed; views reload the selected day.
    void daySwitched();
    // The window is closing and its state has been saved: open story windows
    // go out of sight with it.
    void closeNewsBoxes();
};
