# The records between viewer and decoder helper, and the mapping of a reply's pixels.
gp_add_fuzzer(fuzz_decode_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_decode_records.cpp
  LIBS platform_sandbox platform_graphics)
