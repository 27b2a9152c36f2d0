# Flattened messages read from outside bytes (files, sockets).
gp_add_fuzzer(fuzz_message SOURCES ${GP_SOURCE_DIR}/tests/fuzz/fuzz_message.cpp LIBS platform_app)
