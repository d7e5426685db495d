#include "tifieldcalculator.h"

#include <ta_libc.h>

#include "tilistingfields.h"

namespace {

TA_MAType maType(qint32 value)
{
    return static_cast<TA_MAType>(value);
}

template<class T>
const T &as(const TIListingField &field)
{
    return static_cast<const T &>(field);
}

// The kinds that share a TA-Lib function differ only in the output they
// publish; each reads its own class's parameters.
template<class T>
TA_RetCode macdExt(const TIListingField &field, int last, const float *close, int *begin, int *count, double *out)
{
    const auto &f = as<T>(field);
    return TA_S_MACDEXT(last, last, close, f.fastPERIOD, maType(f.fastMA), f.slowPERIOD, maType(f.slowMA),
                        f.signalPERIOD, maType(f.signalMA), begin, count, &out[0], &out[1], &out[2]);
}

template<class T>
TA_RetCode stoch(const TIListingField &field, int last, const float *high, const float *low, const float *close,
                 int *begin, int *count, double *out)
{
    const auto &f = as<T>(field);
    return TA_S_STOCH(last, last, high, low, close, f.fastKPERIOD, f.slowKPERIOD, maType(f.slowKMA), f.slowDPERIOD,
                      maType(f.slowDMA), begin, count, &out[0], &out[1]);
}

template<class T>
TA_RetCode stochF(const TIListingField &field, int last, const float *high, const float *low, const float *close,
                  int *begin, int *count, double *out)
{
    const auto &f = as<T>(field);
    return TA_S_STOCHF(last, last, high, low, close, f.fastKPERIOD, f.fastDPERIOD, maType(f.fastDMA), begin, count,
                       &out[0], &out[1]);
}

template<class T>
TA_RetCode bbands(const TIListingField &field, int last, const float *close, int *begin, int *count, double *out)
{
    const auto &f = as<T>(field);
    // The deviations are whole numbers, widened only here.
    return TA_S_BBANDS(last, last, close, f.period, double(f.devUP), double(f.devDOWN), maType(f.maTYPE), begin,
                       count, &out[0], &out[1], &out[2]);
}

} // namespace

bool TIFieldCalculator::computeNewest(const TIListingField &field, const ListingDatastore::TIPerListingData &bars,
                                      float &value)
{
    const int n = bars.barCount();
    const int required = field.requiredDataPointCount();
    if (required < 1 || n < required)
        return false;

    const float *open = bars.open.constData();
    const float *high = bars.high.constData();
    const float *low = bars.low.constData();
    const float *close = bars.close.constData();
    const float *volume = bars.volume.constData();
    const int last = n - 1;
    int begin = 0;
    int count = 0;
    // Multi-output functions fill one element of each; `wanted` picks the
    // one this kind publishes.
    double out[3] = {0.0, 0.0, 0.0};
    int wanted = 0;
    TA_RetCode rc = TA_BAD_PARAM;

    switch (field.type()) {
    case TIListingFieldType::AccumulationDistributionLine:
        rc = TA_S_AD(last, last, high, low, close, volume, &begin, &count, out);
        break;
    case TIListingFieldType::AccumulationDistributionOscillator: {
        const auto &f = as<AccumulationDistributionOscillatorListingField>(field);
        rc = TA_S_ADOSC(last, last, high, low, close, volume, f.fastPERIOD, f.slowPERIOD, &begin, &count, out);
        break;
    }
    case TIListingFieldType::AverageDirectionIndex:
        rc = TA_S_ADX(last, last, high, low, close, as<AverageDirectionIndexListingField>(field).period, &begin,
                      &count, out);
        break;
    case TIListingFieldType::AverageTrueRange:
        rc = TA_S_ATR(last, last, high, low, close, as<AverageTrueRangeListingField>(field).period, &begin, &count,
                      out);
        break;
    case TIListingFieldType::BalanceOfPower:
        rc = TA_S_BOP(last, last, open, high, low, close, &begin, &count, out);
        break;
    case TIListingFieldType::CommodityChannelIndex:
        rc = TA_S_CCI(last, last, high, low, close, as<CommodityChannelIndexListingField>(field).period, &begin,
                      &count, out);
        break;
    case TIListingFieldType::MACD:
        rc = macdExt<MACDListingField>(field, last, close, &begin, &count, out);
        break;
    case TIListingFieldType::MACDSignal:
        rc = macdExt<MACDSignalListingField>(field, last, close, &begin, &count, out);
        wanted = 1;
        break;
    case TIListingFieldType::MACDHistogram:
        rc = macdExt<MACDHistogramListingField>(field, last, close, &begin, &count, out);
        wanted = 2;
        break;
    case TIListingFieldType::MoneyFlowIndex:
        rc = TA_S_MFI(last, last, high, low, close, volume, as<MoneyFlowIndexListingField>(field).period, &begin,
                      &count, out);
        break;
    case TIListingFieldType::RateOfChange:
        rc = TA_S_ROC(last, last, close, as<RateOfChangeListingField>(field).period, &begin, &count, out);
        break;
    case TIListingFieldType::RelativeStrengthIndex:
        rc = TA_S_RSI(last, last, close, as<RelativeStrengthIndexListingField>(field).period, &begin, &count, out);
        break;
    case TIListingFieldType::StochasticSlowK:
        rc = stoch<StochasticSlowKListingField>(field, last, high, low, close, &begin, &count, out);
        break;
    case TIListingFieldType::StochasticSlowD:
        rc = stoch<StochasticSlowDListingField>(field, last, high, low, close, &begin, &count, out);
        wanted = 1;
        break;
    case TIListingFieldType::StochasticFastK:
        rc = stochF<StochasticFastKListingField>(field, last, high, low, close, &begin, &count, out);
        break;
    case TIListingFieldType::StochasticFastD:
        rc = stochF<StochasticFastDListingField>(field, last, high, low, close, &begin, &count, out);
        wanted = 1;
        break;
    case TIListingFieldType::TRIX:
        rc = TA_S_TRIX(last, last, close, as<TRIXListingField>(field).period, &begin, &count, out);
        break;
    // TA-Lib's band outputs run upper, middle, lower.
    case TIListingFieldType::BollingerBandsUpper:
        rc = bbands<BollingerBandsUpperListingField>(field, last, close, &begin, &count, out);
        break;
    case TIListingFieldType::BollingerBandsMiddle:
        rc = bbands<BollingerBandsMiddleListingField>(field, last, close, &begin, &count, out);
        wanted = 1;
        break;
    case TIListingFieldType::BollingerBandsLower:
        rc = bbands<BollingerBandsLowerListingField>(field, last, close, &begin, &count, out);
        wanted = 2;
        break;
    case TIListingFieldType::EMA:
        rc = TA_S_EMA(last, last, close, as<EMAListingField>(field).period, &begin, &count, out);
        break;
    case TIListingFieldType::ParabolicSAR: {
        const auto &f = as<ParabolicSARListingField>(field);
        rc = TA_S_SAR(last, last, high, low, double(f.accelerationF), double(f.afMAX), &begin, &count, out);
        break;
    }
    case TIListingFieldType::SMA:
        rc = TA_S_SMA(last, last, close, as<SMAListingField>(field).period, &begin, &count, out);
        break;
    }

    value = (rc == TA_SUCCESS && count > 0) ? float(out[wanted]) : 0.0f;
    return true;
}
