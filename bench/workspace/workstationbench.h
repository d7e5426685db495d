#pragma once

#include "../benchhome.h"
#include "../datalayer/localpeers.h"
#include "../../tests/charts/chartwidgettestaccess.h"
#include "../../tests/workspace/centralwidgettestaccess.h"

#include <applicationwindow.h>
#include <centralwidget.h>
#include <chartwidget.h>
#include <companyprofilemodel.h>
#include <historyfeed.h>
#include <keystatisticsmodel.h>
#include <marketdataprovider.h>
#include <marketstore.h>
#include <messagepresenter.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <memory>

// What the workspace benchmarks share: a headless application in the
// bundle's folder, boxes answered without showing, and a signed-in window
// over a store that holds the whole synthetic market.
namespace WorkstationBench {

class QuietPresenter : public MessagePresenter
{
public:
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) override
    {
        return QMessageBox::Ok;
    }
};

// Made before the QApplication: the platform and the settings folders.
class Environment
{
public:
    Environment()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }

private:
    BenchHome m_home;
};

// After the QApplication, before the benchmarks are set up.
inline void setUpApplication()
{
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    QDir::setCurrent(QStringLiteral(QUORVANE_MACOS_DIR));
    TimeZone::init();
    StyleManager::init();
    MessagePresenter::install(std::make_unique<QuietPresenter>());
}

// The main window after its first start, shown at 1400 × 850.
struct Workstation
{
    // initialDataDone: the store is told the initial data has ended, as the
    // data layer does, so the sectors and types are known.
    explicit Workstation(bool initialDataDone = false)
    {
        engine = std::make_unique<QQmlEngine>();
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        MarketStore::storeMarket(*provider->listingDatastore(), market);
        if (initialDataDone)
            provider->listingDatastore()->finishProcessingInitialData();
        window = std::make_unique<ApplicationWindow>(provider.get(), engine.get());
        window->loadApp();
        window->resize(1400, 850);
        window->show();
        QCoreApplication::processEvents();
    }
    ~Workstation()
    {
        window.reset();
        provider.reset();
        engine.reset();
    }
    SyntheticMarket market;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<MarketDataProvider> provider;
    std::unique_ptr<ApplicationWindow> window;
};

// The quote proxy of the local peers for the station's market, which the
// server list names: it answers what a tab asks for a listing (history,
// company profile, key statistics, news, filings), so that those replies
// and what the views do with them are part of what is measured.
struct LocalQuoteProxy
{
    explicit LocalQuoteProxy(SyntheticMarket &market)
        : history(&market)
    {
        proxy.serveMarket(market);
        history.serveOn(proxy);
        proxy.listen();
        QuoteProxySetup::useProxy(proxy);
    }
    QuoteProxyServer proxy;
    HistoryFeed history;
};

// The tab's views hold its listing whole: the chart's history, the company
// profile and the key statistics have arrived.
inline bool viewsHoldTheListing(CentralWidget &tab)
{
    const ChartWidget *chart = CentralWidgetTestAccess::chart(tab);
    QQmlContext *context = CentralWidgetTestAccess::qmlContext(tab);
    const auto *profile =
        qobject_cast<CompanyProfileModel *>(context->contextProperty(QStringLiteral("companyProfile")).value<QObject *>());
    const auto *statistics = qobject_cast<KeyStatisticsModel *>(
        context->contextProperty(QStringLiteral("keyStatisticsLeftModel")).value<QObject *>());
    return chart && chart->getListingId() == tab.getListingId() && !chart->isLoading()
        && ChartWidgetTestAccess::barCount(*chart) > 0 && profile && profile->getSymbol() == tab.getSymbolName()
        && statistics && statistics->rowCount() > 0;
}

// Runs the registered benchmarks with one station, reachable through
// `global` while they run.
template <typename Station>
int runBenchmarks(int &argc, char **argv, Station *&global)
{
    benchmark::Initialize(&argc, argv);
    Station station;
    global = &station;
    benchmark::RunSpecifiedBenchmarks();
    global = nullptr;
    return 0;
}

} // namespace WorkstationBench
