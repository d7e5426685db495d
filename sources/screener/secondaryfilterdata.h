#pragma once

#include <QObject>
#include <QString>

// The 27 texts of a secondary filter: a lower and an upper bound (From, To)
// for twelve quantities of a listing and the day counts three of them are
// averaged over. The texts are kept as typed; createFilterString turns the
// bounds into the legacy condition text a live table filters by. Twenty-five
// of them can be kept as the user's defaults under the global settings keys
// "secondaryFilter/<property>" (the two Float bounds are never stored).
//
// GUI thread only.
class SecondaryFilterData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString priceFrom READ getPriceFrom WRITE setPriceFrom NOTIFY priceFromChanged)
    Q_PROPERTY(QString priceTo READ getPriceTo WRITE setPriceTo NOTIFY priceToChanged)
    Q_PROPERTY(QString volumeFrom READ getVolumeFrom WRITE setVolumeFrom NOTIFY volumeFromChanged)
    Q_PROPERTY(QString volumeTo READ getVolumeTo WRITE setVolumeTo NOTIFY volumeToChanged)
    Q_PROPERTY(QString tradesFrom READ getTradesFrom WRITE setTradesFrom NOTIFY tradesFromChanged)
    Q_PROPERTY(QString tradesTo READ getTradesTo WRITE setTradesTo NOTIFY tradesToChanged)
    Q_PROPERTY(QString dVolumeFrom READ getDVolumeFrom WRITE setDVolumeFrom NOTIFY dVolumeFromChanged)
    Q_PROPERTY(QString dVolumeTo READ getDVolumeTo WRITE setDVolumeTo NOTIFY dVolumeToChanged)
    Q_PROPERTY(QString dayRangeFrom READ getDayRangeFrom WRITE setDayRangeFrom NOTIFY dayRangeFromChanged)
    Q_PROPERTY(QString dayRangeTo READ getDayRangeTo WRITE setDayRangeTo NOTIFY dayRangeToChanged)
    Q_PROPERTY(QString epsFrom READ getEPSFrom WRITE setEPSFrom NOTIFY EPSFromChanged)
    Q_PROPERTY(QString epsTo READ getEPSTo WRITE setEPSTo NOTIFY EPSToChanged)
    Q_PROPERTY(QString peRatioFrom READ getPeRatioFrom WRITE setPeRatioFrom NOTIFY peRatioFromChanged)
    Q_PROPERTY(QString peRatioTo READ getPeRatioTo WRITE setPeRatioTo NOTIFY peRatioToChanged)
    Q_PROPERTY(QString smaFrom READ getSmaFrom WRITE setSmaFrom NOTIFY smaFromChanged)
    Q_PROPERTY(QString smaTo READ getSmaTo WRITE setSmaTo NOTIFY smaToChanged)
    Q_PROPERTY(QString advFrom READ getAdvFrom WRITE setAdvFrom NOTIFY advFromChanged)
    Q_PROPERTY(QString advTo READ getAdvTo WRITE setAdvTo NOTIFY advToChanged)
    Q_PROPERTY(QString adrFrom READ getAdrFrom WRITE setAdrFrom NOTIFY adrFromChanged)
    Q_PROPERTY(QString adrTo READ getAdrTo WRITE setAdrTo NOTIFY adrToChanged)
    Q_PROPERTY(QString smaDays READ getSmaDays WRITE setSmaDays NOTIFY smaDaysChanged)
    Q_PROPERTY(QString advDays READ getAdvDays WRITE setAdvDays NOTIFY advDaysChanged)
    Q_PROPERTY(QString adrDays READ getAdrDays WRITE setAdrDays NOTIFY adrDaysChanged)
    Q_PROPERTY(QString floatFrom READ getFloatFrom WRITE setFloatFrom NOTIFY floatFromChanged)
    Q_PROPERTY(QString floatTo READ getFloatTo WRITE setFloatTo NOTIFY floatToChanged)
    Q_PROPERTY(QString percChgFrom READ getPercChgFrom WRITE setPercChgFrom NOTIFY percChgFromChanged)
    Q_PROPERTY(QString percChgTo READ getPercChgTo WRITE setPercChgTo NOTIFY percChgToChanged)
public:
    SecondaryFilterData();

    QString getPriceFrom() const { return m_priceFrom; }
    void setPriceFrom(const QString &value);
    QString getPriceTo() const { return m_priceTo; }
    void setPriceTo(const QString &value);
    QString getVolumeFrom() const { return m_volumeFrom; }
    void setVolumeFrom(const QString &value);
    QString getVolumeTo() const { return m_volumeTo; }
    void setVolumeTo(const QString &value);
    QString getTradesFrom() const { return m_tradesFrom; }
    void setTradesFrom(const QString &value);
    QString getTradesTo() const { return m_tradesTo; }
    void setTradesTo(const QString &value);
    QString getDVolumeFrom() const { return m_dVolumeFrom; }
    void setDVolumeFrom(const QString &value);
    QString getDVolumeTo() const { return m_dVolumeTo; }
    void setDVolumeTo(const QString &value);
    QString getDayRangeFrom() const { return m_dayRangeFrom; }
    void setDayRangeFrom(const QString &value);
    QString getDayRangeTo() const { return m_dayRangeTo; }
    void setDayRangeTo(const QString &value);
    QString getEPSFrom() const { return m_epsFrom; }
    void setEPSFrom(const QString &value);
    QString getEPSTo() const { return m_epsTo; }
    void setEPSTo(const QString &value);
    QString getPeRatioFrom() const { return m_peRatioFrom; }
    void setPeRatioFrom(const QString &value);
    QString getPeRatioTo() const { return m_peRatioTo; }
    void setPeRatioTo(const QString &value);
    QString getSmaFrom() const { return m_smaFrom; }
    void setSmaFrom(const QString &value);
    QString getSmaTo() const { return m_smaTo; }
    void setSmaTo(const QString &value);
    QString getAdvFrom() const { return m_advFrom; }
    void setAdvFrom(const QString &value);
    QString getAdvTo() const { return m_advTo; }
    void setAdvTo(const QString &value);
    QString getAdrFrom() const { return m_adrFrom; }
    void setAdrFrom(const QString &value);
    QString getAdrTo() const { return m_adrTo; }
    void setAdrTo(const QString &value);
    QString getSmaDays() const { return m_smaDays; }
    void setSmaDays(const QString &value);
    QString getAdvDays() const { return m_advDays; }
    void setAdvDays(const QString &value);
    QString getAdrDays() const { return m_adrDays; }
    void setAdrDays(const QString &value);
    QString getFloatFrom() const { return m_floatFrom; }
    void setFloatFrom(const QString &value);
    QString getFloatTo() const { return m_floatTo; }
    void setFloatTo(const QString &value);
    QString getPercChgFrom() const { return m_percChgFrom; }
    void setPercChgFrom(const QString &value);
    QString getPercChgTo() const { return m_percChgTo; }
    void setPercChgTo(const QString &value);

    // Every text back to its initial value, one signal each; the settings
    // are left alone.
    Q_INVOKABLE void clearSecondaryFilterData();
    // The 25 stored texts become the user's defaults.
    Q_INVOKABLE void setDefaultValues();
    // The factory values become the user's defaults and are shown.
    Q_INVOKABLE void setFactoryDefaultValues();

    // The 25 stored texts from the user's defaults (factory values for a
    // missing key), one signal each.
    void setFieldValuesFromDefault();
    // The bounds as "(Last >= 1) AND (Volume >= 100000)": one piece per
    // bound, in a fixed order, joined by AND; empty without bounds. A bound
    // that is not a plain number (digits, signs and points) is left out, so
    // typed text can never change the condition's structure.
    Q_INVOKABLE QString createFilterString() const;

    // Whether a bound's text makes a piece of the filter text; an empty text
    // counts as valid (it only adds nothing).
    Q_INVOKABLE static bool isValidBound(const QString &text);

signals:
    void priceFromChanged();
    void priceToChanged();
    void volumeFromChanged();
    void volumeToChanged();
    void tradesFromChanged();
    void tradesToChanged();
    void dVolumeFromChanged();
    void dVolumeToChanged();
    void dayRangeFromChanged();
    void dayRangeToChanged();
    void EPSFromChanged();
    void EPSToChanged();
    void peRatioFromChanged();
    void peRatioToChanged();
    void smaFromChanged();
    void smaToChanged();
    void advFromChanged();
    void advToChanged();
    void adrFromChanged();
    void adrToChanged();
    void smaDaysChanged();
    void advDaysChanged();
    void adrDaysChanged();
    void floatFromChanged();
    void floatToChanged();
    void percChgFromChanged();
    void percChgToChanged();

private:
    QString m_priceFrom;
    QString m_priceTo;
    QString m_volumeFrom;
    QString m_volumeTo;
    QString m_tradesFrom;
    QString m_tradesTo;
    QString m_dVolumeFrom;
    QString m_dVolumeTo;
    QString m_dayRangeFrom;
    QString m_dayRangeTo;
    QString m_epsFrom;
    QString m_epsTo;
    QString m_peRatioFrom;
    QString m_peRatioTo;
    QString m_smaFrom;
    QString m_smaTo;
    QString m_advFrom;
    QString m_advTo;
    QString m_adrFrom;
    QString m_adrTo;
    QString m_smaDays;
    QString m_advDays;
    QString m_adrDays;
    QString m_floatFrom;
    QString m_floatTo;
    QString m_percChgFrom;
    QString m_percChgTo;
};
