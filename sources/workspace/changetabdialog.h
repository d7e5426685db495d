#pragma once

#include "ui_changetabdialog.h"

#include <QDialog>

// Asks whether the tab's current view is to be replaced by the Full View.
// Rejected: keep the view (Cancel, or the window closed). Accepted: replace
// it (Ok), or open the Full View in a new tab when isOpenInNewTab() is true
// ("Open in new tab"). Cancel is the default button.
class ChangeTabDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangeTabDialog(QWidget *parent);

    bool isOpenInNewTab() const { return m_openInNewTab; }

private slots:
    void onOpenNewPressed();

private:
    Ui_ChangeTabDialog ui;
    bool m_openInNewTab = false;

    // --- Test hooks ----------------------------------------------------------
public:
    Ui_ChangeTabDialog &form() { return ui; }
};
