// A program that reaches the device key as the app does: the plug-in from the app's plug-in folder,
// ToviRemoteKey bound by name. Prints the status and, when a key came back, its public point in hex.
//   tovi-key-program MODE [probe]   ("probe" passes no out pointer)
#include "tovi/ToviMacPlugin.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int mode = std::atoi(argv[1]);
    const bool probe = argc > 2 && std::strcmp(argv[2], "probe") == 0;
    EVP_PKEY* key = nullptr;
    const auto status = tovi::ToviMacPlugin::callKey(tovi::ToviMacPlugin::keyFunction(), mode, probe ? nullptr : &key);
    std::printf("%d", static_cast<int>(status));
    if (key != nullptr) {
        unsigned char point[65];
        std::size_t length = 0;
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length);
        std::printf(" ");
        for (std::size_t i = 0; i < length; ++i) std::printf("%02x", point[i]);
        EVP_PKEY_free(key);
    }
    std::printf("\n");
    return 0;
}
