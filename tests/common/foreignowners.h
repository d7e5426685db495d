#pragma once

#include <privateplace.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtTest/QTest>

#include <sys/stat.h>

// Paths that belong to another user as the program sees them through the
// owner seam of PrivatePlace: a path itself, or a path with everything below
// it. For tests that cannot make files of another user (no second user id);
// the seam is in place while the object lives.
class ForeignOwners
{
public:
    ForeignOwners() = default;
    ~ForeignOwners() { PrivatePlace::setOwnerOverride({}); }
    ForeignOwners(const ForeignOwners &) = delete;
    ForeignOwners &operator=(const ForeignOwners &) = delete;

    void add(const QString &path)
    {
        m_paths.insert(QDir::cleanPath(path));
        install();
    }
    void addTree(const QString &path)
    {
        m_trees.append(QDir::cleanPath(path));
        install();
    }
    bool isEmpty() const { return m_paths.isEmpty() && m_trees.isEmpty(); }

    // Changes to a tree below root, one step each, as a test row lists them:
    //   "PATH:MODE"           octal mode, e.g. "a:1777"
    //   "PATH:foreign"        another user owns it (the seam)
    //   "PATH:foreign-tree"   another user owns it and everything below it
    //   "PATH:missing"        it is not there (nor what lies below it)
    //   "PATH:file"           it is an empty file of the user's
    //   "PATH=link:TARGET"    it is a link to TARGET: relative as written, or
    //                         "/" followed by a path below root
    void apply(const QString &root, const QStringList &changes)
    {
        for (const QString &change : changes) {
            const int link = change.indexOf(QStringLiteral("=link:"));
            if (link > 0) {
                const QString at = root + QLatin1Char('/') + change.left(link);
                QString target = change.mid(link + 6);
                if (target.startsWith(QLatin1Char('/')))
                    target = root + target;
                QDir(at).removeRecursively();
                QFile::remove(at);
                QVERIFY2(QFile::link(target, at), qPrintable(at));
                continue;
            }
            const int colon = change.lastIndexOf(QLatin1Char(':'));
            const QString at = root + QLatin1Char('/') + change.left(colon);
            const QString what = change.mid(colon + 1);
            if (what == QLatin1String("foreign")) {
                add(at);
            } else if (what == QLatin1String("foreign-tree")) {
                addTree(at);
            } else if (what == QLatin1String("missing")) {
                QVERIFY(QDir(at).removeRecursively());
            } else if (what == QLatin1String("file")) {
                QVERIFY(QDir(at).removeRecursively());
                QFile file(at);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else {
                bool ok = false;
                const int mode = what.toInt(&ok, 8);
                QVERIFY2(ok, qPrintable(change));
                QVERIFY2(::chmod(QFile::encodeName(at).constData(), mode_t(mode)) == 0, qPrintable(at));
            }
        }
    }

private:
    void install()
    {
        const QSet<QString> paths = m_paths;
        const QStringList trees = m_trees;
        PrivatePlace::setOwnerOverride([paths, trees](const QString &path, uint owner) {
            if (paths.contains(path))
                return PrivatePlace::userId() + 1;
            for (const QString &tree : trees) {
                if (path == tree || path.startsWith(tree + QLatin1Char('/')))
                    return PrivatePlace::userId() + 1;
            }
            return owner;
        });
    }

    QSet<QString> m_paths;
    QStringList m_trees;
};
