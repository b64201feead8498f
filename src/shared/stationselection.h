#pragma once

// The station of the bulletin and the station the hourly cycle fetches next:
// owned by the main window, given to the fetch cycle. Picking a station moves
// both, so that Start fetches the picked station first.
class StationSelection
{
public:
    // The bulletin's station: 0, 1 or 2.
    int selected() const { return m_selected; }
    // Picks the bulletin's station, and puts the cursor on it.
    void select(int station);

    // The station being fetched, or to be fetched next: 0, 1 or 2.
    int cursor() const { return m_cursor; }
    void setCursor(int station);

private:
    int m_selected = 0;
    int m_cursor = 0;
};
