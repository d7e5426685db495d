// Shared by the start-up tests: a presenter that records every box and
// answers questions as told, and an installed bundle whose Updater records
// each run it is started for.
#pragma once

#include <messagepresenter.h>
#include <updateconstants.h>
#include <updaterepositorybuilder.h>
#include <updatetestsupport.h>

#include <QFile>
#include <QStringList>

namespace StartupFixture {
using namespace UpdateTestSupport;

// Records every box; answers questions with `answer`.
class ScriptedPresenter : public MessagePresenter
{
public:
    QStringList boxes;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
    }
    void open(Kind, QWidget *, const QString &title, const QString &text, Qt::WindowModality, Qt::TextFormat) override
    {
        boxes << title + QLatin1Char('|') + text;
    }
    bool has(const QString &title) const
    {
        for (const QString &box : boxes) {
            if (box.startsWith(title + QLatin1Char('|')))
                return true;
        }
        return false;
    }
};

// A Contents folder of an installed bundle whose Updater records its run.
struct InstalledBundle {
    QString contents;
    QString macos;
    QString record;

    void create(const QString &root)
    {
        contents = root + QStringLiteral("/install/") + UpdateConstants::getBundleName() + QStringLiteral("/Contents");
        macos = contents + QStringLiteral("/MacOS");
        record = root + QStringLiteral("/updater-record.txt");
        writeFile(contents, QStringLiteral("/MacOS/Quorvane"), stubProgram(QStringLiteral("main")), executableMode());
        // The staged Updater notes where it runs and what the hand-over says.
        writeFile(contents, QStringLiteral("/MacOS/Updater"),
                  // One write per run, so a reader never sees half a record.
                  QByteArray("#!/bin/sh\nhere=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                             "printf '%s\\n%s\\n' \"$here\" \"$(cat \"$here/updater.ini\")\" >> \"")
                      + QFile::encodeName(record) + "\"\n",
                  executableMode());
        writeFile(contents, QStringLiteral("/MacOS/Resources/data.txt"), "data");
        QString error;
        if (!UpdateRepositoryBuilder::writeManifest(contents, QStringLiteral("2.1.5588"),
                                                    macos + QStringLiteral("/update.xml"), &error))
            qFatal("manifest: %s", qPrintable(error));
    }
    QStringList runs() const
    {
        const QString text = QString::fromUtf8(readFile(record));
        return text.isEmpty() ? QStringList() : text.trimmed().split(QLatin1Char('\n'));
    }
};
}

