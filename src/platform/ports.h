// Processor I/O ports: the port instructions when the process may use them,
// else a simulated port space in a file that KIVO_PORTS names (65537 bytes, byte
// p holding port p; a 16-bit port p is bytes p and p+1, low byte first), shared
// through mmap so that other processes can watch and drive it. KIVO_PORTS set
// always selects the simulation.
#pragma once
#include <cstdint>
#include <string>

constexpr long PORT_MAX = 65535;

// Opens the port space at first use. False with a message when neither the
// simulation nor the hardware can be used.
bool ports_ready(std::string* message);
uint8_t port_in8(uint16_t port);
uint16_t port_in16(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value);
