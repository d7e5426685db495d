/*
 * Computes the newest value of one indicator field by running the matching TA-Lib function over
 * the tail of a listing's bars. computeNewest checks that enough bars are held, cuts the window,
 * sizes the output room and then branches on the field's type to the call with that kind's
 * parameters. Kinds that come out of one multi-output function share a template helper and differ
 * in which output is read back. The output buffer belongs to the thread and is overwritten by the
 * next computation, so the result is copied out as a float before returning.
 */
#include "tifieldcalculator.h"

#include <ta_libc.h>

#include <algorithm>
#include <vector>

#include "tilistingfields.h"

namespace {

// The numbers toMA hands out follow TA-Lib's own order, so a plain cast is enough. UnknownMA (9)
// passes through unchanged and is left for TA-Lib to reject.
TA_MAType maType(qint32 value)
{
    return static_cast<TA_MAType>(value);
}

// An unchecked downcast: it is valid just when T is the class that belongs to field.type(). Each
// case below must therefore name the class of its own kind, since a mismatch would compile and
// read the wrong memory.
template<class T>
const T &as(const TIListingField &field)
{
    return static_cast<const T &>(field);
}

// The bars one computation runs over, each column from its oldest bar, and
// TA-Lib's range over them: `start` is the first bar with a value (the
// lookback), `end` the newest bar.
struct Window
{
    // Window is filled by position, so the order of these members must match the braces in
    // computeNewest; the five prices share a type and a swap would compile.
    const float *open;
    const float *high;
    const float *low;
    const float *close;
    const float *volume;
    int start;
    int end;
};

// Room for every output of one call: up to three outputs of `count` values.
// One per thread, reused: an interval close computes thousands of values in a
// row on the processor's thread.
struct Outputs
{
    // These point into the thread's shared buffer. A second Outputs on the same thread reuses that
    // memory and may move it, so two must not be in use at once.
    double *out[3];

    explicit Outputs(int count)
    {
        thread_local std::vector<double> buffer;
        // Widened before multiplying, so the product is worked out in size_t rather than int.
        const size_t needed = size_t(count) * 3;
        // The buffer grows and is not shrunk or cleared, so values of earlier computations stay in
        // it; just the entries TA-Lib reports as written may be read.
        if (buffer.size() < needed)
            buffer.resize(needed);
        // Taken after the resize, which may move the storage. With a count of 86 the outputs begin
        // at elements 0, 86 and 172.
        for (int i = 0; i < 3; ++i)
            out[i] = buffer.data() + size_t(i) * size_t(count);
    }
};

// The kinds that share a TA-Lib function differ only in the output they
// publish; each reads its own class's parameters.
template<class T>
TA_RetCode macdExt(const TIListingField &field, const Window &w, int *begin, int *count, const Outputs &o)
{
    // TA-Lib's TA_S_ functions take float columns, as the store holds them, and write doubles, so
    // the bars need no conversion. MACDEXT fills the line, the signal and the histogram, in that
    // order.
    const auto &f = as<T>(field);
    return TA_S_MACDEXT(w.start, w.end, w.close, f.fastPERIOD, maType(f.fastMA), f.slowPERIOD, maType(f.slowMA),
                        f.signalPERIOD, maType(f.signalMA), begin, count, o.out[0], o.out[1], o.out[2]);
}

template<class T>
TA_RetCode stoch(const TIListingField &field, const Window &w, int *begin, int *count, const Outputs &o)
{
    // The outputs are slow K, then slow D.
    const auto &f = as<T>(field);
    return TA_S_STOCH(w.start, w.end, w.high, w.low, w.close, f.fastKPERIOD, f.slowKPERIOD, maType(f.slowKMA),
                      f.slowDPERIOD, maType(f.slowDMA), begin, count, o.out[0], o.out[1]);
}

template<class T>
TA_RetCode stochF(const TIListingField &field, const Window &w, int *begin, int *count, const Outputs &o)
{
    // The outputs are fast K, then fast D.
    const auto &f = as<T>(field);
    return TA_S_STOCHF(w.start, w.end, w.high, w.low, w.close, f.fastKPERIOD, f.fastDPERIOD, maType(f.fastDMA),
                       begin, count, o.out[0], o.out[1]);
}

template<class T>
TA_RetCode bbands(const TIListingField &field, const Window &w, int *begin, int *count, const Outputs &o)
{
    const auto &f = as<T>(field);
    // The deviations are whole numbers, widened only here.
    return TA_S_BBANDS(w.start, w.end, w.close, f.period, double(f.devUP), double(f.devDOWN), maType(f.maTYPE),
                       begin, count, o.out[0], o.out[1], o.out[2]);
}

} // namespace

bool TIFieldCalculator::computeNewest(const TIListingField &field, const ListingDatastore::TIPerListingData &bars,
                                      float &value)
{
    // Both counts are worked out anew on this path. A caller that evaluates one field for many
    // listings should keep them and use the other overload.
    return computeNewest(field, field.requiredDataPointCount(), field.settledDataPointCount(), bars, value);
}

bool TIFieldCalculator::computeNewest(const TIListingField &field, int required, int settled,
                                      const ListingDatastore::TIPerListingData &bars, float &value)
{
    // A required count of 0 means TA-Lib rejected the parameters. Testing it here also keeps
    // `start` below from becoming negative.
    const int n = bars.barCount();
    if (required < 1 || n < required)
        return false;

    // The newest `settled` bars; a window kind (settled == required) reads
    // exactly the bars its one value needs.
    const int used = std::min(n, std::max(settled, required));
    // With required 15 and settled 100, a listing holding 300 bars uses 100 from index 200, while
    // one holding 40 uses all 40 from index 0.
    const int first = n - used;
    // The columns are shifted to the first used bar, so `start` and `end` count from there: 14 and
    // 99 for 100 used bars with 15 required. constData() reads the shared columns without
    // detaching them.
    const Window w{bars.open.constData() + first,  bars.high.constData() + first,
                   bars.low.constData() + first,   bars.close.constData() + first,
                   bars.volume.constData() + first, required - 1,
                   used - 1};
    // One value for each bar from `start` to `end` inclusive: 100 used and 15 required give 86.
    const Outputs o(used - required + 1);
    // TA-Lib demands a place for the index of the first value, but the newest value is found from
    // `count` alone.
    int begin = 0;
    int count = 0;
    // Multi-output functions fill each output; `wanted` picks the one this
    // kind publishes.
    int wanted = 0;
    // Starts as a failure, so a type that matches no case ends with the value 0 instead of reading
    // a buffer nobody filled.
    TA_RetCode rc = TA_BAD_PARAM;

    switch (field.type()) {
    case TIListingFieldType::AccumulationDistributionLine:
        // TA-Lib's running total starts from zero at the first bar of the range, so its level
        // depends on how many bars are used.
        rc = TA_S_AD(w.start, w.end, w.high, w.low, w.close, w.volume, &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::AccumulationDistributionOscillator: {
        const auto &f = as<AccumulationDistributionOscillatorListingField>(field);
        // TA-Lib takes the fast period first, although the parameter keys list the slow one first.
        rc = TA_S_ADOSC(w.start, w.end, w.high, w.low, w.close, w.volume, f.fastPERIOD, f.slowPERIOD, &begin,
                        &count, o.out[0]);
        break;
    }
    case TIListingFieldType::AverageDirectionIndex:
        rc = TA_S_ADX(w.start, w.end, w.high, w.low, w.close, as<AverageDirectionIndexListingField>(field).period,
                      &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::AverageTrueRange:
        rc = TA_S_ATR(w.start, w.end, w.high, w.low, w.close, as<AverageTrueRangeListingField>(field).period,
                      &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::BalanceOfPower:
        rc = TA_S_BOP(w.start, w.end, w.open, w.high, w.low, w.close, &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::CommodityChannelIndex:
        rc = TA_S_CCI(w.start, w.end, w.high, w.low, w.close, as<CommodityChannelIndexListingField>(field).period,
                      &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::MACD:
        rc = macdExt<MACDListingField>(field, w, &begin, &count, o);
        break;
    case TIListingFieldType::MACDSignal:
        rc = macdExt<MACDSignalListingField>(field, w, &begin, &count, o);
        wanted = 1;
        break;
    case TIListingFieldType::MACDHistogram:
        rc = macdExt<MACDHistogramListingField>(field, w, &begin, &count, o);
        wanted = 2;
        break;
    case TIListingFieldType::MoneyFlowIndex:
        rc = TA_S_MFI(w.start, w.end, w.high, w.low, w.close, w.volume, as<MoneyFlowIndexListingField>(field).period,
                      &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::RateOfChange:
        rc = TA_S_ROC(w.start, w.end, w.close, as<RateOfChangeListingField>(field).period, &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::RelativeStrengthIndex:
        rc = TA_S_RSI(w.start, w.end, w.close, as<RelativeStrengthIndexListingField>(field).period, &begin, &count,
                      o.out[0]);
        break;
    case TIListingFieldType::StochasticSlowK:
        rc = stoch<StochasticSlowKListingField>(field, w, &begin, &count, o);
        break;
    case TIListingFieldType::StochasticSlowD:
        rc = stoch<StochasticSlowDListingField>(field, w, &begin, &count, o);
        wanted = 1;
        break;
    case TIListingFieldType::StochasticFastK:
        rc = stochF<StochasticFastKListingField>(field, w, &begin, &count, o);
        break;
    case TIListingFieldType::StochasticFastD:
        rc = stochF<StochasticFastDListingField>(field, w, &begin, &count, o);
        wanted = 1;
        break;
    case TIListingFieldType::TRIX:
        rc = TA_S_TRIX(w.start, w.end, w.close, as<TRIXListingField>(field).period, &begin, &count, o.out[0]);
        break;
    // TA-Lib's band outputs run upper, middle, lower.
    case TIListingFieldType::BollingerBandsUpper:
        rc = bbands<BollingerBandsUpperListingField>(field, w, &begin, &count, o);
        break;
    case TIListingFieldType::BollingerBandsMiddle:
        rc = bbands<BollingerBandsMiddleListingField>(field, w, &begin, &count, o);
        wanted = 1;
        break;
    case TIListingFieldType::BollingerBandsLower:
        rc = bbands<BollingerBandsLowerListingField>(field, w, &begin, &count, o);
        wanted = 2;
        break;
    case TIListingFieldType::EMA:
        rc = TA_S_EMA(w.start, w.end, w.close, as<EMAListingField>(field).period, &begin, &count, o.out[0]);
        break;
    case TIListingFieldType::ParabolicSAR: {
        const auto &f = as<ParabolicSARListingField>(field);
        // The factors are stored as floats and widened to the doubles TA-Lib takes.
        rc = TA_S_SAR(w.start, w.end, w.high, w.low, double(f.accelerationF), double(f.afMAX), &begin, &count,
                      o.out[0]);
        break;
    }
    case TIListingFieldType::SMA:
        rc = TA_S_SMA(w.start, w.end, w.close, as<SMAListingField>(field).period, &begin, &count, o.out[0]);
        break;
    }

    // The newest bar's value is the last one produced.
    value = (rc == TA_SUCCESS && count > 0) ? float(o.out[wanted][count - 1]) : 0.0f;
    return true;
}
