#pragma once

#include <QString>
#include <QStringList>

// What the user is told about their files: one box for the files set aside
// in one pass (the start-up loads all land in the same one), and one box per
// kind of file whose save failed, shown again only after a save of that kind
// has succeeded. Boxes go through MessagePresenter without waiting for the
// user. May be called from any thread; the boxes open on the GUI thread.
class PerUserFileNotices
{
public:
    PerUserFileNotices() = delete;

    // kind in plain words ("Watchlists"); keptAs is the file's new name.
    static void setAside(const QString &kind, const QString &keptAs);
    // A save of kind failed (why in plain words) / succeeded.
    static void saveFailed(const QString &kind, const QString &why);
    static void saveSucceeded(const QString &kind);

    // The fixed texts.
    static QString setAsideTitle();
    static QString setAsideText(const QStringList &lines);
    static QString saveFailedTitle();
    static QString saveFailedText(const QString &kind, const QString &why);
    // A short write or a full disk in plain words; other errors as given.
    static QString plainReason(const QString &error);

    // Test hook: forgets what was shown and what is waiting.
    static void resetForTest();

private:
    static void showSetAside();
};
