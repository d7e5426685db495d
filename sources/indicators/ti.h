#pragma once

#include <QObject>

// Carries the chart indicator kinds to QML (registered as "TI" in "SCharts"
// 1.0, so views write TI.RSI); the program never makes one itself.
class TI : public QObject
{
    Q_OBJECT
public:
    // Stored as a number in the charts file and the default-indicators
    // setting: never renumber. A stored file may hold any int (kept as read),
    // hence the fixed underlying type.
    enum Type : int {
        MPA = 0,  // simple moving average of closes
        MVA = 1,  // simple moving average of volumes
        EMA = 2,  // exponential moving average of closes
        RSI = 3,  // relative strength index
        MACD = 4, // MACD line, signal line and histogram
        MM = 5,   // momentum
        BB = 6,   // Bollinger bands
        SO = 7,   // fast stochastic
        SSO = 8,  // slow stochastic
        VWAP = 9, // rolling volume-weighted average of the typical price
        PPO = 10, // percentage price oscillator
        PP = 11,  // pivot point with two resistance and two support levels
        PDC = 12, // previous day's close
        ICH = 13, // Ichimoku
        FR = 14,  // retracement levels
        SAR = 15, // parabolic SAR
    };
    Q_ENUM(Type)

    explicit TI(QObject *parent = nullptr);
    ~TI() override;

    // An indicator of this kind is drawn on a pane of its own, appended after
    // the price and volume panes in the order of the symbol's list; the
    // others go on the price or the volume pane. Kinds outside the table
    // (from a stored file) get a pane of their own. A drawing on an
    // indicator's pane is stored under that pane's number.
    static bool hasOwnPane(int type);
};

// The short name of each kind, indexed by TI::Type; it begins every indicator
// label ("RSI(14)"). Kinds outside the table (possible only in a stored file)
// have no name.
extern const char *const TI_TYPE_TO_STR[16];
