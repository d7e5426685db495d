/*
 * Holds the process-wide pointer to the installed compiler and forwards both factories to it. Each
 * factory loads the pointer once, warns and returns nullptr when none is set, and otherwise hands
 * back the compiler's result unchanged. A caller therefore sees nullptr both for a missing
 * compiler and for a condition that could not be built.
 */
#include "filtercondition.h"

#include "filterconditioncompiler.h"

#include <QDebug>

#include <atomic>

namespace {
// Installed once at start-up, read by whichever thread builds a condition.
std::atomic<FilterConditionCompiler *> s_compiler{nullptr};
} // namespace

FilterCondition::~FilterCondition() = default;

void FilterCondition::setCompiler(FilterConditionCompiler *compiler)
{
    // The atomic store publishes the compiler: a thread that loads this pointer also sees what was
    // written to the object before. Nothing here waits for calls still running in the previous
    // compiler, so that one must outlive them.
    s_compiler.store(compiler);
}

FilterConditionCompiler *FilterCondition::compiler()
{
    return s_compiler.load();
}

std::unique_ptr<FilterCondition> FilterCondition::createFilterFromXML(const QString &xml, ListingDatastore *datastore,
                                                                      WatchlistController *watchlistController)
{
    // Checked and used through one local copy, so a setCompiler(nullptr) in between cannot turn
    // the call below into one on null.
    FilterConditionCompiler *installed = compiler();
    if (!installed) {
        qWarning() << "No screener compiler is installed: the filter is not built";
        return nullptr;
    }
    return installed->createFilterFromXML(xml, datastore, watchlistController);
}

std::unique_ptr<FilterCondition> FilterCondition::createFilterFromString_v0(const QString &conditions,
                                                                            ListingDatastore *datastore,
                                                                            const QString &markets,
                                                                            const QString &stockTypes,
                                                                            const QString &sectors,
                                                                            const QString &listingIds)
{
    FilterConditionCompiler *installed = compiler();
    if (!installed) {
        qWarning() << "No screener compiler is installed: the condition is not built";
        return nullptr;
    }
    return installed->createFilterFromString_v0(conditions, datastore, markets, stockTypes, sectors, listingIds);
}
