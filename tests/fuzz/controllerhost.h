#pragma once

// What a controller of a user's file needs around it in a fuzz target: a
// main window to parent it (its views read the previous-day choice) and the
// program's one market data provider, made once without starting up.

#include <mainwindowbase.h>
#include <marketdataprovider.h>

namespace ControllerHost {

class Window : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

inline MarketDataProvider *provider()
{
    static MarketDataProvider *instance = new MarketDataProvider(MarketDataProvider::WithoutStartUp);
    return instance;
}

} // namespace ControllerHost
