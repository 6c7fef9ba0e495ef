"""Under every style a Debian desktop offers (Qt's Fusion and Windows,
adwaita-qt6's four, and Qt's GTK 3 theme, light and dark), a pressed button
stands apart from its unpressed neighbour on the screen: the mean grey of
their faces differs by at least 30 levels."""
import os

from driver import YELLOW, Tarvix, check, read_bmp, run, samples_at_rest, wait_for, write_capture

LEAST = 30
# (how it is started, extra arguments, extra environment)
LOOKS = [
    ("Fusion", ["-style", "Fusion"], {}),
    ("Windows", ["-style", "Windows"], {}),
    ("Adwaita", ["-style", "Adwaita"], {}),
    ("Adwaita-Dark", ["-style", "Adwaita-Dark"], {}),
    ("Adwaita-HighContrast", ["-style", "Adwaita-HighContrast"], {}),
    ("Adwaita-HighContrastInverse", ["-style", "Adwaita-HighContrastInverse"], {}),
    ("GTK 3, light", [], {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita"}),
    ("GTK 3, dark", [], {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"}),
]
# Pairs of (pressed, unpressed) buttons: their places in the client area.
PAIRS = [
    ("10ms", (344 + 8, 176, 41, 22), "100ms", (344 + 8, 144, 41, 22)),
    ("1:1", (8, 303 + 24, 89, 22), "1:10", (104, 303 + 24, 89, 22)),
    ("INT", (344 + 24, 232, 23, 22), "EXT", (344 + 48, 232, 23, 22)),
]


def luma(rgb):
    r, g, b = rgb
    return 0.299 * r + 0.587 * g + 0.114 * b


def face(pixel, place):
    """The mean grey of a button's face, inside a two-pixel bevel."""
    x0, y0, width, height = place
    values = [luma(pixel(x, y)) for y in range(y0 + 2, y0 + height - 2)
              for x in range(x0 + 2, x0 + width - 2)]
    return sum(values) / len(values)


def yellow_pixels(app):
    _, _, pixel = read_bmp(app.grab("trace.bmp", 0, 0, 344, 303))
    return sum(1 for y in range(303) for x in range(0, 344, 2) if pixel(x, y) == YELLOW)


def test(binary, workdir):
    samples = samples_at_rest()
    capture = os.path.join(workdir, "capture.bin")
    write_capture(capture, samples)
    figures = []
    for name, arguments, environment in LOOKS:
        folder = os.path.join(workdir, name.replace(" ", "").replace(",", "-"))
        os.mkdir(folder)
        app = Tarvix(binary, [*arguments, "--replay", capture], folder,
                     os.path.join(folder, "config"), env=environment)
        try:
            # Painted: the trace is on the screen. (Some styles move the
            # client area by a pixel, so its exact columns are not checked.)
            wait_for(lambda: yellow_pixels(app) > 300, f"{name}: the trace")
            _, _, pixel = read_bmp(app.grab("panel.bmp", 0, 0, 505, 363))
            for pressed, down, other, up in PAIRS:
                difference = abs(face(pixel, down) - face(pixel, up))
                figures.append(f"{name}: {pressed} against {other}: {difference:.0f}")
                check(difference >= LEAST,
                      f"{name}: {pressed} pressed differs from {other} by {difference:.0f} "
                      f"grey levels, not {LEAST}")
            check(app.exit() == 0, f"{name}: exit status")
        finally:
            app.kill()
    print("\n".join(figures))


if __name__ == "__main__":
    raise SystemExit(run(test))
