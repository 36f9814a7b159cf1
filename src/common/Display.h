#pragma once

// Whether a window could be seen at all. Under Wine with its null graphics driver
// (Graphics=null in HKCU\Software\Wine\Drivers, as some CI images set it) windows are
// made on a desktop that nobody sees, and a box would wait there for ever. Wine tries
// the drivers of that list in turn: x11 loads where DISPLAY names a server, wayland where
// WAYLAND_DISPLAY does, and null always. Elsewhere, and on Windows, where the key does
// not exist, windows can be shown.
bool CanShowWindows();
