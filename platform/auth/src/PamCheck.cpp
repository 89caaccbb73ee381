/*
 * Checks one password for one user by taking a PAM handle from pam_start_confdir to pam_end.
 * verify() lends the password to converse(), which PAM calls back while it works, and verdict()
 * turns the final code into an outcome with its text. The Conversation sits on verify()'s stack
 * and is shared by the callbacks of one check, so it has to outlive the handle.
 */
#include "tovi/PamCheck.h"

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tovi::PamCheck {

namespace {

struct Conversation {
    const SecretText* password = nullptr;
    // Kept across calls of converse(), so a second hidden prompt is refused even when it comes in
    // a later call.
    bool answered = false;
};

// Wipes each password copy before freeing it. A half-filled array is fine, because unanswered
// entries still hold the null that calloc gave them.
void dropReplies(pam_response* replies, int count) {
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp) {
            explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

// Answers the first hidden prompt with the password and nothing else: a module that asks twice
// (a second factor, a new password) gets no answer, and the check fails.
int converse(int count, const pam_message** messages, pam_response** out, void* data) {
    auto* conversation = static_cast<Conversation*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // Comes from calloc because PAM frees the array and its strings with free() once converse()
    // succeeds. On failure nothing is handed over, so each error path drops the array itself.
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            if (conversation->answered) {
                dropReplies(replies, count);
                return PAM_CONV_ERR;
            }
            replies[i].resp = strdup(conversation->password->c_str());
            if (!replies[i].resp) {
                dropReplies(replies, count);
                return PAM_BUF_ERR;
            }
            conversation->answered = true;
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default: // a visible prompt: nothing here to answer it with
            dropReplies(replies, count);
            return PAM_CONV_ERR;
        }
    }
    *out = replies;
    return PAM_SUCCESS;
}

Verdict verdict(pam_handle_t* handle, int code) {
    Outcome outcome = Outcome::refused;
    switch (code) {
    case PAM_SUCCESS:
        outcome = Outcome::accepted;
        break;
    case PAM_AUTH_ERR:
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED:
    case PAM_ACCT_EXPIRED:
        outcome = Outcome::refused;
        break;
    // Codes not listed above say nothing certain about the password, so they must not read as a
    // refusal.
    default: // also PAM_CONV_ERR: the stack wants more than one password
        outcome = Outcome::unavailable;
        break;
    }
    const char* text = pam_strerror(handle, code);
    return {outcome, code, text ? text : ""};
}

} // namespace

Verdict verify(const Options& options, const SecretText& password) {
    Conversation conversation{&password};
    const pam_conv conv{&converse, &conversation};
    pam_handle_t* handle = nullptr;
    const int started = pam_start_confdir(options.service.c_str(), options.user.c_str(), &conv,
                                          options.configFolder.empty() ? nullptr : options.configFolder.c_str(), &handle);
    if (started != PAM_SUCCESS) {
        Verdict failed = verdict(handle, started);
        // The password has not been looked at yet, so whatever verdict() made of the code, this is
        // no refusal.
        failed.outcome = Outcome::unavailable;
        if (handle) pam_end(handle, started);
        return failed;
    }
    int code = pam_authenticate(handle, 0);
    if (code == PAM_SUCCESS) {
        // An expired password still proves who is at the keyboard; changing it is the system's business.
        code = pam_acct_mgmt(handle, 0);
        if (code == PAM_NEW_AUTHTOK_REQD) code = PAM_SUCCESS;
    }
    // Built before pam_end(), since pam_strerror() is given the live handle.
    Verdict result = verdict(handle, code);
    pam_end(handle, code);
    return result;
}

std::optional<std::string> currentUser() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() answers -1 when there is no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives return value 0 with found null, so both are checked. The name
    // points into buffer and is copied out before that goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return std::nullopt;
    return std::string(found->pw_name);
}

} // namespace tovi::PamCheck
