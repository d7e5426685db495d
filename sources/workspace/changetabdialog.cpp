/*
 * Maps three buttons onto the two dialog results; after acceptance, isOpenInNewTab() tells Ok from
 * opening a new tab.
 */
#include "changetabdialog.h"

ChangeTabDialog::ChangeTabDialog(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    QFont font = ui.changeTabLabel->font();
    font.setPixelSize(11);
    ui.changeTabLabel->setFont(font);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui.btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui.btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui.btnOpenNew, &QPushButton::clicked, this, &ChangeTabDialog::onOpenNewPressed);
}

void ChangeTabDialog::onOpenNewPressed()
{
    // Set before accept(), so that whoever accept() notifies already reads true.
    m_openInNewTab = true;
    accept();
}
