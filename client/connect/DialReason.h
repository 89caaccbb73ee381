#pragma once

// Why a session is dialled: a tapped row, an automatic re-dial, the person asking for the away
// route, a files-only session, the first session after a pairing, or a link the program was
// started with. A home dial records none.

namespace tovi {

enum class DialReason { tap, automatic, connectRemotely, files, afterPairing, launchArgument };

} // namespace tovi
