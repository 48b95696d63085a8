#pragma once
// A text holding a secret: its bytes are overwritten with zeros when it goes away.
#include <string>

// Overwrites the bytes of `text` with zeros and leaves it empty.
void wipe_text(std::string& text);

struct WipedText {
    std::string text;
    WipedText() = default;
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    WipedText(WipedText&& other) noexcept;
    WipedText& operator=(WipedText&&) = delete;
    ~WipedText();
    // Overwrites the bytes with zeros now and leaves the text empty.
    void wipe();
};
