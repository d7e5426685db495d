/*
 * Holds the bounds of a second filter as the texts they were given, and turns them into a filter
 * string on demand. Values come in through the setters, each of which emits a signal, and the bulk
 * operations use the same setters so that listeners follow. Defaults pass through the main
 * settings file: setDefaultValues saves the present texts, setFieldValuesFromDefault loads them,
 * and setFactoryDefaultValues overwrites the saved ones before loading. Bounds are checked only
 * when createFilterString builds its pieces, so a field can hold text that the filter leaves out.
 */
#include "secondaryfilterdata.h"

#include <settings.h>
#include <utilities.h>

#include <QRegularExpression>
#include <QStringList>

namespace {

// The two differ only as text: dayCount makes "5" of both, so the filter string is the same with
// either.
const QString kInitialDays = QStringLiteral(" 5  Days");
const QString kFactoryDays = QStringLiteral("5 Days");

QString key(const char *property)
{
    // Saving and loading must use the same property name, as in "secondaryFilter/priceFrom". A
    // name changed here or in a caller no longer finds the value saved under the old one, and the
    // load falls back to its default.
    return QStringLiteral("secondaryFilter/") + QLatin1String(property);
}

// The day count of a day-count text: "Days" and every blank taken out.
QString dayCount(QString text)
{
    // " 5  Days" becomes "5". The match is case-sensitive, so "5 days" would become "5days".
    text.remove(QStringLiteral("Days"));
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

// The day counts get a start value because createFilterString puts them into field names, which
// would otherwise lack their number. Saved defaults are not read here; that takes a call to
// setFieldValuesFromDefault.
SecondaryFilterData::SecondaryFilterData()
    : QObject(nullptr)
    , m_smaDays(kInitialDays)
    , m_advDays(kInitialDays)
    , m_adrDays(kInitialDays)
{
}

// Like the setters after it, stores the text unchecked and emits even when the value is the same
// as before. A text such as "10%" is therefore kept and shown to listeners, though
// createFilterString passes over it.
void SecondaryFilterData::setPriceFrom(const QString &value)
{
    m_priceFrom = value;
    emit priceFromChanged();
}

void SecondaryFilterData::setPriceTo(const QString &value)
{
    m_priceTo = value;
    emit priceToChanged();
}

void SecondaryFilterData::setVolumeFrom(const QString &value)
{
    m_volumeFrom = value;
    emit volumeFromChanged();
}

void SecondaryFilterData::setVolumeTo(const QString &value)
{
    m_volumeTo = value;
    emit volumeToChanged();
}

void SecondaryFilterData::setTradesFrom(const QString &value)
{
    m_tradesFrom = value;
    emit tradesFromChanged();
}

void SecondaryFilterData::setTradesTo(const QString &value)
{
    m_tradesTo = value;
    emit tradesToChanged();
}

// Bounds the field that the filter string calls "$Volume", apart from the plain "Volume" pair.
void SecondaryFilterData::setDVolumeFrom(const QString &value)
{
    m_dVolumeFrom = value;
    emit dVolumeFromChanged();
}

void SecondaryFilterData::setDVolumeTo(const QString &value)
{
    m_dVolumeTo = value;
    emit dVolumeToChanged();
}

// Bounds the field "Range" of the filter string.
void SecondaryFilterData::setDayRangeFrom(const QString &value)
{
    m_dayRangeFrom = value;
    emit dayRangeFromChanged();
}

void SecondaryFilterData::setDayRangeTo(const QString &value)
{
    m_dayRangeTo = value;
    emit dayRangeToChanged();
}

// The signal is spelled with capitals, EPSFromChanged, while the settings key is "epsFrom".
void SecondaryFilterData::setEPSFrom(const QString &value)
{
    m_epsFrom = value;
    emit EPSFromChanged();
}

void SecondaryFilterData::setEPSTo(const QString &value)
{
    m_epsTo = value;
    emit EPSToChanged();
}

void SecondaryFilterData::setPeRatioFrom(const QString &value)
{
    m_peRatioFrom = value;
    emit peRatioFromChanged();
}

void SecondaryFilterData::setPeRatioTo(const QString &value)
{
    m_peRatioTo = value;
    emit peRatioToChanged();
}

// The bound applies to the average over the days in m_smaDays, so the same number means another
// condition once setSmaDays is called.
void SecondaryFilterData::setSmaFrom(const QString &value)
{
    m_smaFrom = value;
    emit smaFromChanged();
}

void SecondaryFilterData::setSmaTo(const QString &value)
{
    m_smaTo = value;
    emit smaToChanged();
}

void SecondaryFilterData::setAdvFrom(const QString &value)
{
    m_advFrom = value;
    emit advFromChanged();
}

void SecondaryFilterData::setAdvTo(const QString &value)
{
    m_advTo = value;
    emit advToChanged();
}

void SecondaryFilterData::setAdrFrom(const QString &value)
{
    m_adrFrom = value;
    emit adrFromChanged();
}

void SecondaryFilterData::setAdrTo(const QString &value)
{
    m_adrTo = value;
    emit adrToChanged();
}

// The unit stays in the stored text and is taken off only for the filter: "20 Days" gives the
// field "20 Simple Moving Average".
void SecondaryFilterData::setSmaDays(const QString &value)
{
    m_smaDays = value;
    emit smaDaysChanged();
}

// Here "20 Days" gives the field "20 Day AVG Volume". The count has no effect on the filter while
// both adv bounds are empty.
void SecondaryFilterData::setAdvDays(const QString &value)
{
    m_advDays = value;
    emit advDaysChanged();
}

// Here "14 Days" gives the field "14 ADR".
void SecondaryFilterData::setAdrDays(const QString &value)
{
    m_adrDays = value;
    emit adrDaysChanged();
}

void SecondaryFilterData::setFloatFrom(const QString &value)
{
    m_floatFrom = value;
    emit floatFromChanged();
}

void SecondaryFilterData::setFloatTo(const QString &value)
{
    m_floatTo = value;
    emit floatToChanged();
}

// The field is named "% Chg" in the filter string, and its percent sign matters to the way the
// pieces are put together there.
void SecondaryFilterData::setPercChgFrom(const QString &value)
{
    m_percChgFrom = value;
    emit percChgFromChanged();
}

void SecondaryFilterData::setPercChgTo(const QString &value)
{
    m_percChgTo = value;
    emit percChgToChanged();
}

// Goes through the setters so that a signal is emitted for each field. A listener called midway
// sees the earlier fields cleared and the later ones still set. The settings file is not touched,
// so saved defaults can be loaded again afterwards.
void SecondaryFilterData::clearSecondaryFilterData()
{
    setPriceFrom(QString());
    setPriceTo(QString());
    setVolumeFrom(QString());
    setVolumeTo(QString());
    setTradesFrom(QString());
    setTradesTo(QString());
    setDVolumeFrom(QString());
    setDVolumeTo(QString());
    setDayRangeFrom(QString());
    setDayRangeTo(QString());
    setEPSFrom(QString());
    setEPSTo(QString());
    setPeRatioFrom(QString());
    setPeRatioTo(QString());
    setSmaFrom(QString());
    setSmaTo(QString());
    setAdvFrom(QString());
    setAdvTo(QString());
    setAdrFrom(QString());
    setAdrTo(QString());
    // An empty day text would leave the field names without their number, so the days return to
    // the constructor's value.
    setSmaDays(kInitialDays);
    setAdvDays(kInitialDays);
    setAdrDays(kInitialDays);
    setFloatFrom(QString());
    setFloatTo(QString());
    setPercChgFrom(QString());
    setPercChgTo(QString());
}

void SecondaryFilterData::setDefaultValues()
{
    // The texts are saved as they stand, neither trimmed nor checked, and a later load gives back
    // the same text.
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(key("priceFrom"), m_priceFrom);
    settings.setValue(key("priceTo"), m_priceTo);
    settings.setValue(key("volumeFrom"), m_volumeFrom);
    settings.setValue(key("volumeTo"), m_volumeTo);
    settings.setValue(key("tradesFrom"), m_tradesFrom);
    settings.setValue(key("tradesTo"), m_tradesTo);
    settings.setValue(key("dVolumeFrom"), m_dVolumeFrom);
    settings.setValue(key("dVolumeTo"), m_dVolumeTo);
    settings.setValue(key("dayRangeFrom"), m_dayRangeFrom);
    settings.setValue(key("dayRangeTo"), m_dayRangeTo);
    settings.setValue(key("epsFrom"), m_epsFrom);
    settings.setValue(key("epsTo"), m_epsTo);
    settings.setValue(key("peRatioFrom"), m_peRatioFrom);
    settings.setValue(key("peRatioTo"), m_peRatioTo);
    settings.setValue(key("smaFrom"), m_smaFrom);
    settings.setValue(key("smaTo"), m_smaTo);
    settings.setValue(key("advFrom"), m_advFrom);
    settings.setValue(key("advTo"), m_advTo);
    settings.setValue(key("adrFrom"), m_adrFrom);
    settings.setValue(key("adrTo"), m_adrTo);
    // Saved with the unit, since the setters and dayCount expect the whole text.
    settings.setValue(key("smaDays"), m_smaDays);
    settings.setValue(key("advDays"), m_advDays);
    settings.setValue(key("adrDays"), m_adrDays);
    settings.setValue(key("percChgFrom"), m_percChgFrom);
    settings.setValue(key("percChgTo"), m_percChgTo);
}

// Replaces the saved defaults as well as the present values: what setDefaultValues stored under
// these keys is lost.
void SecondaryFilterData::setFactoryDefaultValues()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    // An empty text is written rather than the key removed; loading gives an empty bound either
    // way.
    settings.setValue(key("priceFrom"), QString());
    settings.setValue(key("priceTo"), QString());
    settings.setValue(key("volumeFrom"), QString());
    settings.setValue(key("volumeTo"), QString());
    settings.setValue(key("tradesFrom"), QString());
    settings.setValue(key("tradesTo"), QString());
    settings.setValue(key("dVolumeFrom"), QString());
    settings.setValue(key("dVolumeTo"), QString());
    settings.setValue(key("dayRangeFrom"), QString());
    settings.setValue(key("dayRangeTo"), QString());
    settings.setValue(key("epsFrom"), QString());
    settings.setValue(key("epsTo"), QString());
    settings.setValue(key("peRatioFrom"), QString());
    settings.setValue(key("peRatioTo"), QString());
    settings.setValue(key("smaFrom"), QString());
    settings.setValue(key("smaTo"), QString());
    settings.setValue(key("advFrom"), QString());
    settings.setValue(key("advTo"), QString());
    settings.setValue(key("adrFrom"), QString());
    settings.setValue(key("adrTo"), QString());
    settings.setValue(key("smaDays"), kFactoryDays);
    settings.setValue(key("advDays"), kFactoryDays);
    settings.setValue(key("adrDays"), kFactoryDays);
    settings.setValue(key("percChgFrom"), QString());
    settings.setValue(key("percChgTo"), QString());
    // Read back through a second settings object, which sees these writes.
    setFieldValuesFromDefault();
}

void SecondaryFilterData::setFieldValuesFromDefault()
{
    // The setters emit as each value arrives, so listeners follow the load field by field. A bound
    // with no saved value becomes empty and replaces what the field held.
    const Settings settings(Utilities::getMainSettingsFilePath());
    setPriceFrom(settings.value(key("priceFrom"), QString()).toString());
    setPriceTo(settings.value(key("priceTo"), QString()).toString());
    setVolumeFrom(settings.value(key("volumeFrom"), QString()).toString());
    setVolumeTo(settings.value(key("volumeTo"), QString()).toString());
    setTradesFrom(settings.value(key("tradesFrom"), QString()).toString());
    setTradesTo(settings.value(key("tradesTo"), QString()).toString());
    setDVolumeFrom(settings.value(key("dVolumeFrom"), QString()).toString());
    setDVolumeTo(settings.value(key("dVolumeTo"), QString()).toString());
    setDayRangeFrom(settings.value(key("dayRangeFrom"), QString()).toString());
    setDayRangeTo(settings.value(key("dayRangeTo"), QString()).toString());
    setEPSFrom(settings.value(key("epsFrom"), QString()).toString());
    setEPSTo(settings.value(key("epsTo"), QString()).toString());
    setPeRatioFrom(settings.value(key("peRatioFrom"), QString()).toString());
    setPeRatioTo(settings.value(key("peRatioTo"), QString()).toString());
    setSmaFrom(settings.value(key("smaFrom"), QString()).toString());
    setSmaTo(settings.value(key("smaTo"), QString()).toString());
    setAdvFrom(settings.value(key("advFrom"), QString()).toString());
    setAdvTo(settings.value(key("advTo"), QString()).toString());
    setAdrFrom(settings.value(key("adrFrom"), QString()).toString());
    setAdrTo(settings.value(key("adrTo"), QString()).toString());
    // With nothing saved the days fall back to "5 Days" rather than to an empty text, so the field
    // names keep their number.
    setSmaDays(settings.value(key("smaDays"), kFactoryDays).toString());
    setAdvDays(settings.value(key("advDays"), kFactoryDays).toString());
    setAdrDays(settings.value(key("adrDays"), kFactoryDays).toString());
    setPercChgFrom(settings.value(key("percChgFrom"), QString()).toString());
    setPercChgTo(settings.value(key("percChgTo"), QString()).toString());
}

// Looks at the characters only and does not parse a number. "-1.5" passes, while "1,000", "10%"
// and "1e5" do not. Empty text passes too, so a caller that needs a value must test for that
// itself.
bool SecondaryFilterData::isValidBound(const QString &text)
{
    // The legacy reader's value class: anything else would be read as a
    // field name, or could close the piece's parentheses.
    static const QRegularExpression number(QStringLiteral("^[0-9+\\-.]*$"));
    return number.match(text.trimmed()).hasMatch();
}

// A price from 5 to 10 and a volume from 1000 give "(Last >= 5) AND (Last <= 10) AND (Volume >=
// 1000)". Both bounds are inclusive, and either may be missing.
QString SecondaryFilterData::createFilterString() const
{
    const QString smaDays = dayCount(m_smaDays);
    const QString advDays = dayCount(m_advDays);
    const QString adrDays = dayCount(m_adrDays);
    // The bounds are references to the members, so the table reads the present texts without
    // copying them and serves only within this call. Its order is the order of the pieces.
    const struct
    {
        QString name;
        const QString &from;
        const QString &to;
    } quantities[] = {
        {QStringLiteral("Last"), m_priceFrom, m_priceTo},
        {QStringLiteral("Volume"), m_volumeFrom, m_volumeTo},
        {QStringLiteral("Float"), m_floatFrom, m_floatTo},
        {QStringLiteral("% Chg"), m_percChgFrom, m_percChgTo},
        {QStringLiteral("Trades"), m_tradesFrom, m_tradesTo},
        {QStringLiteral("$Volume"), m_dVolumeFrom, m_dVolumeTo},
        {QStringLiteral("Range"), m_dayRangeFrom, m_dayRangeTo},
        {QStringLiteral("EPS"), m_epsFrom, m_epsTo},
        {QStringLiteral("P/E Ratio"), m_peRatioFrom, m_peRatioTo},
        {smaDays + QStringLiteral(" Simple Moving Average"), m_smaFrom, m_smaTo},
        {advDays + QStringLiteral(" Day AVG Volume"), m_advFrom, m_advTo},
        {adrDays + QStringLiteral(" ADR"), m_adrFrom, m_adrTo},
    };
    QStringList pieces;
    const auto add = [&pieces](const QString &name, const char *op, const QString &bound) {
        const QString text = bound.trimmed();
        // Emptiness is tested separately because isValidBound accepts an empty text, which would
        // give a piece without a number. A bound that fails is dropped alone; the other bound of
        // its pair still counts.
        if (text.isEmpty() || !isValidBound(text))
            return;
        // One arg call fills all three places at once and does not scan the inserted texts again,
        // so the percent sign of "% Chg" is never taken for a place marker.
        pieces << QStringLiteral("(%1 %2 %3)").arg(name, QLatin1String(op), text);
    };
    for (const auto &quantity : quantities) {
        add(quantity.name, ">=", quantity.from);
        add(quantity.name, "<=", quantity.to);
    }
    // Without a usable bound the result is empty. A single piece stands alone, with no AND.
    return pieces.isEmpty() ? QStringLiteral("") : pieces.join(QStringLiteral(" AND "));
}
