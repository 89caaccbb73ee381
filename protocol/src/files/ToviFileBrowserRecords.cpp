/*
 * Encodes and decodes the file browser's requests and responses through one shared helper, which
 * is told the data member and its key. Both directions of a record must name the same pair, or the
 * data would not survive a round trip.
 */
#include "core/LongBase64Member.h"
#include "tovi/files/ToviFileBrowserRequest.h"
#include "tovi/files/ToviFileBrowserResponse.h"

namespace tovi {

Bytes ToviFileBrowserRequest::encoded() const {
    return LongBase64Member::encode(*this, &ToviFileBrowserRequest::data, "data");
}

std::optional<ToviFileBrowserRequest> ToviFileBrowserRequest::decode(ByteView payload) {
    return LongBase64Member::decode(payload, &ToviFileBrowserRequest::data, "data");
}

Bytes ToviFileBrowserResponse::encoded() const {
    return LongBase64Member::encode(*this, &ToviFileBrowserResponse::data, "data");
}

std::optional<ToviFileBrowserResponse> ToviFileBrowserResponse::decode(ByteView payload) {
    return LongBase64Member::decode(payload, &ToviFileBrowserResponse::data, "data");
}

} // namespace tovi
