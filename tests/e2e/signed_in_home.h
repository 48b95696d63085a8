#pragma once
// A home signed in at a loopback service before the program starts: the active account and its
// pairing, protected with the key file of the home's own configuration directory and carrying
// the service's CA.
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"

namespace e2e {

struct ServiceAccount {
    std::string user_id;
    std::string device_id;
    std::string token;
};

// Writes the account files for `account` at `base_url`; the account's own directory, where the
// program keeps its workspace database.
std::filesystem::path sign_in_at_service(TempHome& home, const std::string& base_url,
                                         const std::string& ca_pem, const ServiceAccount& account);

// The account directory of `user_id` signed in at `base_url` in the home's data directory.
std::filesystem::path account_directory_at(const TempHome& home, const std::string& base_url,
                                           const std::string& user_id);

}  // namespace e2e
