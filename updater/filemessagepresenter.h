#pragma once

#include <messagepresenter.h>

#include <QString>

// Writes each message to a file instead of showing a box, one line per box:
// kind, title and text separated by "|", line ends in the text as "\n".
// The program entry puts it in place only when the environment names a file
// (QUORVANE_UPDATER_MESSAGES), which the tests of the real program do: they
// run it without a screen, where a box would wait for ever.
class FileMessagePresenter : public MessagePresenter
{
public:
    explicit FileMessagePresenter(const QString &path);

    QMessageBox::StandardButton show(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override;

    static const char *const ENVIRONMENT_VARIABLE;

private:
    QString m_path;
};
