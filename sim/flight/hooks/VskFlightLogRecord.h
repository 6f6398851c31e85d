#pragma once
// One record of the flight log: 52 bytes little-endian on disk, the fields
// in this order without padding.

#include <cstdint>

struct VskFlightLogRecord {
    static constexpr std::uint16_t check_value = 12345;
    static constexpr int size = 52;  // bytes on disk

    // Bits of flags_.
    static constexpr std::uint16_t engine_on = 0x01;
    static constexpr std::uint16_t aerotow = 0x02;
    static constexpr std::uint16_t winch = 0x04;
    static constexpr std::uint16_t gear_down = 0x08;
    static constexpr std::uint16_t thermals_shown = 0x10;
    static constexpr std::uint16_t engine_extended = 0x20;
    static constexpr std::uint16_t water_dumping = 0x40;
    static constexpr std::uint16_t spare_switch = 0x80;

    float time_ = 0.0f;  // s of the simulated day
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    double altitude_ = 0.0;  // m
    float roll_ = 0.0f;      // degrees
    float pitch_ = 0.0f;
    float heading_ = 0.0f;
    std::int8_t elevator_ = 0;  // deflection plus trim, times 127
    std::int8_t ailerons_ = 0;
    std::int8_t rudder_ = 0;
    std::uint8_t flaps_ = 0;  // times 255
    std::uint8_t throttle_ = 0;
    std::uint8_t airbrakes_ = 0;
    std::uint8_t water_ = 0;  // fraction of the water capacity on board
    std::uint8_t spare_ = 0;
    std::uint16_t flags_ = 0;
    std::uint16_t check_ = check_value;
};
