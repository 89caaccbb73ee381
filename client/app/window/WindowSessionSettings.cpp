// The window session's settings panel: its model over the client, the services and the stream
// screen, with what only the window knows (the saved Mac's description, the pairing target).
#include "WindowSession.h"

#include "screens/stream/StreamScreenModel.h"
#include "screens/settings/HostSettingsModel.h"
#include "session/SessionServices.h"
#include "session/StreamClient.h"

namespace tovi {

std::unique_ptr<HostSettingsModel> WindowSession::makeSettingsPanel(const std::string& settingsFile,
                                                                    std::function<int()> screenRate) {
    HostSettingsModel::Seams seams;
    seams.main = main_;
    if (screenRate) seams.screenRate = std::move(screenRate);
    seams.settingsFile = settingsFile;
    seams.endSession = [this](const std::string& line) { client_->disconnectFromMac(line); };
    // This device holds the Mac's signed description once the saved record took one in.
    seams.macInfoSaved = [this] {
        const auto& session = client_->session();
        if (!session || !session->macID) return false;
        const auto saved = commands_.savedMac(*session->macID);
        return saved && saved->infoIssuedAt > 0;
    };
    seams.macInfo = [this]() -> std::optional<MacInfo> {
        if (auto verified = verifiedMacInfo()) return verified->info;
        return std::nullopt;
    };
    seams.hasPairingTarget = [this] { return client_->sessionPairingTarget().has_value(); };
    return std::make_unique<HostSettingsModel>(*client_, *services_, screen_.get(), std::move(seams));
}

void WindowSession::settingsChanged() {
    if (settingsPanel_) settingsPanel_->sessionChanged();
}

} // namespace tovi
