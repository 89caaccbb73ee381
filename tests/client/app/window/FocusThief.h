#pragma once

// Another X client on the test's display that takes the keyboard focus, as a person's click on
// another program's window does: the app's windows stay shown, but none of them has the focus.

#include <cstdlib>

#include <xcb/xcb.h>

namespace tovi::testing {

class FocusThief {
public:
    FocusThief() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 16, 16, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, window_);
        // A round trip: the window is mapped before it takes the focus.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~FocusThief() {
        if (connection_) xcb_disconnect(connection_);
    }
    FocusThief(const FocusThief&) = delete;
    FocusThief& operator=(const FocusThief&) = delete;

    bool usable() const { return connection_ && !xcb_connection_has_error(connection_); }

    // Takes the focus now (again after the app took it back).
    void takeFocus() {
        if (!usable()) return;
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

} // namespace tovi::testing
