/*
 * Appends each message to a file and answers at once with the caller's default button, so the
 * caller goes on without a user.
 */
#include "filemessagepresenter.h"

#include <QFile>

const char *const FileMessagePresenter::ENVIRONMENT_VARIABLE = "QUORVANE_UPDATER_MESSAGES";

FileMessagePresenter::FileMessagePresenter(const QString &path)
    : m_path(path)
{
}

QMessageBox::StandardButton FileMessagePresenter::show(Kind kind, QWidget *, const QString &title,
                                                       const QString &text, QMessageBox::StandardButtons,
                                                       QMessageBox::StandardButton defaultButton)
{
    // Indexed by the value of Kind, so the order must follow it.
    static const char *const kinds[] = {"information", "question", "warning", "critical"};
    QString line = QString::fromLatin1(kinds[int(kind)]) + QLatin1Char('|') + title + QLatin1Char('|') + text;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QFile file(m_path);
    // When the file cannot be opened, the message is dropped and the answer stays the same.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
    return defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton;
}
