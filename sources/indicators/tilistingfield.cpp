/*
 * Turns an indicator's display name and its key-to-value parameters into a filled field
 * description, and provides the text conversions around that. create looks the name up with
 * typeOfName, and a builder for that kind reads its parameters through ParameterReader, which
 * substitutes a fall-back for an absent key. Values are not range-checked while building; an
 * unusable period or average shows later as a required count of 0. refusal judges a finished field
 * by the number of bars it needs to settle. The text tables and NAMES are indexed by enum value,
 * so their order matters.
 */
#include "tilistingfield.h"

#include "tilistingfields.h"

#include <QStringList>

#include <initializer_list>

// operator== comes through here. A kind with parameters has to compare them too in an override, or
// a 10-bar and a 20-bar average would count as the same field.
bool TIListingField::equal_to(const TIListingField &other) const
{
    return interval == other.interval && m_type == other.m_type;
}

QString TIListingField::getStringRepresentation(const QString &name, const QMap<QString, QVariant> &params)
{
    // QMap iterates in key order, so the title does not depend on the order in which parameters
    // were set. An EMA with interval 5m and period 20 gives "EMA[Interval=5m{period=20}]".
    QStringList others;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.key() != QLatin1String(KEY_INTERVAL))
            others << QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
    }
    // All three texts go into one arg() call, so a percent sign inside a value is not taken for a
    // placeholder.
    return QStringLiteral("%1[Interval=%2{%3}]")
        .arg(name, params.value(QLatin1String(KEY_INTERVAL)).toString(), others.join(QLatin1Char(';')));
}

QString TIListingField::refusal() const
{
    // The interval is tested first: it indexes `bars` below, which has entries for the six known
    // intervals. The required count comes before the settled one, so rejected parameters leave
    // without the settling being worked out.
    if (interval < OneMinute || interval >= UnknownInterval || requiredDataPointCount() < 1)
        return QString();
    // The bound itself is accepted: 2500 bars pass, 2501 are refused.
    if (settledDataPointCount() <= MaxHeldDataPoints)
        return QString();
    // Indexed by Interval, so the order must follow that enum.
    static const char *const bars[] = {"1-minute", "5-minute", "15-minute", "30-minute", "hourly", "daily"};
    // The first arg() fills %1 and %2; the second replaces both occurrences of %3 with the bound.
    return QStringLiteral("%1 on %2 bars would need more than %3 bars of history per listing to match the chart; "
                          "an indicator column or condition keeps at most %3. Choose a shorter period.")
        .arg(QLatin1String(NAMES[m_type]), QLatin1String(bars[interval]))
        .arg(MaxHeldDataPoints);
}

int TIListingField::toTimeInterval(const QVariant &value)
{
    // The position is the Interval value: "15m" sits at 2, which is FifteenMinutes. Comparison is
    // exact, including case, so "daily" gives UnknownInterval.
    static const char *const texts[] = {"1m", "5m", "15m", "30m", "Hourly", "Daily"};
    const QString text = value.toString();
    for (int i = 0; i < int(sizeof texts / sizeof *texts); ++i) {
        if (text == QLatin1String(texts[i]))
            return i;
    }
    return UnknownInterval;
}

int TIListingField::toMA(const QVariant &value)
{
    // The position is TA-Lib's number for the average, which the calculator casts straight to
    // TA_MAType; "Ema" at 1 must stay at 1. A new entry would also have to keep clear of
    // UnknownMA.
    static const char *const texts[] = {"Sma", "Ema", "Wma", "Dema", "Tema", "Trima", "Kama", "Mama", "T3"};
    const QString text = value.toString();
    for (int i = 0; i < int(sizeof texts / sizeof *texts); ++i) {
        if (text == QLatin1String(texts[i]))
            return i;
    }
    return UnknownMA;
}

int TIListingField::typeOfName(const QString &name)
{
    // NAMES is indexed by kind, so the position found is the kind itself.
    for (int type = 0; type < TIListingFieldType::Count; ++type) {
        if (name == QLatin1String(NAMES[type]))
            return type;
    }
    return -1;
}

// Must list the same keys that create reads for the kind; a key added to a builder has to be added
// here as well.
QStringList TIListingField::parameterKeys(int type)
{
    using T = TIListingFieldType;
    auto keys = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *key : list)
            out << QLatin1String(key);
        return out;
    };
    switch (type) {
    case T::AccumulationDistributionLine:
    case T::BalanceOfPower:
        return {};
    case T::AccumulationDistributionOscillator:
        return keys({KEY_SLOW_PERIOD, KEY_FAST_PERIOD});
    case T::AverageDirectionIndex:
    case T::AverageTrueRange:
    case T::CommodityChannelIndex:
    case T::MoneyFlowIndex:
    case T::RateOfChange:
    case T::RelativeStrengthIndex:
    case T::TRIX:
    case T::EMA:
    case T::SMA:
        return keys({KEY_PERIOD});
    case T::MACD:
    case T::MACDHistogram:
    case T::MACDSignal:
        return keys({KEY_FAST_PERIOD, KEY_FAST_MA, KEY_SLOW_PERIOD, KEY_SLOW_MA, KEY_SIGNAL_PERIOD, KEY_SIGNAL_MA});
    case T::StochasticSlowD:
    case T::StochasticSlowK:
        return keys({KEY_FAST_K_PERIOD, KEY_SLOW_K_PERIOD, KEY_SLOW_K_MA, KEY_SLOW_D_PERIOD, KEY_SLOW_D_MA});
    case T::StochasticFastD:
    case T::StochasticFastK:
        return keys({KEY_FAST_K_PERIOD, KEY_FAST_D_PERIOD, KEY_FAST_D_MA});
    case T::BollingerBandsLower:
    case T::BollingerBandsMiddle:
    case T::BollingerBandsUpper:
        return keys({KEY_PERIOD, KEY_DEV_UP, KEY_DEV_DOWN, KEY_MA_TYPE});
    case T::ParabolicSAR:
        return keys({KEY_ACCELERATION_F, KEY_AF_MAX});
    default:
        // Also taken for the -1 of typeOfName, so an unknown name yields the same empty list as a
        // kind without parameters.
        return {};
    }
}

namespace {

// Reads one parameter the way its kind of value is read, or the fall-back
// when the key is absent.
class ParameterReader
{
public:
    // Holds references to both arguments, so a reader must not outlive them; create uses it within
    // a single call.
    ParameterReader(const QMap<QString, QVariant> &params, const TIListingField::AbsentValues &absent)
        : m_params(params)
        , m_absent(absent)
    {
    }

    // The fall-back covers an absent key alone. A key that is present with unrecognised text gives
    // UnknownInterval, whatever fall-back the caller chose.
    qint32 interval() const
    {
        const auto it = m_params.constFind(QLatin1String(TIListingField::KEY_INTERVAL));
        return it == m_params.cend() ? m_absent.interval : TIListingField::toTimeInterval(it.value());
    }
    // A present but non-numeric text reads 0, not the caller's fall-back.
    qint32 whole(const char *key) const
    {
        const auto it = m_params.constFind(QLatin1String(key));
        return it == m_params.cend() ? m_absent.wholeNumber : it.value().toInt();
    }
    qint32 ma(const char *key) const
    {
        const auto it = m_params.constFind(QLatin1String(key));
        return it == m_params.cend() ? m_absent.ma : TIListingField::toMA(it.value());
    }
    // The fall-back is passed in because the two SAR factors have different ones, 0.02 and 0.2 by
    // default.
    float decimal(const char *key, float absent) const
    {
        const auto it = m_params.constFind(QLatin1String(key));
        return it == m_params.cend() ? absent : it.value().toFloat();
    }

private:
    const QMap<QString, QVariant> &m_params;
    const TIListingField::AbsentValues &m_absent;
};

// Serves the kinds whose single parameter is `period`. The concrete class is filled first, since
// the base has no such member, and the pointer converts to the base on return.
template<class Field>
std::unique_ptr<TIListingField> withPeriod(const ParameterReader &read)
{
    auto field = std::make_unique<Field>();
    field->period = read.whole(TIListingField::KEY_PERIOD);
    return field;
}

// The three MACD kinds carry the same six parameters, so the class given as Field is the sole
// difference between them.
template<class Field>
std::unique_ptr<TIListingField> macd(const ParameterReader &read)
{
    auto field = std::make_unique<Field>();
    field->fastPERIOD = read.whole(TIListingField::KEY_FAST_PERIOD);
    field->fastMA = read.ma(TIListingField::KEY_FAST_MA);
    field->slowPERIOD = read.whole(TIListingField::KEY_SLOW_PERIOD);
    field->slowMA = read.ma(TIListingField::KEY_SLOW_MA);
    field->signalPERIOD = read.whole(TIListingField::KEY_SIGNAL_PERIOD);
    field->signalMA = read.ma(TIListingField::KEY_SIGNAL_MA);
    return field;
}

template<class Field>
std::unique_ptr<TIListingField> slowStochastic(const ParameterReader &read)
{
    auto field = std::make_unique<Field>();
    field->fastKPERIOD = read.whole(TIListingField::KEY_FAST_K_PERIOD);
    field->slowKPERIOD = read.whole(TIListingField::KEY_SLOW_K_PERIOD);
    field->slowKMA = read.ma(TIListingField::KEY_SLOW_K_MA);
    field->slowDPERIOD = read.whole(TIListingField::KEY_SLOW_D_PERIOD);
    field->slowDMA = read.ma(TIListingField::KEY_SLOW_D_MA);
    return field;
}

template<class Field>
std::unique_ptr<TIListingField> fastStochastic(const ParameterReader &read)
{
    auto field = std::make_unique<Field>();
    field->fastKPERIOD = read.whole(TIListingField::KEY_FAST_K_PERIOD);
    field->fastDPERIOD = read.whole(TIListingField::KEY_FAST_D_PERIOD);
    field->fastDMA = read.ma(TIListingField::KEY_FAST_D_MA);
    return field;
}

// Both deviations are read as whole numbers; the calculator widens them to double for TA-Lib.
template<class Field>
std::unique_ptr<TIListingField> bollinger(const ParameterReader &read)
{
    auto field = std::make_unique<Field>();
    field->period = read.whole(TIListingField::KEY_PERIOD);
    field->devUP = read.whole(TIListingField::KEY_DEV_UP);
    field->devDOWN = read.whole(TIListingField::KEY_DEV_DOWN);
    field->maTYPE = read.ma(TIListingField::KEY_MA_TYPE);
    return field;
}

} // namespace

std::unique_ptr<TIListingField> TIListingField::create(const QString &name, const QMap<QString, QVariant> &params)
{
    // With the default fall-backs a missing interval becomes UnknownInterval and a missing period
    // 0.
    return create(name, params, AbsentValues());
}

std::unique_ptr<TIListingField> TIListingField::create(const QString &name, const QMap<QString, QVariant> &params,
                                                       const AbsentValues &absent)
{
    using T = TIListingFieldType;
    const ParameterReader read(params, absent);
    std::unique_ptr<TIListingField> field;
    switch (typeOfName(name)) {
    case T::AccumulationDistributionLine:
        field = std::make_unique<AccumulationDistributionLineListingField>();
        break;
    case T::AccumulationDistributionOscillator: {
        // Kept as its concrete type until the parameters are set, then moved into the base
        // pointer.
        auto oscillator = std::make_unique<AccumulationDistributionOscillatorListingField>();
        oscillator->slowPERIOD = read.whole(KEY_SLOW_PERIOD);
        oscillator->fastPERIOD = read.whole(KEY_FAST_PERIOD);
        field = std::move(oscillator);
        break;
    }
    case T::AverageDirectionIndex:
        field = withPeriod<AverageDirectionIndexListingField>(read);
        break;
    case T::AverageTrueRange:
        field = withPeriod<AverageTrueRangeListingField>(read);
        break;
    case T::BalanceOfPower:
        field = std::make_unique<BalanceOfPowerListingField>();
        break;
    case T::CommodityChannelIndex:
        field = withPeriod<CommodityChannelIndexListingField>(read);
        break;
    case T::MACD:
        field = macd<MACDListingField>(read);
        break;
    case T::MACDHistogram:
        field = macd<MACDHistogramListingField>(read);
        break;
    case T::MACDSignal:
        field = macd<MACDSignalListingField>(read);
        break;
    case T::MoneyFlowIndex:
        field = withPeriod<MoneyFlowIndexListingField>(read);
        break;
    case T::RateOfChange:
        field = withPeriod<RateOfChangeListingField>(read);
        break;
    case T::RelativeStrengthIndex:
        field = withPeriod<RelativeStrengthIndexListingField>(read);
        break;
    case T::StochasticSlowD:
        field = slowStochastic<StochasticSlowDListingField>(read);
        break;
    case T::StochasticSlowK:
        field = slowStochastic<StochasticSlowKListingField>(read);
        break;
    case T::StochasticFastD:
        field = fastStochastic<StochasticFastDListingField>(read);
        break;
    case T::StochasticFastK:
        field = fastStochastic<StochasticFastKListingField>(read);
        break;
    case T::TRIX:
        field = withPeriod<TRIXListingField>(read);
        break;
    case T::BollingerBandsLower:
        field = bollinger<BollingerBandsLowerListingField>(read);
        break;
    case T::BollingerBandsMiddle:
        field = bollinger<BollingerBandsMiddleListingField>(read);
        break;
    case T::BollingerBandsUpper:
        field = bollinger<BollingerBandsUpperListingField>(read);
        break;
    case T::EMA:
        field = withPeriod<EMAListingField>(read);
        break;
    case T::ParabolicSAR: {
        auto sar = std::make_unique<ParabolicSARListingField>();
        // The fall-backs come from `absent`, so a screener condition and a table column may differ
        // here when a key is missing.
        sar->accelerationF = read.decimal(KEY_ACCELERATION_F, absent.accelerationF);
        sar->afMAX = read.decimal(KEY_AF_MAX, absent.afMAX);
        field = std::move(sar);
        break;
    }
    case T::SMA:
        field = withPeriod<SMAListingField>(read);
        break;
    default:
        // Leaves before the interval is set below, which would otherwise dereference a null field.
        return nullptr;
    }
    // Common to all kinds, so it is set once here rather than in the builders.
    field->interval = read.interval();
    return field;
}
