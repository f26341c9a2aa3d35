// TEST HOOKS ONLY: whether windows made afterwards find a system tray.
#ifndef LUMORA_GUI_DRAVELGUI_TESTING_H
#define LUMORA_GUI_DRAVELGUI_TESTING_H

#include <optional>

// A set value stands for QSystemTrayIcon::isSystemTrayAvailable() (the
// offscreen platform has no tray); nullopt asks the platform again.
void SetSystemTrayAvailableForTest(std::optional<bool> fAvailable);

#endif // LUMORA_GUI_DRAVELGUI_TESTING_H
