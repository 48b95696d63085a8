// libFuzzer target: the JSON-text reader and the records read from text. Any broken property
// aborts with its description, which libFuzzer keeps as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/json_text_checks.h"

namespace {

void fail_on(const std::string& failure) {
    if (failure.empty()) return;
    std::fprintf(stderr, "property broken: %s\n", failure.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fail_on(fuzz_checks::check_deep_nesting());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fail_on(fuzz_checks::check_json_text_input(text));
    return 0;
}
