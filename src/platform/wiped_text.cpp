#include "platform/wiped_text.h"

#include <openssl/crypto.h>

WipedText::WipedText(WipedText&& other) noexcept {
    // Taking the buffer over keeps a single copy of the secret.
    text.swap(other.text);
}

WipedText::~WipedText() { wipe(); }

void WipedText::wipe() {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}
