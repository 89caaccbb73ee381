/*
 * Plays a whole pairing between a host half and a device half in memory, once by typed code and
 * once by link, and then breaks one thing at a time. run takes a Row through input checking, key
 * derivation, request, answer and the device's verdict, and reports the stage at which it ended.
 * The two tests after it call PairingExchange directly, for requests made without a key and for
 * acceptance over a cable, where no proof is sent.
 */
#include <gtest/gtest.h>

#include "support/PairingHalves.h"
#include "testing/TestKeys.h"
#include "tovi/host/pairing/PairingCodeHost.h"
#include "tovi/host/pairing/PairingExchangeHost.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairLink.h"
#include "tovi/identity/SPKI.h"

using namespace tovi;
using namespace tovi::fixtures;

namespace {

const Bytes deviceFingerprint = *SPKI::fingerprint(deviceKey());
const Bytes macFingerprint = *SPKI::fingerprint(macKey());
const Bytes linkSecret(16, 0xA5);
// Drawn from a counting source instead of real randomness, so each run of the tests works with the
// same code.
const std::string shownCode = [] {
    const auto code = PairingCode::generate(countingRandom(3));
    return *code;
}();

// Tells apart who ended the exchange: the host by an answer whose ok is false, the device by
// rejecting what it read, or the input check before a request frame was built.
enum class Outcome { paired, refusedByHost, refusedByDevice, stoppedBeforeSending };

struct Row {
    const char* phase;
    std::string_view method;
    std::string typed;                         // code typed, or link opened
    // An empty function leaves that side as it is, and run tests for this before calling it.
    std::function<void(HostHalf&)> host;       // how the host misbehaves
    std::function<void(DeviceHalf&)> device;   // how the device's view differs
    Outcome outcome;
};

// Builds a fresh host and device on each call, so failed tries do not carry over from one row to
// the next. lastAnswer is written only when the exchange gets as far as an answer.
Outcome run(const Row& row, std::optional<PairResult>* lastAnswer = nullptr) {
    HostHalf host;
    host.macFingerprint = macFingerprint;
    host.code = shownCode;
    host.secret = linkSecret;
    if (row.host) row.host(host);

    // The key stays empty here, since it depends on whether a code or a link was entered.
    DeviceHalf device{deviceFingerprint, macFingerprint, {}};
    if (row.method == PairRequest::code) {
        const auto checked = PairingCode::check(row.typed);
        if (!std::holds_alternative<std::string>(checked)) return Outcome::stoppedBeforeSending;
        // The key comes from the cleaned digits that check returned, not from the typed text, so a
        // code typed in groups gives the same key as the plain one.
        device.key = *PairingProof::codeKey(std::get<std::string>(checked), device.macFingerprint);
    } else {
        const auto link = PairLink::parse(row.typed);
        if (!std::holds_alternative<PairLink>(link)) return Outcome::stoppedBeforeSending;
        // Only the secret is taken from the link. The Mac fingerprint the device expects is the
        // one set above.
        device.key = PairingProof::qrKey(std::get<PairLink>(link).secret);
    }
    // Runs after the key is derived, so a row that changes the device's fingerprint alters the
    // request but leaves the key intact.
    if (row.device) row.device(device);

    // The host is given the true device fingerprint, whatever the row did to the device. A request
    // whose proof was made for another fingerprint therefore cannot match.
    const Bytes answer = host.answer(device.requestFrame(row.method), deviceFingerprint);
    const auto header = StreamMessage::parseHeader(answer);
    const auto result = PairingExchange::readResult(*header, ByteView(answer).subspan(StreamMessage::headerLength));
    if (lastAnswer) *lastAnswer = result;
    // Must come before device.read, because a false from that call is counted as the device's
    // refusal. An answer that cannot be read as a result falls through to it as well.
    if (result && !result->ok) return Outcome::refusedByHost;
    return device.read(answer) ? Outcome::paired : Outcome::refusedByDevice;
}

// Gives a code that passes the check digit but is not the one shown, so the device sends it and
// the host has to refuse it.
std::string wrongButWellFormedCode() {
    // Changes the eleventh digit, to 1 if it was 0 and to 0 otherwise, so it always differs from
    // the original.
    std::string code = shownCode.substr(0, 10) + (shownCode[10] == '0' ? "1" : "0");
    std::vector<std::uint8_t> digits;
    for (const char c : code) digits.push_back(static_cast<std::uint8_t>(c - '0'));
    // The twelfth digit is computed again for the changed eleven. With the old one, the code would
    // stop at the device as a typo.
    return code + static_cast<char>('0' + PairingCode::checkDigit(digits));
}

} // namespace

TEST(PairingExchange, ByCodeAndByLinkWithEachFailurePhase) {
    const std::string link = PairLink::make(macFingerprint, linkSecret, "Studio", 7455, {}).url();
    const std::string grouped = PairingCode::grouped(shownCode);
    std::string typo = shownCode;
    // Raises the fourth digit by one, with 9 wrapping to 0. The check digit is left alone, so the
    // code no longer fits it.
    typo[3] = typo[3] == '9' ? '0' : static_cast<char>(typo[3] + 1);

    const Row rows[] = {
        {"code accepted", PairRequest::code, grouped, {}, {}, Outcome::paired},
        {"link accepted", PairRequest::qr, link, {}, {}, Outcome::paired},
        {"typed code has a typo", PairRequest::code, typo, {}, {}, Outcome::stoppedBeforeSending},
        {"link does not parse", PairRequest::qr, link.substr(0, 40), {}, {}, Outcome::stoppedBeforeSending},
        {"another valid code", PairRequest::code, wrongButWellFormedCode(), {}, {}, Outcome::refusedByHost},
        {"link of another pairing", PairRequest::qr, PairLink::make(macFingerprint, Bytes(16, 1), "S", 1, {}).url(), {}, {},
         Outcome::refusedByHost},
        {"device proof for another device key", PairRequest::code, shownCode, {},
         [](DeviceHalf& d) { d.deviceFingerprint = Bytes(32, 0xEE); }, Outcome::refusedByHost},
        {"impostor Mac that does not know the key", PairRequest::code, shownCode,
         [](HostHalf& h) {
             h.tamper = [](PairResult& r) {
                 // An acceptance complete in form but made with a key other than the pairing key,
                 // so the device can find it out only by verifying the proof.
                 r = PairingExchange::acceptance(Bytes(32, 9), macFingerprint, deviceFingerprint, "Studio", Bytes(32, 1));
             };
         },
         {}, Outcome::refusedByDevice},
        {"Mac proof with the fingerprints swapped", PairRequest::qr, link,
         [](HostHalf& h) {
             h.tamper = [](PairResult& r) {
                 r.proof = Base64URL::encode(PairingProof::macProof(linkSecret, deviceFingerprint, macFingerprint));
             };
         },
         {}, Outcome::refusedByDevice},
        {"macID of another key", PairRequest::qr, link,
         [](HostHalf& h) { h.tamper = [](PairResult& r) { r.macID = MacID::make(deviceFingerprint); }; }, {},
         Outcome::refusedByDevice},
        {"recognition key of 31 bytes", PairRequest::qr, link, [](HostHalf& h) { h.recognitionKey = Bytes(31, 1); }, {},
         Outcome::refusedByDevice},
        {"no proof at all", PairRequest::qr, link, [](HostHalf& h) { h.tamper = [](PairResult& r) { r.proof.reset(); }; }, {},
         Outcome::refusedByDevice},
        {"answer over 4096 bytes", PairRequest::qr, link,
         [](HostHalf& h) { h.tamper = [](PairResult& r) { r.message = std::string(5000, 'x'); }; }, {},
         Outcome::refusedByDevice},
    };
    for (const auto& row : rows) EXPECT_EQ(run(row), row.outcome) << row.phase;

    std::optional<PairResult> answer;
    ASSERT_EQ(run({"wrong code", PairRequest::code, wrongButWellFormedCode(), {}, {}, Outcome::refusedByHost}, &answer),
              Outcome::refusedByHost);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->reason, "code");
    // One wrong code costs one try, counted from the full number because run made a new host.
    EXPECT_EQ(answer->triesLeft, HostPairing::codeTries - 1);
}

TEST(PairingExchange, RequestCarriesAnEmptyProofWithoutAKey) {
    // Without a key the proof is an empty string rather than absent, and proves must not accept
    // it.
    const auto ask = PairingExchange::request(PairRequest::ask, std::nullopt, deviceFingerprint, macFingerprint, "iPad",
                                              std::nullopt, true);
    EXPECT_EQ(ask.proof, "");
    EXPECT_EQ(ask.cable, true);
    EXPECT_FALSE(PairingExchange::proves(ask, Bytes(16), deviceFingerprint, macFingerprint));
    // The last value matches the two bytes of the body, which leaves the message kind as the
    // reason to refuse. The next header has the right kind but no body.
    const StreamHeader wrongKind{StreamMessageKind::goodbye, 0, false, 2};
    EXPECT_FALSE(PairingExchange::readResult(wrongKind, asBytes("{}")));
    const StreamHeader empty{StreamMessageKind::pairResult, 0, false, 0};
    EXPECT_FALSE(PairingExchange::readResult(empty, {}));
}

TEST(PairingExchange, CableAcceptanceOnlyUnderItsConditions) {
    // A complete acceptance over cable with no proof set. The refusals below each start from it
    // and break one condition.
    PairResult cable;
    cable.ok = true;
    cable.method = std::string(PairResult::cable);
    cable.macID = MacID::make(macFingerprint);
    cable.recognitionKey = Base64URL::encode(Bytes(32, 7));
    cable.name = "Studio";
    // The true is the device's own finding that it is on a cable. The first refusal passes false
    // with the same result, so the host's word alone is not enough.
    const auto paired = PairingExchange::acceptedOverCable(cable, true, macFingerprint);
    ASSERT_TRUE(paired);
    EXPECT_TRUE(paired->overCable);
    EXPECT_EQ(paired->recognitionKey, *cable.recognitionKey);

    const struct {
        const char* what;
        std::function<void(PairResult&)> change;
        bool onCable;
    } refusals[] = {
        {"the device's own check says no cable", {}, false},
        {"a proof came along", [](PairResult& r) { r.proof = Base64URL::encode(Bytes(32)); }, true},
        {"another method", [](PairResult& r) { r.method = "ask"; }, true},
        {"no method", [](PairResult& r) { r.method.reset(); }, true},
        {"macID of another key", [](PairResult& r) { r.macID = MacID::make(deviceFingerprint); }, true},
        {"no macID", [](PairResult& r) { r.macID.reset(); }, true},
        {"short recognition key", [](PairResult& r) { r.recognitionKey = Base64URL::encode(Bytes(16)); }, true},
        {"refused", [](PairResult& r) { r.ok = false; }, true},
    };
    for (const auto& refusal : refusals) {
        // A fresh copy for each row keeps an earlier change from causing a later refusal.
        PairResult changed = cable;
        // The first row has no change, and calling an empty std::function would throw.
        if (refusal.change) refusal.change(changed);
        EXPECT_FALSE(PairingExchange::acceptedOverCable(changed, refusal.onCable, macFingerprint)) << refusal.what;
    }
    // A cable acceptance is never a proof acceptance.
    EXPECT_FALSE(PairingExchange::accepted(cable, Bytes(16), macFingerprint, deviceFingerprint));
}
