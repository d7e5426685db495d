#pragma once

#include <QtGlobal>

// The kind of an indicator listing field. The numbers are shared by the
// creators of fields and the store's computation: never renumber them.
struct TIListingFieldType
{
    enum Enum : qint32 {
        AccumulationDistributionLine = 0,
        AccumulationDistributionOscillator = 1,
        AverageDirectionIndex = 2,
        AverageTrueRange = 3,
        BalanceOfPower = 4,
        CommodityChannelIndex = 5,
        MACD = 6,
        MACDHistogram = 7,
        MACDSignal = 8,
        MoneyFlowIndex = 9,
        RateOfChange = 10,
        RelativeStrengthIndex = 11,
        StochasticSlowD = 12,
        StochasticSlowK = 13,
        StochasticFastD = 14,
        StochasticFastK = 15,
        TRIX = 16,
        BollingerBandsLower = 17,
        BollingerBandsMiddle = 18,
        BollingerBandsUpper = 19,
        EMA = 20,
        ParabolicSAR = 21,
        SMA = 22,
    };
    static constexpr int Count = 23;
};
