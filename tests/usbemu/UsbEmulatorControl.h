#pragma once
// The test API of the emulated FTDI chip (libusb-1.0.so.0 built from
// tests/usbemu): a program linked against it, or started with its folder in
// LD_LIBRARY_PATH, finds one FTDI chip on USB bus 250 instead of the real bus.
//
// Options, comma-separated, from the environment variable TARVIX_USBEMU at
// the first libusb call or from tarvix_usbemu_configure:
//   chip=TYPE         ft232r (the default), ft232bm, ft2232c, ft2232h, ft4232h,
//                     ft232h or ftx: its product id, bcdDevice, ports, buffers,
//                     packet size and bit-bang clock (ChipModels.h)
//   signal=SHAPE[:FREQ_HZ[:PEAK_VOLTS]]  the converter's input (sine:50:1)
//   noise=N           random error of each code, in counts (1)
//   seed=N            seed of the noise and of short packets
//   description=TEXT  the product string ("USB <-> Serial"); serial=TEXT
//   access-denied     opening fails: no permission (LIBUSB_ERROR_ACCESS)
//   claimed           the interface is held by another program (LIBUSB_ERROR_BUSY)
//   unplug-at=N       unplugged when the Nth bulk transfer is submitted
//   replug-after=S    plugged back S seconds after it was unplugged
//   stall-at=N        from the Nth bulk transfer the bulk pipes move nothing
//   stall-for=S       ... for S seconds (for good without it)
//   short-packets     one packet in four from the chip comes short
//   plug-file=PATH    attached only while PATH exists
//   unplugged         starts unplugged

#include <cstddef>
#include <cstdint>

extern "C" {
// Unplugs the chip, forgets the counts and faults and applies `options`
// (nullptr or "" for the defaults); the chip is then plugged in afresh unless
// the options say otherwise. 0, or -1 with a message on stderr for bad options.
int tarvix_usbemu_configure(const char* options);
// Plugs the chip in (a fresh chip at a new address) or pulls it out.
void tarvix_usbemu_set_attached(int attached);
// Bulk transfers submitted since the last configure.
std::uint64_t tarvix_usbemu_bulk_submissions(void);
// Copies the codes of the frames the converter started since the last call
// (up to `capacity`) and returns how many there were.
std::size_t tarvix_usbemu_take_codes(std::uint8_t* codes, std::size_t capacity);
}
