#pragma once

// A local account made for one test process and removed after it, with a PAM service folder of
// its own (pam_unix without its failure delay), so /etc/pam.d is never touched. Making accounts
// needs root; `made` says whether it worked.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tovi::testing {

struct TestAccount {
    std::string name = "tovilock" + std::to_string(::getpid());
    std::string password;
    std::filesystem::path pamFolder = std::filesystem::temp_directory_path() / ("tovi-pam-" + std::to_string(::getpid()));
    static constexpr const char* service = "tovi-lock-test";
    bool made = false;

    TestAccount() {
        std::random_device random;
        password = "Tovi-" + std::to_string(random());
        std::filesystem::create_directories(pamFolder);
        std::ofstream(pamFolder / service) << "auth required pam_unix.so nodelay\naccount required pam_unix.so\n";
        if (::geteuid() != 0) return;
        if (std::system(("useradd -M -s /usr/sbin/nologin " + name + " >/dev/null 2>&1").c_str()) != 0) return;
        made = true;
        FILE* chpasswd = ::popen("chpasswd", "w");
        const bool set = chpasswd && std::fprintf(chpasswd, "%s:%s\n", name.c_str(), password.c_str()) > 0;
        if (!chpasswd || ::pclose(chpasswd) != 0 || !set) made = false;
    }
    ~TestAccount() {
        if (::geteuid() == 0) (void)std::system(("userdel " + name + " >/dev/null 2>&1").c_str());
        std::filesystem::remove_all(pamFolder);
    }
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;
};

} // namespace tovi::testing
