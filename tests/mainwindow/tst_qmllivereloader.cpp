// The developer's QML live reload: a changed file reloads every view whose
// source is that file as the same relative text, and only those; the views
// keep their context properties; files are watched again after a change.
// Works in a scratch folder made the working directory, as the program's
// "Resources/qml" is relative to its own.
#include "../common/qmlwarningcheck.h"

#include <qmllivereloader.h>

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Every test starts from the two files that init writes and builds its own reloader and views on
// them. The text a view shows joins the file's version with the context property, so one
// comparison such as "two/hi" checks both the reload and the kept context.
class TestQmlLiveReloader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QmlWarningCheck::install(); }
    void init();
    void cleanup();

    void changedFileReloadsEveryViewOfIt();
    void viewsOfOtherFilesAndAbsoluteSourcesStay();
    void fileIsWatchedAgainAfterAChange();
    void onlyFilesPresentAtStartAreWatched();
    void missingFolderWatchesNothing();

private:
    static bool writeView(const QString &path, const QString &label);
    std::unique_ptr<QQuickWidget> view(const QUrl &source);
    static QString label(const QQuickWidget &view);
    static QStringList watched(const QmlLiveReloader &reloader);

    QTemporaryDir m_dir;
    // Holds the directory the process started in, so cleanup can go back there even after a test
    // that failed halfway.
    QString m_previousDir;
};

void TestQmlLiveReloader::init()
{
    QVERIFY(m_dir.isValid());
    m_previousDir = QDir::currentPath();
    // From here on relative paths lead into the scratch folder, so this has to come before any
    // file is written or any reloader or view is made.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("Resources/qml")));
    QVERIFY(writeView(QStringLiteral("Resources/qml/Panel.qml"), QStringLiteral("one")));
    QVERIFY(writeView(QStringLiteral("Resources/qml/Other.qml"), QStringLiteral("other")));
}

void TestQmlLiveReloader::cleanup()
{
    // Leaving the scratch folder first means it is not the current directory when QTemporaryDir
    // deletes it with the test object. Removing Resources drops what a test added, such as
    // Later.qml, so the next init starts afresh.
    QDir::setCurrent(m_previousDir);
    QDir(m_dir.path() + QStringLiteral("/Resources")).removeRecursively();
}

// Replaces the whole file and returns false only if it cannot be opened. The QFile closes on
// return, so the text is on disk when the caller goes on. The label goes into a QML string
// unescaped and must hold no quotes.
bool TestQmlLiveReloader::writeView(const QString &path, const QString &label)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The label shows which version of the file the view runs, and the
    // context property shows the view still finds what was set on it.
    file.write(QStringLiteral("import QtQuick 2.15\nItem { width: 10; height: 10\n"
                              "  property string label: \"%1\" + \"/\" + greeting }\n")
                   .arg(label)
                   .toUtf8());
    return true;
}

std::unique_ptr<QQuickWidget> TestQmlLiveReloader::view(const QUrl &source)
{
    auto widget = std::make_unique<QQuickWidget>();
    // Set before the source, because the label binding looks up greeting as soon as the file is
    // loaded.
    widget->rootContext()->setContextProperty(QStringLiteral("greeting"), QStringLiteral("hi"));
    widget->setSource(source);
    return widget;
}

QString TestQmlLiveReloader::label(const QQuickWidget &view)
{
    // A view without a root object gives a text no file can produce, so a failed load shows up as
    // a plain mismatch instead of a null access.
    return view.rootObject() ? view.rootObject()->property("label").toString() : QStringLiteral("<none>");
}

QStringList TestQmlLiveReloader::watched(const QmlLiveReloader &reloader)
{
    // Relies on the reloader keeping its watcher as a QObject descendant. No watcher and a watcher
    // without files both give an empty list.
    auto *watcher = reloader.findChild<QFileSystemWatcher *>();
    return watcher ? watcher->files() : QStringList();
}

void TestQmlLiveReloader::changedFileReloadsEveryViewOfIt()
{
    QObject owner;
    QmlLiveReloader reloader(QStringLiteral("Resources/qml"), &owner);
    auto first = view(QUrl(QStringLiteral("Resources/qml/Panel.qml")));
    auto second = view(QUrl(QStringLiteral("Resources/qml/Panel.qml")));
    QCOMPARE(label(*first), QStringLiteral("one/hi"));
    QCOMPARE(label(*second), QStringLiteral("one/hi"));

    QVERIFY(writeView(QStringLiteral("Resources/qml/Panel.qml"), QStringLiteral("two")));
    // The notice comes through the event loop, so the check is repeated while events run instead
    // of being made once.
    QTRY_COMPARE(label(*first), QStringLiteral("two/hi"));
    QTRY_COMPARE(label(*second), QStringLiteral("two/hi"));
    // The source must stay the same relative text, since that text is what a later change is
    // matched against.
    QCOMPARE(first->source(), QUrl(QStringLiteral("Resources/qml/Panel.qml")));
}

void TestQmlLiveReloader::viewsOfOtherFilesAndAbsoluteSourcesStay()
{
    QObject owner;
    QmlLiveReloader reloader(QStringLiteral("Resources/qml"), &owner);
    auto relative = view(QUrl(QStringLiteral("Resources/qml/Panel.qml")));
    // Names the same file as the relative view, but as an absolute file URL, so only the text of
    // the source tells the two apart.
    auto absolute = view(QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Resources/qml/Panel.qml"))));
    auto other = view(QUrl(QStringLiteral("Resources/qml/Other.qml")));
    QQuickItem *otherRoot = other->rootObject();
    QQuickItem *absoluteRoot = absolute->rootObject();
    QVERIFY(otherRoot && absoluteRoot);

    // Direct, so the outcome does not wait on the file system's notice.
    reloader.onFileChanged(QStringLiteral("Resources/qml/Panel.qml"));
    // A reload builds a new root object, so an unchanged pointer shows that the view was left
    // alone.
    QCOMPARE(absolute->rootObject(), absoluteRoot);
    QCOMPARE(other->rootObject(), otherRoot);
    // The file was not rewritten, so this view still reads "one/hi" after its reload.
    QCOMPARE(label(*relative), QStringLiteral("one/hi"));
    QVERIFY(relative->rootObject());
}

void TestQmlLiveReloader::fileIsWatchedAgainAfterAChange()
{
    QObject owner;
    QmlLiveReloader reloader(QStringLiteral("Resources/qml"), &owner);
    auto panel = view(QUrl(QStringLiteral("Resources/qml/Panel.qml")));
    // An editor that saves by replacing the file ends the watch on it.
    QVERIFY(QFile::remove(QStringLiteral("Resources/qml/Panel.qml")));
    QVERIFY(writeView(QStringLiteral("Resources/qml/Panel.qml"), QStringLiteral("two")));
    QTRY_COMPARE(label(*panel), QStringLiteral("two/hi"));
    // The next write must wait until the watch is back, or it could pass unnoticed and the last
    // comparison would time out.
    QTRY_VERIFY(watched(reloader).contains(QStringLiteral("Resources/qml/Panel.qml")));
    QVERIFY(writeView(QStringLiteral("Resources/qml/Panel.qml"), QStringLiteral("three")));
    QTRY_COMPARE(label(*panel), QStringLiteral("three/hi"));
}

void TestQmlLiveReloader::onlyFilesPresentAtStartAreWatched()
{
    QObject owner;
    QmlLiveReloader reloader(QStringLiteral("Resources/qml"), &owner);
    QVERIFY(writeView(QStringLiteral("Resources/qml/Later.qml"), QStringLiteral("later")));
    QStringList files = watched(reloader);
    // Sorted so that the comparison does not depend on the order in which the watcher lists its
    // files.
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("Resources/qml/Other.qml"), QStringLiteral("Resources/qml/Panel.qml")}));
}

void TestQmlLiveReloader::missingFolderWatchesNothing()
{
    QObject owner;
    QmlLiveReloader reloader(QStringLiteral("Resources/none"), &owner);
    QVERIFY(watched(reloader).isEmpty());
    auto panel = view(QUrl(QStringLiteral("Resources/qml/Panel.qml")));
    QVERIFY(writeView(QStringLiteral("Resources/qml/Panel.qml"), QStringLiteral("two")));
    // That nothing happens cannot be polled for, so a fixed time is given in which a notice would
    // have arrived.
    QTest::qWait(300);
    QCOMPARE(label(*panel), QStringLiteral("one/hi"));
}

QTEST_MAIN(TestQmlLiveReloader)
#include "tst_qmllivereloader.moc"
