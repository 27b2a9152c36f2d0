# The reader that cuts socket bytes into frames.
gp_add_fuzzer(fuzz_ipc_frames SOURCES ${GP_SOURCE_DIR}/tests/ipc/fuzz_frame_reader.cpp LIBS platform_ipc)
