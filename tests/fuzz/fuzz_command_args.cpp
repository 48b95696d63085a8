// libFuzzer target: one command's argument decoding. The first byte picks the command (index
// mod 65), the rest is the argument text. Any broken property aborts with its description; an
// escaping exception or a sanitizer report ends the run as a finding too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/command_args_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string failure = fuzz_checks::check_command_args_input(input);
    if (!failure.empty()) {
        std::fprintf(stderr, "property broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
