#pragma once

#include <cstdlib>

namespace tovi::testing {

// Gives the program's window the keyboard and presses Tab, Return: the link confirmation's pair
// button. A window can be mapped a moment before it can take the focus, so the focus is asked
// for again, a bounded number of times.
inline bool confirmLinkByKeyboard() {
    return std::system("focused=0; for attempt in $(seq 20); do "
                       "if timeout 30 xdotool search --sync --onlyvisible --name '^Velnor Tovi$' windowfocus --sync; "
                       "then focused=1; break; fi; sleep 0.3; done; "
                       "[ $focused = 1 ] && sleep 1 && xdotool key Tab Return") == 0;
}

} // namespace tovi::testing
