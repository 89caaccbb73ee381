/* The key-store plug-in's interface: three C functions that the app looks up by name.
 *
 * - ToviRemoteKey keeps the device's P-256 private key in the user's keyring (Secret Service).
 * - ToviBindShortcut makes the app the default opener of shortcut files and pairing links.
 * - ToviObserveSecondaryPointer follows secondary-button presses handed to it by the app.
 *
 * The app binds these with dlsym and links nothing of the plug-in; this header only gives it the
 * types and numbers. Every function may be missing from a given plug-in file: callers check. */
#ifndef TOVI_REMOTE_KEYS_H
#define TOVI_REMOTE_KEYS_H

#include <openssl/types.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of ToviRemoteKey. Only Load-or-create and Delete are special: any other value loads. */
enum {
    ToviRemoteKeyProbe = 0,
    ToviRemoteKeyLoad = 1,
    ToviRemoteKeyLoadOrCreate = 2,
    ToviRemoteKeyDelete = 3,
};

/* Statuses of ToviRemoteKey. Each failure has its own number; only ToviKeyStatusNotFound means that
 * the keyring positively holds no device key. */
enum {
    ToviKeyStatusSuccess = 0,
    ToviKeyStatusNotAvailable = -25291,   /* the plug-in or its function is missing (the loader says so) */
    ToviKeyStatusNotFound = -25300,       /* the keyring holds no device key */
    ToviKeyStatusDecode = -26275,         /* the stored item's bytes are not a P-256 private key */
    ToviKeyStatusInternal = -2070,        /* a new key could not be generated or exported */
    ToviKeyStatusNoKeyring = -25307,      /* no Secret Service answers on the session bus, or it has no default keyring */
    ToviKeyStatusLocked = -25308,         /* the keyring is locked and was not unlocked */
    ToviKeyStatusBusFailure = -36,        /* the session bus is unreachable, or a call to the keyring failed */
};

/* int32 ToviRemoteKey(int32 mode, EVP_PKEY **out)
 * The item: service "app.velnor.tovi.remote.controller", account "p256-identity", holding 97 bytes
 * (0x04, X, Y, then the private scalar D). With out == NULL no secret is read (mode 0 is a probe).
 * The caller sets *out to NULL beforehand; a key handed out through it belongs to the caller, who
 * frees it with EVP_PKEY_free. A new key is handed out only after it was stored; an item is never
 * overwritten, and is deleted only in mode 3. Blocking; callers serialise their calls. */
typedef int32_t (*ToviRemoteKeyFunction)(int32_t mode, EVP_PKEY **out);

/* Called exactly once with NULL when the app opens its files and links, or with a readable reason. */
typedef void (*ToviBindCompletion)(void *context, const char *error);

/* void ToviBindShortcut(const char *file, ToviBindCompletion completion, void *context)
 * file: the path of a shortcut file (".velnortovi"). On Linux the binding is per file type, so this
 * makes the app the default opener of every shortcut file and of "velnortovi:" links. The completion
 * runs later on a thread of the plug-in (before the function returns only when no thread could be
 * started). */
typedef void (*ToviBindShortcutFunction)(const char *file, ToviBindCompletion completion, void *context);

/* Phases reported to the handler. */
enum {
    ToviSecondaryDown = 0,
    ToviSecondaryDragged = 1,
    ToviSecondaryUp = 2,
    ToviSecondaryLost = 3, /* the window that took the press stopped being the key window; x = y = 0 */
};

/* Kinds of secondary-button event the app offers to a monitor. */
enum {
    ToviSecondaryEventDown = 3,
    ToviSecondaryEventUp = 4,
    ToviSecondaryEventDragged = 7,
};

/* One secondary-button event as the app's window system delivered it. */
typedef struct ToviSecondaryEvent {
    int32_t kind;        /* ToviSecondaryEventDown, Up or Dragged */
    const void *window;  /* identifies the window; NULL when the event has none */
    bool windowIsKey;    /* whether that window has the keyboard focus */
    double x, y;         /* the position in the window's content, y downwards */
    double width, height; /* the size of the window's content; zero when it has none */
} ToviSecondaryEvent;

/* Handler: phase, then x and y as fractions of the content (y from the top, not clamped). Returning
 * true takes the event (the app swallows it); the result of a Lost report is ignored. */
typedef bool (*ToviSecondaryHandler)(void *context, int32_t phase, double x, double y);

/* The observation. The caller owns the one reference handed out and ends the observation with
 * release(); nothing is reported after that, also not from inside a handler that released it.
 * All calls come from one thread, the app's main thread. */
typedef struct ToviSecondaryMonitor ToviSecondaryMonitor;
struct ToviSecondaryMonitor {
    void (*release)(ToviSecondaryMonitor *self);
    /* Returns true when the handler took the event. */
    bool (*offer)(ToviSecondaryMonitor *self, const ToviSecondaryEvent *event);
    /* The window system says that `window` is no longer the key window. */
    void (*windowResignedKey)(ToviSecondaryMonitor *self, const void *window);
};

/* ToviSecondaryMonitor *ToviObserveSecondaryPointer(ToviSecondaryHandler handler, void *context)
 * Returns NULL only when handler is NULL or memory ran out. */
typedef ToviSecondaryMonitor *(*ToviObserveSecondaryPointerFunction)(ToviSecondaryHandler handler, void *context);

#ifdef __cplusplus
}
#endif

#endif
