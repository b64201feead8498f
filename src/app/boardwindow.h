#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "observationexport.h"

#include <functional>

class QGroupBox;
class QLabel;
class QTimer;
class ForecastLineView;
class HistoryStripView;
class ObservationExportJob;
class ObservationStore;
class QProgressDialog;
class QPushButton;
class StationBoard;

// "Tableau des stations": one card per station, drawn from the board's model
// and drawn again when it changes and every minute, so that ages stay true.
class BoardWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BoardWindow(StationBoard *board, QWidget *parent = nullptr);

    // Where the last 48 hours and the exports come from; null: none kept.
    void setHistory(ObservationStore *store);
    // Asks for a file, then writes the station's kept observations into it
    // on a thread of its own, with a progress bar and "Annuler"; one export
    // at a time. `chooseFile` stands in for the dialog in tests, and a
    // failure then goes to the log instead of a message box.
    void exportStation(int station);
    std::function<QString(const QString &suggested)> chooseFile;
    // Reads the whole history now, and says what it found under the alerts.
    void checkHistory();

signals:
    // An export ended: written, cancelled (`written` false, no message) or failed.
    void exportFinished(bool written, const QString &message);

public:

    // Colours of the badges, as a person expects them.
    static QColor colourOfState(const QString &state);
    static QColor colourOfCategory(const QString &category);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Card
    {
        QGroupBox *box = nullptr;
        QLabel *observed = nullptr;
        QLabel *age = nullptr;
        QLabel *lastFetch = nullptr;
        QLabel *state = nullptr;
        QLabel *category = nullptr;
        QLabel *reportedColour = nullptr;
        QLabel *visibility = nullptr;
        QLabel *clouds = nullptr;
        QLabel *wind = nullptr;
        QLabel *temperature = nullptr;
        QLabel *weather = nullptr;
        QLabel *reading = nullptr;  // the body of the report in French
        QLabel *trend = nullptr;
        QLabel *raw = nullptr;
        HistoryStripView *history = nullptr;
        QLabel *forecast = nullptr;
        QLabel *forecastPeriods = nullptr;
        QLabel *forecastRaw = nullptr;  // the forecast as written, unread groups underlined
        ForecastLineView *forecastLine = nullptr;
        QPushButton *exportButton = nullptr;
    };

    Card makeCard(int station);
    void exportDone(ExportOutcome outcome, const QString &message);
    void redraw();
    void remakeCards();
    void redrawCard(int station);
    void fitHeight();

    StationBoard *m_board;
    ObservationStore *m_store = nullptr;
    QList<Card> m_cards;
    QLabel *m_alerts = nullptr;
    QWidget *m_content = nullptr;
    class QVBoxLayout *m_column = nullptr;
    QTimer *m_minute = nullptr;
    ObservationExportJob *m_export = nullptr;
    QProgressDialog *m_exportProgress = nullptr;
    QPushButton *m_checkButton = nullptr;
    QLabel *m_checkResult = nullptr;
};
