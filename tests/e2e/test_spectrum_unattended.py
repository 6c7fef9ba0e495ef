"""tarvix --spectrum without a display: one frame's spectrum, a row per bin,
or with --frames each frame's interpolated peak; on the simulator's signals
it meets the figures bench users rely on: a 113 Hz, 0.7 V sine at "3ms"
peaks within 0.5 % of 113 Hz, within 0.5 dB of its RMS (-6.11 dBV) with the
flat-top window and 1.5 dB with Hann; a 200 Hz square wave's 3rd and 5th
harmonics stand 9.54 and 13.98 dB below the fundamental. A capture is
analysed at the rate it was taken at."""
import csv
import io
import math

from driver import check, run
from unattended import run_to_end

SINE_RMS_DBV = 20 * math.log10(0.7 / math.sqrt(2))  # -6.11 dBV


def rows(out, header):
    lines = out.splitlines()
    check(lines and lines[0] == header, f"header: {out[:80]!r}")
    return list(csv.DictReader(io.StringIO(out)))


def sine_peaks(binary, workdir):
    for window, within in (("hann", 1.5), ("flattop", 0.5), ("rect", None)):
        args = ["--spectrum", "--signal", "sine:113:0.7", "--time-base", "3ms", "--frames", "3"]
        if window != "hann":
            args += ["--window", window]
        status, out, err = run_to_end(binary, args, workdir)
        check(status == 0, f"{window}: status {status}: {err}")
        peaks = rows(out, "frame,peak_Hz,peak_dBV")
        check([row["frame"] for row in peaks] == ["1", "2", "3"], f"{window}: {peaks}")
        for row in peaks:
            frequency, level = float(row["peak_Hz"]), float(row["peak_dBV"])
            check(abs(frequency - 113) <= 0.005 * 113, f"{window}: peak at {frequency} Hz")
            check(within is None or abs(level - SINE_RMS_DBV) <= within,
                  f"{window}: peak {level} dBV, not {SINE_RMS_DBV:.2f} within {within}")
            print(f"  sine:113:0.7 at 3ms, {window}: {frequency:.3f} Hz, {level:.3f} dBV")


def square_harmonics(binary, workdir):
    status, out, err = run_to_end(
        binary, ["--spectrum", "--signal", "square:200:0.5", "--time-base", "3ms",
                 "--window", "flattop"], workdir)
    check(status == 0, f"status {status}: {err}")
    bins = [(float(row["freq_Hz"]), float(row["dBV"])) for row in rows(out, "freq_Hz,dBV")]
    step = bins[1][0]
    check(len(bins) > 400 and abs(bins[-1][0] - 5333.3) <= step, f"{len(bins)} bins to {bins[-1]}")

    def level_near(hertz):
        return max(level for frequency, level in bins if abs(frequency - hertz) <= 2 * step)
    fundamental = level_near(200)
    third, fifth = level_near(600) - fundamental, level_near(1000) - fundamental
    print(f"  square:200:0.5 at 3ms, flat-top: 3rd {third:.2f} dB, 5th {fifth:.2f} dB")
    check(abs(third + 9.54) <= 1, f"3rd harmonic at {third:.2f} dB")
    check(abs(fifth + 13.98) <= 1, f"5th harmonic at {fifth:.2f} dB")


def a_capture_at_its_rate(binary, workdir):
    status, _, err = run_to_end(
        binary, ["--capture", "slow.bin", "--signal", "sine:3:0.5", "--time-base", "100ms",
                 "--frames", "1"], workdir)
    check(status == 0, f"capture: status {status}: {err}")
    status, out, err = run_to_end(binary, ["--spectrum", "--replay", "slow.bin", "--frames", "1"],
                                  workdir)
    check(status == 0, f"status {status}: {err}")
    peak = float(rows(out, "frame,peak_Hz,peak_dBV")[0]["peak_Hz"])
    check(abs(peak - 3) <= 0.03, f"the capture's peak at {peak} Hz, not 3 Hz")


def refused(binary, workdir):
    status, out, err = run_to_end(binary, ["--spectrum", "--window", "blackman"], workdir)
    check(status == 2 and out == "" and
          err.startswith('tarvix: Invalid --window "blackman": use hann, flattop or rect.'),
          f"status {status}: {err!r}")


def test(binary, workdir):
    for part in (sine_peaks, square_harmonics, a_capture_at_its_rate, refused):
        part(binary, workdir)


if __name__ == "__main__":
    raise SystemExit(run(test))
