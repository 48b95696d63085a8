# Debian's libdate-tz is built against the operating system's zoneinfo files (USE_OS_TZDB) and
# the C locale; every translation unit that includes <date/tz.h> must see the same settings, or
# the tzdb structures it reads do not match the library's.
target_compile_definitions(tavrin_time PUBLIC USE_OS_TZDB=1 ONLY_C_LOCALE=1 HAS_STRING_VIEW=1)
