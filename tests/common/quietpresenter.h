#pragma once

#include <messagepresenter.h>

// Answers every message box with OK, showing nothing.
class QuietPresenter : public MessagePresenter
{
public:
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) override
    {
        return QMessageBox::Ok;
    }
};
