#pragma once

#include "boardlook.h"
#include "historystrip.h"
#include "stationcardtext.h"

#include <QDateTime>
#include <QGroupBox>
#include <QList>
#include <QString>

class QGridLayout;
class QLabel;
class QPushButton;
class ForecastLineView;
class HistoryStripView;
class HistoryKeeper;
class StationBoard;
struct StationCard;

// One station's card on the board: its badges and the age of its report,
// every fact of the report and the report itself, its forecast as read and
// as written, the next 24 hours' line, the last 48 hours' strip, and the
// button that exports what the history keeps of it.
class StationCardView : public QGroupBox
{
    Q_OBJECT

public:
    // The card of the board's station at that place.
    StationCardView(const StationCard &station, int place, QWidget *parent = nullptr);

    // The station the card shows, wherever it moves on the board.
    const QString &code() const { return m_code; }
    // The card's place on the board, which names it: "card0".
    void setPlace(int place);
    void setTheme(BoardTheme theme);
    void setExportEnabled(bool on);
    // Draws the station at that place of the board again; its last 48 hours
    // come from `history` (none without one), drawn when it answers.
    void redraw(const StationBoard &board, int station, HistoryKeeper *history, BoardTheme theme);

signals:
    void exportAsked(const QString &code);

private:
    void lay();
    void redrawStrip(const StationCard &station, const QDateTime &nowUtc, HistoryKeeper *history);
    void redrawForecast(const StationBoard &board, int station, BoardTheme theme);
    void redrawObservation(const StationBoard &board, int station, BoardTheme theme);
    void setPeriods(const QList<StationCardText::PeriodLine> &periods);

    QString m_code;
    // The strip's hours as last read from the history, and for what.
    QList<HistoryStrip::Hour> m_stripHours;
    QDateTime m_stripHour;
    QDateTime m_stripLatest;
    bool m_stripFromStore = false;
    // Which reading of the history the strip waits for: an older answer is dropped.
    quint64 m_stripAsked = 0;

    QLabel *m_observed = nullptr;
    QLabel *m_age = nullptr;
    QLabel *m_lastFetch = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_category = nullptr;
    QLabel *m_reportedColour = nullptr;
    QLabel *m_visibility = nullptr;
    QLabel *m_clouds = nullptr;
    QLabel *m_wind = nullptr;
    QLabel *m_temperature = nullptr;
    QLabel *m_weather = nullptr;
    QLabel *m_reading = nullptr;  // the body of the report in French
    QLabel *m_trend = nullptr;
    QLabel *m_raw = nullptr;
    HistoryStripView *m_history = nullptr;
    QLabel *m_forecast = nullptr;
    QWidget *m_forecastPeriods = nullptr;
    QGridLayout *m_periodGrid = nullptr;
    QList<std::pair<QLabel *, QLabel *>> m_periodLabels;
    QList<StationCardText::PeriodLine> m_periods;
    QLabel *m_forecastRaw = nullptr;  // the forecast as written, unread groups underlined
    ForecastLineView *m_forecastLine = nullptr;
    QLabel *m_forecastLineCaption = nullptr;
    QPushButton *m_exportButton = nullptr;
};
