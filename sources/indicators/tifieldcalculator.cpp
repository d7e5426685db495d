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
    // Multi-output functions fill one element of each; `wanted` picks ours.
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
    case TIListingFieldType::MACDSignal:
    case TIListingFieldType::MACDHistogram: {
        // The three kinds have the same parameters in the same places.
        const TIListingField &base = field;
        qint32 p[6];
        if (field.type() == TIListingFieldType::MACD) {
            const auto &f = as<MACDListingField>(base);
            p[0] = f.fastPERIOD, p[1] = f.fastMA, p[2] = f.slowPERIOD, p[3] = f.slowMA, p[4] = f.signalPERIOD,
            p[5] = f.signalMA;
            wanted = 0;
        } else if (field.type() == TIListingFieldType::MACDSignal) {
            const auto &f = as<MACDSignalListingField>(base);
            p[0] = f.fastPERIOD, p[1] = f.fastMA, p[2] = f.slowPERIOD, p[3] = f.slowMA, p[4] = f.signalPERIOD,
            p[5] = f.signalMA;
            wanted = 1;
        } else {
            const auto &f = as<MACDHistogramListingField>(base);
            p[0] = f.fastPERIOD, p[1] = f.fastMA, p[2] = f.slowPERIOD, p[3] = f.slowMA, p[4] = f.signalPERIOD,
            p[5] = f.signalMA;
            wanted = 2;
        }
        rc = TA_S_MACDEXT(last, last, close, p[0], maType(p[1]), p[2], maType(p[3]), p[4], maType(p[5]), &begin,
                          &count, &out[0], &out[1], &out[2]);
        break;
    }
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
    case TIListingFieldType::StochasticSlowD:
    case TIListingFieldType::StochasticSlowK: {
        qint32 p[5];
        if (field.type() == TIListingFieldType::StochasticSlowK) {
            const auto &f = as<StochasticSlowKListingField>(field);
            p[0] = f.fastKPERIOD, p[1] = f.slowKPERIOD, p[2] = f.slowKMA, p[3] = f.slowDPERIOD, p[4] = f.slowDMA;
            wanted = 0;
        } else {
            const auto &f = as<StochasticSlowDListingField>(field);
            p[0] = f.fastKPERIOD, p[1] = f.slowKPERIOD, p[2] = f.slowKMA, p[3] = f.slowDPERIOD, p[4] = f.slowDMA;
            wanted = 1;
        }
        rc = TA_S_STOCH(last, last, high, low, close, p[0], p[1], maType(p[2]), p[3], maType(p[4]), &begin, &count,
                        &out[0], &out[1]);
        break;
    }
    case TIListingFieldType::StochasticFastD:
    case TIListingFieldType::StochasticFastK: {
        qint32 p[3];
        if (field.type() == TIListingFieldType::StochasticFastK) {
            const auto &f = as<StochasticFastKListingField>(field);
            p[0] = f.fastKPERIOD, p[1] = f.fastDPERIOD, p[2] = f.fastDMA;
            wanted = 0;
        } else {
            const auto &f = as<StochasticFastDListingField>(field);
            p[0] = f.fastKPERIOD, p[1] = f.fastDPERIOD, p[2] = f.fastDMA;
            wanted = 1;
        }
        rc = TA_S_STOCHF(last, last, high, low, close, p[0], p[1], maType(p[2]), &begin, &count, &out[0], &out[1]);
        break;
    }
    case TIListingFieldType::TRIX:
        rc = TA_S_TRIX(last, last, close, as<TRIXListingField>(field).period, &begin, &count, out);
        break;
    case TIListingFieldType::BollingerBandsLower:
    case TIListingFieldType::BollingerBandsMiddle:
    case TIListingFieldType::BollingerBandsUpper: {
        qint32 p[4];
        if (field.type() == TIListingFieldType::BollingerBandsUpper) {
            const auto &f = as<BollingerBandsUpperListingField>(field);
            p[0] = f.period, p[1] = f.devUP, p[2] = f.devDOWN, p[3] = f.maTYPE;
            wanted = 0;
        } else if (field.type() == TIListingFieldType::BollingerBandsMiddle) {
            const auto &f = as<BollingerBandsMiddleListingField>(field);
            p[0] = f.period, p[1] = f.devUP, p[2] = f.devDOWN, p[3] = f.maTYPE;
            wanted = 1;
        } else {
            const auto &f = as<BollingerBandsLowerListingField>(field);
            p[0] = f.period, p[1] = f.devUP, p[2] = f.devDOWN, p[3] = f.maTYPE;
            wanted = 2;
        }
        rc = TA_S_BBANDS(last, last, close, p[0], double(p[1]), double(p[2]), maType(p[3]), &begin, &count,
                         &out[0], &out[1], &out[2]);
        break;
    }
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
