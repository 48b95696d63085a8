#include "platform/wiped_text.h"

#include <openssl/crypto.h>

void wipe_text(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

WipedText::WipedText(WipedText&& other) noexcept {
    // Taking the buffer over keeps a single copy of the secret.
    text.swap(other.text);
}

WipedText::~WipedText() { wipe(); }

void WipedText::wipe() { wipe_text(text); }
