#pragma once
// Where the aircraft's flight-log records go.

class VskAircraft;

class VskFlightLogHook {
public:
    virtual ~VskFlightLogHook();

    // Writes one record of the aircraft's current state; false when no log
    // is open or the write failed.
    virtual bool writeRecord(VskAircraft const& aircraft) = 0;
};
