// The symbol search box over the peers' market of 12,000 listings:
//  - loading its list from the store (target: 30 ms);
//  - one keystroke, the last of "A", "AB" and "ABC", until the pop-up has
//    painted its first frame of matches (target: 16 ms each).
#include <benchmark/benchmark.h>

#include "../benchhome.h"

#include <listingdatastore.h>
#include <listingsearchmodel.h>
#include <listingsearchwidget.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>

#include "../../tests/common/marketstore.h"

#include <memory>

namespace {

struct Market
{
    SyntheticMarket market{SyntheticMarket::Options()};
    ListingDatastore store;
    // Both members exist by the time the body runs, so the store is filled from a finished market.
    Market() { MarketStore::storeMarket(store, market); }
};
Market *g_market = nullptr;

void BM_LoadData(benchmark::State &state)
{
    // The model is reused, so every pass after the first loads over the rows of the one before.
    ListingSearchModel model;
    for (auto _ : state) {
        model.loadData(&g_market->store);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["listings"] = model.rowCount();
}
BENCHMARK(BM_LoadData)->Unit(benchmark::kMillisecond);

void typeKey(QLineEdit *edit, QChar c)
{
    // The character code doubles as the key code, which holds for capitals: 'A' and Qt::Key_A are
    // both 0x41. sendEvent() delivers at once and takes no ownership, so stack events will do.
    QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &release);
}

// The box as the window has it, shown and focused.
void BM_KeystrokeToPopupPaint(benchmark::State &state)
{
    // The argument is the prefix length: with 2, "A" is typed untimed and "B" is the measured key.
    const QString typed = QStringLiteral("ABC").left(int(state.range(0)));
    ListingSearchWidget box;
    box.setListingDatastore(&g_market->store);
    box.show();
    box.activateWindow();
    box.lineEdit()->setFocus();
    QApplication::processEvents();
    QAbstractItemView *popup = box.completer()->popup();
    int matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from an empty box and a hidden pop-up, whatever the previous pass left.
        popup->hide();
        box.lineEdit()->clear();
        for (int i = 0; i < typed.size() - 1; ++i)
            typeKey(box.lineEdit(), typed.at(i));
        // Handles events left by the earlier keys, so that they do not count towards the last one.
        QApplication::processEvents();
        state.ResumeTiming();

        typeKey(box.lineEdit(), typed.back());
        // repaint() paints before returning, where update() would leave it to the event loop, but
        // it does nothing on a hidden widget; hence the visibility check below.
        popup->repaint();

        state.PauseTiming();
        matches = box.completer()->completionModel()->rowCount();
        // SkipWithError() marks the run as failed without leaving the function, so the clean-up
        // after the loop still happens.
        if (!popup->isVisible())
            state.SkipWithError("the pop-up did not open");
        state.ResumeTiming();
    }
    state.counters["matches"] = matches;
    // The store is shared and outlives the box, so the box lets go of it before it is destroyed.
    box.setListingDatastore(nullptr);
}
BENCHMARK(BM_KeystrokeToPopupPaint)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    TimeZone::init();
    benchmark::Initialize(&argc, argv);
    Market shared;
    // The market is built once and serves every case.
    g_market = &shared;
    benchmark::RunSpecifiedBenchmarks();
    g_market = nullptr;
    return 0;
}
