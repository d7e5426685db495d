#pragma once

// A real main window over a synthetic market for the workspace tests: the
// data layer without start-up, the market's listings in the store, the
// window's second stage run and the window shown offscreen.

#include <applicationwindow.h>
#include <centralwidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTabWidget>
#include <QtTest>

#include "../common/marketstore.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

#include <memory>

struct WorkspaceWindow
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<MarketDataProvider> provider;
    std::unique_ptr<ApplicationWindow> window;

    // "Resources/" paths are relative to the bundle's MacOS folder.
    static bool enterBundle()
    {
        if (!QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")))
            return false;
        StyleManager::init();
        return true;
    }

    void build(const SyntheticMarket &market, QSize size = QSize(1400, 800))
    {
        QDir(Utilities::getSaveLocation()).removeRecursively();
        StyleManager::setFontFactor(1.0f);
        engine = std::make_unique<QQmlEngine>();
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        MarketStore::storeMarket(*provider->listingDatastore(), market);
        window = std::make_unique<ApplicationWindow>(provider.get(), engine.get());
        window->loadApp();
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void reset()
    {
        window.reset();
        provider.reset();
        engine.reset();
        qApp->setStyleSheet(QString());
    }

    CentralWidget *currentTab() const
    {
        return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*window)->currentWidget());
    }
    ListingDatastore *store() const { return provider->listingDatastore(); }

    // Adds a frame of `kind` showing the given view file (a URL or a name in
    // the QML folder) without going through the tab's creators.
    static QObject *addView(CentralWidget *tab, const QString &kind, const QString &file, int x = 10, int y = 10,
                            int minWidth = 120, int minHeight = 80)
    {
        QVariant frame;
        if (!CentralWidgetTestAccess::mdiAreaItem(*tab))
            return nullptr;
        QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget",
            Q_RETURN_ARG(QVariant, frame), Q_ARG(QVariant, kind), Q_ARG(QVariant, file), Q_ARG(QVariant, x),
            Q_ARG(QVariant, y), Q_ARG(QVariant, minWidth), Q_ARG(QVariant, minHeight));
        return frame.value<QObject *>();
    }

    static QString fixture(const QString &name)
    {
        return QUrl::fromLocalFile(qEnvironmentVariable("QUORVANE_WORKSPACE_FIXTURES") + QLatin1Char('/') + name)
            .toString();
    }
};
